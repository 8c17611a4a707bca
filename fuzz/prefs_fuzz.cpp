// The player's preferences file, as the game finds it at start (whatever a crash, a full
// disk or a hand edit left there). The input is the file's bytes. Opened, it is either
// read (and left as it was) or moved aside whole to FILE.bad with the preferences empty:
// never changed, never lost. Then a choice is saved, with a nickname cut from the input,
// and the file read again: every string and true/false the player had reads the same,
// and so does the new nickname whenever it is text (UTF-8) at all.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "prefs/preferences.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "preferences fuzz: %s\n", what);
  std::abort();
}

const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("prefs_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isUtf8(std::string_view s) {
  try {
    (void)nlohmann::json(std::string(s)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const fs::path file = folder() / "preferences.json";
  const fs::path bad = folder() / "preferences.json.bad";
  std::error_code ec;
  fs::remove(bad, ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(body.data(), static_cast<std::streamsize>(body.size()));

  engine::Preferences prefs;
  prefs.open(file.string());
  nlohmann::json doc;
  bool readable = false;
  try {
    doc = nlohmann::json::parse(body);
    readable = doc.is_object();
  } catch (const nlohmann::json::exception&) {
  }
  if (readable) {
    if (fs::exists(bad)) fail("a readable file was moved aside");
    if (slurp(file) != body) fail("opening changed the file");
  } else {
    if (fs::exists(file)) fail("an unreadable file was left in place");
    if (slurp(bad) != body) fail("an unreadable file was not kept whole");
    doc = nlohmann::json::object();
  }
  fs::remove(bad, ec);

  // A nickname from the input's last bytes: typed text, or whatever a broken field gave.
  const std::string nickname = body.substr(body.size() - std::min<std::size_t>(body.size(), 24));
  prefs.set("nickname", nickname);
  prefs.set("muted", true);
  doc["muted"] = true;
  engine::Preferences again;
  again.open(file.string());
  if (fs::exists(bad)) fail("a file the game wrote is unreadable");
  for (auto& [key, value] : doc.items()) {
    if (key == "nickname") continue;
    if (value.is_string() && again.getString(key) != value.get<std::string>()) fail("a saved string changed");
    if (value.is_boolean() && again.getBool(key, !value.get<bool>()) != value.get<bool>()) fail("a saved choice changed");
  }
  if (isUtf8(nickname) && again.getString("nickname") != nickname) fail("the nickname did not come back");
  if (!again.getBool("muted", false)) fail("the last choice was lost");
  return 0;
}
