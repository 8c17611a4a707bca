#include "battle/lobby/PlayerNetwork.h"

#include <algorithm>

#include "battle/match/GameManager.h"
#include "world/vocabulary.h"

namespace game {

using namespace engine;
using engine::net::Target;

REFLECT(PlayerNetwork) {
  t.field("nickname", &PlayerNetwork::nickname)
      .field("playersInGame", &PlayerNetwork::playersInGame)
      .field("view", &PlayerNetwork::view)
      .field("sceneTestRegistered", &PlayerNetwork::sceneTestRegistered)
      .field("loadedActors", &PlayerNetwork::loadedActors)
      .field("resuming", &PlayerNetwork::resuming)
      .field("battleScene", &PlayerNetwork::battleScene);
  t.method("Set_NickName", &PlayerNetwork::Set_NickName)
      .method("IsMaster", &PlayerNetwork::IsMaster)
      .method("IsMaster2", &PlayerNetwork::IsMaster2)
      .method("MasterLoadedGame", &PlayerNetwork::MasterLoadedGame)
      .method("MasterLoadedGame2", &PlayerNetwork::MasterLoadedGame2)
      .method("NonMasterLoadedGame", &PlayerNetwork::NonMasterLoadedGame)
      .method("NonMasterLoadedGame2", &PlayerNetwork::NonMasterLoadedGame2);
  t.rpc("RPC_LoadGameOthers", &PlayerNetwork::RPC_LoadGameOthers)
      .rpc("RPC_LoadGameOthers2", &PlayerNetwork::RPC_LoadGameOthers2)
      .rpc("RPC_LoadedGameScene", &PlayerNetwork::RPC_LoadedGameScene)
      .rpc("OnPlayersLoaded", &PlayerNetwork::OnPlayersLoaded);
}

net::Network& PlayerNetwork::net() const { return world().facility<net::Network>(); }
int PlayerNetwork::callSender() const { return net().callSender(); }

void PlayerNetwork::created() {
  SingletonInit();
  if (Instance(world()).get() != this) return;
  view = get<net::NetworkView>();
  sceneTestRegistered = true;
  world().onSceneLoaded(*this, [this](const std::string& scene) { OnSceneFinishedLoading(scene); });
  net().setSendRate(60);
  net().setSerializationRate(30);
}

void PlayerNetwork::SingletonInit() {
  auto& instance = Instance(world());
  if (instance && instance.get() != this && !instance->object().destroyPending()) {
    world().destroy(object());
    return;
  }
  instance = this;
}

void PlayerNetwork::Set_NickName(std::string name) {
  nickname = name;
  net().setNickname(std::move(name));
}

bool PlayerNetwork::IsMaster() { return net().isRoomMaster(); }
bool PlayerNetwork::IsMaster2() { return net().isRoomMaster(); }

void PlayerNetwork::ResumeIn(const std::string& scene) {
  resuming = true;
  net().loadScene(scene);
}

void PlayerNetwork::OnSceneFinishedLoading(const std::string& scene) {
  if (!sceneTestRegistered) return;
  if (scene != scenes::GameScene && scene != scenes::GameScene2) return;
  sceneTestRegistered = false;
  battleScene = scene;
  if (resuming) {
    // The room master counted this phone when the match began; it is not counted again.
    resuming = false;
    if (auto* gm = GameManager::Instance(world()).get()) gm->ResumeMatch();
    return;
  }
  reportLoaded();
}

void PlayerNetwork::reportLoaded() {
  if (battleScene == scenes::GameScene2) {
    if (IsMaster2()) MasterLoadedGame2();
    else NonMasterLoadedGame2();
  } else {
    if (IsMaster()) MasterLoadedGame();
    else NonMasterLoadedGame();
  }
}

bool PlayerNetwork::waitingForStart() const {
  if (battleScene.empty() || world().sceneName() != battleScene || !net().inRoom()) return false;
  auto* gm = GameManager::Instance(world()).get();
  return gm && !gm->hasStarted();
}

void PlayerNetwork::rejoinedRoom() {
  // The room master also calls in anyone who came back to the room's screen meanwhile.
  if (waitingForStart() || (!battleScene.empty() && IsMaster())) reportLoaded();
}

void PlayerNetwork::playerEntered(const net::Player&) {
  // Back from a lost link: the room master calls it in, in case it is on the room's
  // screen (a page reloaded before its match began); a phone still waiting reports
  // again, in case its report went down with the link of the one who counts.
  if (battleScene.empty() || world().sceneName() != battleScene) return;
  if (IsMaster()) reportLoaded();
  else if (waitingForStart()) reportLoaded();
}

void PlayerNetwork::roomMasterChanged(const net::Player&) {
  if (waitingForStart()) reportLoaded();
}

void PlayerNetwork::MasterLoadedGame() {
  view->call("RPC_LoadedGameScene", Target::MasterClient);
  view->call("RPC_LoadGameOthers", Target::Others);
}

void PlayerNetwork::NonMasterLoadedGame() { view->call("RPC_LoadedGameScene", Target::MasterClient); }

void PlayerNetwork::MasterLoadedGame2() {
  view->call("RPC_LoadedGameScene", Target::MasterClient);
  view->call("RPC_LoadGameOthers2", Target::Others);
}

void PlayerNetwork::NonMasterLoadedGame2() { view->call("RPC_LoadedGameScene", Target::MasterClient); }

// Only the room master calls the others into the battle scene.
bool PlayerNetwork::fromRoomMaster() const {
  const net::Room* room = net().currentRoom();
  return room && callSender() == room->roomMasterActor();
}

void PlayerNetwork::loadCalledIn(std::string_view scene) {
  if (!fromRoomMaster()) return;
  // Called in again (the room master sends it after every return of a link): a phone
  // in the scene, or loading one, is where it should be.
  if (world().sceneName() == scene || world().loadPending()) return;
  net().loadScene(scene);
}

void PlayerNetwork::RPC_LoadGameOthers() { loadCalledIn(scenes::GameScene); }

void PlayerNetwork::RPC_LoadGameOthers2() { loadCalledIn(scenes::GameScene2); }

void PlayerNetwork::RPC_LoadedGameScene() {
  // Only the room master counts, and each player of the room once: a report sent twice
  // (or by someone outside the room) must not start the match before everyone is there.
  auto& n = net();
  const net::Room* room = n.currentRoom();
  if (!room || !n.isRoomMaster()) return;
  const int sender = callSender();
  if (!room->player(sender)) return;
  if (std::find(loadedActors.begin(), loadedActors.end(), sender) == loadedActors.end()) {
    loadedActors.push_back(sender);
    playersInGame += 1;
  }
  // Everyone of the room, a kept place too: a player whose link is down has not loaded
  // for all this phone knows. Once all are counted, a report again (its sender may have
  // missed the start) is answered with the start again; it starts nobody twice.
  if (playersInGame >= room->memberCount()) view->call("OnPlayersLoaded", Target::All);
}

void PlayerNetwork::OnPlayersLoaded() {
  // The start comes from the room master's count; from anyone else it is ignored.
  if (!fromRoomMaster()) return;
  if (auto* gm = GameManager::Instance(world()).get()) gm->StartGame();
}

}  // namespace game
