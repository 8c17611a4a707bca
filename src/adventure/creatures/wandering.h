#pragma once
// What the shuttle walkers (enemy, enemy2, enemy3) and the animals (animal, animal2) have
// in common: their fields, their start, their touch rules and their one-frame steps. Each
// creature keeps its own class and name and only says which step it takes and with which
// numbers.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class Wanderer : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  // Each creature picks its own step; the base alone is never put in a scene.
  void frame() override = 0;
  void triggerBegin(engine::Collider2D& other) override;

 protected:
  REFLECT_FRIEND(Wanderer)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  engine::Ref<engine::AnimationController> animator;

  // Runs between the hero rule and the any-other-tag rule of a touch.
  virtual void touchedBetween(engine::Collider2D&) {}

  // One frame of a walker: "Anim" 1 holds for two seconds after a touch, the walk is the
  // shuttle clock at factor 1, and the sprite flips on x (or on y when vertical) by the
  // half of the clock.
  void walk(bool vertical);
};

class AnimalWanderer : public Wanderer {
 protected:
  REFLECT_FRIEND(AnimalWanderer)
  float t3 = 0;

  // One frame of an animal: once touched, a speed factor is drawn from [slowest, fastest]
  // on every frame, and the touch clock passing `until` stops the run.
  void run(float slowest, float fastest, float until);
};

}  // namespace game
