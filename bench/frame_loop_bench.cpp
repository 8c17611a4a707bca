// The frame loop's own cost: many behaviours with an empty per-frame hook, and copying
// and destroying objects from a template.
#include <benchmark/benchmark.h>

#include "engine.h"

using namespace engine;

namespace {

struct Idle : Behaviour {
  void frame() override { benchmark::DoNotOptimize(this); }
};
REFLECT(Idle) {}

void FrameLoop(benchmark::State& state) {
  World w;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) w.createObject("o").add<Idle>();
  w.runFrame(1 / 60.0f);  // first frames out of the way
  for (auto _ : state) w.runFrame(1 / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["behaviours"] = n;
}
BENCHMARK(FrameLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void CopyAndDestroy(benchmark::State& state) {
  World w;
  ObjectData root;
  root.name = "Thing";
  root.components.push_back({"Idle", nlohmann::json::object()});
  for (int i = 0; i < 2; ++i) {
    ObjectData child;
    child.name = "Part";
    child.components.push_back({"Idle", nlohmann::json::object()});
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
BENCHMARK(CopyAndDestroy)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
