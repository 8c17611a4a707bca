/*
 * One saved flag runs both methods: firstFrame reads it to show or hide the hint, and frame sets
 * it on the first push, after which each frame returns at its first test.
 */
#include "adventure/hero/StickHint.h"

#include "prefs/preferences.h"
#include "ui/joystick.h"

namespace game {
using namespace engine;

REFLECT(StickHint) {
  t.field("joystick", &StickHint::joystick).field("hint", &StickHint::hint).field("push", &StickHint::push);
  t.field("key", &StickHint::key).field("done", &StickHint::done_);
}

void StickHint::firstFrame() {
  done_ = world().shared<Preferences>().getBool(key, false);
  hint->setActive(!done_);
}

void StickHint::frame() {
  if (done_ || joystick->vertical() < push) return;
  done_ = true;
  hint->setActive(false);
  world().shared<Preferences>().set(key, true);
}

}  // namespace game
