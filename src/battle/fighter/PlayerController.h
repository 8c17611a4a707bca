#pragma once
// A fighter's movement: the owning phone moves it by the battle joystick and mirrors its
// sprite; the other phone eases its copy towards the streamed position. Every copy picks
// the walking and idle animation from the weapon picked up.
#include <cstdint>

#include "engine.h"
#include "anim/animation_controller.h"
#include "net/network_view.h"
#include "physics/physics.h"

namespace game {

class PlayerCamera;

class PlayerController : public engine::Behaviour, public engine::net::StreamObserver {
 public:
  // Walk flags of the "Weapon", "Weapon5", "Weapon3" and "Weapon4" pickups.
  float t3 = 0;
  float t4 = 0;
  float t5 = 0;
  float t6 = 0;
  float tt = 0;
  // Flags of the "we1" to "we5" pickups.
  float w = 0;
  float w2 = 0;
  float w3 = 0;
  float w4 = 0;
  float w5 = 0;

  engine::Ref<engine::AnimationController> animator;
  engine::Ref<PlayerCamera> playerCamera;
  // The last place streamed for the remote copy.
  engine::Vec3 targetPosition{0, 0, 0};

  void firstFrame() override;
  void physicsStep() override;
  void triggerBegin(engine::Collider2D& other) override;

  void writeState(engine::net::StateStream& stream) override;
  void readState(engine::net::StateStream& stream) override;

  // A new round: the fighter, on every phone, on its start point.
  void PlaceAt(engine::Vec3 at);

  // The pickup reactions for an object whose trigger contact began.
  void OnPickup(engine::SceneObject& other);
  // Seconds since the owning phone's stream was last heard (since this copy was made,
  // before the first value).
  double silentFor() const;

 private:
  REFLECT_FRIEND(PlayerController)
  engine::Vec3 CheckInput();
  void Move();
  void SmoothMove();
  void Rotation(float x);
  void Animation();
  bool isMine() const;
  void setAnim(int code);
  void setMoving(bool moving);
  // The round this phone's match has reached (0 before any ends, or with no match).
  std::int32_t currentRound() const;

  engine::Ref<engine::net::NetworkView> networkView;
  float speedMove = 5;
  engine::Ref<engine::SceneObject> playerSprite;
  [[maybe_unused]] float targetRotation[4] = {0, 0, 0, 1};  // the stream carries no rotation
  double heardAt_ = -1;
};

}  // namespace game
