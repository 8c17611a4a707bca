#include "battle/fighter/PlayerCombat.h"

#include <cmath>

#include "battle/fighter/PlayerCombatTrigger.h"
#include "battle/fighter/PlayerData.h"
#include "battle/match/GameManager.h"
#include "battle/match/InputManager.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(PlayerCombat) {
  t.field("animator", &PlayerCombat::animator)
      .field("combatTrigger", &PlayerCombat::combatTrigger)
      .field("playerData", &PlayerCombat::playerData)
      .field("arrows", &PlayerCombat::arrows)
      .field("swords", &PlayerCombat::swords)
      .field("Take", &PlayerCombat::Take)
      .field("Hitm", &PlayerCombat::Hitm)
      .field("t", &PlayerCombat::t)
      .field("t3", &PlayerCombat::t3)
      .field("t4", &PlayerCombat::t4)
      .field("t5", &PlayerCombat::t5)
      .field("a", &PlayerCombat::a)
      .field("ty", &PlayerCombat::ty)
      .field("ty1", &PlayerCombat::ty1)
      .field("w", &PlayerCombat::w)
      .field("w2", &PlayerCombat::w2)
      .field("w3", &PlayerCombat::w3)
      .field("w4", &PlayerCombat::w4)
      .field("w5", &PlayerCombat::w5)
      .field("networkView", &PlayerCombat::networkView)
      .field("x", &PlayerCombat::x)
      .field("y", &PlayerCombat::y)
      .field("x2", &PlayerCombat::x2)
      .field("y2", &PlayerCombat::y2)
      .field("x3", &PlayerCombat::x3)
      .field("y3", &PlayerCombat::y3)
      .field("x4", &PlayerCombat::x4)
      .field("y4", &PlayerCombat::y4);
  // The self-hit and self-heal send to every phone: scripts can play a round with them.
  t.method("Hit2", &PlayerCombat::Hit2).method("Hit3", &PlayerCombat::Hit3);
  t.rpc("RPC_Hit", &PlayerCombat::RPC_Hit).rpc("RPC_Hit2", &PlayerCombat::RPC_Hit2);
}

namespace {
bool is(float flag) { return flag == 1.0f; }
}  // namespace

void PlayerCombat::firstFrame() {
  networkView = get<net::NetworkView>();
  animator = object().getInChildren<AnimationController>(true);
  combatTrigger = object().getInChildren<PlayerCombatTrigger>(true);
  playerData = get<PlayerData>();
  combatTrigger->OnHit += [this](Collider2D& c) { Hit(c); };
}

// A copy spawned by another phone can receive its first hit in frame step 1, before its
// own first frame has filled playerData; that hit must count on every phone alike.
void PlayerCombat::takePlayerData() {
  if (!playerData) playerData = get<PlayerData>();
}

void PlayerCombat::frame() {
  // The poison strikes on the 119th step after it started, once per match.
  float v = ty;
  if (v >= 1) {
    v += 1;
    ty = v;
  }
  if (v >= 120) {
    Hit2();
    ty = 0;
    ty1 = 1;
  }
  x = random().range(-15.0f, 19.0f);
  y = random().range(-15.0f, 19.0f);
  x2 = -11.29f, y2 = 53.29f;
  x3 = -18.0f, y3 = -16.0f;
  x4 = 90.0f, y4 = 12.3f;
  if (networkView->isMine() && InputManager::Attack(world())) AttackAnimation();
}

// The same flags that AttackAnimation acts on, and nothing else.
bool PlayerCombat::CanAttack() const { return is(t) || t == 2.0f || is(t3) || is(w) || is(w2) || is(w4); }

void PlayerCombat::AttackAnimation() {
  if (is(t)) trigger(anim::Attack);
  if (t == 2.0f) trigger(anim::Attack);
  if (is(t3)) trigger(anim::Attack);
  if (is(w)) {
    setAnim(111);
    trigger(anim::Attack);
  }
  if (is(w2)) {
    setAnim(222);
    trigger(anim::Attack);
  }
  if (is(w4)) {
    setAnim(444);
    trigger(anim::Attack);
  }
}

void PlayerCombat::Hit(Collider2D& hitCollider) { OnWeaponTouch(hitCollider.object()); }

void PlayerCombat::OnWeaponTouch(SceneObject& other) {
  if (other.tag != tags::Player) return;
  if (&other == &object()) return;
  auto* view = other.get<net::NetworkView>();
  if (!view) return;
  // A fighter whose phone cannot be heard stands frozen: striking it would be no fight.
  if (auto* gm = GameManager::Instance(world()).get(); gm && gm->isWaiting) return;
  float damage = playerData->GetDamagePower();
  view->call("RPC_Hit", net::Target::All, damage);
}

void PlayerCombat::Hit2() { networkView->call("RPC_Hit", net::Target::All, playerData->GetDamagePower()); }

void PlayerCombat::Hit3() { networkView->call("RPC_Hit2", net::Target::All, playerData->GetDamagePower()); }

// An amount that is not a number would leave the health stuck there for the rest of
// the match; such a call is dropped.
void PlayerCombat::RPC_Hit(float damage) {
  takePlayerData();
  if (std::isfinite(damage)) playerData->GetDamage(damage);
}

void PlayerCombat::RPC_Hit2(float damage) {
  takePlayerData();
  if (std::isfinite(damage)) playerData->GetDamage2(damage);
}

void PlayerCombat::triggerBegin(Collider2D& other) { OnTouch(other.object()); }

// Rows in this order, and every row that matches acts: an arrow both arms the attack
// and, without the shield, hurts. Positions set here are this phone's alone.
void PlayerCombat::OnTouch(SceneObject& other) {
  const std::string& tag = other.tag;
  auto moveIt = [&] { other.transform.setPosition(Vec3{x, y, 0}); };
  auto removeIt = [&] { world().destroy(other); };
  auto special = [&](int which) {
    play(Take);
    float* flags[] = {&w, &w2, &w3, &w4, &w5};
    for (int i = 0; i < 5; ++i) *flags[i] = i == which ? 1.0f : 0.0f;
    removeIt();
  };
  if (tag == tags::Dark) transform().setPosition(Vec3{x2, y2, 0});
  if (tag == tags::Dark2) transform().setPosition(Vec3{x3, y3, 0});
  if (tag == tags::Dark3) transform().setPosition(Vec3{x4, y4, 0});
  if (tag == tags::Weapon) {
    play(Take);
    t = 1;
    moveIt();
  }
  if (tag == tags::arrow) {
    play(arrows);
    t3 = 1;
  }
  if (tag == tags::arrow3 && t4 == 0) Hit2();
  if (tag == tags::Weapon3) {
    play(Take);
    moveIt();
  }
  if (tag == tags::Weapon4) {
    t = 2;
    play(Take);
    moveIt();
  }
  if (tag == tags::Weapon5) {
    t4 = 1;
    play(Take);
    moveIt();
  }
  if (tag == tags::arrow && t4 == 0) Hit2();
  if (tag == tags::mob) {
    play(Hitm);
    Hit2();
  }
  if (tag == tags::danger) {
    play(Hitm);
    Hit2();
  }
  if (tag == tags::help) Hit3();
  if (tag == tags::daje && ty1 == 0) ty += 1;
  if (tag == tags::we1) special(0);
  if (tag == tags::we2) special(1);
  if (tag == tags::we3) special(2);
  if (tag == tags::we4) special(3);
  if (tag == tags::we5) special(4);
}

void PlayerCombat::play(Ref<SoundSource>& sound) { sound->play(); }
void PlayerCombat::trigger(std::string_view name) { animator->setTrigger(std::string(name)); }
void PlayerCombat::setAnim(int code) { animator->setInteger(std::string(anim::Anim), code); }

}  // namespace game
