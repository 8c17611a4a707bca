/*
 * Holds keyed values in one JSON object in memory and mirrors it to a file. open() sets the path
 * and loads the object, the getters look only at memory, and both set() overloads change memory
 * and then call save(), which rewrites the whole file. With an empty path nothing is read or
 * written. Values set before open() are dropped by it, since it starts again from an empty object.
 */
#include "prefs/preferences.h"

#include <SDL2/SDL_filesystem.h>
#include <SDL2/SDL_stdinc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace engine {

void Preferences::open(std::string path) {
  path_ = std::move(path);
  values_ = nlohmann::json::object();
  if (path_.empty()) return;
  std::ifstream in(path_);
  if (!in) return;
  try {
    auto doc = nlohmann::json::parse(in);
    // Valid JSON that is not an object, such as a list, is handled like a parse error, because
    // lookups by key need an object.
    if (doc.is_object()) {
      values_ = std::move(doc);
      return;
    }
  } catch (const nlohmann::json::exception&) {
  }
  in.close();
  std::error_code ec;
  std::filesystem::rename(path_, path_ + ".bad", ec);
  std::fprintf(stderr, "preferences: %s was not readable; kept as %s.bad\n", path_.c_str(), path_.c_str());
}

std::optional<std::string> Preferences::getString(std::string_view key) const {
  auto it = values_.find(key);
  // A value of another type counts as absent, so get() is not asked for a conversion that would
  // throw.
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool Preferences::getBool(std::string_view key, bool fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

void Preferences::set(std::string_view key, std::string value) {
  values_[std::string(key)] = std::move(value);
  save();
}

void Preferences::set(std::string_view key, bool value) {
  values_[std::string(key)] = value;
  save();
}

void Preferences::save() {
  if (path_.empty()) return;
  std::string tmp = path_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return;  // an unwritable folder leaves the choice for this run only
    // Bytes that are not UTF-8 (JSON holds only text) are written as U+FFFD: throwing
    // here would end the game over a nickname.
    out << values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    if (!out) return;
  }
  std::error_code ec;
  // The block above has closed the stream, so its buffer is written out before the file takes the
  // old one's place.
  std::filesystem::rename(tmp, path_, ec);
}

std::string Preferences::defaultPath(const char* file) {
  char* dir = SDL_GetPrefPath("battle2d", "game");
  if (!dir) return {};
  std::string path = std::string(dir) + file;
  SDL_free(dir);
  return path;
}

}  // namespace engine
