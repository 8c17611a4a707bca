#include "adventure/hero/HealthBar.h"

namespace game {
using namespace engine;

REFLECT(HealthBar) { t.field("bar", &HealthBar::bar).field("fill", &HealthBar::fill); }

// Full health from the first frame, whatever the scene or an early hit left.
void HealthBar::firstFrame() { fill = 1; }

// fill itself is never clamped; the bar shows below 0 as empty and above 1 as full.
void HealthBar::frame() { bar->setFillAmount(fill); }

}  // namespace game
