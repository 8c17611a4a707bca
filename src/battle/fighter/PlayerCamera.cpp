/*
 * Moves the camera part of the way to the followed object on each physics step, and rests while
 * there is none or it is about to be destroyed.
 */
#include "battle/fighter/PlayerCamera.h"

#include <algorithm>

namespace game {
using namespace engine;

REFLECT(PlayerCamera) {
  t.field("smoothFollow", &PlayerCamera::smoothFollow)
      .field("minCameraPos", &PlayerCamera::minCameraPos)
      .field("maxCameraPos", &PlayerCamera::maxCameraPos)
      .field("player", &PlayerCamera::player);
}

void PlayerCamera::physicsStep() {
  if (player && !player->destroyPending()) CameraMove();
}

void PlayerCamera::CameraMove() {
  Vec3 at = player->transform.position();
  Vec3 target{at.x, at.y, -10};
  // With smoothFollow 5 and a step of 0.02 seconds the factor is 0.1; the cap at 1 keeps a long
  // step from overshooting.
  float factor = std::clamp(smoothFollow * time().delta(), 0.0f, 1.0f);
  Vec3 pos = transform().position();
  transform().setPosition(pos + (target - pos) * factor);
}

Vec3 PlayerCamera::CameraClamp(Vec3& v) { return v; }

}  // namespace game
