#include "battle/fighter/HitFlash.h"

namespace game {

using namespace engine;

REFLECT(HitFlash) {
  t.field("sprite", &HitFlash::sprite)
      .field("sound", &HitFlash::sound)
      .field("color", &HitFlash::color)
      .field("seconds", &HitFlash::seconds)
      .field("left", &HitFlash::left_);
  t.method("Flash", &HitFlash::Flash);
}

void HitFlash::firstFrame() {
  if (restKnown_) return;
  rest_ = sprite->tint;
  restKnown_ = true;
}

void HitFlash::frame() {
  if (left_ <= 0) return;
  left_ -= time().delta();
  if (left_ <= 0) sprite->tint = rest_;
}

// A hit can reach a spawned copy before its first frame: the tint it has then is its own.
void HitFlash::Flash() {
  if (!restKnown_) firstFrame();
  sprite->tint = color;
  left_ = seconds > 0 ? seconds : 0.001f;
  if (auto* s = sound.get()) s->play();
}

}  // namespace game
