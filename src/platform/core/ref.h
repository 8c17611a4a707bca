#pragma once
// Ref<T>: the only way to hold on to an object or component across frames.
//
// A Ref is a weak handle: it tests as absent once its target has been removed from the
// world. Using an absent Ref throws MissingReference; the frame loop catches it around
// each hook, names the field it came from and goes on (see World::guard).
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

// Shared between an object (or component) and every Ref to it; flipped when it is removed.
struct Life {
  bool alive = true;
};
using LifeToken = std::shared_ptr<Life>;

// Raised by the engine when a behaviour uses a reference whose target is gone.
class MissingReference : public std::runtime_error {
 public:
  explicit MissingReference(const void* ref)
      : std::runtime_error("missing reference"), ref_(ref) {}
  // The address of the Ref that was used, so the loop can find the field it lives in.
  const void* ref() const { return ref_; }

 private:
  const void* ref_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : ptr_(target), life_(target ? target->life() : nullptr) {}
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.rawPointer()), life_(other.lifeToken()) {}

  bool alive() const { return ptr_ && life_ && life_->alive; }
  explicit operator bool() const { return alive(); }
  // The target, or nullptr when absent: for code that tests before it uses.
  T* get() const { return alive() ? ptr_ : nullptr; }
  T* operator->() const { return &deref(); }
  T& operator*() const { return deref(); }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

  template <class U>
  bool operator==(const Ref<U>& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return !alive(); }
  bool operator==(const T* p) const { return get() == p; }

  // For the engine's bookkeeping (copies, reflection); game code uses get().
  T* rawPointer() const { return ptr_; }
  const LifeToken& lifeToken() const { return life_; }

 private:
  T& deref() const {
    if (!alive()) throw MissingReference(this);
    return *ptr_;
  }
  T* ptr_ = nullptr;
  LifeToken life_;
};

}  // namespace engine
