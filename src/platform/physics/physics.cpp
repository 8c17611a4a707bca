#include "physics/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "core/scene_object.h"
#include "core/world.h"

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

namespace {

// Smallest half extent of a shape: Box2D needs some area to work with.
constexpr float kMinExtent = 0.0025f;
// A shape whose smallest half extent is at least 1/kWeighableRatio of its distance from
// its body's origin keeps Box2D's mass sums well inside float precision (their rounding
// is about 5e-7 of mass times distance squared; the shape's own inertia then stays some
// twenty times larger).
constexpr float kWeighableRatio = 256;
// A ray with no end is cast this far.
constexpr float kFarAway = 10000.0f;

b2BodyType toBox2D(BodyType2D t) {
  switch (t) {
    case BodyType2D::Kinematic: return b2_kinematicBody;
    case BodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
  }
}

Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

Vec2 rotate(Vec2 v, float degrees) {
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// The nearest Body2D on the object or above it.
Body2D* bodyAbove(SceneObject& o) {
  for (SceneObject* p = &o; p; p = p->parent())
    if (auto* b = p->get<Body2D>()) return b;
  return nullptr;
}

// What Box2D can take; see Physics2D::kLimit.
bool usable(float v) { return std::isfinite(v) && std::abs(v) <= Physics2D::kLimit; }
bool usable(Vec2 v) { return usable(v.x) && usable(v.y); }
bool usableDrag(float v) { return usable(v) && v >= 0; }  // Box2D asserts on a negative damping
// Friction and bounciness mix by square roots and products: negative ones poison the solver.
bool usableFactor(float v) { return usable(v) && v >= 0; }

std::string text(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
std::string text(Vec2 v) { return "(" + text(v.x) + ", " + text(v.y) + ")"; }

// The first refusal of a component is an engine error; later ones are quiet, since the
// same bad value is met again every step until code changes it.
void refuse(Component& c, bool& logged, const char* field, const std::string& value) {
  if (logged) return;
  logged = true;
  c.world().log().error("Physics: object '" + c.object().path() + "', component '" + c.typeName() + "', field '" +
                        field + "': " + value + " is not a usable number (finite, within 1e6); not applied");
}

bool canReceive(const SceneObject& o) { return o.life()->alive && o.activeInHierarchy() && !o.destroyPending(); }

// A fixture's collider is movable when it hangs on a body that is not static.
bool movable(const Collider2D& c) {
  Body2D* b = c.attachedBody();
  return b && b->bodyType != BodyType2D::Static;
}

}  // namespace

// ---- components ----

void Body2D::setKinematic(bool kinematic) {
  if (kinematic == isKinematic()) return;
  bodyType = kinematic ? BodyType2D::Kinematic : BodyType2D::Dynamic;
  if (kinematic) {
    velocity_ = {0, 0};
    angularVelocity_ = 0;
  }
}

void Body2D::created() { world().facility<Physics2D>(); }
void Collider2D::created() { world().facility<Physics2D>(); }
Body2D* Collider2D::attachedBody() const { return body2D_; }

Bounds2D BoxCollider2D::bounds() const {
  Bounds2D b;
  const Transform& t = transform();
  Vec2 h = size * 0.5f;
  const Vec2 corners[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = t.toWorld(Vec3(offset + corners[i])).xy();
    if (i == 0) b.min = b.max = p;
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  }
  return b;
}

bool BoxCollider2D::overlapPoint(Vec2 point) const {
  Vec2 local = transform().toLocal(Vec3(point)).xy() - offset;
  return std::abs(local.x) <= std::abs(size.x) * 0.5f && std::abs(local.y) <= std::abs(size.y) * 0.5f;
}

namespace {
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

// ---- the facility ----

struct Physics2D::Impl : b2ContactListener, b2ContactFilter, b2QueryCallback {
  explicit Impl(Physics2D& p) : self(p), b2(b2Vec2(p.gravity.x, p.gravity.y)) {
    b2.SetContactListener(this);
    b2.SetContactFilter(this);
  }

  struct Solid {
    Collider2D* a;
    Collider2D* b;
    Vec2 velocityA, velocityB;
    int count;
    std::array<ContactPoint2D, 2> points;  // normals from a towards b
  };
  struct Pair {
    std::uint32_t sa, sb;
    Collider2D* a;
    Collider2D* b;
    bool operator<(const Pair& o) const { return sa != o.sa ? sa < o.sa : sb < o.sb; }
    bool operator==(const Pair& o) const { return sa == o.sa && sb == o.sb; }
  };

  Physics2D& self;
  World* world = nullptr;
  b2World b2;
  std::vector<Body2D*> bodies;
  std::vector<Collider2D*> colliders;
  bool removedSome = false;
  bool gravityRefused = false;
  bool ordered = false;  // serials follow the scene order
  std::uint32_t nextSerial = 1;

  std::vector<Solid> solids;
  std::vector<Pair> pairs, current, begins, ends;
  std::vector<b2Fixture*> found;  // scratch for queries
  std::vector<Body2D*> massDirty;

  struct ClosestRay : b2RayCastCallback {
    bool hitTriggers;
    b2Fixture* best = nullptr;
    b2Vec2 point{0, 0}, normal{0, 0};
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
      Collider2D* c = colliderOf(f);
      if (!c || (f->IsSensor() && !hitTriggers)) return -1;
      // Equal distances go to the collider made first, so the answer does not depend on
      // the tree's layout.
      if (best && frac == fraction && colliderOf(best)->serial_ < c->serial_) return fraction;
      best = f;
      point = p;
      normal = n;
      fraction = frac;
      return frac;
    }
  };

  // -- Box2D callbacks --
  // Triggers are found by the facility itself (see sensorPass), so that kinematic and
  // fixed trigger areas meet; Box2D only solves solid contacts.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return !a->IsSensor() && !b->IsSensor(); }

  void BeginContact(b2Contact* contact) override {
    Collider2D* a = colliderOf(contact->GetFixtureA());
    Collider2D* b = colliderOf(contact->GetFixtureB());
    if (!a || !b) return;
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    Solid s;
    s.a = a;
    s.b = b;
    auto vel = [](b2Fixture* f) {
      b2Vec2 v = f->GetBody()->GetLinearVelocity();
      return Vec2(v.x, v.y);
    };
    s.velocityA = vel(contact->GetFixtureA());
    s.velocityB = vel(contact->GetFixtureB());
    s.count = contact->GetManifold()->pointCount;
    for (int i = 0; i < s.count && i < 2; ++i)
      s.points[i] = ContactPoint2D{{wm.points[i].x, wm.points[i].y}, {wm.normal.x, wm.normal.y}, wm.separations[i]};
    if (a->serial_ > b->serial_) {
      std::swap(s.a, s.b);
      std::swap(s.velocityA, s.velocityB);
      for (auto& p : s.points) p.normal = -p.normal;
    }
    solids.push_back(s);
  }

  bool ReportFixture(b2Fixture* f) override {
    found.push_back(f);
    return true;
  }

  // -- scene to Box2D --

  void order() {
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
  }

  void createBody(Body2D& b) {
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

  void markMass(Body2D& b) {
    if (!b.massDirty_) {
      b.massDirty_ = true;
      massDirty.push_back(&b);
    }
  }

  void destroyBody(Body2D& b) {
    if (!b.body_) return;
    for (Collider2D* c : colliders)
      if (c && c->body2D_ == &b) {
        c->fixture_ = nullptr;  // Box2D takes the fixtures with the body
        c->body2D_ = nullptr;
      }
    b2.DestroyBody(b.body_);
    b.body_ = nullptr;
  }

  void removeFixture(Collider2D& c) {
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
  void wakeAround(b2Fixture* f) {
    found.clear();
    b2.QueryAABB(this, f->GetAABB(0));
    for (b2Fixture* o : found) o->GetBody()->SetAwake(true);
  }

  void syncBody(Body2D& b) {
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
  std::array<float, 10> shapeKey(const Collider2D& c, SceneObject* bodyObject) {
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
    if (auto* box = dynamic_cast<const BoxCollider2D*>(&c)) {
      k[0] = 1;
      k[3] = std::max(std::abs(box->size.x * s.x) * 0.5f, kMinExtent);
      k[4] = std::max(std::abs(box->size.y * s.y) * 0.5f, kMinExtent);
      k[5] = relRot;
    } else if (auto* circle = dynamic_cast<const CircleCollider2D*>(&c)) {
      k[0] = 2;
      k[3] = std::max(std::abs(circle->radius) * std::max(std::abs(s.x), std::abs(s.y)), kMinExtent);
    }
    return k;
  }

  void buildFixture(Collider2D& c, b2Body* body, const std::array<float, 10>& k) {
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

  void syncCollider(Collider2D& c) {
    SceneObject& o = c.object();
    Body2D* owner = c.isActiveAndEnabled() ? bodyAbove(o) : nullptr;
    bool want = c.isActiveAndEnabled() && (!owner || owner->body_);
    if (!want) {
      removeFixture(c);
      return;
    }
    if (c.fixture_ && c.body2D_ != owner) removeFixture(c);  // moved to another body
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
        if (!c.ownBody_) return;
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
    bool keyUsable = std::all_of(key.begin(), key.end(), [](float x) { return usable(x); });
    if (c.fixture_ && !keyUsable) {
      // The fixture keeps its last usable shape.
      if (key != c.shapeKey_) refuse(c, c.refusalLogged_, "size", "a shape of " + text(key[3]) + " by " + text(key[4]));
    } else if (c.fixture_ && (key != c.shapeKey_ || c.isTrigger != c.appliedTrigger_)) {
      c.fixture_->GetBody()->DestroyFixture(c.fixture_);
      c.fixture_ = nullptr;
      if (owner) markMass(*owner);
    }
    if (!c.fixture_) {
      buildFixture(c, body, key);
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
    if (teleported && c.fixture_) wakeAround(c.fixture_);
  }

  void applyMass() {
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

  void sync() {
    if (!ordered) order();
    if (removedSome) {
      std::erase(bodies, nullptr);
      std::erase(colliders, nullptr);
      removedSome = false;
    }
    if (usable(self.gravity)) {
      b2.SetGravity(b2Vec2(self.gravity.x, self.gravity.y));
    } else if (!gravityRefused && world) {
      gravityRefused = true;
      world->log().error("Physics: gravity " + text(self.gravity) + " is not a usable number (finite, within 1e6); not applied");
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) syncBody(*bodies[i]);
    for (std::size_t i = 0; i < colliders.size(); ++i) syncCollider(*colliders[i]);
    applyMass();
  }

  // -- Box2D to scene --

  void writeBack() {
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

  // Trigger contacts: every trigger fixture against what overlaps it now, compared
  // with the pairs of the step before.
  void sensorPass() {
    current.clear();
    for (Collider2D* c : colliders) {
      if (!c->fixture_ || !c->fixture_->IsSensor()) continue;
      b2Fixture* fa = c->fixture_;
      found.clear();
      b2.QueryAABB(this, fa->GetAABB(0));
      for (b2Fixture* fb : found) {
        if (fb == fa || fb->GetBody() == fa->GetBody()) continue;
        Collider2D* o = colliderOf(fb);
        if (!o) continue;
        if (!movable(*c) && !movable(*o)) continue;
        if (!b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, fa->GetBody()->GetTransform(),
                           fb->GetBody()->GetTransform()))
          continue;
        if (c->serial_ < o->serial_) current.push_back(Pair{c->serial_, o->serial_, c, o});
        else current.push_back(Pair{o->serial_, c->serial_, o, c});
      }
    }
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end()), current.end());
    begins.clear();
    ends.clear();
    std::set_difference(current.begin(), current.end(), pairs.begin(), pairs.end(), std::back_inserter(begins));
    std::set_difference(pairs.begin(), pairs.end(), current.begin(), current.end(), std::back_inserter(ends));
    // A contact with an object on its way out is not ended: that object is gone.
    std::erase_if(ends, [](const Pair& p) {
      return p.a->object().destroyPending() || p.b->object().destroyPending();
    });
    pairs.swap(current);
  }

  // -- delivery --

  template <class F>
  void tell(SceneObject& receiver, const char* hook, F&& call) {
    if (!canReceive(receiver)) return;
    for (std::size_t i = 0; i < receiver.components().size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(receiver.components()[i].get());
      if (!b || !b->isActiveAndEnabled()) continue;
      world->guard(*b, hook, [&] { call(*b); });
      if (!canReceive(receiver)) return;
    }
  }

  void deliver() {
    std::stable_sort(solids.begin(), solids.end(), [](const Solid& x, const Solid& y) {
      return x.a->serial_ != y.a->serial_ ? x.a->serial_ < y.a->serial_ : x.b->serial_ < y.b->serial_;
    });
    for (std::size_t i = 0; i < solids.size(); ++i) {
      const Solid s = solids[i];
      Collision2D ca;
      ca.collider = s.b;
      ca.ownCollider = s.a;
      ca.relativeVelocity = s.velocityB - s.velocityA;
      ca.contactCount = s.count;
      ca.contacts = s.points;
      tell(s.a->object(), "collisionBegin", [&](Behaviour& b) { b.collisionBegin(ca); });
      Collision2D cb = ca;
      cb.collider = s.a;
      cb.ownCollider = s.b;
      cb.relativeVelocity = -ca.relativeVelocity;
      for (auto& p : cb.contacts) p.normal = -p.normal;
      tell(s.b->object(), "collisionBegin", [&](Behaviour& b) { b.collisionBegin(cb); });
    }
    for (std::size_t i = 0; i < begins.size(); ++i) {
      Pair p = begins[i];
      tell(p.a->object(), "triggerBegin", [&](Behaviour& b) { b.triggerBegin(*p.b); });
      tell(p.b->object(), "triggerBegin", [&](Behaviour& b) { b.triggerBegin(*p.a); });
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
      Pair p = ends[i];
      tell(p.a->object(), "triggerEnd", [&](Behaviour& b) { b.triggerEnd(*p.b); });
      tell(p.b->object(), "triggerEnd", [&](Behaviour& b) { b.triggerEnd(*p.a); });
    }
    solids.clear();
    begins.clear();
    ends.clear();
  }
};

Physics2D::Physics2D() : impl_(std::make_unique<Impl>(*this)) {}
Physics2D::~Physics2D() = default;

b2World& Physics2D::box2d() { return impl_->b2; }

void Physics2D::syncScene() { impl_->sync(); }

void Physics2D::stepPhysics(World& world, float step) {
  impl_->world = &world;
  impl_->sync();
  impl_->solids.clear();
  impl_->b2.Step(step, velocityIterations, positionIterations);
  impl_->writeBack();
  impl_->sensorPass();
  impl_->deliver();
}

void Physics2D::componentAdded(Component& c) {
  auto* body = dynamic_cast<Body2D*>(&c);
  auto* col = dynamic_cast<Collider2D*>(&c);
  if (!body && !col) return;
  if (!impl_->world) impl_->world = &c.world();
  if (body) {
    body->serial_ = impl_->nextSerial++;
    impl_->bodies.push_back(body);
  }
  if (col) {
    col->serial_ = impl_->nextSerial++;
    impl_->colliders.push_back(col);
  }
}

void Physics2D::componentRemoved(Component& c) {
  if (auto* body = dynamic_cast<Body2D*>(&c)) {
    impl_->destroyBody(*body);
    std::replace(impl_->bodies.begin(), impl_->bodies.end(), body, static_cast<Body2D*>(nullptr));
    std::erase(impl_->massDirty, body);
    impl_->removedSome = true;
  }
  if (auto* col = dynamic_cast<Collider2D*>(&c)) {
    impl_->removeFixture(*col);
    std::replace(impl_->colliders.begin(), impl_->colliders.end(), col, static_cast<Collider2D*>(nullptr));
    std::erase_if(impl_->pairs, [col](const Impl::Pair& p) { return p.a == col || p.b == col; });
    impl_->removedSome = true;
  }
}

// ---- queries ----


RaycastHit2D Physics2D::raycast(Vec2 origin, Vec2 direction, float distance) {
  impl_->sync();
  RaycastHit2D hit;
  float len = direction.length();
  if (len <= 0 || !(distance >= 0) || !usable(origin) || !usable(direction)) return hit;
  Vec2 dir = direction / len;
  if (!std::isfinite(distance)) distance = kFarAway;
  // Nothing lies farther out than the limit and a shape of the limit's size: a longer ray
  // meets the same colliders.
  distance = std::min(distance, 4 * kLimit);

  if (queriesStartInColliders) {
    // Box2D's ray ignores shapes that hold its start; this option reports them.
    Collider2D* inside = nullptr;
    impl_->found.clear();
    b2AABB box;
    box.lowerBound.Set(origin.x - 0.001f, origin.y - 0.001f);
    box.upperBound.Set(origin.x + 0.001f, origin.y + 0.001f);
    impl_->b2.QueryAABB(impl_.get(), box);
    for (b2Fixture* f : impl_->found) {
      Collider2D* c = colliderOf(f);
      if (!c || (f->IsSensor() && !queriesHitTriggers) || !f->TestPoint(b2Vec2(origin.x, origin.y))) continue;
      if (!inside || c->serial_ < inside->serial_) inside = c;
    }
    if (inside) {
      hit.collider = Ref<Collider2D>(inside);
      hit.object = Ref<SceneObject>(inside->object());
      hit.point = origin;
      hit.normal = -dir;
      return hit;
    }
  }
  if (distance <= 0) return hit;
  Impl::ClosestRay cb;
  cb.hitTriggers = queriesHitTriggers;
  Vec2 end = origin + dir * distance;
  impl_->b2.RayCast(&cb, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
  if (!cb.best) return hit;
  Collider2D* c = colliderOf(cb.best);
  hit.collider = Ref<Collider2D>(c);
  hit.object = Ref<SceneObject>(c->object());
  hit.point = {cb.point.x, cb.point.y};
  hit.normal = {cb.normal.x, cb.normal.y};
  hit.fraction = cb.fraction;
  hit.distance = cb.fraction * distance;
  return hit;
}

std::vector<Collider2D*> Physics2D::overlapPoint(Vec2 point) {
  std::vector<Collider2D*> out;
  overlapPoint(point, out);
  return out;
}

void Physics2D::overlapPoint(Vec2 point, std::vector<Collider2D*>& out) {
  out.clear();
  impl_->sync();
  if (!usable(point)) return;
  impl_->found.clear();
  b2AABB box;
  box.lowerBound.Set(point.x - 0.001f, point.y - 0.001f);
  box.upperBound.Set(point.x + 0.001f, point.y + 0.001f);
  impl_->b2.QueryAABB(impl_.get(), box);
  for (b2Fixture* f : impl_->found) {
    Collider2D* c = colliderOf(f);
    if (!c || (f->IsSensor() && !queriesHitTriggers) || !f->TestPoint(b2Vec2(point.x, point.y))) continue;
    out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](Collider2D* a, Collider2D* b) { return a->serial_ < b->serial_; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace engine
