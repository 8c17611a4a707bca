#pragma once
// The fighter's weapon trigger area: tells the combat behaviour about every object that
// enters it.
#include <functional>
#include <vector>

#include "engine.h"

namespace game {

class PlayerCombatTrigger : public engine::Behaviour {
 public:
  // Callbacks run in the order they were added, with the collider that entered.
  class CombatTriggerEvent {
   public:
    using Callback = std::function<void(engine::Collider2D&)>;
    CombatTriggerEvent& operator+=(Callback cb) {
      callbacks_.push_back(std::move(cb));
      return *this;
    }
    void Invoke(engine::Collider2D& entered) const {
      for (const auto& cb : callbacks_) cb(entered);
    }
    std::size_t size() const { return callbacks_.size(); }

   private:
    std::vector<Callback> callbacks_;
  };

  CombatTriggerEvent OnHit;

  void triggerBegin(engine::Collider2D& other) override;
};

}  // namespace game
