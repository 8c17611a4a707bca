#pragma once
// The rules of one battle match on one phone: the score to win, the round wins, the
// start countdown, whether the match runs and whether this phone is paused.
#include <cstdint>
#include <string>

#include "engine.h"

namespace game {

class GameNetworkManager;
class GameUIManager;

enum class Winner : std::int32_t { FirstPlayer = 0, SecondPlayer = 1, EnemyLeave = 2 };

struct GameManagerComponents {
  engine::Ref<GameNetworkManager> networkManager;
  engine::Ref<GameUIManager> uIManager;
  std::int32_t scoreToWin = 0;
  std::int32_t firstPlayerScore = 0;
  std::int32_t secondPlayerScore = 0;
};

class GameManager : public engine::Behaviour {
 public:
  // The one live match manager of this phone (absent once its scene is gone).
  static engine::Ref<GameManager>& Instance(engine::World& world) { return world.instance<GameManager>(); }

  GameManagerComponents components;
  bool isPause = false;
  bool isGame = false;

  void created() override;
  void frame() override;

  void SingletonInit();
  void SetGameProperties();
  void UpdateScore();
  std::string GetScore();
  std::int32_t GetScore(std::int32_t playerID);
  bool IsRoundLast();
  void StartGame();
  void EndGame(Winner winner);
  void OnRound_End(std::int32_t playerID);
  void OnGame_Ended();
  void Pause();
  engine::Routine IGameStartTimer();

 private:
  REFLECT_FRIEND(GameManager)
  float timer = 0;  // seconds left of the start countdown
  bool started = false;  // the countdown has begun: one match per battle scene
};

}  // namespace game
