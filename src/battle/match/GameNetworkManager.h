#pragma once
// The battle scene's link to the room service during a match: spawns this phone's
// fighter, carries the match-wide calls (end, a player leaving, fighters back to their
// start points) and reads the room's properties.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "net/network.h"
#include "net/network_view.h"

namespace game {

class GameManager;

struct GameNetworkManagerComponents {
  engine::Ref<engine::net::NetworkView> networkView;
  engine::Ref<GameManager> gameManager;
  // The fighters in start order, filled at each death that does not end the match.
  std::array<engine::Ref<engine::SceneObject>, 3> players;
  engine::Ref<engine::SceneObject> firstPlayerStartPosition;
  engine::Ref<engine::SceneObject> secondPlayerStartPosition;
  engine::Ref<engine::SceneObject> thirdPlayerStartPosition;
};

class GameNetworkManager : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  GameNetworkManagerComponents components;

  void created() override;

  std::optional<engine::json> GetRoomProperties(const std::string& id);
  void OnGame_Started();
  void OnGame_Ended();
  void Disconect();
  void ResetPlayersPositions();

  void RPC_Game_End();
  void RPC_Disconnect();
  void RPC_ResetPlayersPositions();
  // The judge's match state (GameManager.h), and a phone's ask for it.
  void RPC_MatchState(std::int32_t round, std::int32_t first, std::int32_t second, float firstHP, float secondHP,
                      bool ended, std::int32_t winner);
  void RPC_AskMatchState();
  // Another phone's copy of the match state, for a judge that was reloaded.
  void RPC_MatchCopy(std::int32_t round, std::int32_t first, std::int32_t second, float firstHP, float secondHP,
                     bool ended, std::int32_t winner);
  // On the judge: the state to every other phone.
  void SendState();
  // On any other phone: asks the judge for it.
  void AskState();
  // The fighters on their start points at full health, on this phone: a new round.
  void PlaceAtStarts();
  // The fighters in start order (StartOrder.h), the first three into the slots.
  std::vector<engine::SceneObject*> RecordPlayers();

  // A player who closed the game sends no leave notice: the service's report of the
  // departure ends the match the same way. One whose link dropped keeps its place for a
  // while and may come back into the match; only when that place is given up does the
  // match end.
  void playerLeft(const engine::net::Player& player) override;
  void playerPlaceExpired(const engine::net::Player& player) override;
  // A phone back in the room missed what was sent while it was away: the judge tells it
  // the match as it stands, asked or not.
  void playerEntered(const engine::net::Player& player) override;
  void rejoinedRoom() override;

  // Match calls that did not come from the judge, dropped.
  int refusedCalls = 0;

 private:
  engine::net::Network& net() const;
  // Whether the remote call being run now comes from the phone that judges the match.
  bool fromJudge();
};

}  // namespace game
