#pragma once
// The headless runner: phones (one World each), the script commands, and the tally of
// expectations. Commands live in a table so that each facility's commands can sit in a
// file of their own (input, drawing, the room service).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine.h"

namespace sim {

// A bad script line or scene: the run stops with exit code 2.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Phone {
  std::string name;
  std::unique_ptr<engine::World> world;
};

class Sim;
using Args = std::vector<std::string>;
using Command = std::function<void(Sim&, const Args&)>;

struct CommandInfo {
  Command run;
  std::string usage;
};

// Registers a command at start-up: static const bool x = sim::addCommand("name", "usage", fn);
bool addCommand(const std::string& name, const std::string& usage, Command run);
// Runs for every phone when it is made (install a facility, a scripted source).
bool addPhoneSetup(std::function<void(Sim&, engine::World&)> setup);
const std::map<std::string, CommandInfo>& commands();

class Sim {
 public:
  Sim(std::string assetsDir, std::uint32_t seed, bool quiet);

  // The current phone (made on first use, named "A").
  Phone& phone();
  Phone& phone(const std::string& name);  // makes or switches
  std::vector<std::unique_ptr<Phone>>& phones() { return phones_; }

  // Runs n frames of dt on every phone, phone by phone within each frame.
  void frames(int n, float dt);
  void runLine(const std::string& line, int number);

  void pass(const std::string& what);
  void fail(const std::string& what);
  int passed() const { return passed_; }
  int failed() const { return failed_; }
  int line() const { return line_; }
  const std::string& assetsDir() const { return assetsDir_; }
  bool quiet() const { return quiet_; }
  float defaultDt = 1.0f / 60.0f;
  // Frames take at least their dt of wall-clock time ("realtime on").
  bool realtime = false;
  // What the next `wait` does while its condition does not hold ("every"): every `every`
  // frames, when `when` holds (or always, without one), it runs these commands. A wait
  // takes it and leaves none for the one after.
  struct Meanwhile {
    int every = 0;
    std::function<bool()> when;
    std::vector<std::vector<std::string>> commands;
  };
  Meanwhile meanwhile;
  // Runs one command already split into words (its name first).
  void runWords(const std::vector<std::string>& words);

  // State that a file of commands keeps for the whole run (a service it started).
  template <class T>
  T& state() {
    auto& slot = state_[std::type_index(typeid(T))];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::chrono::steady_clock::time_point nextFrameAt_{};
  std::string assetsDir_;
  std::uint32_t seed_;
  bool quiet_;
  std::vector<std::unique_ptr<Phone>> phones_;
  Phone* current_ = nullptr;
  int passed_ = 0, failed_ = 0, line_ = 0;
};

// Splits a line into words: "double quotes" and [JSON values] keep their blanks, and a
// # followed by a blank starts a comment.
Args tokenize(const std::string& line);
// A word as a JSON value: numbers, true/false, null, [arrays], "strings"; anything else
// is a plain string.
nlohmann::json parseValue(const std::string& word);
// A finite number; anything else is a ScriptError naming what it was for.
float parseFloat(const std::string& word, const char* what);
int parseInt(const std::string& word, const char* what);
// A value as JSON text for messages, whatever bytes a string holds.
std::string show(const nlohmann::json& v);

}  // namespace sim
