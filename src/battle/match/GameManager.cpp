#include "battle/match/GameManager.h"

#include "battle/fighter/PlayerController.h"
#include "battle/fighter/PlayerData.h"
#include "battle/match/GameNetworkManager.h"
#include "battle/match/GameUIManager.h"
#include "battle/match/InputManager.h"
#include "net/network.h"
#include "net/network_view.h"
#include "world/vocabulary.h"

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
      .field("isWaiting", &GameManager::isWaiting)
      .field("silentSeconds", &GameManager::silentSeconds)
      .field("timer", &GameManager::timer)
      .field("started", &GameManager::started)
      .field("over", &GameManager::over_)
      .field("round", &GameManager::round_)
      .field("judgeActor", &GameManager::judgeActor_);
  t.method("SetGameProperties", &GameManager::SetGameProperties)
      .method("UpdateScore", &GameManager::UpdateScore)
      .method("GetScore", static_cast<std::string (GameManager::*)()>(&GameManager::GetScore))
      .method("GetPlayerScore", static_cast<std::int32_t (GameManager::*)(std::int32_t)>(&GameManager::GetScore))
      .method("IsRoundLast", &GameManager::IsRoundLast)
      .method("StartGame", &GameManager::StartGame)
      .method("ResumeMatch", &GameManager::ResumeMatch)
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
  // Escape is the phone's back gesture too: in a match it asks before leaving, since one
  // stray gesture must not give the match away.
  if (InputManager::Pause(world())) components.uIManager->AskLeave();
  // Once the end screen shows, the match is over for this phone: the back gesture leaves,
  // as the screen's own button does.
  else if (InputManager::Back(world()) && components.uIManager->components.endScreen->activeSelf())
    components.uIManager->OnClick_Leave();
  if (started) {
    const bool lost = ownLinkLost();
    const bool away = !lost && opponentAway();
    setWaiting(!over_ && (lost || away), !over_ && away);
  }
}

void GameManager::SetGameProperties() {
  // Every room is made with an integer score to win; a room without one keeps the
  // scene's value rather than ending the match on a zero.
  auto value = components.networkManager->GetRoomProperties("ScoreToWin");
  if (value && value->is_number_integer()) components.scoreToWin = value->get<std::int32_t>();
}

void GameManager::UpdateScore() {
  if (IsRoundLast() && judges()) OnGame_Ended();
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
  if (auto* net = world().findFacility<net::Network>())
    if (const auto* room = net->currentRoom()) judgeActor_ = room->roomMasterActor();
  SetGameProperties();
  startRoutine(IGameStartTimer());
}

void GameManager::ResumeMatch() {
  if (started) return;
  started = true;
  // The room master when the match began: the service makes the lowest active actor
  // the master, and everyone who was there then is in the room again now. The master
  // of this moment may be a stand-in while this phone was away.
  if (auto* net = world().findFacility<net::Network>())
    if (const auto* room = net->currentRoom())
      for (const auto& p : room->players())
        if (judgeActor_ == 0 || p.actorNumber < judgeActor_) judgeActor_ = p.actorNumber;
  awaitingCopy_ = judges();
  SetGameProperties();
  components.uIManager->StartGame();
  isGame = true;
  components.uIManager->DrawScore();
  components.networkManager->AskState();
}

void GameManager::EndGame(Winner winner) {
  isGame = false;
  // The first end screen stands: a late or repeated end (a leave after the last round,
  // a state that crossed it) must not change the winner a player has already read.
  if (over_) return;
  over_ = true;
  setWaiting(false, false);
  components.uIManager->EndGame(winner);
}

void GameManager::OnRound_End(std::int32_t playerID) {
  // The round goes to the survivor: fighter 1 dying is a point for the first player.
  if (playerID == 1) components.firstPlayerScore += 1;
  else if (playerID == 0) components.secondPlayerScore += 1;
  if (playerID == 0 || playerID == 1) ++round_;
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

int GameManager::judgeActor() const {
  if (judgeActor_) return judgeActor_;
  auto* net = world().findFacility<net::Network>();
  const auto* room = net ? net->currentRoom() : nullptr;
  return room ? room->roomMasterActor() : 0;
}

bool GameManager::judges() const {
  auto* net = world().findFacility<net::Network>();
  if (!net || !net->inRoom()) return judgeActor_ == 0;  // a phone on its own judges itself
  return judgeActor() == net->localActor();
}

MatchState GameManager::State() const {
  MatchState s;
  s.round = round_;
  s.firstPlayerScore = components.firstPlayerScore;
  s.secondPlayerScore = components.secondPlayerScore;
  for (SceneObject* o : world().findAllWithTag(tags::Player))
    if (auto* d = o->get<PlayerData>()) (d->playerID == 0 ? s.firstHP : s.secondHP) = d->HP;
  const auto& c = components;
  s.ended = c.firstPlayerScore >= c.scoreToWin || c.secondPlayerScore >= c.scoreToWin;
  // The winner rule of the end call: the first player is tested first.
  s.winner = static_cast<std::int32_t>(c.firstPlayerScore >= c.scoreToWin ? Winner::FirstPlayer : Winner::SecondPlayer);
  return s;
}

void GameManager::ApplyState(const MatchState& s) {
  if (s.round < round_) return;  // crossed a newer one
  // A round this phone did not hear end (it was away): the new one starts here now.
  if (s.round > round_ && !s.ended) components.networkManager->PlaceAtStarts();
  round_ = s.round;
  components.firstPlayerScore = s.firstPlayerScore;
  components.secondPlayerScore = s.secondPlayerScore;
  for (SceneObject* o : world().findAllWithTag(tags::Player))
    if (auto* d = o->get<PlayerData>()) d->SetHealth(d->playerID == 0 ? s.firstHP : s.secondHP);
  components.uIManager->DrawScore();
  if (s.ended && (s.winner == 0 || s.winner == 1)) EndGame(static_cast<Winner>(s.winner));
}

void GameManager::TakeCopy(const MatchState& s) {
  if (!awaitingCopy_) return;
  awaitingCopy_ = false;
  ApplyState(s);
}

bool GameManager::ownLinkLost() const {
  if (!judgeActor_) return false;  // not a networked match
  auto* net = world().findFacility<net::Network>();
  return !net || !net->inRoom() || net->isRejoining();
}

bool GameManager::opponentAway() {
  auto* net = world().findFacility<net::Network>();
  const auto* room = net ? net->currentRoom() : nullptr;
  if (!room) return false;
  lookIn_ -= time().frameDelta();
  if (lookIn_ <= 0) {
    // The other fighters appear when their spawn arrives, so look again now and then.
    lookIn_ = 0.5f;
    remote_.clear();
    for (SceneObject* o : world().findAllWithTag(tags::Player))
      if (auto* view = o->get<net::NetworkView>(); view && !view->isMine()) remote_.push_back(o);
  }
  for (auto& r : remote_) {
    SceneObject* o = r.get();
    if (!o) continue;
    auto* view = o->get<net::NetworkView>();
    const net::Player* p = view ? room->player(view->ownerActor()) : nullptr;
    if (p && p->isInactive) return true;
    if (auto* pc = o->get<PlayerController>(); pc && pc->silentFor() > silentSeconds) return true;
  }
  return false;
}

void GameManager::setWaiting(bool waiting, bool showPanel) {
  isWaiting = waiting;
  components.uIManager->Waiting(showPanel);
}

}  // namespace game
