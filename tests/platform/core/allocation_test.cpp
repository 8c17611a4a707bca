// A steady frame allocates nothing: behaviours' hooks, physics steps, waiting routines
// and objects that wait inactive for their first frame cost no heap memory per frame.
#include <gtest/gtest.h>

#include "engine.h"
#include "platform/core/counting_allocator.h"

using counting_allocator::allocations;
using counting_allocator::counting;

using namespace engine;

namespace {
struct Busy : Behaviour {
  int n = 0;
  void physicsStep() override { ++n; }
  void frame() override { ++n; }
  void lateFrame() override { ++n; }
  Routine tick() {
    for (;;) {
      ++n;
      co_await nextFrame();
    }
  }
};
}  // namespace

TEST(FrameAllocation, SteadyFramesAllocateNothing) {
  World w;
  for (int i = 0; i < 1000; ++i) w.createObject("o").add<Busy>();
  auto& sleeper = w.createObject("sleeper");
  sleeper.add<Busy>();
  sleeper.setActive(false);  // waits for its first frame, every frame
  auto& ticking = w.createObject("t").add<Busy>();
  ticking.startRoutine(ticking.tick());
  for (int i = 0; i < 3; ++i) w.runFrame(1 / 60.0f);  // first frames and growth out of the way

  allocations = 0;
  counting = true;
  for (int i = 0; i < 100; ++i) w.runFrame(1 / 60.0f);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(ticking.n, 300);
}
