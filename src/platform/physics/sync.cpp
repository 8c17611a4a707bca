// Scene to Box2D and back: each step brings Box2D up to date with what code changed
// in the scene (placements, switches, fields), and writes moving bodies back.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/world.h"
#include "physics/physics_impl.h"

namespace engine {
using namespace physics_internal;

void Physics2D::Impl::order() {
  // Serials follow the scene's order, whatever order the facility met the components in.
  if (!world) return;
  ordered = true;
  std::unordered_set<const Component*> known(bodies.begin(), bodies.end());
  known.insert(colliders.begin(), colliders.end());
  std::vector<Body2D*> b;
  std::vector<Collider2D*> c;
  std::vector<SceneObject*> stack;
  for (auto it = world->roots().rbegin(); it != world->roots().rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (auto& comp : o->components()) {
      if (!known.erase(comp.get())) continue;
      if (auto* body = dynamic_cast<Body2D*>(comp.get())) {
        body->serial_ = nextSerial++;
        b.push_back(body);
      }
      if (auto* col = dynamic_cast<Collider2D*>(comp.get())) {
        col->serial_ = nextSerial++;
        c.push_back(col);
      }
    }
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
  }
  // Anything the walk did not reach keeps its place after the rest.
  for (Body2D* x : bodies)
    if (x && known.count(x)) b.push_back(x);
  for (Collider2D* x : colliders)
    if (x && known.count(x)) c.push_back(x);
  bodies.swap(b);
  colliders.swap(c);
  for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]->index_ = static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < colliders.size(); ++i) colliders[i]->index_ = static_cast<std::uint32_t>(i);
  ownersStale = true;
}

// The nearest Body2D on each collider's object or above it, from the bodies the facility
// knows (the first on an object, as its components are ordered).
void Physics2D::Impl::resolveOwners() {
  ownersStale = false;
  std::unordered_map<const SceneObject*, Body2D*> bodyOn;
  bodyOn.reserve(bodies.size());
  for (Body2D* b : bodies)
    if (b) bodyOn.emplace(&b->object(), b);
  for (Collider2D* c : colliders) {
    if (!c) continue;
    c->bodyAbove_ = nullptr;
    c->inputCount_ = 0;  // its body may be another now: bring it up to date
    if (bodyOn.empty()) continue;
    for (const SceneObject* p = &c->object(); p; p = p->parent())
      if (auto it = bodyOn.find(p); it != bodyOn.end()) {
        c->bodyAbove_ = it->second;
        break;
      }
  }
}

void Physics2D::Impl::createBody(Body2D& b) {
  SceneObject& o = b.object();
  Vec3 p = o.transform.position();
  float rot = o.transform.rotation();
  // Without a usable place the body waits outside the simulation.
  if (!usable(p.xy()) || !std::isfinite(rot)) {
    refuse(b, b.refusalLogged_, "position", text(p.xy()) + " at " + text(rot) + " degrees");
    return;
  }
  // Other unusable values start at Box2D's defaults; the step after retries them.
  auto pick = [&](float v, bool ok, const char* field, float fallback) {
    if (ok) return v;
    refuse(b, b.refusalLogged_, field, text(v));
    return fallback;
  };
  Vec2 velocity = usable(b.velocity_) ? b.velocity_ : Vec2{0, 0};
  if (!usable(b.velocity_)) refuse(b, b.refusalLogged_, "velocity", text(b.velocity_));
  float angular = pick(b.angularVelocity_, usable(b.angularVelocity_), "angularVelocity", 0);
  float gravity = pick(b.gravityScale, usable(b.gravityScale), "gravityScale", 1);
  float linearDrag = pick(b.linearDrag, usableDrag(b.linearDrag), "linearDrag", 0);
  float angularDrag = pick(b.angularDrag, usableDrag(b.angularDrag), "angularDrag", 0);
  b2BodyDef def;
  def.type = toBox2D(b.bodyType);
  def.position.Set(p.x, p.y);
  def.angle = rot * kDegToRad;
  def.linearVelocity.Set(velocity.x, velocity.y);
  def.angularVelocity = angular * kDegToRad;
  def.gravityScale = gravity;
  def.linearDamping = linearDrag;
  def.angularDamping = angularDrag;
  def.fixedRotation = b.fixedRotation;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&b);
  b.body_ = b2.CreateBody(&def);
  b.movedAt_ = stepNo;
  b.appliedType_ = b.bodyType;
  b.appliedVelocity_ = velocity;
  b.appliedAngular_ = angular;
  b.appliedGravity_ = gravity;
  b.appliedLinearDrag_ = linearDrag;
  b.appliedAngularDrag_ = angularDrag;
  b.appliedFixedRotation_ = b.fixedRotation;
  b.syncedPosition_ = p;
  b.syncedRotation_ = rot;
  markMass(b);
}

void Physics2D::Impl::markMass(Body2D& b) {
  if (!b.massDirty_) {
    b.massDirty_ = true;
    massDirty.push_back(&b);
  }
}

void Physics2D::Impl::destroyBody(Body2D& b) {
  if (!b.body_) return;
  for (b2Fixture* f = b.body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = colliderOf(f)) {
      c->fixture_ = nullptr;  // Box2D takes the fixtures with the body
      c->body2D_ = nullptr;
    }
  b2.DestroyBody(b.body_);
  b.body_ = nullptr;
}

void Physics2D::Impl::removeFixture(Collider2D& c) {
  if (c.fixture_) {
    c.fixture_->GetBody()->DestroyFixture(c.fixture_);
    c.fixture_ = nullptr;
    if (c.body2D_) markMass(*c.body2D_);
  }
  if (c.ownBody_) {
    b2.DestroyBody(c.ownBody_);
    c.ownBody_ = nullptr;
  }
  c.body2D_ = nullptr;
}

// Wakes the bodies that a fixed collider was moved onto, so they notice it.
void Physics2D::Impl::wakeAround(b2Fixture* f) {
  found.clear();
  b2.QueryAABB(this, f->GetAABB(0));
  for (b2Fixture* o : found) o->GetBody()->SetAwake(true);
}

void Physics2D::Impl::syncBody(Body2D& b) {
  SceneObject& o = b.object();
  bool want = b.enabled && o.activeInHierarchy() && !o.destroyPending();
  if (!want) {
    destroyBody(b);
    return;
  }
  if (!b.body_) {
    createBody(b);
    return;
  }
  b2Body* body = b.body_;
  Vec3 p = o.transform.position();
  float rot = o.transform.rotation();
  if (p.x != b.syncedPosition_.x || p.y != b.syncedPosition_.y || rot != b.syncedRotation_) {
    if (usable(p.xy()) && std::isfinite(rot)) {
      body->SetTransform(b2Vec2(p.x, p.y), rot * kDegToRad);  // moved by code: a teleport
      b.movedAt_ = stepNo;
      body->SetAwake(true);
      b.syncedPosition_ = p;
      b.syncedRotation_ = rot;
    } else {
      // The body stays where it was; a moving one puts its object back there.
      refuse(b, b.refusalLogged_, "position", text(p.xy()) + " at " + text(rot) + " degrees");
    }
  }
  if (b.bodyType != b.appliedType_) {
    body->SetType(toBox2D(b.bodyType));
    b.movedAt_ = stepNo;
    b.appliedType_ = b.bodyType;
    markMass(b);
  }
  if (b.velocity_ != b.appliedVelocity_) {
    if (usable(b.velocity_)) {
      body->SetLinearVelocity(b2Vec2(b.velocity_.x, b.velocity_.y));
      body->SetAwake(true);
      b.appliedVelocity_ = b.velocity_;
    } else {
      refuse(b, b.refusalLogged_, "velocity", text(b.velocity_));
    }
  }
  if (b.angularVelocity_ != b.appliedAngular_) {
    if (usable(b.angularVelocity_)) {
      body->SetAngularVelocity(b.angularVelocity_ * kDegToRad);
      body->SetAwake(true);
      b.appliedAngular_ = b.angularVelocity_;
    } else {
      refuse(b, b.refusalLogged_, "angularVelocity", text(b.angularVelocity_));
    }
  }
  if (b.gravityScale != b.appliedGravity_) {
    if (usable(b.gravityScale)) {
      body->SetGravityScale(b.gravityScale);
      body->SetAwake(true);
      b.appliedGravity_ = b.gravityScale;
    } else {
      refuse(b, b.refusalLogged_, "gravityScale", text(b.gravityScale));
    }
  }
  if (b.linearDrag != b.appliedLinearDrag_) {
    if (usableDrag(b.linearDrag)) body->SetLinearDamping(b.appliedLinearDrag_ = b.linearDrag);
    else refuse(b, b.refusalLogged_, "linearDrag", text(b.linearDrag));
  }
  if (b.angularDrag != b.appliedAngularDrag_) {
    if (usableDrag(b.angularDrag)) body->SetAngularDamping(b.appliedAngularDrag_ = b.angularDrag);
    else refuse(b, b.refusalLogged_, "angularDrag", text(b.angularDrag));
  }
  if (b.fixedRotation != b.appliedFixedRotation_) {
    body->SetFixedRotation(b.appliedFixedRotation_ = b.fixedRotation);
    markMass(b);
  }
  if (b.mass != b.appliedMass_) markMass(b);
}

// The shape in its body's space: kind (1 box, 2 circle), centre, half extents (or
// radius) and angle. A fixture is rebuilt only when this changes, so a mirrored object
// whose shape looks the same keeps its fixture and its contacts.
std::array<float, 10> Physics2D::Impl::shapeKey(const Collider2D& c, SceneObject* bodyObject) {
  std::array<float, 10> k{};
  const SceneObject& o = c.object();
  Vec2 rel{0, 0};
  float relRot = 0;
  if (bodyObject && bodyObject != &o) {
    rel = rotate(o.transform.position().xy() - bodyObject->transform.position().xy(),
                 -bodyObject->transform.rotation());
    relRot = o.transform.rotation() - bodyObject->transform.rotation();
  }
  Vec3 s = o.transform.lossyScale();
  Vec2 centre = rel + rotate({c.offset.x * s.x, c.offset.y * s.y}, relRot);
  k[1] = centre.x;
  k[2] = centre.y;
  if (c.shape_ == Collider2D::Shape::Box) {
    const auto& box = static_cast<const BoxCollider2D&>(c);
    k[0] = 1;
    k[3] = std::max(std::abs(box.size.x * s.x) * 0.5f, kMinExtent);
    k[4] = std::max(std::abs(box.size.y * s.y) * 0.5f, kMinExtent);
    k[5] = relRot;
  } else if (c.shape_ == Collider2D::Shape::Circle) {
    const auto& circle = static_cast<const CircleCollider2D&>(c);
    k[0] = 2;
    k[3] = std::max(std::abs(circle.radius) * std::max(std::abs(s.x), std::abs(s.y)), kMinExtent);
  }
  return k;
}

void Physics2D::Impl::buildFixture(Collider2D& c, b2Body* body, const std::array<float, 10>& k) {
  for (float x : k)
    if (!usable(x)) {
      refuse(c, c.refusalLogged_, "size", "a shape of " + text(k[3]) + " by " + text(k[4]) + " at " + text(Vec2{k[1], k[2]}));
      return;
    }
  if (!usableFactor(c.friction) || !usableFactor(c.bounciness)) {
    refuse(c, c.refusalLogged_, usableFactor(c.friction) ? "bounciness" : "friction",
           text(usableFactor(c.friction) ? c.bounciness : c.friction));
    return;
  }
  b2PolygonShape poly;
  b2CircleShape circle;
  b2Shape* shape = nullptr;
  if (k[0] == 1) {
    poly.SetAsBox(k[3], k[4], b2Vec2(k[1], k[2]), k[5] * kDegToRad);
    shape = &poly;
  } else if (k[0] == 2) {
    circle.m_p.Set(k[1], k[2]);
    circle.m_radius = k[3];
    shape = &circle;
  } else {
    return;  // a collider kind this facility does not know
  }
  b2FixtureDef def;
  def.shape = shape;
  // Box2D weighs a shape about its body's origin and then subtracts the shift; for a
  // shape that is tiny next to its distance from the origin, float rounding leaves no
  // area or no inertia and Box2D asserts. Such a shape still collides, but adds no mass.
  float least = k[0] == 1 ? std::min(k[3], k[4]) : k[3];
  def.density = least * kWeighableRatio >= std::hypot(k[1], k[2]) ? 1.0f : 0.0f;
  def.friction = c.friction;
  def.restitution = c.bounciness;
  def.isSensor = c.isTrigger;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
  c.fixture_ = body->CreateFixture(&def);
  // A dynamic body with no weighed shape would be massless, which Box2D treats as
  // immovable by gravity and pushes: it weighs one unit at its origin instead.
  if (def.density == 0 && body->GetType() == b2_dynamicBody && body->GetMass() <= 0) {
    b2MassData md{1.0f, b2Vec2(0, 0), 0.0f};
    body->SetMassData(&md);
  }
  c.shapeKey_ = k;
  c.appliedTrigger_ = c.isTrigger;
  c.appliedFriction_ = c.friction;
  c.appliedBounciness_ = c.bounciness;
}

void Physics2D::Impl::syncCollider(Collider2D& c) {
  SceneObject& o = c.object();
  const bool on = c.isActiveAndEnabled();
  Body2D* owner = on ? c.bodyAbove_ : nullptr;
  bool want = on && (!owner || owner->body_);
  if (!want) {
    removeFixture(c);
    return;
  }
  if (c.fixture_ && c.body2D_ != owner) removeFixture(c);  // moved to another body
  // Nothing that shapes or places it has changed since it was last brought up to date.
  // Compared as bits: a zero of the other sign costs one needless update, and a value that
  // is not a number, kept out of Box2D anyway, stays out without being refused again.
  // A collider on an awake body is mostly turning with it: brought up to date at once,
  // without the look at what changed (a pile of falling boxes pays nothing for it).
  const bool riding = owner && owner->body_ && owner->body_->IsAwake();
  if (!riding && !inputsChanged(c, owner ? &owner->object() : nullptr) && c.fixture_) return;
  b2Body* body;
  bool teleported = false;
  if (owner) {
    body = owner->body_;
  } else {
    Vec3 p = o.transform.position();
    float rot = o.transform.rotation();
    if (!usable(p.xy()) || !std::isfinite(rot)) {
      // A fixed collider keeps its last place, or waits for a usable one.
      refuse(c, c.refusalLogged_, "position", text(p.xy()) + " at " + text(rot) + " degrees");
      if (!c.ownBody_) {
        c.inputCount_ = 0;
        return;
      }
    } else if (!c.ownBody_) {
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position.Set(p.x, p.y);
      def.angle = rot * kDegToRad;
      c.ownBody_ = b2.CreateBody(&def);
    } else if (p.x != c.syncedPosition_.x || p.y != c.syncedPosition_.y || rot != c.syncedRotation_) {
      c.ownBody_->SetTransform(b2Vec2(p.x, p.y), rot * kDegToRad);
      teleported = true;
    }
    if (usable(p.xy()) && std::isfinite(rot)) {
      c.syncedPosition_ = p;
      c.syncedRotation_ = rot;
    }
    body = c.ownBody_;
  }
  auto key = shapeKey(c, owner ? &owner->object() : nullptr);
  // A key equal to the one built from was usable then; only a changed one is checked.
  const bool keyChanged = !c.fixture_ || key != c.shapeKey_;
  bool keyUsable = !keyChanged || std::all_of(key.begin(), key.end(), [](float x) { return usable(x); });
  if (c.fixture_ && !keyUsable) {
    // The fixture keeps its last usable shape.
    if (key != c.shapeKey_) refuse(c, c.refusalLogged_, "size", "a shape of " + text(key[3]) + " by " + text(key[4]));
  } else if (c.fixture_ && (keyChanged || c.isTrigger != c.appliedTrigger_)) {
    c.fixture_->GetBody()->DestroyFixture(c.fixture_);
    c.fixture_ = nullptr;
    if (owner) markMass(*owner);
  }
  if (!c.fixture_) {
    buildFixture(c, body, key);
    c.movedAt_ = stepNo;
    c.body2D_ = owner;
    if (owner) markMass(*owner);
    body->SetAwake(true);
    teleported = !owner && c.fixture_;
  } else {
    if (c.friction != c.appliedFriction_) {
      if (usableFactor(c.friction)) c.fixture_->SetFriction(c.appliedFriction_ = c.friction);
      else refuse(c, c.refusalLogged_, "friction", text(c.friction));
    }
    if (c.bounciness != c.appliedBounciness_) {
      if (usableFactor(c.bounciness)) c.fixture_->SetRestitution(c.appliedBounciness_ = c.bounciness);
      else refuse(c, c.refusalLogged_, "bounciness", text(c.bounciness));
    }
  }
  if (teleported && c.fixture_) {
    c.movedAt_ = stepNo;
    // A zone pushes nothing: what sleeps in it is found by the trigger pass all the same.
    if (!c.fixture_->IsSensor()) wakeAround(c.fixture_);
  }
  // What was read stands for the fixture now (nothing here moves what it was read from),
  // unless there is no fixture or nothing was read.
  if (!c.fixture_ || riding) c.inputCount_ = 0;
}

// Everything a collider's fixture is built and placed from, as plain numbers: its own
// fields and the local placement of its object and each parent up to the top. Reading
// them is a few loads per level, where working out the shape is sines and products.
// From the body's object up its place does not count (where the body is, Box2D knows),
// so a collider riding a body that moves without turning is not looked at again.
// Compared as bits with what they were the last time, and kept in their place in one
// pass: a zero of the other sign costs one needless update, and a value that is not a
// number, kept out of Box2D anyway, stays out without being refused again. True when the
// collider must be brought up to date: something changed, there was nothing to compare
// with, or the tree is too deep to keep (such a collider is brought up to date every step).
bool Physics2D::Impl::inputsChanged(Collider2D& c, const SceneObject* bodyObject) {
  std::array<float, std::tuple_size_v<decltype(c.lastInputs_)>> in;
  std::size_t n = 0;
  in[n++] = c.isTrigger ? 1.0f : 0.0f;
  in[n++] = c.offset.x;
  in[n++] = c.offset.y;
  in[n++] = c.friction;
  in[n++] = c.bounciness;
  if (c.shape_ == Collider2D::Shape::Box) {
    const auto& box = static_cast<const BoxCollider2D&>(c);
    in[n++] = box.size.x;
    in[n++] = box.size.y;
  } else if (c.shape_ == Collider2D::Shape::Circle) {
    in[n++] = static_cast<const CircleCollider2D&>(c).radius;
  }
  bool onBody = false;
  for (const SceneObject* p = &c.object(); p; p = p->parent()) {
    if (n + 5 > in.size()) {
      c.inputCount_ = 0;
      return true;
    }
    const Transform& t = p->transform;
    onBody = onBody || p == bodyObject;
    in[n++] = onBody ? 0 : t.localPosition.x;
    in[n++] = onBody ? 0 : t.localPosition.y;
    in[n++] = t.localRotation;  // turns above a child collider change its shape under scaling
    in[n++] = t.localScale.x;
    in[n++] = t.localScale.y;
  }
  static_assert(sizeof(float) == sizeof(c.lastInputs_[0]));
  if (n == c.inputCount_ && std::memcmp(in.data(), c.lastInputs_.data(), n * sizeof(float)) == 0) return false;
  std::memcpy(c.lastInputs_.data(), in.data(), n * sizeof(float));
  c.inputCount_ = static_cast<std::uint8_t>(n);
  return true;
}

void Physics2D::Impl::applyMass() {
  for (Body2D* b : massDirty) {
    b->massDirty_ = false;
    if (!b->body_) continue;
    b->appliedMass_ = b->mass;
    b->body_->ResetMassData();
    if (b->body_->GetType() != b2_dynamicBody || b->mass <= 0) continue;
    if (!usable(b->mass)) {
      refuse(*b, b->refusalLogged_, "mass", text(b->mass));  // the colliders' own mass stays
      continue;
    }
    b2MassData md;
    b->body_->GetMassData(&md);
    float ratio = md.mass > 0 ? b->mass / md.mass : 1;
    md.mass = b->mass;
    md.I *= ratio;
    b->body_->SetMassData(&md);
  }
  massDirty.clear();
}

void Physics2D::Impl::sync() {
  if (!ordered) order();
  if (removedSome) {
    std::erase(bodies, nullptr);
    std::erase(colliders, nullptr);
    for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]->index_ = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < colliders.size(); ++i) colliders[i]->index_ = static_cast<std::uint32_t>(i);
    removedSome = false;
  }
  if (ownersStale) resolveOwners();
  if (usable(self.gravity)) {
    b2.SetGravity(b2Vec2(self.gravity.x, self.gravity.y));
  } else if (!gravityRefused && world) {
    gravityRefused = true;
    world->log().error("Physics: gravity " + text(self.gravity) + " is not a usable number (finite, within 1e6); not applied");
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    Body2D& b = *bodies[i];
    syncBody(b);
    b.awakeBefore_ = b.body_ && b.body_->IsAwake();
  }
  for (std::size_t i = 0; i < colliders.size(); ++i) syncCollider(*colliders[i]);
  applyMass();
}

void Physics2D::Impl::writeBack() {
  for (Body2D* b : bodies) {
    if (!b->body_ || b->appliedType_ == BodyType2D::Static || !b->body_->IsAwake()) continue;
    const b2Transform& xf = b->body_->GetTransform();
    Transform& t = b->object().transform;
    Vec3 p = t.position();
    t.setPosition({xf.p.x, xf.p.y, p.z});
    if (!b->fixedRotation) t.setRotation(b->body_->GetAngle() * kRadToDeg);
    b->syncedPosition_ = t.position();
    b->syncedRotation_ = t.rotation();
    b2Vec2 v = b->body_->GetLinearVelocity();
    b->velocity_ = b->appliedVelocity_ = {v.x, v.y};
    b->angularVelocity_ = b->appliedAngular_ = b->body_->GetAngularVelocity() * kRadToDeg;
  }
}

}  // namespace engine
