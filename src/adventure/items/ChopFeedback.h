#pragma once
// ChopFeedback: what a player sees and hears of each tap on a tree before it falls. The
// tree itself shows nothing until its last tap; this reads its health and, on every tap,
// knocks, shakes the tree a moment, throws a burst of chips and shows how much of the
// tree is left on a bar above it. The bar goes when the tree falls.
#include "engine.h"

namespace engine {
class SoundSource;
class SpriteDrawer;
}

namespace game {

class ChoppableTree;

class ChopFeedback : public engine::Behaviour {
 public:
  engine::Ref<ChoppableTree> tree;           // left empty: the tree on this object
  engine::Ref<engine::SceneObject> bar;      // shown from the first tap until the fall
  engine::Ref<engine::SpriteDrawer> fill;    // the bar's fill, left-aligned, full width at full health
  engine::Ref<engine::SceneObject> chips;    // shown for a moment on each tap
  engine::Ref<engine::SoundSource> knock;    // optional
  float shakeSeconds = 0.25f;
  float shakeDegrees = 4;
  float chipsSeconds = 0.3f;

  int taps() const { return taps_; }

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(ChopFeedback)
  float full_ = 0, last_ = 0;
  float fillWidth_ = 0, fillX_ = 0;
  float shakeLeft_ = 0, chipsLeft_ = 0, shakeClock_ = 0;
  int taps_ = 0;
};

}  // namespace game
