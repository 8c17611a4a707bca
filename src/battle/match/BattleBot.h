#pragma once
// A computer player: drives this phone's fighter through the same input seam a player's
// thumbs use (the joystick's direction and an attack press), so it plays by the same
// match rules. Unarmed it walks to the nearest weapon on the floor; armed it closes in on
// the other fighter and strikes when in reach. On the way it keeps clear of what hurts a
// fighter and of the portals that carry it off the arena (BattleBotPath.h); carried off
// all the same, it takes the portal back. Two skills: 0 a beginner (slow on the stick,
// slow to strike, slow to change its mind, keeps a narrower berth), 1 a practised player.
#include <cstdint>
#include <vector>

#include "battle/match/BattleBotPath.h"

#include "engine.h"

namespace game {

class BattleBot : public engine::Behaviour {
 public:
  std::int32_t skill = 0;

  struct Skill {
    float stick;        // how far it pushes the stick, 0..1
    float strikeEvery;  // seconds between attack presses
    float reach;        // distance at which it strikes
    float thinkEvery;   // seconds between choices of where to go
    float clearance;    // berth kept round a hazard, from the fighter's middle
  };
  static Skill of(std::int32_t skill);

  void frame() override;

 private:
  REFLECT_FRIEND(BattleBot)
  void findFighters();
  void steer(engine::Vec3 dir, float strength);
  // What to keep clear of, found again at each choice; their places are read each frame.
  void findObstacles();
  void placeObstacles();
  // The portal back to the arena when this fighter was carried off it, or nullptr.
  engine::SceneObject* wayBack(engine::Vec3 at);

  engine::Ref<engine::SceneObject> own_;
  engine::Ref<engine::SceneObject> opponent_;
  engine::Vec3 goal_{0, 0, 0};
  std::vector<engine::Ref<engine::SceneObject>> hazards_;
  std::vector<float> radii_;
  std::vector<BotObstacle> obstacles_;
  float thinkIn_ = 0;
  float strikeIn_ = 0;
  float lookIn_ = 0;
};

}  // namespace game
