#pragma once
// StickHint: a first-time hint that pushing the stick up lifts the hero onto a ledge.
// It shows until the player first pushes the stick up; from then on (kept in the
// world's preferences) it never shows again.
#include <string>

#include "engine.h"

namespace engine {
class Joystick;
}

namespace game {

class StickHint : public engine::Behaviour {
 public:
  engine::Ref<engine::Joystick> joystick;
  engine::Ref<engine::SceneObject> hint;
  float push = 0.5f;                    // how far up counts as the push
  std::string key = "hint.stickUp";     // the preference that remembers it was done

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(StickHint)
  bool done_ = false;
};

}  // namespace game
