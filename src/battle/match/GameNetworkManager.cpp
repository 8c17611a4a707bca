#include "battle/match/GameNetworkManager.h"

#include "battle/fighter/PlayerData.h"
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
  t.field("components", &GameNetworkManager::components).field("resetDelay", &GameNetworkManager::resetDelay);
  t.method("OnGame_Started", &GameNetworkManager::OnGame_Started)
      .method("OnGame_Ended", &GameNetworkManager::OnGame_Ended)
      .method("Disconect", &GameNetworkManager::Disconect)
      .method("ResetPlayersPositions", &GameNetworkManager::ResetPlayersPositions);
  t.rpc("RPC_Game_End", &GameNetworkManager::RPC_Game_End)
      .rpc("RPC_Disconnect", &GameNetworkManager::RPC_Disconnect)
      .rpc("RPC_ResetPlayersPositions", &GameNetworkManager::RPC_ResetPlayersPositions);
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
}

void GameNetworkManager::OnGame_Ended() { components.networkView->call("RPC_Game_End", net::Target::All); }

void GameNetworkManager::Disconect() {
  components.networkView->call("RPC_Disconnect", net::Target::All);
  net().leaveRoom(true);
  // The persistent battle object goes, so the next lobby makes a fresh one.
  if (auto* keeper = PlayerNetwork::Instance(world()).get()) world().destroy(keeper->object());
  net().loadScene(scenes::Menu);
}

void GameNetworkManager::ResetPlayersPositions() {
  for (SceneObject* o : world().findAllWithTag(tags::Player)) {
    auto* data = o->get<PlayerData>();
    if (!data) continue;  // only fighters carry the tag; anything else is left alone
    components.players[data->playerID == 0 ? 0 : 1] = o;
  }
  if (resetDelay <= 0) {
    components.networkView->call("RPC_ResetPlayersPositions", net::Target::All);
    return;
  }
  // A match that ended meanwhile (or a phone that left it) sends nothing more.
  schedule(resetDelay, [this] {
    if (components.gameManager->isGame) components.networkView->call("RPC_ResetPlayersPositions", net::Target::All);
  });
}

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
  const Ref<SceneObject>* starts[3] = {&components.firstPlayerStartPosition, &components.secondPlayerStartPosition,
                                       &components.thirdPlayerStartPosition};
  for (int i = 0; i < 3; ++i) {
    auto* fighter = components.players[i].get();
    if (!fighter) continue;  // an empty slot is skipped
    fighter->transform.setPosition((*starts[i])->transform.position());
  }
}

}  // namespace game
