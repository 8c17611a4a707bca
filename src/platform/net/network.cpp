#include "net/network.h"

#include <cmath>
#include <utility>

#include "assets/assets.h"
#include "net/address.h"
#include "net/network_impl.h"
#include "net/network_view.h"

// Connecting, the lobby and room requests, scenes, listeners and the frame: the client
// facility's own part. What each message from the service does is in
// service_messages.cpp, the rest in the files network_impl.h names.
namespace engine::net {

// ---- Network: connection ----

Network::Network() : impl_(std::make_unique<Impl>()) {}

Network::~Network() {
  // A phone that is closed leaves its room: the others need not wait for a kept place.
  if (room_ && impl_->conn.isReady())
    impl_->conn.send(np::encode(np::ClientMessage{np::LeaveRoom{false}}), Channel::Reliable, impl_->clock);
  impl_->conn.close();
}

Network& Network::of(World& world) {
  auto& n = world.facility<Network>();
  n.world_ = &world;
  return n;
}

void Network::setLinkFactory(netproto::LinkFactory factory) { impl_->factory = std::move(factory); }

void Network::useSettings(const ConnectionSettings& settings) { impl_->override = settings; }

void Network::setServiceStarter(ServiceStarter starter) { impl_->starter = std::move(starter); }

bool Network::connectUsingSettings() {
  if (impl_->override) return connect(*impl_->override);
  World* w = world_ ? world_ : World::current();
  std::string root = w ? w->assets().root() : "assets";
  std::string error;
  auto s = np::loadConnectionSettings(root + "/settings/network.json", &error);
  if (!s) {
    if (w) w->log().write("Network settings: " + error);
    return false;
  }
  return connect(*s);
}

bool Network::connect(const ConnectionSettings& settings) {
  if (impl_->conn.isOpen()) return false;
  settings_ = settings;
  impl_->refusal.clear();
  impl_->connectTriesLeft = kConnectTries - 1;
  impl_->nextConnectAt = 0;
  impl_->relinkTriesLeft = 0;
  impl_->relinking = false;
  impl_->relinkRequest.reset();
  if (impl_->starter) impl_->starter(settings);
  if (!impl_->conn.start(impl_->makeLink(settings), settings)) {
    impl_->connectTriesLeft = 0;  // no link can be made for it: trying again changes nothing
    impl_->incoming.push_back(Impl::Closed{DisconnectReason::ConnectFailed, "cannot reach " + addressText(settings)});
    return false;
  }
  return true;
}

void Network::disconnect() {
  if (roomState_ == RoomState::Away) roomState_ = RoomState::None;
  impl_->connectTriesLeft = 0;
  impl_->nextConnectAt = 0;
  impl_->relinkTriesLeft = 0;
  impl_->relinking = false;
  impl_->relinkRequest.reset();
  forgetPlace();
  endHop();
  impl_->request.reset();
  if (!impl_->conn.isOpen()) return;
  if (room_ && impl_->conn.isReady()) {
    impl_->outReliable.push_back(np::encode(np::ClientMessage{np::LeaveRoom{false}}));
    room_.reset();
    localActor_ = 0;
    roomState_ = RoomState::None;
  }
  flushOut();
  impl_->conn.close();
  impl_->incoming.push_back(Impl::Closed{DisconnectReason::ClientRequest, "disconnected"});
}

// Between two tries of a first connect the phone is still connecting.
bool Network::isConnected() const { return impl_->conn.isOpen() || impl_->nextConnectAt > 0; }
bool Network::isConnectedAndReady() const { return impl_->conn.isReady(); }
// ---- lobby and rooms ----

void Network::queue(const np::ClientMessage& m) {
  if (impl_->conn.state() != Connection::State::Ready) return;
  impl_->outReliable.push_back(np::encode(m));
}

void Network::request(const np::ClientMessage& m, bool create, bool rejoin) {
  Bytes b = np::encode(m);
  impl_->outReliable.push_back(b);
  impl_->request = Impl::Request{std::move(b), create, rejoin, 0};
}

void Network::joinLobby() {
  // Asked twice (a lobby scene that comes back, and the ready report after a leave), it
  // is joined once.
  if (!isConnectedAndReady() || room_ || lobby_ != LobbyState::Out) return;
  lobby_ = LobbyState::Joining;
  queue(np::JoinLobby{});
}

void Network::leaveLobby() {
  if (!isConnectedAndReady()) return;
  lobby_ = LobbyState::Out;
  queue(np::LeaveLobby{});
}

bool Network::createRoom(const std::string& name, const RoomOptions& options) {
  if (!isConnectedAndReady() || room_ || roomState_ == RoomState::Leaving) {
    impl_->incoming.push_back(np::ServiceMessage{
        np::JoinFailed{true, np::ErrorCode::InvalidRequest, room_ ? "already in a room" : "not connected"}});
    return false;
  }
  Value props = Value::object();
  for (auto& [k, v] : options.customProperties) props[k] = v;
  request(np::CreateRoom{name, options.maxPlayers, options.isVisible, options.isOpen,
                         props.empty() ? np::Raw{} : toRaw(props)},
          true, false);
  return true;
}

bool Network::joinRoom(const std::string& name) {
  if (!isConnectedAndReady() || room_ || roomState_ == RoomState::Leaving) {
    impl_->incoming.push_back(np::ServiceMessage{
        np::JoinFailed{false, np::ErrorCode::InvalidRequest, room_ ? "already in a room" : "not connected"}});
    return false;
  }
  request(np::JoinRoom{name}, false, false);
  return true;
}

bool Network::leaveRoom(bool becomeInactive) {
  if (roomState_ == RoomState::Away) {
    // Out of reach of the service: the kept place runs out there by itself.
    stopRejoining();
    return true;
  }
  if (!room_ || !isConnectedAndReady()) return false;
  queue(np::LeaveRoom{becomeInactive});
  forgetPlace();
  // Whatever the room still sends until the service confirms is no longer ours.
  room_.reset();
  localActor_ = 0;
  roomState_ = RoomState::Leaving;
  return true;
}

const Player* Network::localPlayer() const { return room_ ? room_->player(localActor_) : nullptr; }

bool Network::isRoomMaster() const { return room_ && room_->masterActor_ == localActor_; }

void Network::setNickname(std::string name) {
  nickname_ = std::move(name);
  if (room_)
    for (auto& p : room_->all_)
      if (p.actorNumber == localActor_) p.nickname = nickname_;
  queue(np::SetNickname{nickname_});
}

void Network::setSendRate(int perSecond) { sendRate_ = std::max(1, perSecond); }
void Network::setSerializationRate(int perSecond) { serializationRate_ = std::max(0, perSecond); }

// ---- scenes ----

void Network::loadScene(std::string_view name) {
  World* w = world_ ? world_ : World::current();
  if (!w) return;
  holding_ = true;
  if (followScene_ && room_ && isRoomMaster()) queue(np::LoadScene{std::string(name)});
  w->loadScene(name);
}

void Network::loadScene(int index) {
  World* w = world_ ? world_ : World::current();
  if (!w) return;
  auto name = w->assets().sceneName(index);
  if (!name) {
    w->loadScene(index);  // logs that there is no such scene
    return;
  }
  loadScene(*name);
}

void Network::sceneLoadStarted(World&) {}

void Network::sceneLoaded(World&) { holding_ = false; }
// ---- listeners ----

void Network::addListener(NetworkCallbacks& l) {
  if (std::find(impl_->listeners.begin(), impl_->listeners.end(), &l) == impl_->listeners.end())
    impl_->listeners.push_back(&l);
}

void Network::removeListener(NetworkCallbacks& l) { std::erase(impl_->listeners, &l); }


void Network::componentAdded(Component& c) {
  world_ = &c.world();
  if (auto* v = dynamic_cast<NetworkView*>(&c)) {
    if (!v->spawned_ && v->viewID >= np::kSceneViewIds)
      world_->log().write("Network view on '" + v->object().path() + "': a scene view needs a viewID in 1.." +
                          std::to_string(np::kSceneViewIds - 1));
    if (v->viewID > 0) {
      auto [it, fresh] = impl_->views.emplace(v->viewID, v);
      if (!fresh && it->second != v)
        world_->log().write("Two network views with id " + std::to_string(v->viewID) + ": '" + v->object().path() +
                            "' is not reachable");
    }
  }
  if (auto* cb = dynamic_cast<NetworkCallbacks*>(&c))
    if (auto* b = dynamic_cast<Behaviour*>(&c)) impl_->behaviours.push_back({b, cb, b->life()});
}

void Network::componentRemoved(Component& c) {
  if (auto* v = dynamic_cast<NetworkView*>(&c)) {
    auto it = impl_->views.find(v->viewID);
    if (it != impl_->views.end() && it->second == v) impl_->views.erase(it);
  }
  if (dynamic_cast<NetworkCallbacks*>(&c))
    std::erase_if(impl_->behaviours, [&](const Impl::BehaviourListener& l) { return l.behaviour == &c; });
}
// ---- the frame ----

void Network::dispatchNetwork(World& w) {
  world_ = &w;
  if (roomState_ == RoomState::Away && !holding_) tryRejoin();
  else if (impl_->nextConnectAt > 0 && impl_->clock >= impl_->nextConnectAt && !impl_->conn.isOpen()) {
    impl_->nextConnectAt = 0;
    if (!impl_->conn.start(impl_->makeLink(settings_), settings_))
      impl_->incoming.push_back(Impl::Closed{DisconnectReason::ConnectFailed, "cannot reach " + addressText(settings_)});
  }
  std::vector<LinkEvent> events;
  std::size_t from = 0;
  // While a redirect's link greets its server, the link in use is not read.
  if (impl_->hop) from = pollHop(events);
  else impl_->conn.poll(events);
  auto& conn = impl_->conn;
  if (conn.isOpen() && from <= events.size()) {
    for (std::size_t i = from; i < events.size(); ++i) {
      auto& e = events[i];
      if (e.kind == LinkEvent::Kind::Connected) {
        conn.greet(helloBytes(), impl_->clock);
        ++counters_.sent;
      } else if (e.kind == LinkEvent::Kind::Message) {
        ++counters_.received;
        conn.heard(impl_->clock);
        std::string why;
        auto m = np::decodeService(e.bytes, impl_->limits, &why);
        if (!m) {
          ++counters_.malformed;
          w.log().write("Network: a message from the service was dropped: " + why);
          continue;
        }
        if (std::holds_alternative<np::Pong>(*m)) continue;  // heard is all it says
        impl_->incoming.push_back(std::move(*m));
      } else {
        // A refusal that came just before is told by handleClosed, once it has been read.
        DisconnectReason r =
            conn.state() == Connection::State::Connecting ? DisconnectReason::ConnectFailed : DisconnectReason::Dropped;
        impl_->incoming.push_back(Impl::Closed{r, e.reason});
        conn.lost();
        break;
      }
    }
    if (conn.state() != Connection::State::Connecting) {
      impl_->connectingSince = -1;
    } else if (impl_->connectingSince < 0) {
      impl_->connectingSince = impl_->clock;
    } else if (!impl_->hop && impl_->clock - impl_->connectingSince >= kConnectSeconds) {
      impl_->connectingSince = -1;
      conn.close();
      impl_->incoming.push_back(Impl::Closed{
          DisconnectReason::ConnectFailed, "no answer in " + std::to_string(int(kConnectSeconds)) + " s"});
    }
    // A link that holds every byte (a dead radio, no FIN) is noticed here, and then goes
    // the way of any lost link: the rejoin, if there is a place to get back into.
    if (!impl_->hop && conn.silent(impl_->clock)) {
      conn.close();
      impl_->incoming.push_back(Impl::Closed{
          DisconnectReason::Lost,
          "nothing heard from the service for " + std::to_string(int(Heartbeat::kSilentSeconds)) + " s"});
    }
  }
  if (!conn.isOpen()) impl_->connectingSince = -1;
  // Held while a scene loads; a message that starts a load holds the ones after it.
  while (!holding_ && !impl_->incoming.empty()) {
    Impl::Incoming next = std::move(impl_->incoming.front());
    impl_->incoming.pop_front();
    if (auto* closed = std::get_if<Impl::Closed>(&next)) {
      handleClosed(closed->reason, closed->message);
    } else {
      handle(std::get<np::ServiceMessage>(next));
    }
  }
}

void Network::handleClosed(DisconnectReason reason, std::string message) {
  if (reason != DisconnectReason::ClientRequest && !impl_->refusal.empty()) {
    // A hello that did not reach the service in its time went down on a bad link: a lost
    // handshake like one that never connected, tried again as one. Any other refusal is
    // the service's answer.
    bool lostHello = impl_->refusal.rfind(np::kNoHelloRefusal, 0) == 0;
    reason = lostHello ? DisconnectReason::ConnectFailed : DisconnectReason::Refused;
    message = impl_->refusal;
    world_->log().write("Network: refused: " + message);
  }
  impl_->refusal.clear();
  std::optional<Impl::Request> lostRequest = std::move(impl_->request);
  impl_->request.reset();
  impl_->lobbyElsewhere = impl_->quietLobby = false;
  // A first connect that never got as far as the welcome: a lost handshake on a bad
  // link, not an answer. A refusal is one, and is told at once.
  if (roomState_ != RoomState::Away && impl_->connectTriesLeft > 0 && reason != DisconnectReason::ClientRequest &&
      reason != DisconnectReason::Refused) {
    --impl_->connectTriesLeft;
    impl_->nextConnectAt = impl_->clock + kConnectPause;
    world_->log().write("Network: no welcome from the service (" + message + "); trying again");
    return;
  }
  impl_->connectTriesLeft = 0;
  if (roomState_ == RoomState::Away) {
    // A try that found nobody, or a service that would not greet it (full, too slow a
    // hello on a bad link): the next one comes in a second, for as long as the place is
    // kept there. Only an answer about the place itself ends the tries.
    if (reason == DisconnectReason::Refused) world_->log().write("Network: a rejoin try was refused: " + message);
    return;
  }
  // Lost in the lobby: a bad radio drops links, and the player should not have to tap
  // Retry for each. The link is made again, quietly, a few times.
  if (reason != DisconnectReason::ClientRequest && reason != DisconnectReason::Refused && !room_ &&
      !(lostRequest && lostRequest->rejoin) && roomState_ == RoomState::None && impl_->relinkTriesLeft > 0) {
    if (lostRequest) impl_->relinkRequest = std::move(lostRequest);
    --impl_->relinkTriesLeft;
    impl_->nextConnectAt = impl_->clock + impl_->relinkPause;
    world_->log().write("Network: the link was lost (" + message + "); connecting again in " +
                        std::to_string(static_cast<int>(impl_->relinkPause)) + " s");
    impl_->relinkPause *= 2;
    impl_->relinking = true;
    lobby_ = LobbyState::Out;
    impl_->outReliable.clear();
    impl_->outStates.clear();
    return;
  }
  impl_->relinkTriesLeft = 0;
  impl_->relinking = false;
  impl_->relinkRequest.reset();
  if (reason != DisconnectReason::ClientRequest && reason != DisconnectReason::Refused && room_ &&
      !impl_->token.empty() && rejoinWindow_ > 0) {
    world_->log().write("Network: the connection was lost (" + message + "); getting back into room '" +
                        room_->name() + "'");
    impl_->away = Impl::Ticket{room_->name(), localActor_, impl_->token, impl_->clock + rejoinWindow_,
                               impl_->clock + 1};
    roomState_ = RoomState::Away;
    lobby_ = LobbyState::Out;
    impl_->outReliable.clear();
    impl_->outStates.clear();
    notify([&](NetworkCallbacks& l) { l.disconnected(reason, message); });
    return;
  }
  if (reason != DisconnectReason::ClientRequest && world_) world_->log().write("Network: disconnected: " + message);
  impl_->token.clear();
  forgetPlace();
  room_.reset();
  localActor_ = 0;
  roomState_ = RoomState::None;
  lobby_ = LobbyState::Out;
  impl_->outReliable.clear();
  impl_->outStates.clear();
  notify([&](NetworkCallbacks& l) { l.disconnected(reason, message); });
}
Bytes Network::helloBytes() const {
  return np::encode(np::ClientMessage{np::Hello{settings_.protocolVersion, settings_.appId, nickname_}});
}

void Network::endFrame(World& w) {
  world_ = &w;
  double dt = w.time().frameDelta();
  impl_->clock += dt;
  if (roomState_ == RoomState::In && room_ && serializationRate_ > 0) {
    impl_->stateClock += dt;
    double interval = 1.0 / serializationRate_;
    if (impl_->stateClock + 1e-9 >= interval) {
      // One write per due interval at most; a long frame does not make a burst.
      impl_->stateClock = std::fmod(impl_->stateClock + 1e-9, interval);
      writeStates();
    }
  }
  impl_->sendClock += dt;
  double interval = 1.0 / sendRate_;
  if (impl_->sendClock + 1e-9 >= interval) {
    impl_->sendClock = std::fmod(impl_->sendClock + 1e-9, interval);
    flushOut();
  }
  keepAlive();
}

void Network::flushOut() {
  // What is queued while a redirect is followed goes to the new server.
  auto& conn = impl_->conn;
  if (!conn.isReady() || impl_->hop) return;
  for (auto& b : impl_->outReliable) {
    conn.send(b, Channel::Reliable, impl_->clock);
    ++counters_.sent;
  }
  for (auto& b : impl_->outStates) {
    conn.send(b, Channel::Sequenced, impl_->clock);
    ++counters_.sent;
  }
  impl_->outReliable.clear();
  impl_->outStates.clear();
  conn.flush();
}

void Network::keepAlive() {
  // Sent straight on the link, past the queues: it must go while a redirect is followed
  // too, when nothing else does.
  auto& conn = impl_->conn;
  if (!conn.pingDue(impl_->clock)) return;
  conn.send(np::encode(np::ClientMessage{np::Ping{}}), Channel::Reliable, impl_->clock);
  conn.flush();
  conn.pinged(impl_->clock);
  ++counters_.sent;
}

}  // namespace engine::net
