#pragma once
// The battle scene's link to the room service during a match: spawns this phone's
// fighter, carries the match-wide calls (end, a player leaving, fighters back to their
// start points) and reads the room's properties.
#include <array>
#include <optional>
#include <string>

#include "engine.h"
#include "net/network.h"
#include "net/network_view.h"

namespace game {

class GameManager;

struct GameNetworkManagerComponents {
  engine::Ref<engine::net::NetworkView> networkView;
  engine::Ref<GameManager> gameManager;
  // The fighters by player ID, filled at each death that does not end the match.
  std::array<engine::Ref<engine::SceneObject>, 3> players;
  engine::Ref<engine::SceneObject> firstPlayerStartPosition;
  engine::Ref<engine::SceneObject> secondPlayerStartPosition;
  engine::Ref<engine::SceneObject> thirdPlayerStartPosition;
};

class GameNetworkManager : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  GameNetworkManagerComponents components;
  // Seconds between a round's end and the fighters' return to their start points, so
  // that the players can read who took the round first; 0 returns them at once.
  float resetDelay = 0;

  void created() override;

  std::optional<engine::json> GetRoomProperties(const std::string& id);
  void OnGame_Started();
  void OnGame_Ended();
  void Disconect();
  void ResetPlayersPositions();

  void RPC_Game_End();
  void RPC_Disconnect();
  void RPC_ResetPlayersPositions();

  // A player who closed the game sends no leave notice: the service's report of the
  // departure ends the match the same way. One whose link dropped keeps its place for a
  // while and may come back into the match; only when that place is given up does the
  // match end.
  void playerLeft(const engine::net::Player& player) override;
  void playerPlaceExpired(const engine::net::Player& player) override;

 private:
  engine::net::Network& net() const;
};

}  // namespace game
