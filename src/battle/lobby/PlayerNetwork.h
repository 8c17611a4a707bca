#pragma once
// The battle mode's persistent object: made in the lobby, kept through the load of the
// battle scene, destroyed when the player leaves a match. It keeps the nickname, tells
// whether this phone is the room master, sets the service's rates, and runs the load
// handshake that brings every phone of the room into the same battle scene.
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "engine.h"
#include "net/network.h"
#include "net/network_view.h"

namespace game {

class PlayerNetwork : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  // The one live persistent object of this phone, or absent.
  static engine::Ref<PlayerNetwork>& Instance(engine::World& world) { return world.instance<PlayerNetwork>(); }

  std::string nickname;
  std::int32_t playersInGame = 0;

  void created() override;

  void SingletonInit();
  void Set_NickName(std::string name);
  bool IsMaster();
  bool IsMaster2();
  void OnSceneFinishedLoading(const std::string& scene);
  void MasterLoadedGame();
  void MasterLoadedGame2();
  void NonMasterLoadedGame();
  void NonMasterLoadedGame2();

  // Remote calls, through this object's network view.
  void RPC_LoadGameOthers();
  void RPC_LoadGameOthers2();
  void RPC_LoadedGameScene();
  void OnPlayersLoaded();

  // A reloaded page back in its room: loads the match scene the room plays in, and once
  // it is there takes the running match back instead of reporting a first load.
  void ResumeIn(const std::string& scene);

  // Any of the handshake's calls can be lost with a link that dies under it. Until the
  // match has begun here, every return of a link (this phone's or another's) and every
  // change of room master sends this phone's part of the handshake again; each part is
  // safe to repeat.
  void rejoinedRoom() override;
  void playerEntered(const engine::net::Player& player) override;
  void roomMasterChanged(const engine::net::Player& newMaster) override;

 private:
  REFLECT_FRIEND(PlayerNetwork)
  engine::net::Network& net() const;
  // The actor that sent the remote call being run.
  int callSender() const;
  bool fromRoomMaster() const;
  // This phone's part of the handshake once it is in the battle scene: the room master
  // counts itself and calls the others in, any other phone reports to the room master.
  void reportLoaded();
  // The battle scene is loaded here and the match has not begun on this phone.
  bool waitingForStart() const;
  // Called in by the room master: a phone already there (or on its way) stays.
  void loadCalledIn(std::string_view scene);

  engine::Ref<engine::net::NetworkView> view;
  // Listening for the battle scene: true from creation until the first battle scene
  // load, which runs the handshake once.
  bool sceneTestRegistered = false;
  // Actors whose load report has been counted; a repeated report counts once.
  std::vector<int> loadedActors;
  // The battle scene being loaded is a running match taken back.
  bool resuming = false;
  // The battle scene this phone loaded for the room's match; empty before.
  std::string battleScene;
};

}  // namespace game
