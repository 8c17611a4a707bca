// game-sim: plays any scene of the game without a window, frame by frame, from a script.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "prefs/preferences.h"
#include "sim.h"

namespace {

// Commands whose facility is not in this build say so instead of failing as unknown.
void addMissing(const char* name, const char* usage, const char* needs) {
  if (sim::commands().count(name)) return;
  std::string n = name, why = needs;
  sim::addCommand(name, usage, [n, why](sim::Sim&, const sim::Args&) {
    throw sim::ScriptError("'" + n + "' is not available yet: it needs " + why);
  });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"game-sim: runs a scene of the game headless from a script"};
  std::string assets = "assets", script;
  std::uint32_t seed = 12345;
  bool quiet = false, listCommands = false;
  app.add_option("--assets", assets, "the assets folder")->capture_default_str();
  app.add_option("--seed", seed, "seed of the first phone's random generator")->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "print only failures and the summary");
  app.add_flag("--commands", listCommands, "list the script commands and exit");
  std::string prefs;
  app.add_option("--prefs", prefs,
                 "keep the player's preferences (nickname, sound) in FILE, as the game keeps them in the user's data "
                 "folder; without it they live in memory for this run only");
  app.add_option("script", script, "the script file, or - for standard input");
  CLI11_PARSE(app, argc, argv);

  // Every phone of the script reads and writes the same file.
  if (!prefs.empty()) sim::addPhoneSetup([prefs](sim::Sim&, engine::World& w) { w.shared<engine::Preferences>().open(prefs); });

  addMissing("pointer", "pointer down|move|up X Y", "the input facility");
  addMissing("key", "key NAME", "the input facility");
  addMissing("screenshot", "screenshot FILE.png", "the drawing facility");
  addMissing("server", "server start", "the room service");

  if (listCommands) {
    for (auto& [name, info] : sim::commands()) std::printf("  %s\n", info.usage.c_str());
    return 0;
  }
  if (script.empty()) {
    std::fprintf(stderr, "game-sim: no script given (a file, or - for standard input)\n");
    return 2;
  }
  std::ifstream file;
  std::istream* in = &std::cin;
  if (script != "-") {
    file.open(script);
    if (!file) {
      std::fprintf(stderr, "game-sim: cannot read %s\n", script.c_str());
      return 2;
    }
    in = &file;
  }

  sim::Sim s(assets, seed, quiet);
  std::string line;
  int number = 0;
  int status = 0;
  while (std::getline(*in, line)) {
    ++number;
    try {
      s.runLine(line, number);
    } catch (const std::exception& e) {
      // A ScriptError says what was wrong with the line; anything else a line set off
      // still ends the run as a bad line, never as an abort.
      std::fprintf(stderr, "%s:%d: %s\n", script == "-" ? "stdin" : script.c_str(), number, e.what());
      status = 2;
      break;
    }
  }
  std::printf("%d passed, %d failed\n", s.passed(), s.failed());
  if (status) return status;
  return s.failed() ? 1 : 0;
}
