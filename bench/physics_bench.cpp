// 1,000 falling boxes piling up on a floor, with trigger zones among them, stepped for
// four simulated seconds: once through the engine (scene objects, Body2D, colliders,
// contacts delivered to a behaviour on each box) and once as the same world in plain
// Box2D with a contact listener that counts. The ratio of the two is printed at the end.
//
// Then a level's shape (Movers*): a floor of 300 fixed tiles, 30 bodies walking on it,
// and 40 fixed colliders (half of them zones) that code moves every step, as a level's
// hazards and lifts do: through the engine (a behaviour's physicsStep() places each) and
// as plain Box2D (static bodies placed with SetTransform, Box2D's own sensor contacts).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <vector>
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

constexpr int kTiles = 300;
constexpr int kWalkers = 30;
constexpr int kMovers = 40;

Vec2 moverAt(int i, int step) {
  float t = static_cast<float>(step) * kStep;
  return {(i - kMovers / 2) * 7.0f + 2.0f * std::sin(t + static_cast<float>(i)), 1.5f + (i % 3) * 0.5f};
}

struct Mover : Behaviour {
  int index = 0;
  int step = 0;
  void physicsStep() override {
    Vec2 p = moverAt(index, ++step);
    transform().localPosition = Vec3(p.x, p.y, 0);
  }
};

struct EngineMovers {
  World world;
  Physics2D& physics = world.facility<Physics2D>();
  long contacts = 0;
  EngineMovers() {
    for (int i = 0; i < kTiles; ++i) {
      SceneObject& t = world.createObject("tile");
      t.transform.localPosition = {(i - kTiles / 2) * 1.0f, -0.5f, 0};
      t.add<BoxCollider2D>().size = {1, 1};
    }
    for (int i = 0; i < kWalkers; ++i) {
      SceneObject& o = world.createObject("walker");
      o.transform.localPosition = {(i - kWalkers / 2) * 9.0f, 0.5f, 0};
      auto& b = o.add<Body2D>();
      b.fixedRotation = true;
      b.setVelocity({i % 2 ? 1.5f : -1.5f, 0});
      o.add<BoxCollider2D>().size = {0.5f, 1};
      o.add<Counter>().count = &contacts;
    }
    for (int i = 0; i < kMovers; ++i) {
      SceneObject& m = world.createObject("mover");
      m.transform.localPosition = Vec3(moverAt(i, 0).x, moverAt(i, 0).y, 0);
      auto& c = m.add<BoxCollider2D>();
      c.size = {1.5f, 0.5f};
      c.isTrigger = i % 2 == 0;
      m.add<Mover>().index = i;
    }
    physics.syncScene();
  }
};

struct PlainMovers : b2ContactListener {
  b2World world{b2Vec2(0, -9.81f)};
  long contacts = 0;
  std::vector<b2Body*> movers;
  int step = 0;
  void BeginContact(b2Contact* c) override {
    contacts += c->GetFixtureA()->GetBody()->GetUserData().pointer + c->GetFixtureB()->GetBody()->GetUserData().pointer;
  }
  PlainMovers() {
    world.SetContactListener(this);
    for (int i = 0; i < kTiles; ++i) {
      b2BodyDef d;
      d.position.Set((i - kTiles / 2) * 1.0f, -0.5f);
      b2PolygonShape s;
      s.SetAsBox(0.5f, 0.5f);
      world.CreateBody(&d)->CreateFixture(&s, 1);
    }
    for (int i = 0; i < kWalkers; ++i) {
      b2BodyDef d;
      d.type = b2_dynamicBody;
      d.fixedRotation = true;
      d.position.Set((i - kWalkers / 2) * 9.0f, 0.5f);
      d.linearVelocity.Set(i % 2 ? 1.5f : -1.5f, 0);
      d.userData.pointer = 1;
      b2PolygonShape s;
      s.SetAsBox(0.25f, 0.5f);
      b2FixtureDef f;
      f.shape = &s;
      f.density = 1;
      f.friction = 0.4f;
      world.CreateBody(&d)->CreateFixture(&f);
    }
    for (int i = 0; i < kMovers; ++i) {
      b2BodyDef d;
      d.position.Set(moverAt(i, 0).x, moverAt(i, 0).y);
      b2PolygonShape s;
      s.SetAsBox(0.75f, 0.25f);
      b2FixtureDef f;
      f.shape = &s;
      f.isSensor = i % 2 == 0;
      f.friction = 0.4f;
      b2Body* b = world.CreateBody(&d);
      b->CreateFixture(&f);
      movers.push_back(b);
    }
  }
  void stepOnce() {
    ++step;
    for (int i = 0; i < kMovers; ++i) {
      Vec2 p = moverAt(i, step);
      movers[static_cast<std::size_t>(i)]->SetTransform(b2Vec2(p.x, p.y), 0);
    }
    world.Step(kStep, 8, 3);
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

void MoversPlainBox2D(benchmark::State& state) {
  measure<PlainMovers>(state, [](PlainMovers& s) { s.stepOnce(); });
}

// The movers' physicsStep() and the facility's step, as a frame runs them.
void MoversEngine(benchmark::State& state) {
  measure<EngineMovers>(state, [](EngineMovers& s) { s.world.runFrame(kStep); });
}

BENCHMARK(PlainBox2D)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(EnginePhysicsStep)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(EngineFrames)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(MoversPlainBox2D)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(MoversEngine)->Unit(benchmark::kMillisecond)->MinTime(2);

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
  double plainMovers = reporter.times["MoversPlainBox2D/min_time:2.000"];
  if (plainMovers > 0 && reporter.times.count("MoversEngine/min_time:2.000"))
    std::printf("MoversEngine / MoversPlainBox2D (CPU time) = %.2f\n", reporter.times["MoversEngine/min_time:2.000"] / plainMovers);
  benchmark::Shutdown();
  return 0;
}
