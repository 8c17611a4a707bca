#include "adventure/hero/Play.h"

#include "adventure/hero/HealthBar.h"
#include "adventure/hero/dead.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(Play) {
  t.field("joystick", &Play::joystick).field("speed", &Play::speed).field("speed2", &Play::speed2);
  t.field("moveInput", &Play::moveInput).field("animator", &Play::animator).field("rb", &Play::rb);
  t.field("facingRight", &Play::facingRight).field("t", &Play::t).field("t4", &Play::t4).field("t3", &Play::t3);
  t.field("tt", &Play::tt).field("tt2", &Play::tt2).field("x", &Play::x).field("y", &Play::y);
  t.field("lol", &Play::lol).field("lol2", &Play::lol2).field("deat", &Play::deat);
  t.field("Take", &Play::Take).field("hit", &Play::hit).field("swing", &Play::swing);
  t.method("Hit", &Play::Hit);
}

namespace {
// Idle and walking animation codes by weapon kind 0 to 4.
constexpr int kIdle[] = {0, 2, 6, 9, 11};
constexpr int kWalk[] = {1, 3, 7, 10, 12};

int kindIndex(float kind) {
  int k = static_cast<int>(kind);
  return k < 0 ? 0 : (k > 4 ? 4 : k);
}
}  // namespace

void Play::firstFrame() {
  rb = get<Body2D>();
  animator = object().getInChildren<AnimationController>();
}

void Play::frame() {
  const float dt = time().delta();

  if (t3 >= 0.85f) {
    t4 = 0;
    t3 = 0;
  }

  if (lol->fill <= 0) {
    lol2->Dead();
    deat = 1;
  }

  if (tt2 >= 1) {
    lol->fill += 0.005f;
    tt2 += dt;
  }
  if (tt2 >= 2) tt2 = 0;

  if (tt >= 1) {
    lol->fill -= 0.005f;
    tt += dt;
  }
  if (tt >= 2) tt = 0;

  x = random().range(-13.0f, 17.0f);
  y = random().range(-13.0f, 17.0f);

  if (deat == 0) transform().translate(CheckInput());

  // The animation reads the axis stored by the previous frame: it follows one frame late.
  if (moveInput == 0) {
    setAnim(animator, kIdle[kindIndex(t)]);
    if (t4 == 1) {
      t3 += dt;
      setAnim(animator, 5);
    }
    // A kind 2 weapon counts its attack twice as fast.
    if (t4 == 1 && t == 2) {
      t3 += dt;
      setAnim(animator, 8);
    }
  } else {
    setAnim(animator, kWalk[kindIndex(t)]);
  }

  moveInput = joystick->horizontal();

  Vec2 v = rb->velocity();
  rb->setVelocity({moveInput * speed, v.y});

  if ((facingRight && moveInput < 0) || (!facingRight && moveInput > 0)) Flip();
}

void Play::Hit() {
  const bool wasAttacking = t4 == 1;
  if (t == 1) t4 = 1;
  if (t == 2) t4 = 1;
  // A press during an attack neither restarts it nor swings again.
  if (t4 == 1 && !wasAttacking && swing) swing->play();
}

Vec3 Play::CheckInput() {
  const float dt = time().delta();
  return {joystick->horizontal() * speed2 * dt, joystick->vertical() * speed2 * dt, 0};
}

// Mirrors the hero with its children; y and z keep their scale.
void Play::Flip() {
  facingRight = !facingRight;
  transform().localScale.x = -transform().localScale.x;
}

// A picked-up weapon is not destroyed: it is sent to the random point of the last frame.
void Play::triggerBegin(Collider2D& other) {
  SceneObject& o = other.object();
  const std::string& tag = o.tag;
  if (tag == tags::Weapon) {
    Take->play();
    t = 1;
    o.transform.setPosition({x, y, 0});
  }
  if (tag == tags::Weapon4) {
    Take->play();
    t = 2;
    o.transform.setPosition({x, y, 0});
  }
  if (tag == tags::Weapon3) {
    Take->play();
    t = 3;
    o.transform.setPosition({x, y, 0});
  }
  if (tag == tags::Weapon5) {
    Take->play();
    t = 4;
    o.transform.setPosition({x, y, 0});
  }
  if (tag == tags::danger2) transform().setPosition({x, y, 0});
  if (tag == tags::mob) {
    // The drain is slow and small: without a sound a player does not notice the contact.
    hit->play();
    tt = 1;
  }
  if (tag == tags::help) tt2 = 1;
  if (tag == tags::danger) {
    hit->play();
    lol->fill -= 0.1f;
  }
  if (tag == tags::arrow3) {
    hit->play();
    lol->fill -= 0.1f;
  }
}

}  // namespace game
