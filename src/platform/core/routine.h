#pragma once
// Routine: a stepped routine written as a C++20 coroutine.
//
//   Routine IGameStartTimer() {
//     timer = 3;
//     while (timer > 0) { timer -= time().delta(); co_await nextFrame(); }
//   }
//
// A routine runs at once up to its first wait when a behaviour starts it; the World
// resumes it in the frame's routine step when its wait is over. It stops with its
// behaviour (destroyed, or its object deactivated).
#include "compat/coroutine.h"
#include <exception>
#include <utility>

namespace engine {

class Routine {
 public:
  enum class Wait { None, Frame, Seconds };
  struct promise_type {
    Wait wait = Wait::None;
    float seconds = 0;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  // Hands the coroutine over to the world, which destroys it when it ends or stops.
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

struct WaitAwaiter {
  Routine::Wait wait;
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = wait;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

// Waits until the routine step of the next frame.
inline WaitAwaiter nextFrame() { return {Routine::Wait::Frame, 0}; }
// Waits until s seconds of game time have passed since the frame that began the wait.
inline WaitAwaiter seconds(float s) { return {Routine::Wait::Seconds, s}; }

}  // namespace engine
