// The world's routines and scheduled calls: started from behaviours, resumed in step 6
// of the frame, stopped with their owner.
#include <algorithm>

#include "core/world_internal.h"

namespace engine {

TaskId World::startRoutine(Behaviour& owner, Routine routine) {
  Routine::Handle h = routine.release();
  // An empty Routine has nothing to run, so it takes no slot and no id.
  if (!h) return 0;
  TaskId id = nextTask_++;
  routines_.push_back(RoutineSlot{h, &owner, owner.life(), id, time_.frame_, 0});
  // The routine runs at once up to its first wait.
  resumeRoutine(routines_.back());
  return id;
}

void World::resumeRoutine(RoutineSlot& slotRef) {
  TaskId id = slotRef.id;
  Routine::Handle h = slotRef.handle;
  Behaviour* owner = slotRef.owner;
  // Cleared first, so that a routine that comes back without setting a new wait counts as finished
  // below.
  h.promise().wait = Routine::Wait::None;
  guard(*owner, "routine", [&] {
    h.resume();
    // The promise caught what the routine threw; rethrowing it here hands it to guard().
    if (auto e = h.promise().error) {
      h.promise().error = nullptr;
      std::rethrow_exception(e);
    }
  });
  // The vector may have grown while the routine ran: find the slot again.
  for (auto& s : routines_) {
    if (s.id != id) continue;
    if (h.done() || h.promise().wait == Routine::Wait::None) {
      h.destroy();
      s.handle = {};
    } else {
      s.waitFrame = time_.frame_;
      // Counts from the frame's clock: seconds(0.5) begun at 2.0 is due at 2.5.
      s.dueTime = h.promise().wait == Routine::Wait::Seconds ? time_.now_ + h.promise().seconds : 0;
    }
    return;
  }
}

// Only empties the slot, since runRoutinesAndCalls() may be walking the vector by index; its
// closing erase drops it.
void World::stopRoutine(TaskId id) {
  for (auto& s : routines_)
    if (s.id == id && s.handle) {
      s.handle.destroy();
      s.handle = {};
    }
}

void World::stopRoutines(const Behaviour& owner) {
  for (auto& s : routines_)
    if (s.owner == &owner && s.handle) {
      s.handle.destroy();
      s.handle = {};
    }
}

void World::stopRoutinesIn(SceneObject& o) {
  if (routines_.empty()) return;
  // The life is tested before owner is followed, as the pointer may outlive its behaviour. The
  // climb through parents also catches owners below o.
  for (auto& s : routines_)
    if (s.handle && s.ownerLife->alive) {
      for (SceneObject* p = &s.owner->object(); p; p = p->parent())
        if (p == &o) {
          s.handle.destroy();
          s.handle = {};
          break;
        }
    }
}

std::size_t World::runningRoutines() const {
  std::size_t n = 0;
  for (auto& s : routines_) n += s.handle ? 1 : 0;
  return n;
}

TaskId World::schedule(Behaviour& owner, float delay, std::function<void()> fn) {
  TaskId id = nextTask_++;
  scheduled_.push_back(Scheduled{&owner, owner.life(), id, time_.frame_, time_.now_ + delay, std::move(fn)});
  return id;
}

void World::cancel(TaskId id) {
  for (auto& s : scheduled_)
    if (s.id == id) s.fn = nullptr;
}

void World::runRoutinesAndCalls() {
  // The size is fixed up front: a routine started during the pass has already had its first run in
  // startRoutine().
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    RoutineSlot& s = routines_[i];
    if (!s.handle) continue;
    if (!s.ownerLife->alive) {
      s.handle.destroy();
      s.handle = {};
      continue;
    }
    if (s.waitFrame >= time_.frame_) continue;  // began its wait in this frame
    auto wait = s.handle.promise().wait;
    // The small slack absorbs rounding in the clock and the due time.
    if (wait == Routine::Wait::Seconds && time_.now_ + 1e-9 < s.dueTime) continue;
    resumeRoutine(routines_[i]);
  }
  std::erase_if(routines_, [](const RoutineSlot& s) { return !s.handle; });

  const std::size_t m = scheduled_.size();
  for (std::size_t i = 0; i < m; ++i) {
    if (!scheduled_[i].fn || !scheduled_[i].ownerLife->alive) {
      scheduled_[i].fn = nullptr;
      continue;
    }
    // A call scheduled in frame 10 runs in frame 11 at the earliest, even with no delay.
    if (scheduled_[i].frame >= time_.frame_ || time_.now_ + 1e-9 < scheduled_[i].dueTime) continue;
    // Moved out before running, because the call may schedule another and make the vector
    // reallocate.
    auto fn = std::move(scheduled_[i].fn);
    scheduled_[i].fn = nullptr;
    Behaviour* owner = scheduled_[i].owner;
    // The call is already taken, so one whose owner awaits destruction is dropped, not postponed.
    if (owner->object().destroyPending()) continue;
    guard(*owner, "scheduled call", fn);
  }
  std::erase_if(scheduled_, [](const Scheduled& s) { return !s.fn; });
}

}  // namespace engine
