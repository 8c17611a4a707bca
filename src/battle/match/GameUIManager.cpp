/*
 * Switches one phone's battle screens and writes their texts. The match's steps each hide one
 * screen and show the next: loaded to game at the start, game to end with the winner and score.
 * Scores are read from the GameManager at drawing time and no copy is kept here. Leaving runs from
 * the question to the network manager's Disconect, which tells the room and loads the menu.
 */
#include "battle/match/GameUIManager.h"

#include "battle/match/GameNetworkManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace game {
using namespace engine;

REFLECT_RECORD(GameUIManagerComponents) {
  t.field("mobileUI", &GameUIManagerComponents::mobileUI)
      .field("loadedScreen", &GameUIManagerComponents::loadedScreen)
      .field("pauseScreen", &GameUIManagerComponents::pauseScreen)
      .field("gameScreen", &GameUIManagerComponents::gameScreen)
      .field("endScreen", &GameUIManagerComponents::endScreen)
      .field("loadedScreenText", &GameUIManagerComponents::loadedScreenText)
      .field("scoreText", &GameUIManagerComponents::scoreText)
      .field("winnerText", &GameUIManagerComponents::winnerText);
}

REFLECT(GameUIManager) {
  t.field("components", &GameUIManager::components)
      .field("waitingScreen", &GameUIManager::waitingScreen)
      .field("leaveQuestion", &GameUIManager::leaveQuestion)
      .field("finalScoreText", &GameUIManager::finalScoreText);
  t.method("Pause", &GameUIManager::Pause)
      .method("StartGame", &GameUIManager::StartGame)
      .method("EndGame", &GameUIManager::EndGame)
      .method("DrawTimer", &GameUIManager::DrawTimer)
      .method("DrawScore", &GameUIManager::DrawScore)
      .method("AskLeave", &GameUIManager::AskLeave)
      .method("OnClick_Stay", &GameUIManager::OnClick_Stay)
      .method("OnClick_Leave", &GameUIManager::OnClick_Leave);
}

void GameUIManager::firstFrame() { components.mobileUI->setActive(true); }

void GameUIManager::Pause(bool isActive) { components.pauseScreen->setActive(isActive); }

// Hides first and shows second, so passing the same object twice leaves it shown.
void GameUIManager::ChangeScreen(SceneObject& screenCurrent, SceneObject& screenNext) {
  screenCurrent.setActive(false);
  screenNext.setActive(true);
}

void GameUIManager::StartGame() { ChangeScreen(*components.loadedScreen, *components.gameScreen); }

// A winner outside the three cases leaves the old winner text standing, but the screens still
// change.
void GameUIManager::EndGame(Winner winner) {
  const char* text = nullptr;
  switch (winner) {
    case Winner::FirstPlayer: text = "P1 Win!"; break;
    case Winner::SecondPlayer: text = "P2 Win!"; break;
    case Winner::EnemyLeave: text = "Enemy leave, you win!"; break;
  }
  if (text) components.winnerText->text = text;
  // Either overlay may be open when the match ends, and both belong to a running match only.
  if (leaveQuestion) leaveQuestion->setActive(false);
  if (waitingScreen) waitingScreen->setActive(false);
  ChangeScreen(*components.gameScreen, *components.endScreen);
  DrawScore();
}

void GameUIManager::DrawTimer(float value) {
  // Truncated toward zero; a value past the 32-bit range (or not a number) is held at
  // the range's edge instead of converting into undefined behaviour.
  double v = std::isnan(value) ? 0.0 : std::trunc(static_cast<double>(value));
  // Clamping is done in double because a float cannot hold 2147483647 exactly.
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  // The integer cast keeps decimals off the screen: 2.9 shows as "2", where the double would print
  // "2.000000".
  components.loadedScreenText->text = std::to_string(static_cast<std::int32_t>(v));
}

// Needs a living GameManager, since it is used here without a null check.
void GameUIManager::DrawScore() {
  auto& gm = GameManager::Instance(world());
  components.scoreText->text = gm->GetScore();
  if (finalScoreText) finalScoreText->text = "Final score " + gm->GetScore();
}

void GameUIManager::Waiting(bool shown) {
  // Acts only on a change, so repeated calls with the same value cost nothing.
  if (waitingScreen && waitingScreen->activeSelf() != shown) waitingScreen->setActive(shown);
}

void GameUIManager::AskLeave() {
  auto* gm = GameManager::Instance(world()).get();
  // The end screen is tested as well as the manager, so once it is up a leave never asks.
  const bool running = gm && !gm->isOver() && !components.endScreen->activeSelf();
  if (!running || !leaveQuestion) return OnClick_Leave();
  leaveQuestion->setActive(!leaveQuestion->activeSelf());
}

void GameUIManager::OnClick_Stay() {
  if (leaveQuestion) leaveQuestion->setActive(false);
}

void GameUIManager::OnClick_Leave() {
  if (auto* gm = GameManager::Instance(world()).get()) gm->components.networkManager->Disconect();
}

}  // namespace game
