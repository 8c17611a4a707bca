#include "battle/match/GameNetworkManager.h"

#include "battle/fighter/PlayerData.h"
#include "battle/match/GameManager.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT_RECORD(GameNetworkManagerComponents) {
  t.field("gameManager", &GameNetworkManagerComponents::gameManager)
      .field("players", &GameNetworkManagerComponents::players)
      .field("firstPlayerStartPosition", &GameNetworkManagerComponents::firstPlayerStartPosition)
      .field("secondPlayerStartPosition", &GameNetworkManagerComponents::secondPlayerStartPosition)
      .field("thirdPlayerStartPosition", &GameNetworkManagerComponents::thirdPlayerStartPosition);
}

REFLECT(GameNetworkManager) {
  t.field("components", &GameNetworkManager::components);
  t.method("OnGame_Started", &GameNetworkManager::OnGame_Started)
      .method("OnGame_Ended", &GameNetworkManager::OnGame_Ended)
      .method("Disconect", &GameNetworkManager::Disconect)
      .method("ResetPlayersPositions", &GameNetworkManager::ResetPlayersPositions);
  t.rpc("RPC_Game_End", &GameNetworkManager::RPC_Game_End)
      .rpc("RPC_Disconnect", &GameNetworkManager::RPC_Disconnect)
      .rpc("RPC_ResetPlayersPositions", &GameNetworkManager::RPC_ResetPlayersPositions);
}

void GameNetworkManager::created() {
  components.gameManager = get<GameManager>();
  components.players = {};
}

void GameNetworkManager::sendAll(const char* call) {
  reflect::invoke(*this, call, json::array(), true);
}

std::optional<json> GameNetworkManager::GetRoomProperties(const std::string& id) {
  (void)id;
  return std::nullopt;
}

void GameNetworkManager::OnGame_Started() {}

void GameNetworkManager::OnGame_Ended() { sendAll("RPC_Game_End"); }

void GameNetworkManager::Disconect() { sendAll("RPC_Disconnect"); }

void GameNetworkManager::ResetPlayersPositions() {
  for (SceneObject* o : world().findAllWithTag(tags::Player)) {
    auto* data = o->get<PlayerData>();
    if (!data) continue;  // only fighters carry the tag; anything else is left alone
    components.players[data->playerID == 0 ? 0 : 1] = o;
  }
  sendAll("RPC_ResetPlayersPositions");
}

void GameNetworkManager::RPC_Game_End() {
  auto& gm = GameManager::Instance(world());
  if (!gm) return;
  const auto& c = gm->components;
  if (c.firstPlayerScore >= c.scoreToWin) components.gameManager->EndGame(Winner::FirstPlayer);
  else if (c.secondPlayerScore >= c.scoreToWin) components.gameManager->EndGame(Winner::SecondPlayer);
}

void GameNetworkManager::RPC_Disconnect() { components.gameManager->EndGame(Winner::EnemyLeave); }

void GameNetworkManager::RPC_ResetPlayersPositions() {
  const Ref<SceneObject>* starts[3] = {&components.firstPlayerStartPosition, &components.secondPlayerStartPosition,
                                       &components.thirdPlayerStartPosition};
  for (int i = 0; i < 3; ++i) {
    auto* fighter = components.players[i].get();
    auto* start = starts[i]->get();
    if (fighter && start) fighter->transform.setPosition(start->transform.position());
  }
}

}  // namespace game
