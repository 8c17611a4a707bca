#pragma once
// 2D physics on Box2D: bodies, colliders, contacts and queries.
//
// A scene object takes part in the simulation through its colliders. A collider
// belongs to the nearest Body2D on its object or above it; a collider with no body
// above it is fixed in the scene (it still moves when code moves its object). Inactive
// objects, disabled colliders and disabled bodies are out of the simulation.
//
// Each physics step the facility brings Box2D up to date with the scene (objects moved
// by code are teleported, switched colliders come and go, changed fields are applied),
// steps Box2D, writes moving bodies back into their transforms, and then delivers the
// contacts that began or ended, to the behaviours of both objects:
//   1. solid collisions that began (collisionBegin),
//   2. trigger contacts that began (triggerBegin), then those that ended (triggerEnd),
// each ordered by the colliders' creation order (scene order for a loaded scene).
// Within one contact the collider made first is told first. A behaviour is told only
// while its object is active and not being destroyed. Whatever leaves the simulation
// while in a trigger contact has left the zone: an object destroyed or deactivated (or
// under a parent that is), a collider or body switched off. The other side hears
// triggerEnd (at the next step, or as the object is removed, whichever comes first).
//
// Trigger contacts need at least one side with a body that is not static; solid
// collisions need a dynamic one (kinematic bodies pass through fixed colliders).
//
// Numbers Box2D cannot take (not finite, or beyond Physics2D::kLimit) are never handed to
// it: a body placed there by code keeps its last place (and a dynamic one writes it back),
// a changed velocity, drag or collider size is not applied, and a body or collider that
// starts out with one stays out of the simulation until it is usable. The first refusal
// of each component is logged as an engine error naming object, component and field.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "core/component.h"
#include "core/facility.h"
#include "core/math.h"
#include "core/ref.h"
#include "reflect/reflect.h"

class b2Body;
class b2Fixture;
class b2World;

namespace engine {

class Body2D;
class Physics2D;

enum class BodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

// A moving thing: dynamic bodies fall and are pushed; kinematic ones move only by their
// velocity or by code; static ones stay where code puts them. The colliders on its
// object, and on children without a body of their own, move with it.
class Body2D : public Behaviour {
 public:
  BodyType2D bodyType = BodyType2D::Dynamic;
  float mass = 1;           // of the whole body, whatever the collider sizes
  float gravityScale = 1;
  float linearDrag = 0;
  float angularDrag = 0.05f;
  bool fixedRotation = false;

  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  float angularVelocity() const { return angularVelocity_; }  // degrees per second
  void setAngularVelocity(float degrees) { angularVelocity_ = degrees; }

  bool isKinematic() const { return bodyType == BodyType2D::Kinematic; }
  // A body made kinematic stops: it keeps its place and moves only as code says.
  void setKinematic(bool kinematic);

  // True while the body is in the simulation.
  bool simulated() const { return body_ != nullptr; }

  void created() override;

 private:
  friend class Physics2D;
  REFLECT_FRIEND(Body2D)
  Vec2 velocity_{0, 0};
  float angularVelocity_ = 0;

  // Simulation state, owned by Physics2D.
  b2Body* body_ = nullptr;
  std::uint32_t serial_ = 0;
  std::uint32_t index_ = 0;  // in the facility's list of bodies
  BodyType2D appliedType_ = BodyType2D::Dynamic;
  Vec2 appliedVelocity_{0, 0};
  float appliedAngular_ = 0;
  float appliedMass_ = -1, appliedGravity_ = 1, appliedLinearDrag_ = 0, appliedAngularDrag_ = 0;
  bool appliedFixedRotation_ = false;
  bool massDirty_ = true;
  Vec3 syncedPosition_{0, 0, 0};
  float syncedRotation_ = 0;
  std::uint32_t movedAt_ = 0;  // the step in which code last moved it, or it was made
  bool awakeBefore_ = false;   // awake going into the step
  bool refusalLogged_ = false;
};

// A box in scene units.
struct Bounds2D {
  Vec2 min{0, 0}, max{0, 0};
  Vec2 center() const { return (min + max) * 0.5f; }
  Vec2 size() const { return max - min; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// A collision area. A trigger reports contacts but does not push; a solid one collides.
// Switching `enabled` off takes it out of the simulation at the next step.
class Collider2D : public Behaviour {
 public:
  bool isTrigger = false;
  Vec2 offset{0, 0};  // of the shape's centre, in the object's own axes
  float friction = 0.4f;
  float bounciness = 0;

  // Where the shape is now, from its object's placement (also while out of the simulation).
  virtual Bounds2D bounds() const = 0;
  // Whether a scene point lies inside the shape as it is now.
  virtual bool overlapPoint(Vec2 point) const = 0;
  // The body it moves with, or nullptr for a fixed collider.
  Body2D* attachedBody() const;
  // True while the collider is in the simulation.
  bool simulated() const { return fixture_ != nullptr; }

  void created() override;

 protected:
  friend class Physics2D;
  // The kinds of shape the facility builds; each kind says which it is when made.
  enum class Shape : unsigned char { None, Box, Circle };
  Shape shape_ = Shape::None;
  std::uint32_t serial_ = 0;  // creation order, for a stable contact order
  std::uint32_t index_ = 0;   // in the facility's list of colliders
  Body2D* bodyAbove_ = nullptr;  // the nearest Body2D on its object or above, kept by the facility
  b2Fixture* fixture_ = nullptr;
  b2Body* ownBody_ = nullptr;   // the fixed body of a collider without a Body2D
  Body2D* body2D_ = nullptr;    // the Body2D the fixture hangs on
  // The shape the fixture was built from; a change rebuilds it.
  std::array<float, 10> shapeKey_{};
  bool appliedTrigger_ = false;
  float appliedFriction_ = 0, appliedBounciness_ = 0;
  Vec3 syncedPosition_{0, 0, 0};  // of a fixed collider's object
  float syncedRotation_ = 0;
  std::uint32_t movedAt_ = 0;  // the step in which it was moved by code or built
  // What the fixture was last brought up to date from, as bits, the first inputCount_ of
  // them (see Physics2D::Impl::inputsChanged); none while there is nothing to compare with.
  std::array<std::uint32_t, 27> lastInputs_{};
  std::uint8_t inputCount_ = 0;
  bool refusalLogged_ = false;
};

class BoxCollider2D : public Collider2D {
 public:
  BoxCollider2D() { shape_ = Shape::Box; }
  Vec2 size{1, 1};
  Bounds2D bounds() const override;
  bool overlapPoint(Vec2 point) const override;
};

class CircleCollider2D : public Collider2D {
 public:
  CircleCollider2D() { shape_ = Shape::Circle; }
  float radius = 0.5f;
  Bounds2D bounds() const override;
  bool overlapPoint(Vec2 point) const override;
};

struct ContactPoint2D {
  Vec2 point{0, 0};
  Vec2 normal{0, 0};  // from the receiving side towards the other
  float separation = 0;
};

// A solid collision as one side sees it.
struct Collision2D {
  Collider2D* collider = nullptr;     // the other side's collider
  Collider2D* ownCollider = nullptr;  // the receiving side's collider
  Vec2 relativeVelocity{0, 0};        // the other side's velocity minus this side's, before the impact
  int contactCount = 0;
  std::array<ContactPoint2D, 2> contacts{};

  SceneObject& object() const { return collider->object(); }  // the other object
  Body2D* body() const { return collider->attachedBody(); }
};

// The first thing a ray met. Tests false when the ray met nothing.
struct RaycastHit2D {
  Ref<Collider2D> collider;
  Ref<SceneObject> object;
  Vec2 point{0, 0};
  Vec2 normal{0, 0};
  float distance = 0;
  float fraction = 0;  // of the ray's length
  explicit operator bool() const { return collider.alive(); }
};

// The physics of one world: world.facility<Physics2D>().
class Physics2D : public Facility {
 public:
  Physics2D();
  ~Physics2D() override;

  // The largest coordinate, size, speed or factor passed to Box2D: its float sums and
  // products overflow long before float's own limit. Far beyond any level.
  static constexpr float kLimit = 1e6f;

  Vec2 gravity{0, -9.81f};
  // When on, a ray that starts inside a collider reports it (distance 0). Applies to
  // every query of this world.
  bool queriesStartInColliders = true;
  // Whether queries report trigger colliders.
  bool queriesHitTriggers = true;
  int velocityIterations = 8;
  int positionIterations = 3;

  // The first collider along the ray; direction need not be of unit length.
  RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = std::numeric_limits<float>::infinity());
  // The colliders under a scene point, in creation order.
  std::vector<Collider2D*> overlapPoint(Vec2 point);
  void overlapPoint(Vec2 point, std::vector<Collider2D*>& out);

  // Brings Box2D up to date with the scene now (the step does this by itself).
  void syncScene();
  // The Box2D world underneath, for measurements and tools.
  b2World& box2d();

  // Facility
  int order() const override { return -100; }
  void stepPhysics(World& world, float step) override;
  void componentAdded(Component& c) override;
  void componentRemoved(Component& c) override;
  void parentChanged(SceneObject& o) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
