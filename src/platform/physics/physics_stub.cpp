/*
 * Keeps the physics components and their reflected fields available while simulating nothing. It
 * registers the same field and method names as physics.cpp and defines many of the same functions,
 * so a program can link just one of the two. Adding components and stepping leave no trace, so no
 * collider gains a body or fixture here, and queries answer empty. Impl holds a b2World just so
 * that box2d() can return a reference.
 */
#include <box2d/box2d.h>

#include "core/scene_object.h"
#include "core/world.h"
#include "physics/physics.h"

namespace engine {

REFLECT_ENUM(BodyType2D, {"Dynamic", 0}, {"Kinematic", 1}, {"Static", 2});

REFLECT(Body2D) {
  t.field("bodyType", &Body2D::bodyType)
      .field("mass", &Body2D::mass)
      .field("gravityScale", &Body2D::gravityScale)
      .field("linearDrag", &Body2D::linearDrag)
      .field("angularDrag", &Body2D::angularDrag)
      .field("fixedRotation", &Body2D::fixedRotation)
      .field("velocity", &Body2D::velocity_)
      .field("angularVelocity", &Body2D::angularVelocity_);
  t.method("setKinematic", &Body2D::setKinematic);
}
REFLECT(Collider2D) {
  t.field("isTrigger", &Collider2D::isTrigger)
      .field("offset", &Collider2D::offset)
      .field("friction", &Collider2D::friction)
      .field("bounciness", &Collider2D::bounciness);
}
REFLECT(BoxCollider2D) { t.inherits<Collider2D>().field("size", &BoxCollider2D::size); }
REFLECT(CircleCollider2D) { t.inherits<Collider2D>().field("radius", &CircleCollider2D::radius); }
REFLECT_RECORD(RaycastHit2D) {
  t.field("collider", &RaycastHit2D::collider)
      .field("object", &RaycastHit2D::object)
      .field("point", &RaycastHit2D::point)
      .field("normal", &RaycastHit2D::normal)
      .field("distance", &RaycastHit2D::distance)
      .field("fraction", &RaycastHit2D::fraction);
}

// Sets the type without looking at the present one, so false makes a Static body Dynamic too.
void Body2D::setKinematic(bool k) {
  bodyType = k ? BodyType2D::Kinematic : BodyType2D::Dynamic;
  if (k) velocity_ = {0, 0};
}
void Body2D::created() { world().facility<Physics2D>(); }
void Collider2D::created() { world().facility<Physics2D>(); }
Body2D* Collider2D::attachedBody() const { return body2D_; }

// A zero-sized box at the scene origin, wherever the object is placed.
Bounds2D BoxCollider2D::bounds() const { return {}; }
bool BoxCollider2D::overlapPoint(Vec2) const { return false; }
Bounds2D CircleCollider2D::bounds() const { return {}; }
bool CircleCollider2D::overlapPoint(Vec2) const { return false; }

struct Physics2D::Impl {
  // Gravity is fixed here; the facility's gravity field is not read.
  b2World world{b2Vec2(0, -9.81f)};
};
Physics2D::Physics2D() : impl_(std::make_unique<Impl>()) {}
Physics2D::~Physics2D() = default;
RaycastHit2D Physics2D::raycast(Vec2, Vec2, float) { return {}; }
std::vector<Collider2D*> Physics2D::overlapPoint(Vec2 p) {
  std::vector<Collider2D*> out;
  overlapPoint(p, out);
  return out;
}
// Empties out, so that results a caller's vector held from an earlier query do not pass for new
// ones.
void Physics2D::overlapPoint(Vec2, std::vector<Collider2D*>& out) { out.clear(); }
void Physics2D::syncScene() {}
b2World& Physics2D::box2d() { return impl_->world; }
void Physics2D::stepPhysics(World&, float) {}
void Physics2D::componentAdded(Component&) {}
void Physics2D::componentRemoved(Component&) {}

}  // namespace engine
