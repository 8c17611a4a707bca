#pragma once
// The rules of one battle match on one phone: the score to win, the round wins, the
// start countdown, whether the match runs and whether this phone is paused.
//
// One phone judges the match: the one that spawned the first player's fighter (the room
// master when the match started), or a phone on its own. Hits reach every phone and
// lower every copy's health, but only the judge turns a health at zero into a round, a
// score and an end; it sends the match's state to the others after every round and to
// any phone that comes back into the room, so every phone shows the judge's score and
// the judge's winner. A phone that lost its link, or that cannot hear the other player,
// stops its player until both are back.
#include <cstdint>
#include <string>
#include <vector>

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

// What the judge sends: enough for a phone that missed any of it to show the same match.
struct MatchState {
  std::int32_t round = 0;  // rounds counted so far; a state older than what is shown is dropped
  std::int32_t firstPlayerScore = 0;
  std::int32_t secondPlayerScore = 0;
  float firstHP = 100;   // the judge's health of fighter 0
  float secondHP = 100;  // and of the other fighters
  bool ended = false;
  std::int32_t winner = 0;
};

class GameManager : public engine::Behaviour {
 public:
  // The one live match manager of this phone (absent once its scene is gone).
  static engine::Ref<GameManager>& Instance(engine::World& world) { return world.instance<GameManager>(); }

  GameManagerComponents components;
  bool isPause = false;
  bool isGame = false;
  // The other player cannot be heard (its place is kept for it, or its fighter's stream
  // stopped), or this phone lost its own link: the battle input is held until both are
  // back, so that nobody beats a fighter that cannot answer.
  bool isWaiting = false;
  // How long the other fighter's stream may stay silent before it counts as away; its
  // phone writes it many times a second, moving or not.
  float silentSeconds = 2;

  void created() override;
  void frame() override;

  void SingletonInit();
  void SetGameProperties();
  void UpdateScore();
  std::string GetScore();
  std::int32_t GetScore(std::int32_t playerID);
  bool IsRoundLast();
  void StartGame();
  // A reloaded page back in a match that runs on the other phones: no countdown and no
  // new fighter (its own comes back from the room), and the judge's state is asked for.
  void ResumeMatch();
  void EndGame(Winner winner);
  void OnRound_End(std::int32_t playerID);
  void OnGame_Ended();
  void Pause();
  engine::Routine IGameStartTimer();

  // Whether this phone turns deaths into rounds (see the top of this file).
  bool judges() const;
  // The actor whose phone judges, 0 when this phone plays on its own.
  int judgeActor() const;
  // An end screen has been shown: its winner stands, and no death counts any more.
  bool isOver() const { return over_; }
  // The start call has come (the countdown runs or has run), or the match was resumed.
  bool hasStarted() const { return started; }
  std::int32_t round() const { return round_; }
  MatchState State() const;
  // The judge's state, on every other phone.
  void ApplyState(const MatchState& s);
  // A judge that was reloaded has lost its own state: until another phone's copy comes
  // back to it, it asks rather than tells.
  bool awaitingCopy() const { return awaitingCopy_; }
  void TakeCopy(const MatchState& s);

 private:
  REFLECT_FRIEND(GameManager)
  bool opponentAway();
  bool ownLinkLost() const;
  void setWaiting(bool waiting, bool showPanel);

  float timer = 0;  // seconds left of the start countdown
  bool started = false;  // the countdown has begun: one match per battle scene
  bool over_ = false;
  std::int32_t round_ = 0;
  int judgeActor_ = 0;  // the room master when the match started
  bool awaitingCopy_ = false;
  // The other phones' fighters, looked up again twice a second.
  std::vector<engine::Ref<engine::SceneObject>> remote_;
  float lookIn_ = 0;
};

}  // namespace game
