#pragma once
// HealthBar: holds the hero's health as fill (1 full, 0 or less dead) and shows it on a
// screen image. The hero lowers and raises fill directly.
//
// The bar alone hides two things a player needs: health above full looks full, and a
// few percent left look empty. So, where the screen has them, a second image over the
// bar shows the part above full (healing past 1 turns the bar gold from its left end),
// a label gives the health in percent, and while the hero lives the bar never shrinks
// below a visible sliver.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class HealthBar : public engine::Behaviour {
 public:
  engine::Ref<engine::Image> bar;
  float fill = 0;
  engine::Ref<engine::Image> overflow;  // optional: fill amount = the health above 1
  engine::Ref<engine::Text> label;      // optional: "37%"
  float minVisible = 0;                 // the smallest fill amount shown while fill > 0

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(HealthBar)
  int shownPercent_ = -1;
};

}  // namespace game
