/*
 * Notices taps by comparing the tree's health with that of the frame before, so the tree needs no
 * link back to it. A drop starts the knock, chips, bar and shake, and their timers run down in the
 * same method. firstFrame takes the starting health and fill width as the full measure for later.
 */
#include "adventure/items/ChopFeedback.h"

#include <algorithm>
#include <cmath>

#include "adventure/items/ChoppableTree.h"
#include "audio/sound_source.h"
#include "render/sprite_drawer.h"

namespace game {
using namespace engine;

REFLECT(ChopFeedback) {
  t.field("tree", &ChopFeedback::tree).field("bar", &ChopFeedback::bar).field("fill", &ChopFeedback::fill);
  t.field("chips", &ChopFeedback::chips).field("knock", &ChopFeedback::knock);
  t.field("shakeSeconds", &ChopFeedback::shakeSeconds).field("shakeDegrees", &ChopFeedback::shakeDegrees);
  t.field("chipsSeconds", &ChopFeedback::chipsSeconds).field("taps", &ChopFeedback::taps_);
}

void ChopFeedback::firstFrame() {
  if (!tree) tree = Ref<ChoppableTree>(get<ChoppableTree>());
  full_ = last_ = tree->Health;
  fillWidth_ = fill->size.x;
  fillX_ = fill->transform().localPosition.x;
  bar->setActive(false);
  chips->setActive(false);
}

void ChopFeedback::frame() {
  const float dt = time().delta();
  const float health = tree->Health;
  // Two taps within one frame show as a single drop and count once.
  if (health < last_) {
    ++taps_;
    if (knock) knock->play();
    chips->setActive(true);
    chipsLeft_ = chipsSeconds;
    const bool standing = health > 0;
    shakeLeft_ = standing ? shakeSeconds : 0;
    if (!standing) transform().setRotation(0);  // the felled image lies as the tree set it
    bar->setActive(standing && full_ > 0);
    if (standing && full_ > 0) {
      const float w = fillWidth_ * std::clamp(health / full_, 0.0f, 1.0f);
      fill->size.x = w;
      // Left-aligned: the fill shrinks toward the bar's left end.
      Vec3 p = fill->transform().localPosition;
      // Half the lost width goes left: a fill 2 wide at 75 of 100 health becomes 1.5 wide and
      // shifts by 0.25.
      p.x = fillX_ - (fillWidth_ - w) / 2;
      fill->transform().localPosition = p;
    }
  }
  last_ = health;

  if (chipsLeft_ > 0) {
    chipsLeft_ -= dt;
    if (chipsLeft_ <= 0) chips->setActive(false);
  }
  if (shakeLeft_ > 0) {
    shakeLeft_ -= dt;
    shakeClock_ += dt;
    // A quick sway that dies out within the shake.
    const float k = std::max(shakeLeft_, 0.0f) / shakeSeconds;
    // The last step sets exactly 0, so no tilt is left behind.
    transform().setRotation(shakeLeft_ > 0 ? shakeDegrees * k * std::sin(shakeClock_ * 60.0f) : 0);
  }
}

}  // namespace game
