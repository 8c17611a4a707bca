#include "adventure/weapons/Crossbow.h"

#include <cmath>
#include <stdexcept>

#include "adventure/weapons/targ.h"

namespace game {
using namespace engine;

REFLECT(Crossbow) {
  t.field("offset", &Crossbow::offset).field("ammo", &Crossbow::ammo).field("shotDir", &Crossbow::shotDir);
  t.field("timeShot", &Crossbow::timeShot).field("startTime", &Crossbow::startTime).field("lol", &Crossbow::lol);
}

void Crossbow::frame() {
  Camera* camera = Camera::main(world());
  if (!camera) throw std::runtime_error("no main camera to aim by");
  // It aims at the finger on the world, not at a thumb on the stick or a button.
  Vec3 p = camera->screenToWorld(input(world()).worldPointerPosition());
  Vec3 d = p - transform().position();
  float angle = std::atan2(d.y, d.x) * 57.29578f + offset;
  transform().setRotation(angle);

  // Without a ranged weapon it only aims, and a cooldown in progress waits.
  if (!(lol->t3 > 0 || lol->t4 > 0)) return;

  if (timeShot > 0) {
    timeShot -= time().delta();
  } else if (input(world()).worldTapWentDown()) {
    if (!ammo) throw std::runtime_error("no template set in 'ammo'");
    world().copy(*ammo, shotDir->transform.position(), transform().rotation());
    timeShot = startTime;
  }
}

}  // namespace game
