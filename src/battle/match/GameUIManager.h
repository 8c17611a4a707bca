#pragma once
// The battle scene's screens on one phone: loaded screen with the countdown, game
// screen with the score, pause screen, end screen with the winner. It decides nothing.
#include "battle/match/GameManager.h"
#include "engine.h"
#include "ui/widgets.h"

namespace game {

struct GameUIManagerComponents {
  engine::Ref<engine::SceneObject> mobileUI;
  engine::Ref<engine::SceneObject> loadedScreen;
  engine::Ref<engine::SceneObject> pauseScreen;
  engine::Ref<engine::SceneObject> gameScreen;
  engine::Ref<engine::SceneObject> endScreen;
  engine::Ref<engine::Text> loadedScreenText;
  engine::Ref<engine::Text> scoreText;
  engine::Ref<engine::Text> winnerText;
};

class GameUIManager : public engine::Behaviour {
 public:
  GameUIManagerComponents components;

  void firstFrame() override;

  void Pause(bool isActive);
  void ChangeScreen(engine::SceneObject& screenCurrent, engine::SceneObject& screenNext);
  void StartGame();
  void EndGame(Winner winner);
  void DrawTimer(float value);
  void DrawScore();
};

}  // namespace game
