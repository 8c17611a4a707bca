#include "net/network.h"

#include "core/world.h"
#include "net/network_view.h"

namespace engine::net {

struct Network::Impl {};

void Room::setOpen(bool open) {}
void Room::setVisible(bool visible) {}
const Value* Room::property(std::string_view key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}
std::vector<Player> Room::players() const {
  std::vector<Player> out;
  for (auto& p : all_)
    if (!p.isInactive) out.push_back(p);
  return out;
}
const Player* Room::player(int actor) const {
  for (auto& p : all_)
    if (p.actorNumber == actor) return &p;
  return nullptr;
}
const Player* Room::roomMaster() const { return player(masterActor_); }

Network::Network() : impl_(std::make_unique<Impl>()) {}
Network::~Network() = default;
bool Network::connectUsingSettings() { return false; }
bool Network::connect(const ConnectionSettings& s) { return false; }
void Network::disconnect() {}
void Network::setLinkFactory(netproto::LinkFactory) {}
bool Network::isConnected() const { return false; }
bool Network::isConnectedAndReady() const { return false; }
void Network::joinLobby() {}
void Network::leaveLobby() {}
bool Network::createRoom(const std::string&, const RoomOptions&) { return false; }
bool Network::joinRoom(const std::string&) { return false; }
bool Network::leaveRoom(bool) { return false; }
const Player* Network::localPlayer() const { return room_ ? room_->player(localActor_) : nullptr; }
bool Network::isRoomMaster() const { return !room_ || room_->masterActor_ == localActor_; }
void Network::setNickname(std::string name) { nickname_ = std::move(name); }
void Network::setSendRate(int r) { sendRate_ = r; }
void Network::setSerializationRate(int r) { serializationRate_ = r; }
void Network::loadScene(std::string_view name) {}
void Network::loadScene(int index) {}
Ref<SceneObject> Network::spawn(std::string_view, Vec3, float, int, Value) { return {}; }
NetworkView* Network::findView(int) const { return nullptr; }
void Network::addListener(NetworkCallbacks&) {}
void Network::removeListener(NetworkCallbacks&) {}
void Network::dispatchNetwork(World&) {}
void Network::endFrame(World&) {}
void Network::componentAdded(Component&) {}
void Network::componentRemoved(Component&) {}
void Network::sceneLoadStarted(World&) {}
void Network::sceneLoaded(World&) {}
void Network::sendCall(NetworkView&, std::string_view, Target, const Value&) {}
void Network::runCall(NetworkView&, std::string_view, const Value&, int) {}

int NetworkView::ownerActor() const { return owner_; }
bool NetworkView::isMine() const { return true; }
void NetworkView::callWith(std::string_view method, Target target, const Value& args) {}
std::vector<StreamObserver*> NetworkView::observers() const { return {}; }

}  // namespace engine::net
