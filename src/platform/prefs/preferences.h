#pragma once
// Preferences: the few choices a player expects the game to remember between runs (the
// nickname, sound muted). They live in a small JSON file in the user's data folder. A
// world whose preferences were never opened on a file keeps them in memory only, so tests
// and game-sim never touch a player's own file.
//
// Reach them through the world: world.shared<engine::Preferences>().
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Preferences {
 public:
  // Reads the file when it exists. A broken file is moved aside to FILE.bad (so what the
  // player had is not overwritten unseen) and the preferences start empty.
  void open(std::string path);
  const std::string& path() const { return path_; }

  std::optional<std::string> getString(std::string_view key) const;
  bool getBool(std::string_view key, bool fallback) const;
  // Each change is written at once (to a temporary file, then renamed over the old one),
  // so a game killed a moment later keeps it.
  void set(std::string_view key, std::string value);
  void set(std::string_view key, bool value);

  // FILE in the user's data folder for this game, or empty when the platform has none.
  static std::string defaultPath(const char* file = "preferences.json");

 private:
  void save();

  nlohmann::json values_ = nlohmann::json::object();
  std::string path_;
};

}  // namespace engine
