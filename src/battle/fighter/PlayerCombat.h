#pragma once
// A fighter's attacks and reactions: weapon pickups that change its attack, arrows,
// creatures and hazards that hurt it, a healing spot, a delayed poison, and three portals.
// Damage and healing always go to every phone as remote calls.
#include "engine.h"
#include "anim/animation_controller.h"
#include "audio/sound_source.h"
#include "net/network_view.h"
#include "physics/physics.h"

namespace game {

class PlayerCombatTrigger;
class PlayerData;

class PlayerCombat : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> animator;
  engine::Ref<PlayerCombatTrigger> combatTrigger;
  engine::Ref<PlayerData> playerData;
  engine::Ref<engine::SoundSource> arrows;
  engine::Ref<engine::SoundSource> swords;
  engine::Ref<engine::SoundSource> Take;
  engine::Ref<engine::SoundSource> Hitm;
  float t = 0;   // attack weapon: 0 none, 1 "Weapon", 2 "Weapon4"
  float t3 = 0;  // touched an "arrow": an attack press then attacks
  float t4 = 0;  // holds "Weapon5": arrows no longer hurt
  float t5 = 0;
  engine::Ref<engine::SceneObject> a;
  float ty = 0;   // poison counter in frames; 0 while idle
  float ty1 = 0;  // the poison has struck and cannot start again
  float w = 0;
  float w2 = 0;
  float w3 = 0;
  float w4 = 0;
  float w5 = 0;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

  // Whether an attack press would start an attack: some weapon is held.
  bool CanAttack() const;

  void RPC_Hit(float damage);
  void RPC_Hit2(float damage);

  // The contact reactions for an object whose trigger contact began with the fighter.
  void OnTouch(engine::SceneObject& other);
  // The weapon area's report of an object that entered it.
  void OnWeaponTouch(engine::SceneObject& other);

 private:
  REFLECT_FRIEND(PlayerCombat)
  void takePlayerData();
  void Hit(engine::Collider2D& hitCollider);
  void Hit2();
  void Hit3();
  void AttackAnimation();
  void play(engine::Ref<engine::SoundSource>& sound);
  void trigger(std::string_view name);
  void setAnim(int code);

  engine::Ref<engine::net::NetworkView> networkView;
  float x = 0, y = 0;  // this frame's drop point for pickups
  float x2 = 0, y2 = 0;
  float x3 = 0, y3 = 0;
  float x4 = 0, y4 = 0;
};

}  // namespace game
