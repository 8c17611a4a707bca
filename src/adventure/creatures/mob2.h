#pragma once
// mob2: a plainer patrol-and-chase creature that finds the hero by its tag and drifts
// right on every frame on top of whatever its mode does.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class mob2 : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> player;
  engine::Vec2 direction;
  float speed = 0;
  int positionOfPatrol = 0;
  engine::Ref<engine::SceneObject> point;
  float stoppingDistance = 0;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(mob2)
  engine::Ref<engine::AnimationController> animator;
  engine::Ref<engine::SpriteDrawer> sprite;
  bool moveingRight = false;
  bool chill = false;
  bool angry = false;
  bool goBack = false;

  void Chill();
  void Angry();
  void GoBack();
};

}  // namespace game
