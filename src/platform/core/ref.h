#pragma once
// Ref<T>: the only way to hold on to an object or component across frames.
//
// A Ref is a weak handle: it tests as absent once its target has been removed from the
// world. Using an absent Ref throws MissingReference; the frame loop catches it around
// each hook, names the field it came from and goes on (see World::guard).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

// Shared between an object (or component) and every Ref to it; flipped when it is removed.
// Counted in place rather than through a shared_ptr: a token is one word in its owner
// and in each Ref, and an owner that nobody refers to has none at all (see LifeMark).
struct Life {
  bool alive = true;
  std::atomic<std::uint32_t> holders{0};
};

// A counted handle on a Life; the last holder frees it.
class LifeToken {
 public:
  LifeToken() = default;
  LifeToken(std::nullptr_t) {}
  static LifeToken make(bool alive) {
    LifeToken t(new Life());
    t.life_->alive = alive;
    return t;
  }
  LifeToken(const LifeToken& o) : LifeToken(o.life_) {}
  LifeToken(LifeToken&& o) noexcept : life_(o.life_) { o.life_ = nullptr; }
  LifeToken& operator=(const LifeToken& o) {
    LifeToken(o).swap(*this);
    return *this;
  }
  LifeToken& operator=(LifeToken&& o) noexcept {
    LifeToken(std::move(o)).swap(*this);
    return *this;
  }
  ~LifeToken() { release(); }

  Life* operator->() const { return life_; }
  Life& operator*() const { return *life_; }
  Life* get() const { return life_; }
  explicit operator bool() const { return life_ != nullptr; }
  void reset() {
    release();
    life_ = nullptr;
  }
  void swap(LifeToken& o) noexcept { std::swap(life_, o.life_); }
  bool operator==(const LifeToken& o) const { return life_ == o.life_; }
  bool operator==(std::nullptr_t) const { return life_ == nullptr; }

 private:
  explicit LifeToken(Life* l) : life_(l) {
    if (life_) life_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (life_ && life_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete life_;
  }
  Life* life_ = nullptr;
};

// An owner's side of its life: the token that Refs to it share, made when the first one
// asks for it. Objects and components that nothing refers to (most of a big scene) carry
// no token and cost the heap nothing for it. One word: an owner removed before anything
// asked for its token takes the one shared ended token instead.
class LifeMark {
 public:
  LifeMark() = default;
  LifeMark(const LifeMark&) = delete;
  LifeMark& operator=(const LifeMark&) = delete;
  ~LifeMark() { end(); }

  bool alive() const { return !token_ || token_->alive; }
  // From now on every Ref to the owner tests absent.
  void end() {
    if (token_) token_->alive = false;
    else token_ = ended();
  }
  const LifeToken& token() const {
    if (!token_) token_ = LifeToken::make(true);
    return token_;
  }

 private:
  static const LifeToken& ended() {
    // Never freed: objects destroyed as the program ends may still take it.
    static const LifeToken* t = new LifeToken(LifeToken::make(false));
    return *t;
  }
  mutable LifeToken token_;
};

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
