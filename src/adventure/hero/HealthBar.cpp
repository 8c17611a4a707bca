#include "adventure/hero/HealthBar.h"

#include <cmath>

namespace game {
using namespace engine;

REFLECT(HealthBar) {
  t.field("bar", &HealthBar::bar).field("fill", &HealthBar::fill);
  t.field("overflow", &HealthBar::overflow).field("label", &HealthBar::label).field("minVisible", &HealthBar::minVisible);
}

// Full health from the first frame, whatever the scene or an early hit left.
void HealthBar::firstFrame() { fill = 1; }

// fill itself is never clamped; the bar shows below 0 as empty and above 1 as full.
void HealthBar::frame() {
  bar->setFillAmount(fill > 0 && fill < minVisible ? minVisible : fill);
  if (overflow) overflow->setFillAmount(fill - 1);
  if (label) {
    // Rounded up while alive: 0.4% left reads 1%, not a dead hero's 0%.
    const int percent = fill > 0 ? int(std::ceil(fill * 100 - 1e-3f)) : 0;
    if (percent != shownPercent_) {
      shownPercent_ = percent;
      label->text = std::to_string(percent) + "%";
    }
  }
}

}  // namespace game
