#pragma once
// Shows a hit where a player looks: the struck fighter's sprite flashes for a moment and
// a thud plays, on every phone, whenever the fighter loses health. Before this a hit was
// seen only on the small health bar.
#include "engine.h"
#include "audio/sound_source.h"
#include "render/sprite_drawer.h"

namespace game {

class HitFlash : public engine::Behaviour {
 public:
  engine::Ref<engine::SpriteDrawer> sprite;
  engine::Ref<engine::SoundSource> sound;  // none: the flash alone
  // The tint multiplies the image, so a red fighter cannot be turned redder: the flash
  // also lets the ground show through.
  engine::Color color{1, 0.3f, 0.3f, 0.35f};
  float seconds = 0.15f;

  void firstFrame() override;
  void frame() override;

  void Flash();
  bool flashing() const { return left_ > 0; }

 private:
  REFLECT_FRIEND(HitFlash)
  engine::Color rest_{1, 1, 1, 1};  // the sprite's own tint, put back after the flash
  bool restKnown_ = false;
  float left_ = 0;
};

}  // namespace game
