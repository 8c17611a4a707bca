#include "battle/match/GameNetworkManager.h"

#include <cmath>

#include "battle/fighter/PlayerController.h"
#include "battle/fighter/PlayerData.h"
#include "battle/fighter/StartOrder.h"
#include "battle/lobby/PlayerNetwork.h"
#include "battle/match/GameManager.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT_RECORD(GameNetworkManagerComponents) {
  t.field("networkView", &GameNetworkManagerComponents::networkView)
      .field("gameManager", &GameNetworkManagerComponents::gameManager)
      .field("players", &GameNetworkManagerComponents::players)
      .field("firstPlayerStartPosition", &GameNetworkManagerComponents::firstPlayerStartPosition)
      .field("secondPlayerStartPosition", &GameNetworkManagerComponents::secondPlayerStartPosition)
      .field("thirdPlayerStartPosition", &GameNetworkManagerComponents::thirdPlayerStartPosition);
}

REFLECT(GameNetworkManager) {
  t.field("components", &GameNetworkManager::components).field("refusedCalls", &GameNetworkManager::refusedCalls);
  t.method("OnGame_Started", &GameNetworkManager::OnGame_Started)
      .method("OnGame_Ended", &GameNetworkManager::OnGame_Ended)
      .method("Disconect", &GameNetworkManager::Disconect)
      .method("ResetPlayersPositions", &GameNetworkManager::ResetPlayersPositions);
  t.rpc("RPC_Game_End", &GameNetworkManager::RPC_Game_End)
      .rpc("RPC_Disconnect", &GameNetworkManager::RPC_Disconnect)
      .rpc("RPC_ResetPlayersPositions", &GameNetworkManager::RPC_ResetPlayersPositions)
      .rpc("RPC_MatchState", &GameNetworkManager::RPC_MatchState)
      .rpc("RPC_AskMatchState", &GameNetworkManager::RPC_AskMatchState)
      .rpc("RPC_MatchCopy", &GameNetworkManager::RPC_MatchCopy);
}

namespace {
// The fighter templates, by who spawns them.
constexpr const char* kPlayerFolder = "Prefabs/Player";
constexpr const char* kFirstPlayer = "Player P1";
constexpr const char* kSecondPlayer = "Player P2";
}  // namespace

net::Network& GameNetworkManager::net() const { return world().facility<net::Network>(); }

void GameNetworkManager::created() {
  components.networkView = get<net::NetworkView>();
  components.gameManager = get<GameManager>();
  components.players = {};
}

std::optional<json> GameNetworkManager::GetRoomProperties(const std::string& id) {
  const auto* room = net().currentRoom();
  if (!room) return std::nullopt;
  const auto* value = room->property(id);
  if (!value) return std::nullopt;
  return *value;
}

void GameNetworkManager::OnGame_Started() {
  const bool master = net().isRoomMaster();
  const char* name = master ? kFirstPlayer : kSecondPlayer;
  auto& point = master ? components.firstPlayerStartPosition : components.secondPlayerStartPosition;
  std::string path = std::string(kPlayerFolder) + "/" + name;
  net().spawn(path, point->transform.position(), 0, 0);
  // From now on the tab's kept place says the match runs here: a reload comes back into
  // it with this fighter. Before, a reload goes back to the room's screen and is called
  // in again, as a phone that never loaded.
  net().keepRoomScene(world().sceneName());
}

// The state goes first: the others' end call reads their scores, which it brings.
void GameNetworkManager::OnGame_Ended() {
  SendState();
  components.networkView->call("RPC_Game_End", net::Target::All);
}

void GameNetworkManager::Disconect() {
  components.networkView->call("RPC_Disconnect", net::Target::All);
  net().leaveRoom(true);
  // The persistent battle object goes, so the next lobby makes a fresh one.
  if (auto* keeper = PlayerNetwork::Instance(world()).get()) world().destroy(keeper->object());
  net().loadScene(scenes::Menu);
}

void GameNetworkManager::ResetPlayersPositions() {
  RecordPlayers();
  // At once: a wait here let the round's winner go on hitting a fighter already healed.
  components.networkView->call("RPC_ResetPlayersPositions", net::Target::All);
  SendState();
}

void GameNetworkManager::SendState() {
  auto* gm = components.gameManager.get();
  if (!gm || !gm->judges() || !net().inRoom()) return;
  MatchState s = gm->State();
  components.networkView->call("RPC_MatchState", net::Target::Others, s.round, s.firstPlayerScore, s.secondPlayerScore,
                               s.firstHP, s.secondHP, s.ended, s.winner);
}

bool GameNetworkManager::fromJudge() {
  auto* gm = components.gameManager.get();
  const int judge = gm ? gm->judgeActor() : 0;
  const int sender = net().callSender();
  // A phone on its own (or a direct call from code) has nobody else to hear from.
  if (judge == 0 || sender == 0 || sender == judge) return true;
  ++refusedCalls;
  world().log().write("GameNetworkManager: a match call from actor " + std::to_string(sender) +
                      ", who does not judge this match, is dropped");
  return false;
}

void GameNetworkManager::RPC_MatchState(std::int32_t round, std::int32_t first, std::int32_t second, float firstHP,
                                        float secondHP, bool ended, std::int32_t winner) {
  if (!fromJudge()) return;
  auto* gm = components.gameManager.get();
  if (!gm || gm->judges()) return;
  const bool sane = round >= 0 && first >= 0 && second >= 0 && std::isfinite(firstHP) && std::isfinite(secondHP) &&
                    (winner == 0 || winner == 1);
  if (!sane) {
    ++refusedCalls;
    return;
  }
  gm->ApplyState(MatchState{round, first, second, firstHP, secondHP, ended, winner});
}

void GameNetworkManager::RPC_AskMatchState() {
  auto* gm = components.gameManager.get();
  if (!gm) return;
  if (gm->judges() && !gm->awaitingCopy()) return SendState();
  // The judge asks: it was reloaded, and this phone's copy is all that is left.
  if (!gm->judges() && net().callSender() == gm->judgeActor()) {
    MatchState s = gm->State();
    components.networkView->call("RPC_MatchCopy", net::Target::Others, s.round, s.firstPlayerScore,
                                 s.secondPlayerScore, s.firstHP, s.secondHP, s.ended, s.winner);
  }
}

void GameNetworkManager::RPC_MatchCopy(std::int32_t round, std::int32_t first, std::int32_t second, float firstHP,
                                       float secondHP, bool ended, std::int32_t winner) {
  auto* gm = components.gameManager.get();
  if (!gm || !gm->judges() || !gm->awaitingCopy()) return;
  const bool sane = round >= 0 && first >= 0 && second >= 0 && std::isfinite(firstHP) && std::isfinite(secondHP) &&
                    (winner == 0 || winner == 1);
  if (!sane) {
    ++refusedCalls;
    return;
  }
  gm->TakeCopy(MatchState{round, first, second, firstHP, secondHP, ended, winner});
  SendState();  // and every phone hears the match from its judge again
}

void GameNetworkManager::playerEntered(const net::Player&) {
  auto* gm = components.gameManager.get();
  if (gm && gm->judges()) SendState();
}

void GameNetworkManager::AskState() {
  auto* gm = components.gameManager.get();
  if (!gm || !net().inRoom()) return;
  // The judge's own calls sent while its link was down never went out; a judge that was
  // reloaded has none to send and asks for the others' copy.
  if (gm->judges() && !gm->awaitingCopy()) SendState();
  else components.networkView->call("RPC_AskMatchState", net::Target::Others);
}

void GameNetworkManager::rejoinedRoom() { AskState(); }

void GameNetworkManager::RPC_Game_End() {
  auto* gm = GameManager::Instance(world()).get();
  if (!gm) return;
  const auto& c = gm->components;
  if (c.firstPlayerScore >= c.scoreToWin) components.gameManager->EndGame(Winner::FirstPlayer);
  else if (c.secondPlayerScore >= c.scoreToWin) components.gameManager->EndGame(Winner::SecondPlayer);
}

void GameNetworkManager::RPC_Disconnect() { components.gameManager->EndGame(Winner::EnemyLeave); }

void GameNetworkManager::playerLeft(const net::Player& player) {
  if (player.isInactive) return;
  components.gameManager->EndGame(Winner::EnemyLeave);
}

void GameNetworkManager::playerPlaceExpired(const net::Player&) { components.gameManager->EndGame(Winner::EnemyLeave); }

void GameNetworkManager::RPC_ResetPlayersPositions() {
  if (fromJudge()) PlaceAtStarts();
}

void GameNetworkManager::PlaceAtStarts() {
  const Ref<SceneObject>* starts[3] = {&components.firstPlayerStartPosition, &components.secondPlayerStartPosition,
                                       &components.thirdPlayerStartPosition};
  // Every fighter, found again now: with three or four phones several of them play the
  // second player, and each one starts the round on its own point at full health, the
  // round's winner too.
  const auto order = RecordPlayers();
  for (std::size_t k = 0; k < order.size(); ++k) {
    SceneObject* fighter = order[k];
    if (!fighter) continue;  // no first player's fighter (yet)
    const Vec3 at = (*starts[startPointOf(static_cast<int>(k))])->transform.position();
    if (auto* move = fighter->get<PlayerController>()) move->PlaceAt(at);
    else fighter->transform.setPosition(at);
    if (auto* data = fighter->get<PlayerData>()) data->SetHealth(100);
  }
}

std::vector<SceneObject*> GameNetworkManager::RecordPlayers() {
  auto order = fightersInStartOrder(world());
  for (std::size_t i = 0; i < components.players.size(); ++i)
    components.players[i] = i < order.size() ? order[i] : nullptr;
  return order;
}

}  // namespace game
