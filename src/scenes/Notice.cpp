#include "scenes/Notice.h"

namespace game {
using namespace engine;

REFLECT(Notice) {
  t.field("box", &Notice::box).field("text", &Notice::text).field("seconds", &Notice::seconds);
  t.field("left", &Notice::left_);
  t.method("Show", &Notice::Show).method("Hide", &Notice::Hide);
}

void Notice::firstFrame() {
  if (left_ <= 0) box->setActive(false);
}

void Notice::Show(std::string message) {
  text->text = std::move(message);
  box->setActive(true);
  left_ = seconds;
}

void Notice::Hide() {
  left_ = 0;
  box->setActive(false);
}

// Real seconds: a message still goes away while the game is paused.
void Notice::frame() {
  if (left_ <= 0) return;
  left_ -= time().frameDelta();
  if (left_ <= 0) Hide();
}

}  // namespace game
