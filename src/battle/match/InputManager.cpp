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

bool InputManager::playing(World& world) {
  auto* gm = GameManager::Instance(world).get();
  return gm && gm->isGame && !gm->isWaiting;
}

float InputManager::Horizontal(World& world) {
  return playing(world) ? VirtualJoystick::joystickMoveDir(world).x : 0.0f;
}

float InputManager::Vertical(World& world) {
  return playing(world) ? VirtualJoystick::joystickMoveDir(world).z : 0.0f;
}

bool InputManager::Attack(World& world) {
  if (!playing(world)) return false;
  if (world.shared<BattleInput>().attackFrame == world.time().frameCount()) return true;
  auto* in = world.findFacility<Input>();
  return in && in->pointerWentDown();
}

bool InputManager::Pause(World& world) {
  auto* in = world.findFacility<Input>();
  return matchRunning(world) && in && in->keyWentDown(Key::Escape);
}

void InputManager::PressAttack(World& world) { world.shared<BattleInput>().attackFrame = world.time().frameCount() + 1; }

}  // namespace game
