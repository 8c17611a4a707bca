#pragma once
// Inside the physics facility: what it keeps next to Box2D, and the helpers its parts
// share. sync.cpp brings Box2D up to date with the scene and writes bodies back,
// contacts.cpp finds and delivers contacts, queries.cpp answers rays and points.
// Only physics/ includes this.
#include <box2d/box2d.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/scene_object.h"
#include "physics/physics.h"

namespace engine {
namespace physics_internal {

// Smallest half extent of a shape: Box2D needs some area to work with.
constexpr float kMinExtent = 0.0025f;
// A shape whose smallest half extent is at least 1/kWeighableRatio of its distance from
// its body's origin keeps Box2D's mass sums well inside float precision (their rounding
// is about 5e-7 of mass times distance squared; the shape's own inertia then stays some
// twenty times larger).
constexpr float kWeighableRatio = 256;
// Up to this many candidates, the trigger pass looks at each instead of asking the tree
// (see sensorPass).
constexpr std::size_t kLookedAtDirectly = 64;
// Widens a collider's box when it looks at candidates directly, as the tree widens the
// boxes it keeps: far beyond the distance Box2D's overlap test still counts as touching
// (ten float epsilons) and float rounding at the largest coordinates.
constexpr float kOverlapMargin = b2_aabbExtension;
// A ray with no end is cast this far.
constexpr float kFarAway = 10000.0f;

inline b2BodyType toBox2D(BodyType2D t) {
  switch (t) {
    case BodyType2D::Kinematic: return b2_kinematicBody;
    case BodyType2D::Static: return b2_staticBody;
    default: return b2_dynamicBody;
  }
}

inline Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

inline Vec2 rotate(Vec2 v, float degrees) {
  if (degrees == 0) return v;  // the common case, without a sine and cosine each step
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// What Box2D can take; see Physics2D::kLimit.
inline bool usable(float v) { return std::isfinite(v) && std::abs(v) <= Physics2D::kLimit; }
inline bool usable(Vec2 v) { return usable(v.x) && usable(v.y); }
inline bool usableDrag(float v) { return usable(v) && v >= 0; }  // Box2D asserts on a negative damping
// Friction and bounciness mix by square roots and products: negative ones poison the solver.
inline bool usableFactor(float v) { return usable(v) && v >= 0; }

std::string text(float v);
std::string text(Vec2 v);
// The first refusal of a component is an engine error; later ones are quiet, since the
// same bad value is met again every step until code changes it.
void refuse(Component& c, bool& logged, const char* field, const std::string& value);

// A fixture's collider is movable when it hangs on a body that is not static.
inline bool movable(const Collider2D& c) {
  Body2D* b = c.attachedBody();
  return b && b->bodyType != BodyType2D::Static;
}

inline bool canReceive(const SceneObject& o) { return o.alive() && o.activeInHierarchy() && !o.destroyPending(); }

}  // namespace physics_internal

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
  // A trigger contact, the collider made first as a.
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
  // Each entry knows its own place (index_), so that one leaving is found at once; a
  // place left empty is closed at the next sync.
  std::vector<Body2D*> bodies;
  std::vector<Collider2D*> colliders;
  bool removedSome = false;
  bool gravityRefused = false;
  bool ordered = false;  // serials follow the scene order
  // Which body each collider moves with changes only when bodies come or go or objects
  // change parents: it is worked out again then, not every step.
  bool ownersStale = true;
  std::uint32_t nextSerial = 1;
  // The step being prepared: what sync finds moved is marked with it (see sensorPass).
  std::uint32_t stepNo = 1;

  std::vector<Solid> solids;
  std::vector<Pair> pairs, current, begins, ends;
  std::vector<b2Fixture*> found;  // scratch for queries
  std::vector<Collider2D*> zoneList, movableList;  // the trigger pass's scratch
  std::vector<Body2D*> massDirty;

  struct ClosestRay : b2RayCastCallback {
    bool hitTriggers = true;
    b2Fixture* best = nullptr;
    b2Vec2 point{0, 0}, normal{0, 0};
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override;
  };

  // -- Box2D callbacks (contacts.cpp, queries.cpp) --
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  void BeginContact(b2Contact* contact) override;
  bool ReportFixture(b2Fixture* f) override;

  // -- scene to Box2D, and back (sync.cpp) --
  void order();
  void resolveOwners();
  void createBody(Body2D& b);
  void markMass(Body2D& b);
  void destroyBody(Body2D& b);
  void removeFixture(Collider2D& c);
  void wakeAround(b2Fixture* f);
  void syncBody(Body2D& b);
  std::array<float, 10> shapeKey(const Collider2D& c, SceneObject* bodyObject);
  void buildFixture(Collider2D& c, b2Body* body, const std::array<float, 10>& k);
  void syncCollider(Collider2D& c);
  bool inputsChanged(Collider2D& c, const SceneObject* bodyObject);
  void applyMass();
  void sync();
  void writeBack();

  // -- contacts (contacts.cpp) --
  bool moved(const Collider2D& c) const;
  void sensorPass();
  template <class F>
  void tell(SceneObject& receiver, const char* hook, F&& call);
  void deliver();
  // A collider leaving the world while in trigger contacts: the other sides hear
  // triggerEnd now, while it still exists.
  void endContactsOf(Collider2D& c);
};

}  // namespace engine
