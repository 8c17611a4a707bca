/*
 * Connects components to their object, their world and the type registry. Most Behaviour calls
 * simply forward to the world, passing the behaviour itself where the work belongs to it. Type
 * names and calls by name go through the functions held in typeSeam(), which may be unset.
 */
#include "core/component.h"

#include "core/scene_object.h"
#include "core/world.h"
#include "core/type_seam.h"

namespace engine {

TypeSeam& typeSeam() {
  static TypeSeam seam;
  return seam;
}

Component::~Component() { life_.end(); }

Transform& Component::transform() const { return object_->transform; }
World& Component::world() const { return object_->world(); }

const std::string& Component::typeName() const {
  // Static because the result is a reference, which must outlive this call.
  static const std::string unknown = "?";
  const TypeSeam& seam = typeSeam();
  return type_ && seam.name ? *seam.name(*type_) : unknown;
}

// Reached only where a kind has no override: it tells the world to stop calling this hook for that
// kind.
void Behaviour::physicsStep() { world().hookMissing(*this, World::PhysicsStepHook); }
void Behaviour::frame() { world().hookMissing(*this, World::FrameHook); }
void Behaviour::lateFrame() { world().hookMissing(*this, World::LateFrameHook); }


TaskId Behaviour::startRoutine(Routine routine) { return world().startRoutine(*this, std::move(routine)); }
void Behaviour::stopRoutine(TaskId id) { world().stopRoutine(id); }
void Behaviour::stopAllRoutines() { world().stopRoutines(*this); }
TaskId Behaviour::schedule(float delay, std::function<void()> fn) { return world().schedule(*this, delay, std::move(fn)); }
TaskId Behaviour::schedule(float delay, std::string_view method) {
  // Copied because the caller's text may be gone when the delay ends; the method is looked up only
  // then.
  std::string name(method);
  return world().schedule(*this, delay, [this, name] {
    if (auto call = typeSeam().invoke) call(*this, name);
  });
}
void Behaviour::cancel(TaskId id) { world().cancel(id); }

Time& Behaviour::time() const { return world().time(); }
Random& Behaviour::random() const { return world().random(); }
void Behaviour::log(std::string line) const { world().log().write(std::move(line)); }

}  // namespace engine
