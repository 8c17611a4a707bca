#include "adventure/weapons/Ammo.h"

#include <stdexcept>

namespace game {
using namespace engine;

namespace {
// A missile template without a collision area is a template mistake: reported as an
// engine error (logged once) rather than followed into a null pointer.
Collider2D& areaOf(Ammo& a) {
  if (auto* c = a.get<Collider2D>()) return *c;
  throw std::runtime_error("the missile has no collision area");
}
}  // namespace

REFLECT(Ammo) {
  t.field("speed", &Ammo::speed).field("destroyTime", &Ammo::destroyTime).field("t", &Ammo::t);
  t.method("DestroyAmmo", &Ammo::DestroyAmmo);
}

// Switched off at launch so the missile does not strike the one who shot it.
void Ammo::firstFrame() {
  schedule(destroyTime, "DestroyAmmo");
  areaOf(*this).enabled = false;
}

void Ammo::frame() {
  const float dt = time().delta();
  transform().translate({speed * dt, 0, 0});
  t += dt;
  if (t >= 0.3f) areaOf(*this).enabled = true;
}

void Ammo::DestroyAmmo() { world().destroy(object()); }

}  // namespace game
