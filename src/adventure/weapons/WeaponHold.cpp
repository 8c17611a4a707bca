#include "adventure/weapons/WeaponHold.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(WeaponHold) {
  t.field("hold", &WeaponHold::hold).field("distance", &WeaponHold::distance).field("hit", &WeaponHold::hit);
  t.field("holdPoint", &WeaponHold::holdPoint).field("throwObject", &WeaponHold::throwObject);
  t.method("Holding", &WeaponHold::Holding);
}

// The ray must not report the carrier's own area, which holds its start point; the
// option stays off for every later query of this world.
void WeaponHold::castPickupRay() {
  Physics2D& physics = world().facility<Physics2D>();
  physics.queriesStartInColliders = false;
  Vec3 p = transform().position();
  float sx = transform().localScale.x;
  hit = physics.raycast({p.x, p.y}, {sx, 0}, distance);
}

bool WeaponHold::hitIsWeapon() const { return hit.collider && hit.collider->object().tag == tags::Weapon; }

void WeaponHold::frame() {
  if (input(world()).keyWentDown(Key::F)) {
    if (hold) {
      hold = false;
      if (auto* body = hit.collider->object().get<Body2D>()) {
        float sx = transform().localScale.x;
        body->setVelocity({sx * throwObject, throwObject});
      }
    } else {
      castPickupRay();
      if (hitIsWeapon()) hold = true;
    }
  }
  if (hold) hit.collider->object().transform.setPosition(holdPoint->transform.position());
}

void WeaponHold::Holding() {
  if (hold) return;
  castPickupRay();
  if (hitIsWeapon()) hold = true;
}

}  // namespace game
