#include "battle/lobby/MainMenuNetwork.h"

#include "battle/lobby/MainMenuManager.h"
#include "battle/lobby/PlayerNetwork.h"
#include "world/vocabulary.h"

namespace game {

using namespace engine;

REFLECT_RECORD(MainMenuNetworkComponents) { t.field("menuManager", &MainMenuNetworkComponents::menuManager); }

REFLECT(MainMenuNetwork) {
  t.field("components", &MainMenuNetwork::components).field("resumed", &MainMenuNetwork::resumed);
  t.method("CreateRoom", &MainMenuNetwork::CreateRoom)
      .method("JoinToRoom", &MainMenuNetwork::JoinToRoom)
      .method("LeaveRoom", &MainMenuNetwork::LeaveRoom)
      .method("StartGame", &MainMenuNetwork::StartGame)
      .method("StartGame2", &MainMenuNetwork::StartGame2)
      .method("StartGame3", &MainMenuNetwork::StartGame3);
}

net::Network& MainMenuNetwork::net() const { return world().facility<net::Network>(); }

void MainMenuNetwork::created() {
  components.menuManager = get<MainMenuManager>();
  resumed = net().isConnected();
  relinksSeen = net().lobbyRelinks();
  if (!resumed) Connect();
}

void MainMenuNetwork::firstFrame() {
  auto& n = net();
  if (!resumed || !n.isConnected()) return;
  // The connection outlives the lobby scene. Coming back to it after a match or by the
  // exit button, the service's ready report may have come while another scene was
  // shown, so the lobby picks up from where the client stands: still in a room (the
  // exit button leaves it in), merely ready, or already in the lobby.
  if (n.inRoom()) {
    n.leaveRoom(false);
  } else if (n.inLobby()) {
    joinedLobby();
  } else if (n.isConnectedAndReady()) {
    n.joinLobby();
  }
}

void MainMenuNetwork::Connect() {
  auto& n = net();
  n.setAutomaticSceneFollowing(false);
  // A page reloaded in a room goes back into its place rather than in as a new player;
  // when the place is gone the service's answer brings it to the lobby as usual.
  if (n.resumeKeptPlace()) return;
  n.connectUsingSettings();
}

void MainMenuNetwork::rejoinedRoom() {
  auto& n = net();
  const std::string& scene = n.roomScene();
  if (scene == scenes::GameScene || scene == scenes::GameScene2) {
    if (auto* keeper = PlayerNetwork::Instance(world()).get()) {
      keeper->ResumeIn(scene);
      return;
    }
  }
  // The match had not begun: the room's screen, as after a join.
  joinedRoom();
}

void MainMenuNetwork::CreateRoom(std::string roomName, bool isVisible, std::int32_t scoreToWin) {
  net::RoomOptions options;
  options.maxPlayers = 4;
  options.isVisible = isVisible;
  options.customProperties["ScoreToWin"] = scoreToWin;
  net().createRoom(roomName, options);
}

void MainMenuNetwork::JoinToRoom(std::string roomName) { net().joinRoom(roomName); }

void MainMenuNetwork::LeaveRoom() { net().leaveRoom(false); }

void MainMenuNetwork::StartGame() { StartIn(scenes::GameScene); }
void MainMenuNetwork::StartGame2() { StartIn(scenes::GameScene2); }
void MainMenuNetwork::StartGame3() { StartIn(scenes::Gameplay); }

void MainMenuNetwork::StartIn(std::string_view scene) {
  auto& n = net();
  net::Room* room = n.currentRoom();
  if (!room || room->playerCount() < 2) {
    log("Need 1 more player. You can't play alone :(");
    components.menuManager->Refuse("Need 1 more player. You can't play alone :(");
    return;
  }
  room->setOpen(false);
  n.loadScene(scene);
}

void MainMenuNetwork::readyForMatchmaking() { net().joinLobby(); }

void MainMenuNetwork::joinedLobby() {
  // Back after a lost link the phone made again by itself: the player stays where it
  // was (the room list fills again), with the nickname the greeting carried.
  const bool relinked = net().lobbyRelinks() != relinksSeen;
  relinksSeen = net().lobbyRelinks();
  if (relinked && lobbyShown) return;
  lobbyShown = true;
  net().setNickname("User" + std::to_string(random().range(100, 99999)));
  components.menuManager->OnConnectedToLobby();
}

void MainMenuNetwork::roomListChanged(const std::vector<net::RoomInfo>& changed) {
  components.menuManager->UpdateCachedRoomList(changed);
  components.menuManager->GetRoomListView();
}

void MainMenuNetwork::joinedRoom() {
  components.menuManager->OnJoinedToRoom(net().currentRoom()->players());
  components.menuManager->RoomMasterCheck();
}

namespace {
// The service's refusal in the player's words; its own message is for the log reader.
std::string refusalText(net::JoinError error, const std::string& message) {
  switch (error) {
    case net::JoinError::NameTaken: return "A room with that name already exists";
    case net::JoinError::NoSuchRoom: return "No open room has that name";
    case net::JoinError::RoomFull: return "That room is full";
    case net::JoinError::RoomClosed: return "That room has already started its match";
    case net::JoinError::InvalidRequest: break;
  }
  return message.empty() ? std::string("The room service refused that") : "The room service refused that: " + message;
}
}  // namespace

// The player stays on the screen it was on, and is told why nothing happened.
void MainMenuNetwork::createRoomFailed(net::JoinError error, const std::string& message) {
  components.menuManager->Refuse(refusalText(error, message));
}

void MainMenuNetwork::joinRoomFailed(net::JoinError error, const std::string& message) {
  components.menuManager->Refuse(refusalText(error, message));
}

void MainMenuNetwork::playerEntered(const net::Player&) {
  components.menuManager->GetPlayerList(net().currentRoom()->players());
}

void MainMenuNetwork::playerLeft(const net::Player&) {
  components.menuManager->GetPlayerList(net().currentRoom()->players());
  components.menuManager->RoomMasterCheck();
}

// The hand-over of the room master may be reported after the player-left report; the
// new master must still get its start button.
void MainMenuNetwork::roomMasterChanged(const net::Player&) { components.menuManager->RoomMasterCheck(); }

}  // namespace game
