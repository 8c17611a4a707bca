#pragma once
// The battle lobby's link to the room service: connects, joins the lobby, gives the
// player a provisional nickname, creates, joins and leaves rooms, and for the room
// master closes the room and loads the battle scene. The service's reports go on to
// the lobby screens on the same object.
#include <cstdint>
#include <string>

#include "engine.h"
#include "net/network.h"

namespace game {

class MainMenuManager;

struct MainMenuNetworkComponents {
  engine::Ref<MainMenuManager> menuManager;
};

class MainMenuNetwork : public engine::Behaviour, public engine::net::NetworkCallbacks {
 public:
  MainMenuNetworkComponents components;

  void created() override;
  void firstFrame() override;

  void CreateRoom(std::string roomName, bool isVisible, std::int32_t scoreToWin);
  void JoinToRoom(std::string roomName);
  void LeaveRoom();
  void StartGame();
  void StartGame2();
  void StartGame3();

  // The service's reports.
  void readyForMatchmaking() override;
  void joinedLobby() override;
  void roomListChanged(const std::vector<engine::net::RoomInfo>& changed) override;
  void joinedRoom() override;
  void createRoomFailed(engine::net::JoinError error, const std::string& message) override;
  void joinRoomFailed(engine::net::JoinError error, const std::string& message) override;
  void playerEntered(const engine::net::Player& player) override;
  void playerLeft(const engine::net::Player& player) override;
  void roomMasterChanged(const engine::net::Player& newMaster) override;
  // Back in the place an earlier run of this page kept (a reload).
  void rejoinedRoom() override;

 private:
  REFLECT_FRIEND(MainMenuNetwork)
  engine::net::Network& net() const;
  void Connect();
  void StartIn(std::string_view scene);

  // The client was already connected when this lobby was made.
  bool resumed = false;
  // This lobby has shown its menu; the service's count of lost lobby links made again
  // when it last joined the lobby.
  bool lobbyShown = false;
  int relinksSeen = 0;
};

}  // namespace game
