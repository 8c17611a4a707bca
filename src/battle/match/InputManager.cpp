#include "battle/match/InputManager.h"

#include "battle/match/GameManager.h"
#include "battle/match/VirtualJoystick.h"
#include "input/input.h"

namespace game {
using namespace engine;

bool InputManager::matchRunning(World& world) {
  auto* gm = GameManager::Instance(world).get();
  return gm && gm->isGame;
}

namespace {
// On a keyboard the arrows or W A S D steer while no finger is on the stick.
Vec3 moveDir(World& world) {
  Vec3 d = VirtualJoystick::joystickMoveDir(world);
  auto* in = world.findFacility<Input>();
  if (!in || !(d.x == 0 && d.z == 0)) return d;
  Vec2 k = keyStick(*in, false);
  return {k.x, 0, k.y};
}
}  // namespace

bool InputManager::playing(World& world) {
  auto* gm = GameManager::Instance(world).get();
  return gm && gm->isGame && !gm->isWaiting;
}

float InputManager::Horizontal(World& world) {
  return playing(world) ? moveDir(world).x : 0.0f;
}

float InputManager::Vertical(World& world) {
  return playing(world) ? moveDir(world).z : 0.0f;
}

// Space attacks on a keyboard, as a tap does on the glass.
bool InputManager::Attack(World& world) {
  if (!playing(world)) return false;
  if (world.shared<BattleInput>().attackFrame == world.time().frameCount()) return true;
  auto* in = world.findFacility<Input>();
  return in && (in->pointerWentDown() || in->keyWentDown(Key::Space));
}

bool InputManager::Pause(World& world) { return matchRunning(world) && Back(world); }

bool InputManager::Back(World& world) {
  auto* in = world.findFacility<Input>();
  return in && in->keyWentDown(Key::Escape);
}

void InputManager::PressAttack(World& world) { world.shared<BattleInput>().attackFrame = world.time().frameCount() + 1; }

}  // namespace game
