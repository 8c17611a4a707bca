#pragma once
// mob: a creature tied to a patrol marker. It patrols near the marker, runs at the hero
// once the hero is within stoppingDistance, and dies when the hero touches it during
// an attack.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class Play;

class mob : public engine::Behaviour {
 public:
  float speed = 0;
  int positionOfPatrol = 0;
  engine::Ref<engine::SceneObject> point;
  bool moveingRight = false;
  engine::Vec2 direction;
  engine::Ref<engine::SceneObject> player;
  float stoppingDistance = 0;
  bool chill = false;
  bool angry = false;
  bool goBack = false;
  engine::Ref<Play> playerr;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(mob)
  engine::Ref<engine::SpriteDrawer> sprite;
  engine::Ref<engine::AnimationController> animator;
  float t2 = 0;

  void Chill();
  void Angry();
  void GoBack();
};

}  // namespace game
