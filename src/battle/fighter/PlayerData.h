#pragma once
// A fighter's health: damage, healing, the health bar and the death that gives the
// other player a round.
#include <cstdint>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

struct PlayerDataComponents {
  engine::Ref<engine::Image> hpBar;
};

class PlayerData : public engine::Behaviour {
 public:
  PlayerDataComponents components;
  std::int32_t playerID = 0;
  float HP = 100;
  float hitDamageMin = 5;
  float hitDamageMax = 10;

  void firstFrame() override;
  void triggerBegin(engine::Collider2D& other) override;

  void GetDamage(float damage);
  void GetDamage2(float damage);
  float GetDamagePower();
  // Health as the match says it stands (a new round, the judge's word), bar included.
  void SetHealth(float hp);

 private:
  REFLECT_FRIEND(PlayerData)
  void UpdateUI();
  void Death();

  float t = 0;  // touched a "Weapon5"; kept for the level designers, read by nothing
};

}  // namespace game
