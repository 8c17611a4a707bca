// game-sim scripts as anyone might write them, run line by line against a small scene
// as the runner does. A line either runs or is refused as a bad line (ScriptError, which
// the runner reports with its number and exit code 2); anything else escaping is a
// finding. Commands that wait on the clock, open sockets or write files are left out, and
// frames are bounded so that every input runs in a moment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "sim.h"

namespace {

constexpr long kFrameBudget = 100;  // frames per input, over all phones' runs
constexpr std::size_t kMaxPhones = 3;
const std::string kSource = GAME_ASSETS_DIR "/..";
long framesLeft = 0;

// The scenes a script may name with scene-file; any other path is refused.
const std::set<std::string> kSceneFiles = {"tests/sim/basics.json", "assets/scenes/test/TestHero.json",
                                           "assets/scenes/test/TestWeapons.json",
                                           "assets/scenes/test/TestCreatures.json"};

void spend(long frames) {
  if (frames > framesLeft) throw sim::ScriptError("over the fuzzing frame budget");
  framesLeft -= frames;
}

// The frame count a command would run at most, from its word (as the command reads it).
long framesOf(const sim::Args& a, std::size_t index, long fallback) {
  if (a.size() <= index) return fallback;
  try {
    return std::max(0L, std::stol(a[index]));
  } catch (...) {
    return 0;  // the command itself refuses it
  }
}

void wrap(const std::string& name, std::function<void(sim::Sim&, const sim::Args&)> before) {
  auto real = sim::commands().at(name);
  sim::addCommand(name, real.usage, [real, before](sim::Sim& s, const sim::Args& a) {
    before(s, a);
    real.run(s, a);
  });
}

void setUp() {
  std::freopen("/dev/null", "w", stdout);  // get, echo and failed expectations print
  sim::addPhoneSetup([](sim::Sim&, engine::World& w) { fuzz_support::noService(w); });
  auto perPhone = [](sim::Sim& s) { return static_cast<long>(std::max<std::size_t>(1, s.phones().size())); };
  wrap("frames", [perPhone](sim::Sim& s, const sim::Args& a) { spend(framesOf(a, 0, 0) * perPhone(s)); });
  wrap("wait", [perPhone](sim::Sim& s, const sim::Args& a) { spend(framesOf(a, 3, 600) * perPhone(s)); });
  wrap("wait-scene", [perPhone](sim::Sim& s, const sim::Args& a) { spend(framesOf(a, 1, 600) * perPhone(s)); });
  wrap("wait-log", [perPhone](sim::Sim& s, const sim::Args& a) { spend(framesOf(a, 1, 600) * perPhone(s)); });
  wrap("phone", [](sim::Sim& s, const sim::Args& a) {
    if (s.phones().size() >= kMaxPhones && !a.empty()) {
      for (auto& p : s.phones())
        if (p->name == a[0]) return;
      throw sim::ScriptError("no more phones while fuzzing");
    }
  });
  auto sceneFile = sim::commands().at("scene-file");
  sim::addCommand("scene-file", sceneFile.usage, [sceneFile](sim::Sim& s, const sim::Args& a) {
    if (a.size() == 1 && !kSceneFiles.count(a[0])) throw sim::ScriptError("not a scene file of the fuzzer");
    sim::Args path = a;
    if (a.size() == 1) path[0] = kSource + "/" + a[0];
    sceneFile.run(s, path);
  });
  for (const char* off : {"sleep", "realtime", "screenshot"})
    sim::addCommand(off, off, [](sim::Sim&, const sim::Args&) { throw sim::ScriptError("left out while fuzzing"); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  framesLeft = kFrameBudget;
  sim::Sim s(GAME_ASSETS_DIR, 12345, true);
  std::string text(reinterpret_cast<const char*>(data), size);
  int number = 0;
  try {
    s.runLine("scene-file tests/sim/basics.json", number);
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      s.runLine(text.substr(start, end - start), ++number);
      start = end + 1;
    }
  } catch (const sim::ScriptError&) {
    // A bad line ends the run, as it does in the runner.
  }
  return 0;
}
