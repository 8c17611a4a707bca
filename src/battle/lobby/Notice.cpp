/*
 * Shows a text on a panel and counts its time down each frame until the panel is hidden.
 */
#include "battle/lobby/Notice.h"

namespace game {

using namespace engine;

REFLECT(Notice) {
  t.field("panel", &Notice::panel).field("label", &Notice::label).field("seconds", &Notice::seconds);
  t.field("left", &Notice::left_);
  t.method("Show", &Notice::Show).method("Hide", &Notice::Hide);
}

void Notice::firstFrame() {
  if (left_ <= 0) panel->setActive(false);
}

void Notice::frame() {
  if (left_ <= 0) return;
  left_ -= time().delta();
  if (left_ <= 0) Hide();
}

void Notice::Show(std::string text) {
  label->text = std::move(text);
  panel->setActive(true);
  // A zero or negative duration becomes a sliver of time, because frame() passes over a message
  // with none left and would leave the panel up.
  left_ = seconds > 0 ? seconds : 0.001f;
}

void Notice::Hide() {
  left_ = 0;
  panel->setActive(false);
}

}  // namespace game
