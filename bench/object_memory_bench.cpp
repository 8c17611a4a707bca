// Heap bytes per scene object, against the plain form of the same thing in the same run:
//  - EngineObjects/N: N objects made with World::createObject, one behaviour each, and a
//    frame run so that they are in the frame's lists.
//  - PlainObjects/N: N heap objects holding a name and a list of one virtual behaviour.
// Bytes are counted by this program's own operator new while the objects are made
// (what is freed on the way is not subtracted: it is what a load asks of the heap).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../tests/platform/core/counting_allocator.h"
#include "engine.h"

namespace {
using namespace engine;

struct Ticker : Behaviour {
  std::uint64_t ticks = 0;
  void frame() override { ticks += 1; }
};
REFLECT(Ticker) {}

struct PlainBehaviour {
  virtual ~PlainBehaviour() = default;
  virtual void frame() { ticks += 1; }
  std::uint64_t ticks = 0;
};
struct PlainObject {
  std::string name;
  std::vector<std::unique_ptr<PlainBehaviour>> parts;
};

void EngineObjects(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  double perObject = 0;
  for (auto _ : state) {
    World w;
    w.runFrame(1 / 60.0f);  // the world's own first allocations, out of the count
    counting_allocator::bytes = 0;
    counting_allocator::counting = true;
    for (std::size_t i = 0; i < n; ++i) w.createObject("Thing").add<Ticker>();
    w.runFrame(1 / 60.0f);
    counting_allocator::counting = false;
    perObject = static_cast<double>(counting_allocator::bytes.load()) / static_cast<double>(n);
  }
  state.counters["heap_bytes_per_object"] = perObject;
}

void PlainObjects(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  double perObject = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<PlainObject>> all;
    counting_allocator::bytes = 0;
    counting_allocator::counting = true;
    for (std::size_t i = 0; i < n; ++i) {
      auto o = std::make_unique<PlainObject>();
      o->name = "Thing";
      o->parts.push_back(std::make_unique<PlainBehaviour>());
      all.push_back(std::move(o));
    }
    counting_allocator::counting = false;
    perObject = static_cast<double>(counting_allocator::bytes.load()) / static_cast<double>(n);
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["heap_bytes_per_object"] = perObject;
}

BENCHMARK(EngineObjects)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainObjects)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
