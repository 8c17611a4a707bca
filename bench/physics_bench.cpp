// 1,000 falling boxes piling up on a floor, with trigger zones among them, stepped for
// four simulated seconds: once through the engine (scene objects, Body2D, colliders,
// contacts delivered to a behaviour on each box) and once as the same world in plain
// Box2D with a contact listener that counts. The ratio of the two is printed at the end.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine.h"
#include "physics/physics.h"

using namespace engine;

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;  // 1,000 boxes
constexpr int kZones = 20;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;

Vec2 boxAt(int i) { return {(i % kColumns) * 0.6f - kColumns * 0.3f, 0.5f + (i / kColumns) * 0.6f}; }
Vec2 zoneAt(int i) { return {(i - kZones / 2) * 1.2f, 2.0f}; }

struct Counter : Behaviour {
  long* count = nullptr;
  void collisionBegin(Collision2D&) override { ++*count; }
  void triggerBegin(Collider2D&) override { ++*count; }
};

struct EngineScene {
  World world;
  Physics2D& physics = world.facility<Physics2D>();
  long contacts = 0;
  EngineScene() {
    SceneObject& floor = world.createObject("floor");
    floor.transform.localPosition = {0, -0.5f, 0};
    floor.add<BoxCollider2D>().size = {100, 1};
    for (int i = 0; i < kZones; ++i) {
      SceneObject& z = world.createObject("zone");
      z.transform.localPosition = zoneAt(i);
      auto& c = z.add<BoxCollider2D>();
      c.isTrigger = true;
      c.size = {0.8f, 4};
    }
    for (int i = 0; i < kColumns * kRows; ++i) {
      SceneObject& o = world.createObject("box");
      o.transform.localPosition = boxAt(i);
      o.add<Body2D>();
      o.add<BoxCollider2D>().size = {0.5f, 0.5f};
      o.add<Counter>().count = &contacts;
    }
    physics.syncScene();
  }
};

struct PlainScene : b2ContactListener {
  b2World world{b2Vec2(0, -9.81f)};
  long contacts = 0;
  // Counted as the engine counts: once for each box that hears of the contact.
  void BeginContact(b2Contact* c) override {
    contacts += c->GetFixtureA()->GetBody()->GetUserData().pointer + c->GetFixtureB()->GetBody()->GetUserData().pointer;
  }
  PlainScene() {
    world.SetContactListener(this);
    b2BodyDef fd;
    fd.position.Set(0, -0.5f);
    b2PolygonShape floor;
    floor.SetAsBox(50, 0.5f);
    world.CreateBody(&fd)->CreateFixture(&floor, 1);
    for (int i = 0; i < kZones; ++i) {
      b2BodyDef zd;
      zd.position.Set(zoneAt(i).x, zoneAt(i).y);
      b2PolygonShape s;
      s.SetAsBox(0.4f, 2);
      b2FixtureDef f;
      f.shape = &s;
      f.isSensor = true;
      world.CreateBody(&zd)->CreateFixture(&f);
    }
    for (int i = 0; i < kColumns * kRows; ++i) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position.Set(boxAt(i).x, boxAt(i).y);
      bd.userData.pointer = 1;
      b2PolygonShape s;
      s.SetAsBox(0.25f, 0.25f);
      b2FixtureDef f;
      f.shape = &s;
      f.density = 1;
      f.friction = 0.4f;
      b2Body* b = world.CreateBody(&bd);
      b->CreateFixture(&f);
      // The engine gives every body a mass of 1 whatever its size.
      b2MassData md;
      b->GetMassData(&md);
      float ratio = 1 / md.mass;
      md.mass = 1;
      md.I *= ratio;
      b->SetMassData(&md);
    }
  }
};

// Builds a fresh scene outside the timing, runs kSteps steps of it, and reports the
// contacts it saw (the same number for every kind of run: they simulate one world).
template <class Scene, class Step>
void measure(benchmark::State& state, Step step) {
  long contacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) step(*scene);
    contacts = scene->contacts;
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["contacts"] = static_cast<double>(contacts);
  state.counters["ms_per_step"] = benchmark::Counter(static_cast<double>(kSteps) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void PlainBox2D(benchmark::State& state) {
  measure<PlainScene>(state, [](PlainScene& s) { s.world.Step(kStep, 8, 3); });
}

// Only the physics facility's step: sync, Box2D, write-back, trigger pass, delivery.
void EnginePhysicsStep(benchmark::State& state) {
  measure<EngineScene>(state, [](EngineScene& s) { s.physics.stepPhysics(s.world, kStep); });
}

// Whole frames of one step each: the frame loop's hooks for 3,000 behaviours as well.
void EngineFrames(benchmark::State& state) {
  measure<EngineScene>(state, [](EngineScene& s) { s.world.runFrame(kStep); });
}

BENCHMARK(PlainBox2D)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(EnginePhysicsStep)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(EngineFrames)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each run's time per iteration, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double plain = reporter.times["PlainBox2D/min_time:2.000"];
  if (plain > 0) {
    for (const char* name : {"EnginePhysicsStep/min_time:2.000", "EngineFrames/min_time:2.000"})
      if (reporter.times.count(name)) std::printf("%s / PlainBox2D (CPU time) = %.2f\n", name, reporter.times[name] / plain);
  }
  benchmark::Shutdown();
  return 0;
}
