#include "battle/fighter/PlayerController.h"

#include <cmath>

#include "battle/fighter/PlayerCamera.h"
#include "battle/match/GameManager.h"
#include "battle/match/InputManager.h"
#include "render/camera.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(PlayerController) {
  t.field("t3", &PlayerController::t3)
      .field("t4", &PlayerController::t4)
      .field("t5", &PlayerController::t5)
      .field("t6", &PlayerController::t6)
      .field("tt", &PlayerController::tt)
      .field("w", &PlayerController::w)
      .field("w2", &PlayerController::w2)
      .field("w3", &PlayerController::w3)
      .field("w4", &PlayerController::w4)
      .field("w5", &PlayerController::w5)
      .field("animator", &PlayerController::animator)
      .field("playerCamera", &PlayerController::playerCamera)
      .field("networkView", &PlayerController::networkView)
      .field("speedMove", &PlayerController::speedMove)
      .field("playerSprite", &PlayerController::playerSprite)
      .field("targetPosition", &PlayerController::targetPosition);
}

namespace {
struct Codes {
  float PlayerController::*flag;
  int idle, moving;
};
// In the order the animation step applies them: a later row wins.
constexpr Codes kCodes[] = {
    {&PlayerController::t6, 11, 12},   {&PlayerController::t3, 2, 22},    {&PlayerController::t5, 3, 33},
    {&PlayerController::t4, 40, 41},   {&PlayerController::w, 100, 101},  {&PlayerController::w2, 200, 201},
    {&PlayerController::w3, 300, 301}, {&PlayerController::w4, 400, 401}, {&PlayerController::w5, 500, 501},
};
bool set(float f) { return f == 1.0f; }
}  // namespace

bool PlayerController::isMine() const { return networkView->isMine(); }

void PlayerController::firstFrame() {
  if (heardAt_ < 0) heardAt_ = time().now();
  networkView = get<net::NetworkView>();
  animator = object().getInChildren<AnimationController>(true);
  if (auto* cam = Camera::main(world())) playerCamera = cam->get<PlayerCamera>();
  if (isMine()) playerCamera->player = object();
}

void PlayerController::physicsStep() {
  if (!isMine()) SmoothMove();
  else if (!GameManager::Instance(world())->isPause) Move();
  Animation();
}

Vec3 PlayerController::CheckInput() {
  float s = time().delta();
  return Vec3{InputManager::Horizontal(world()) * speedMove * s, InputManager::Vertical(world()) * speedMove * s, 0};
}

void PlayerController::Move() {
  Vec3 d = CheckInput();
  Rotation(d.x);
  transform().translate(CheckInput());
}

void PlayerController::Rotation(float x) {
  if (x > 0) playerSprite->transform.localScale = Vec3{1, 1, 0};
  else if (x < 0) playerSprite->transform.localScale = Vec3{-1, 1, 0};
}

void PlayerController::SmoothMove() {
  Vec3 pos = transform().position();
  transform().setPosition(pos + (targetPosition - pos) * 0.2f);
}

void PlayerController::Animation() {
  Vec3 d = CheckInput();
  bool m = d.x != 0 || d.y != 0;
  if (!set(t3) && !set(t5) && !set(t6) && !set(t4)) setMoving(m);
  for (const auto& row : kCodes)
    if (set(this->*row.flag)) setAnim(m ? row.moving : row.idle);
}

// The position first, then the facing, then the round the writer's phone has reached.
// Only the owning phone mirrors the sprite, so without the facing the other phone drew
// this fighter (and the weapon in its hand) facing the way the template does, whichever
// way it walked. A reader that takes only the position still reads the first value as
// before.
void PlayerController::writeState(net::StateStream& stream) {
  stream.write(transform().position());
  stream.write(playerSprite->transform.localScale.x < 0 ? -1.0f : 1.0f);
  stream.write(currentRound());
}

double PlayerController::silentFor() const { return heardAt_ < 0 ? 0.0 : time().now() - heardAt_; }

std::int32_t PlayerController::currentRound() const {
  auto* gm = GameManager::Instance(world()).get();
  return gm ? gm->round() : 0;
}

void PlayerController::readState(net::StateStream& stream) {
  heardAt_ = time().now();
  // A value that is not a three-component vector leaves the target where it was.
  Vec3 v = targetPosition;
  const bool place = stream.read(v) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  // A stream without a facing (an older phone) keeps the last one; anything but a
  // plain left or right is not taken.
  float facing = 0;
  const bool side = stream.read(facing) && (facing == 1.0f || facing == -1.0f);
  // Written before its phone heard of the round that runs here: the place is where the
  // fighter stood in a round that is over, on the hazard that ended it, say. Easing the
  // copy back there would hit it again at full health on this phone, and that self-hit
  // reaches every phone. A stream without a round (an older phone) is taken.
  std::int32_t round = 0;
  if (stream.read(round) && round < currentRound()) return;
  if (place) targetPosition = v;
  if (side) Rotation(facing);
}

void PlayerController::PlaceAt(Vec3 at) {
  transform().setPosition(at);
  // A copy stays there until its phone streams from the new round: the place it was
  // streamed last is in the round that ended.
  targetPosition = at;
}

void PlayerController::triggerBegin(Collider2D& other) { OnPickup(other.object()); }

// The four weapons replace each other and leave the special flags alone; a special
// clears everything else. Every matching row acts, in this order.
void PlayerController::OnPickup(SceneObject& other) {
  const std::string& tag = other.tag;
  auto weapons = [&](float a3, float a4, float a5, float a6) {
    t3 = a3;
    t4 = a4;
    t5 = a5;
    t6 = a6;
  };
  auto specials = [&](int which) {
    weapons(0, 0, 0, 0);
    float* flags[] = {&w, &w2, &w3, &w4, &w5};
    for (int i = 0; i < 5; ++i) *flags[i] = i == which ? 1.0f : 0.0f;
  };
  if (tag == tags::Weapon4) weapons(0, 0, 0, 1);
  if (tag == tags::Weapon) weapons(1, 0, 0, 0);
  if (tag == tags::Weapon3) weapons(0, 0, 1, 0);
  if (tag == tags::Weapon5) weapons(0, 1, 0, 0);
  if (tag == tags::we1) specials(0);
  if (tag == tags::we2) specials(1);
  if (tag == tags::we3) specials(2);
  if (tag == tags::we4) specials(3);
  if (tag == tags::we5) specials(4);
}

void PlayerController::setAnim(int code) { animator->setInteger(std::string(anim::Anim), code); }
void PlayerController::setMoving(bool moving) { animator->setBool(std::string(anim::isMove), moving); }

}  // namespace game
