#pragma once
// HealthBar: holds the hero's health as fill (1 full, 0 or less dead) and shows it on a
// screen image. The hero lowers and raises fill directly.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class HealthBar : public engine::Behaviour {
 public:
  engine::Ref<engine::Image> bar;
  float fill = 0;

  void firstFrame() override;
  void frame() override;
};

}  // namespace game
