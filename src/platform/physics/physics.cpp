// The physics components, their reflection, and the facility's entry points; the
// facility's work is in sync.cpp, contacts.cpp and queries.cpp.
#include "physics/physics.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/world.h"
#include "physics/physics_impl.h"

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

namespace physics_internal {

std::string text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string text(Vec2 v) { return "(" + text(v.x) + ", " + text(v.y) + ")"; }

void refuse(Component& c, bool& logged, const char* field, const std::string& value) {
  if (logged) return;
  logged = true;
  c.world().log().error("Physics: object '" + c.object().path() + "', component '" + c.typeName() + "', field '" +
                        field + "': " + value + " is not a usable number (finite, within 1e6); not applied");
}


}  // namespace physics_internal
using namespace physics_internal;


// ---- components ----

void Body2D::setKinematic(bool kinematic) {
  // Asking for the state the body already has changes nothing: a kinematic body keeps its
  // velocity, and false leaves a Static body Static. True turns a Static body Kinematic.
  if (kinematic == isKinematic()) return;
  bodyType = kinematic ? BodyType2D::Kinematic : BodyType2D::Dynamic;
  if (kinematic) {
    // Kinematic bodies still move by their velocity, so the speed left from falling would carry
    // the body on.
    velocity_ = {0, 0};
    angularVelocity_ = 0;
  }
}

void Body2D::created() { world().facility<Physics2D>(); }
void Collider2D::created() { world().facility<Physics2D>(); }
Body2D* Collider2D::attachedBody() const { return body2D_; }

// Takes all four corners through the transform, since rotation can make any of them the outermost:
// a 2 by 1 box turned 90 degrees at scale 1 has bounds 1 wide and 2 high.
Bounds2D BoxCollider2D::bounds() const {
  Bounds2D b;
  const Transform& t = transform();
  Vec2 h = size * 0.5f;
  const Vec2 corners[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = t.toWorld(Vec3(offset + corners[i])).xy();
    // The first corner seeds both ends; the zero defaults would otherwise stretch the bounds to
    // the scene origin.
    if (i == 0) b.min = b.max = p;
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  }
  return b;
}

// Brings the point into the object's own axes, where a rotated box needs just two comparisons.
// Edges count as inside, and a negative size acts like its positive twin.
bool BoxCollider2D::overlapPoint(Vec2 point) const {
  Vec2 local = transform().toLocal(Vec3(point)).xy() - offset;
  return std::abs(local.x) <= std::abs(size.x) * 0.5f && std::abs(local.y) <= std::abs(size.y) * 0.5f;
}

namespace {
// The larger axis scale keeps the shape a circle under uneven scaling: scale (2, -3) gives 3, so
// radius 0.5 becomes 1.5 in the scene.
float circleScale(const Transform& t) {
  Vec3 s = t.lossyScale();
  return std::max(std::abs(s.x), std::abs(s.y));
}
}  // namespace

Bounds2D CircleCollider2D::bounds() const {
  Vec2 c = transform().toWorld(Vec3(offset)).xy();
  float r = radius * circleScale(transform());
  return {{c.x - r, c.y - r}, {c.x + r, c.y + r}};
}

bool CircleCollider2D::overlapPoint(Vec2 point) const {
  Vec2 c = transform().toWorld(Vec3(offset)).xy();
  float r = radius * circleScale(transform());
  return (point - c).length() <= r;
}



Physics2D::Physics2D() : impl_(std::make_unique<Impl>(*this)) {}
Physics2D::~Physics2D() = default;

b2World& Physics2D::box2d() { return impl_->b2; }

void Physics2D::syncScene() { impl_->sync(); }

void Physics2D::stepPhysics(World& world, float step) {
  impl_->world = &world;
  // Sync closes the null slots componentRemoved leaves in the lists and marks what moved with
  // stepNo; sensorPass needs both, and raises stepNo at its end.
  impl_->sync();
  impl_->solids.clear();
  impl_->b2.Step(step, velocityIterations, positionIterations);
  // Transforms are written before deliver, so behaviours hear of contacts with the objects at
  // their new places.
  impl_->writeBack();
  impl_->sensorPass();
  impl_->deliver();
}

void Physics2D::componentAdded(Component& c) {
  // The one look at a component's type: from here on each is known by the list it is in.
  auto* body = dynamic_cast<Body2D*>(&c);
  auto* col = dynamic_cast<Collider2D*>(&c);
  if (!body && !col) return;
  if (!impl_->world) impl_->world = &c.world();
  impl_->ownersStale = true;
  if (body) {
    body->serial_ = impl_->nextSerial++;
    body->index_ = static_cast<std::uint32_t>(impl_->bodies.size());
    impl_->bodies.push_back(body);
  }
  if (col) {
    col->serial_ = impl_->nextSerial++;
    col->index_ = static_cast<std::uint32_t>(impl_->colliders.size());
    impl_->colliders.push_back(col);
  }
}

void Physics2D::componentRemoved(Component& c) {
  auto* body = dynamic_cast<Body2D*>(&c);
  auto* col = dynamic_cast<Collider2D*>(&c);
  // Checks that the slot really holds this body: index_ starts at 0, so a body that was not added
  // would otherwise empty the slot of another.
  if (body && body->index_ < impl_->bodies.size() && impl_->bodies[body->index_] == body) {
    impl_->destroyBody(*body);
    // Emptied rather than erased, so the index_ of later bodies stays right: with slot 1 of three
    // gone, the last is still at 2.
    impl_->bodies[body->index_] = nullptr;
    // A raw pointer left in massDirty would outlive the body.
    if (body->massDirty_) std::erase(impl_->massDirty, body);
    impl_->removedSome = true;
    impl_->ownersStale = true;
  }
  if (col && col->index_ < impl_->colliders.size() && impl_->colliders[col->index_] == col) {
    // Drops the collider's pairs while it still exists, since a later sensorPass or deliver would
    // follow their pointers.
    impl_->endContactsOf(*col);
    impl_->removeFixture(*col);
    impl_->colliders[col->index_] = nullptr;
    impl_->removedSome = true;
  }
}

void Physics2D::parentChanged(SceneObject&) { impl_->ownersStale = true; }

}  // namespace engine
