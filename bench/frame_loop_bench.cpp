// The frame loop's own cost, against the plain forms of the same work in the same run:
//  - FrameLoop/N: one World::runFrame over N behaviours whose frame() does a little work.
//  - PlainCalls/N: a loop of virtual frame() calls over the same behaviours.
//  - OwnerCheck/N: the same loop, asking each behaviour's object whether it is active.
//  - Level1: a whole shipped level, headless, one frame per iteration.
//  - SceneSwitch: a 10,000-object scene loaded in the background while frames run: the
//    frame the switch lands in (best and worst of the runs), the frame after it (the
//    new scene's first frames) and the longest of all.
//  - CopyAndDestroy: copying and destroying objects from a template.
// The ratios of the frame loop to the plain loops are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine.h"

using namespace engine;

namespace {

// Two kinds that alternate, so that no single target is there to be guessed and called
// directly: every call in every loop is a real virtual call.
struct Ticker : Behaviour {
  std::uint64_t ticks = 0;
  void frame() override { ticks += 1; }
};
struct Ticker2 : Ticker {
  void frame() override { ticks += 2; }
};
REFLECT(Ticker) {}
REFLECT(Ticker2) { t.inherits<Ticker>(); }

struct Population {
  World world;
  std::vector<Ticker*> all;
  explicit Population(int n) {
    all.reserve(n);
    for (int i = 0; i < n; ++i) {
      auto& o = world.createObject("o");
      all.push_back(i % 2 ? &o.add<Ticker2>() : &o.add<Ticker>());
    }
    world.runFrame(1 / 60.0f);  // first frames out of the way
  }
};

// Out of line, and handed their list through an opaque barrier, so that the compiler
// neither drops the calls nor learns which function they reach.
[[gnu::noinline]] void plainCalls(Ticker* const* list, std::size_t n) {
  benchmark::DoNotOptimize(list);
  for (std::size_t i = 0; i < n; ++i) list[i]->frame();
  benchmark::ClobberMemory();
}
[[gnu::noinline]] void ownerCheckCalls(Ticker* const* list, std::size_t n) {
  benchmark::DoNotOptimize(list);
  for (std::size_t i = 0; i < n; ++i)
    if (list[i]->object().activeInHierarchy()) list[i]->frame();
  benchmark::ClobberMemory();
}

void FrameLoop(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  for (auto _ : state) p.world.runFrame(1 / 60.0f);
  benchmark::DoNotOptimize(p.all.front()->ticks);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PlainCalls(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  for (auto _ : state) plainCalls(p.all.data(), p.all.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OwnerCheck(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  for (auto _ : state) ownerCheckCalls(p.all.data(), p.all.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A steady frame of a world where a tenth of the objects are inactive and another tenth
// of the behaviours disabled: what the frame skips should cost next to nothing.
void FrameLoopMixed(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  for (std::size_t i = 0; i < p.all.size(); ++i) {
    if (i % 10 == 3) p.all[i]->object().setActive(false);
    if (i % 10 == 7) p.all[i]->enabled = false;
  }
  for (auto _ : state) p.world.runFrame(1 / 60.0f);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Objects switched off and on again every frame, old ones among many newer ones.
void FrameLoopToggling(benchmark::State& state) {
  Population p(static_cast<int>(state.range(0)));
  std::size_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k < 10; ++k) {
      SceneObject& o = p.all[(next++ * 7919) % p.all.size()]->object();
      o.setActive(!o.activeSelf());
    }
    p.world.runFrame(1 / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::string assetsDir() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("GAME_ASSETS")) return env;
  fs::path beside = fs::path(__FILE__).parent_path().parent_path() / "assets";
  return fs::exists(beside) ? beside.string() : "assets";
}

// Every other option as the engine sets it.
WorldOptions optionsAt(const std::string& assets) {
  WorldOptions o;
  o.assetsDir = assets;
  return o;
}

void Level1(benchmark::State& state) {
  World w(optionsAt(assetsDir()));
  auto scene = parseScene(readJsonFile(w.assets().scenePath("Level1"), "Level1"), "Level1", "Level1");
  w.replaceScene(scene);
  for (int i = 0; i < 60; ++i) w.runFrame(1 / 60.0f);
  for (auto _ : state) w.runFrame(1 / 60.0f);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["behaviours"] = static_cast<double>(w.behaviourCount());
}

// A scene folder of its own: a small starting scene and a big one to switch to.
struct SwitchAssets {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("frame_loop_bench_" + std::to_string(::getpid()));
  SwitchAssets(int bigObjects) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes/list.json") << R"(["Start", "Big"])";
    auto scene = [](int n) {
      std::string s = R"({"objects": [)";
      for (int i = 0; i < n; ++i) {
        if (i) s += ",";
        s += R"({"id": "o)" + std::to_string(i) + R"(", "name": "Thing)" + std::to_string(i) +
             R"(", "position": [)" + std::to_string(i % 100) + ", " + std::to_string(i / 100) +
             R"(, 0], "components": [{"type": ")" + (i % 2 ? "Ticker2" : "Ticker") + R"("}]})";
      }
      return s + "]}";
    };
    std::ofstream(root / "scenes/Start.json") << scene(1000);
    std::ofstream(root / "scenes/Big.json") << scene(bigObjects);
  }
  ~SwitchAssets() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void SceneSwitch(benchmark::State& state) {
  SwitchAssets files(static_cast<int>(state.range(0)));
  World w(optionsAt(files.root.string()));
  auto ms = [](auto t0) { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(); };
  double longest = 0, landingWorst = 0, landingBest = 0, afterWorst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.loadScene("Start");
    w.runFrame(1 / 60.0f);
    if (w.sceneName() != "Start") state.SkipWithError("the starting scene did not load");
    state.ResumeTiming();
    w.loadSceneInBackground("Big");
    double last = 0;
    for (int frames = 0; w.sceneName() != "Big"; ++frames) {
      auto t0 = std::chrono::steady_clock::now();
      w.runFrame(1 / 60.0f);
      last = ms(t0);
      longest = std::max(longest, last);
      if (frames > 100000) {
        state.SkipWithError("the big scene never landed");
        break;
      }
    }
    landingWorst = std::max(landingWorst, last);
    landingBest = landingBest == 0 ? last : std::min(landingBest, last);
    // The frame after: the new scene's first frames.
    auto t0 = std::chrono::steady_clock::now();
    w.runFrame(1 / 60.0f);
    afterWorst = std::max(afterWorst, ms(t0));
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["landing_ms_best"] = landingBest;
  state.counters["landing_ms_worst"] = landingWorst;
  state.counters["after_landing_ms_worst"] = afterWorst;
}

void CopyAndDestroy(benchmark::State& state) {
  World w;
  ObjectData root;
  root.name = "Thing";
  root.components.push_back({"Ticker", nlohmann::json::object()});
  for (int i = 0; i < 2; ++i) {
    ObjectData child;
    child.name = "Part";
    child.components.push_back({"Ticker", nlohmann::json::object()});
    root.children.push_back(child);
  }
  Template t("Bench/Thing", "bench", root);
  const int n = static_cast<int>(state.range(0));
  std::vector<Ref<SceneObject>> made;
  made.reserve(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) made.push_back(w.copy(t, {float(i), 0, 0}));
    for (auto& r : made) w.destroy(*r);
    w.runFrame(1 / 60.0f);  // removal happens at the end of the frame
    made.clear();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(FrameLoop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCalls)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OwnerCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameLoopMixed)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameLoopToggling)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Level1)->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneSwitch)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(CopyAndDestroy)->Arg(1000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration, by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds[r.benchmark_name()] = r.GetAdjustedRealTime();  // in the run's unit: all here are µs
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  bool header = false;
  for (const char* n : {"1000", "10000", "100000"}) {
    auto f = reporter.seconds.find(std::string("FrameLoop/") + n);
    auto p = reporter.seconds.find(std::string("PlainCalls/") + n);
    auto o = reporter.seconds.find(std::string("OwnerCheck/") + n);
    if (f == reporter.seconds.end() || p == reporter.seconds.end() || o == reporter.seconds.end()) continue;
    if (!header) std::printf("\n%-10s %12s %12s %12s %10s %10s\n", "behaviours", "frame us", "plain us", "owner us",
                             "x plain", "x owner");
    header = true;
    std::printf("%-10s %12.1f %12.1f %12.1f %10.2f %10.2f\n", n, f->second, p->second, o->second,
                f->second / p->second, f->second / o->second);
  }
  benchmark::Shutdown();
  return 0;
}
