#include "adventure/creatures/mps.h"

namespace game {
using namespace engine;

REFLECT(mps) {
  t.field("direction", &mps::direction).field("speed", &mps::speed).field("positionOfPatrol", &mps::positionOfPatrol);
  t.field("moveingRight", &mps::moveingRight).field("point", &mps::point).field("sprite", &mps::sprite);
}

void mps::firstFrame() { sprite = get<SpriteDrawer>(); }

// With a negative positionOfPatrol this is a patrol between px - |P| and px + |P|; with
// a positive one the object settles at px + P and steps to and fro about it.
void mps::frame() {
  Vec3 p = transform().position();
  float px = point->transform.position().x;
  float P = static_cast<float>(positionOfPatrol);
  if (p.x < px + P) moveingRight = true;
  else if (p.x > px - P) moveingRight = false;
  float step = speed * time().delta();
  if (moveingRight) {
    sprite->flipX = direction.x < 0;
    transform().setPosition({p.x + step, p.y, 0});
  } else {
    sprite->flipX = direction.x < 1;
    transform().setPosition({p.x - step, p.y, 0});
  }
}

}  // namespace game
