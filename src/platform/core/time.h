#pragma once
// Game time of one world. delta() is the current frame's length, or the physics step's
// length while the physics steps (and their contact reactions) run.
#include <cstdint>

namespace engine {

class Time {
 public:
  float delta() const { return delta_; }
  float frameDelta() const { return frameDelta_; }
  double now() const { return now_; }  // seconds since the world began
  std::int64_t frameCount() const { return frame_; }

  float fixedStep = 0.02f;      // physics step length
  int maxStepsPerFrame = 8;     // a long frame drops the steps past this
  // Game time runs at this rate: 0 pauses the game (frames, pointer events and the
  // screens still run, but no game time passes and physics does not step). frameDelta()
  // stays the real frame length, for what must go on while paused (network, animation).
  float timeScale = 1;

 private:
  friend class World;
  float delta_ = 0;
  float frameDelta_ = 0;
  double now_ = 0;
  double physicsDebt_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace engine
