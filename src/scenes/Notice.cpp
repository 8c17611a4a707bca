#include "scenes/Notice.h"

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

void Notice::Show(std::string message) {
  label->text = std::move(message);
  panel->setActive(true);
  left_ = seconds > 0 ? seconds : 0.001f;
}

void Notice::Hide() {
  left_ = 0;
  panel->setActive(false);
}

// Real seconds: a message still goes away while the game is paused.
void Notice::frame() {
  if (left_ <= 0) return;
  left_ -= time().frameDelta();
  if (left_ <= 0) Hide();
}

}  // namespace game
