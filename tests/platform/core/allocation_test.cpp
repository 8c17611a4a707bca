// A steady frame allocates nothing: behaviours' hooks, physics steps, waiting routines
// and objects that wait inactive for their first frame cost no heap memory per frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Counts while asked to; otherwise the plain allocator. Every plain form is replaced,
// so that no pair of new and delete comes from two different allocators.
namespace {
void* counted(std::size_t n) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
// g++ takes these replacements' free for a mismatch with the library's new; they are
// the pair of the counting new above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
