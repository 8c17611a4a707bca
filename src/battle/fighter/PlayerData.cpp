#include "battle/fighter/PlayerData.h"

#include "battle/fighter/HitFlash.h"

#include "battle/match/GameManager.h"
#include "battle/match/GameNetworkManager.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT_RECORD(PlayerDataComponents) { t.field("hpBar", &PlayerDataComponents::hpBar); }

REFLECT(PlayerData) {
  t.field("components", &PlayerData::components)
      .field("playerID", &PlayerData::playerID)
      .field("HP", &PlayerData::HP)
      .field("hitDamageMin", &PlayerData::hitDamageMin)
      .field("hitDamageMax", &PlayerData::hitDamageMax)
      .field("t", &PlayerData::t);
  t.method("GetDamage", &PlayerData::GetDamage)
      .method("GetDamage2", &PlayerData::GetDamage2)
      .method("GetDamagePower", &PlayerData::GetDamagePower);
}

void PlayerData::firstFrame() { UpdateUI(); }

void PlayerData::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Weapon5) t = 1;
}

void PlayerData::GetDamage(float damage) {
  HP -= damage;
  UpdateUI();
  if (damage > 0)
    if (auto* flash = get<HitFlash>()) flash->Flash();
  if (HP <= 0) Death();
}

void PlayerData::GetDamage2(float damage) {
  HP += damage;
  UpdateUI();
}

float PlayerData::GetDamagePower() { return random().range(hitDamageMin, hitDamageMax); }

// The bar's fill is held within [0, 1] by the image itself.
void PlayerData::UpdateUI() { components.hpBar->setFillAmount(HP / 100); }

void PlayerData::SetHealth(float hp) {
  HP = hp;
  UpdateUI();
}

// Only the phone that judges the match turns a death into a round (GameManager.h): the
// others wait for its word, so a hit that one phone heard and the other did not cannot
// score on one of them alone. Once the match is over no death counts any more.
void PlayerData::Death() {
  auto& gm = GameManager::Instance(world());
  if (!gm->judges() || gm->isOver()) return;
  gm->OnRound_End(playerID);
  const auto& c = gm->components;
  if (c.firstPlayerScore < c.scoreToWin && c.secondPlayerScore < c.scoreToWin) {
    HP = 100;
    UpdateUI();
    c.networkManager->ResetPlayersPositions();
  }
}

}  // namespace game
