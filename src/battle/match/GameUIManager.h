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
  // Optional parts of the screens: the note shown while the other player cannot be
  // heard, the question asked before leaving a running match, and the final score
  // under the winner.
  engine::Ref<engine::SceneObject> waitingScreen;
  engine::Ref<engine::SceneObject> leaveQuestion;
  engine::Ref<engine::Text> finalScoreText;

  void firstFrame() override;

  void Pause(bool isActive);
  void ChangeScreen(engine::SceneObject& screenCurrent, engine::SceneObject& screenNext);
  void StartGame();
  void EndGame(Winner winner);
  void DrawTimer(float value);
  void DrawScore();

  void Waiting(bool shown);
  // The leave button and the back gesture: a running match asks first (a second back
  // gesture, or Stay, closes the question); an ended one, or a scene without the
  // question, leaves at once.
  void AskLeave();
  void OnClick_Stay();
  void OnClick_Leave();
};

}  // namespace game
