#include "battle/match/GameManager.h"

#include "battle/match/GameNetworkManager.h"
#include "battle/match/GameUIManager.h"
#include "battle/match/InputManager.h"

namespace game {
using namespace engine;

REFLECT_ENUM(Winner, {"FirstPlayer", 0}, {"SecondPlayer", 1}, {"EnemyLeave", 2});

REFLECT_RECORD(GameManagerComponents) {
  t.field("networkManager", &GameManagerComponents::networkManager)
      .field("uIManager", &GameManagerComponents::uIManager)
      .field("scoreToWin", &GameManagerComponents::scoreToWin)
      .field("firstPlayerScore", &GameManagerComponents::firstPlayerScore)
      .field("secondPlayerScore", &GameManagerComponents::secondPlayerScore);
}

REFLECT(GameManager) {
  t.field("components", &GameManager::components)
      .field("isPause", &GameManager::isPause)
      .field("isGame", &GameManager::isGame)
      .field("timer", &GameManager::timer)
      .field("started", &GameManager::started);
  t.method("SetGameProperties", &GameManager::SetGameProperties)
      .method("UpdateScore", &GameManager::UpdateScore)
      .method("GetScore", static_cast<std::string (GameManager::*)()>(&GameManager::GetScore))
      .method("GetPlayerScore", static_cast<std::int32_t (GameManager::*)(std::int32_t)>(&GameManager::GetScore))
      .method("IsRoundLast", &GameManager::IsRoundLast)
      .method("StartGame", &GameManager::StartGame)
      .method("EndGame", &GameManager::EndGame)
      .method("OnRound_End", &GameManager::OnRound_End)
      .method("OnGame_Ended", &GameManager::OnGame_Ended)
      .method("Pause", &GameManager::Pause);
}

void GameManager::created() {
  SingletonInit();
  components.networkManager = get<GameNetworkManager>();
  components.uIManager = get<GameUIManager>();
}

void GameManager::SingletonInit() {
  auto& instance = Instance(world());
  if (instance && instance.get() != this && !instance->object().destroyPending()) {
    world().destroy(object());
    return;
  }
  instance = this;
}

void GameManager::frame() {
  if (InputManager::Pause(world())) Pause();
}

void GameManager::SetGameProperties() {
  // Every room is made with an integer score to win; a room without one keeps the
  // scene's value rather than ending the match on a zero.
  auto value = components.networkManager->GetRoomProperties("ScoreToWin");
  if (value && value->is_number_integer()) components.scoreToWin = value->get<std::int32_t>();
}

void GameManager::UpdateScore() {
  if (IsRoundLast()) OnGame_Ended();
  components.uIManager->DrawScore();
}

std::string GameManager::GetScore() {
  return std::to_string(components.firstPlayerScore) + " | " + std::to_string(components.secondPlayerScore);
}

std::int32_t GameManager::GetScore(std::int32_t playerID) {
  return playerID == 0 ? components.firstPlayerScore : components.secondPlayerScore;
}

bool GameManager::IsRoundLast() {
  return components.firstPlayerScore >= components.scoreToWin || components.secondPlayerScore >= components.scoreToWin;
}

void GameManager::StartGame() {
  // A repeated start call would run a second countdown and spawn a second fighter.
  if (started) return;
  started = true;
  SetGameProperties();
  startRoutine(IGameStartTimer());
}

void GameManager::EndGame(Winner winner) {
  isGame = false;
  components.uIManager->EndGame(winner);
}

void GameManager::OnRound_End(std::int32_t playerID) {
  // The round goes to the survivor: fighter 1 dying is a point for the first player.
  if (playerID == 1) components.firstPlayerScore += 1;
  else if (playerID == 0) components.secondPlayerScore += 1;
  UpdateScore();
}

void GameManager::OnGame_Ended() { components.networkManager->OnGame_Ended(); }

void GameManager::Pause() {
  isPause = !isPause;
  components.uIManager->Pause(isPause);
}

Routine GameManager::IGameStartTimer() {
  timer = 3.0f;
  // The label is drawn in the frame of each decrease; the test waits for the resume.
  while (timer > 0) {
    timer -= time().delta();
    components.uIManager->DrawTimer(timer);
    co_await nextFrame();
  }
  UpdateScore();
  components.uIManager->StartGame();
  isGame = true;
  components.networkManager->OnGame_Started();
}

}  // namespace game
