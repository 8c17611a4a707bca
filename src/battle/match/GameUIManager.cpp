#include "battle/match/GameUIManager.h"

#include <cmath>

namespace game {
using namespace engine;

REFLECT_RECORD(GameUIManagerComponents) {
  t.field("mobileUI", &GameUIManagerComponents::mobileUI)
      .field("loadedScreen", &GameUIManagerComponents::loadedScreen)
      .field("pauseScreen", &GameUIManagerComponents::pauseScreen)
      .field("gameScreen", &GameUIManagerComponents::gameScreen)
      .field("endScreen", &GameUIManagerComponents::endScreen);
}

REFLECT(GameUIManager) {
  t.field("components", &GameUIManager::components);
  t.method("Pause", &GameUIManager::Pause)
      .method("StartGame", &GameUIManager::StartGame)
      .method("EndGame", &GameUIManager::EndGame)
      .method("DrawTimer", &GameUIManager::DrawTimer)
      .method("DrawScore", &GameUIManager::DrawScore);
}

void GameUIManager::firstFrame() { components.mobileUI->setActive(true); }

void GameUIManager::Pause(bool isActive) { components.pauseScreen->setActive(isActive); }

void GameUIManager::ChangeScreen(SceneObject& screenCurrent, SceneObject& screenNext) {
  screenCurrent.setActive(false);
  screenNext.setActive(true);
}

void GameUIManager::StartGame() { ChangeScreen(*components.loadedScreen, *components.gameScreen); }

void GameUIManager::EndGame(Winner winner) {
  const char* text = nullptr;
  switch (winner) {
    case Winner::FirstPlayer: text = "P1 Win!"; break;
    case Winner::SecondPlayer: text = "P2 Win!"; break;
    case Winner::EnemyLeave: text = "Enemy leave, you win!"; break;
  }
  (void)text;
  ChangeScreen(*components.gameScreen, *components.endScreen);
}

void GameUIManager::DrawTimer(float value) {
  (void)value;
}

void GameUIManager::DrawScore() {
}

}  // namespace game
