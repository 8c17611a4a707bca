#pragma once
// Component and Behaviour: what hangs on a scene object.
//
// A Behaviour is a component with an enabled flag and the hooks that the frame loop
// calls (see World::runFrame for their order). Inactive objects and disabled behaviours
// get no hooks.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/ref.h"

namespace engine {

class SceneObject;
class Transform;
class World;
class Time;
class Random;
class Collider2D;
class Behaviour;
struct Collision2D;
class Routine;
namespace reflect {
struct TypeInfo;
}

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  // The registered type name, as scene files write it ("mob", "Text").
  const std::string& typeName() const;
  const reflect::TypeInfo* typeInfo() const { return type_; }

  // A component of another type on the same object, or nullptr.
  template <class T>
  T* get() const;

  // The token Refs to it share (made when first asked for).
  const LifeToken& life() const { return life_.token(); }
  bool removed() const { return !life_.alive(); }

  // This component as a behaviour, or nullptr: the frame asks this of every component
  // it walks, and a virtual call answers it without a look through the type tables.
  virtual Behaviour* asBehaviour() { return nullptr; }
  const Behaviour* asBehaviour() const { return const_cast<Component*>(this)->asBehaviour(); }

 private:
  friend class SceneObject;
  friend class World;
  SceneObject* object_ = nullptr;
  const reflect::TypeInfo* type_ = nullptr;
  // Last, and allowed to overlap: a behaviour's flags sit in its spare bytes.
  [[no_unique_address]] LifeMark life_;
};

// An id for a running routine or a scheduled call, for stopping it early.
using TaskId = unsigned long long;

class Behaviour : public Component {
 public:
  bool enabled = true;

  // Hooks, in the order the frame calls them (physicsStep(), frame() and lateFrame()
  // are below: a kind of behaviour overrides those it has).
  virtual void created() {}
  virtual void firstFrame() {}
  virtual void triggerBegin(Collider2D& /*other*/) {}
  virtual void triggerEnd(Collider2D& /*other*/) {}
  virtual void collisionBegin(Collision2D& /*collision*/) {}
  virtual void destroyed() {}

  inline bool isActiveAndEnabled() const;  // in scene_object.h
  Behaviour* asBehaviour() final { return this; }

  // Which per-frame hooks a kind of behaviour has, as far as the compiler can tell: a kind
  // that inherits the empty form of a hook (it names Behaviour's own) has none, and is
  // never listed for it. Where the compiler cannot tell (a private override, overloads)
  // the hook counts as there, and the world learns otherwise when the empty form is
  // reached. For what makes components of a known type (add<T>, the type registry).
  template <class T>
  static void narrowHooks(T& b) {
    b.hooks_ &= hooksOf<T>();
  }
  // The order in which the world registered it, from 1 (0 until it is live): scene order
  // for a loaded scene, a stable order to keep lists of one kind in.
  std::uint64_t creationOrder() const { return order_; }

  // Starts a stepped routine: it runs at once up to its first wait.
  TaskId startRoutine(Routine routine);
  void stopRoutine(TaskId id);
  void stopAllRoutines();
  // Calls fn after delay seconds of game time (in the frame's routine step).
  TaskId schedule(float delay, std::function<void()> fn);
  // Calls a registered method of this behaviour, by name, after delay seconds.
  TaskId schedule(float delay, std::string_view method);
  void cancel(TaskId id);

  // Shorthands for the world's facilities.
  Time& time() const;
  Random& random() const;
  void log(std::string line) const;

 private:
  friend class World;
  // The per-frame hooks. A call that lands in one of these empty forms means this kind
  // of behaviour has no such hook, and the world stops calling it for every behaviour of
  // the kind. They are private so that only the frame loop can land here: an override
  // calling its base's form (say Creature::frame() where Creature has none) does not
  // compile, instead of silently losing the hook that called it.
  virtual void physicsStep();
  virtual void frame();
  virtual void lateFrame();

  template <class T>
  static constexpr unsigned char hooksOf() {
    using Empty = void (Behaviour::*)();
    unsigned bits = 0b111;
    if constexpr (requires { requires std::is_same_v<decltype(&T::physicsStep), Empty>; }) bits &= ~1u;
    if constexpr (requires { requires std::is_same_v<decltype(&T::frame), Empty>; }) bits &= ~2u;
    if constexpr (requires { requires std::is_same_v<decltype(&T::lateFrame), Empty>; }) bits &= ~4u;
    return static_cast<unsigned char>(bits);
  }

  bool created_ = false;
  bool hadFirstFrame_ = false;
  bool listed_ = false;          // in the world's hook lists as one that runs
  unsigned char hooks_ = 0b111;  // per-frame hooks this kind may have (World::Hook bits)
  Behaviour* nextAwaiting_ = nullptr;  // the queue for first frames runs through its members
  std::uint64_t order_ = 0;      // creation order in the world, from 1; 0 until registered
};

}  // namespace engine
