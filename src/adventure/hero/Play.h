#pragma once
// Play: the adventure hero. Reads the on-screen joystick, walks and turns, animates by
// the weapon it holds, attacks, and reacts to what it touches. Its health is the fill
// of the health bar lol; at 0 or below it calls the death handler lol2.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class HealthBar;
class dead;

class Play : public engine::Behaviour {
 public:
  engine::Ref<engine::Joystick> joystick;
  float speed = 0;
  float speed2 = 0;
  float moveInput = 0;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;
  // Bound by the scene to the attack control; only a kind 1 or 2 weapon attacks.
  void Hit();
  // The kind of weapon held (0: none), for what tells the player why an attack did nothing.
  float weaponKind() const { return t; }

 private:
  REFLECT_FRIEND(Play)
  engine::Ref<engine::AnimationController> animator;
  engine::Ref<engine::Body2D> rb;
  bool facingRight = true;
  float t = 0;

 public:
  float t4 = 0;  // attack flag, read by the patrol creatures
  float t3 = 0;  // standing seconds of the current attack

 private:
  float tt = 0;
  float tt2 = 0;
  float x = 0;
  float y = 0;

 public:
  engine::Ref<HealthBar> lol;
  engine::Ref<dead> lol2;

 private:
  float deat = 0;

 public:
  engine::Ref<engine::SoundSource> Take;
  engine::Ref<engine::SoundSource> hit;
  engine::Ref<engine::SoundSource> swing;  // optional: heard as an attack starts

 private:
  engine::Vec3 CheckInput();
  void Flip();
};

}  // namespace game
