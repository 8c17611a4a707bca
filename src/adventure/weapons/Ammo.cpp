#include "adventure/weapons/Ammo.h"

namespace game {
using namespace engine;

REFLECT(Ammo) {
  t.field("speed", &Ammo::speed).field("destroyTime", &Ammo::destroyTime).field("t", &Ammo::t);
  t.method("DestroyAmmo", &Ammo::DestroyAmmo);
}

// Switched off at launch so the missile does not strike the one who shot it.
void Ammo::firstFrame() {
  schedule(destroyTime, "DestroyAmmo");
  get<Collider2D>()->enabled = false;
}

void Ammo::frame() {
  const float dt = time().delta();
  transform().translate({speed * dt, 0, 0});
  t += dt;
  if (t >= 0.3f) get<Collider2D>()->enabled = true;
}

void Ammo::DestroyAmmo() { world().destroy(object()); }

}  // namespace game
