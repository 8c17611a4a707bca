#include "net/network.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <utility>

#include "assets/assets.h"
#include "assets/instantiate.h"
#include "core/world.h"
#include "net/address.h"
#include "net/heartbeat.h"
#include "net/service_link.h"
#include "net/network_view.h"
#include "netproto/messages.h"
#include "reflect/reflect.h"

namespace engine::net {

using netproto::Bytes;
using netproto::Channel;
using netproto::LinkEvent;
namespace np = netproto;

namespace {

np::Raw toRaw(const Value& v) {
  if (v.is_null()) return {};
  return np::Raw{Value::to_msgpack(v)};
}

// Values that came through the protocol's decoder are well formed msgpack; a map with
// keys that JSON cannot hold is the one thing left that can fail here.
bool fromRaw(const np::Raw& r, Value& out) {
  if (r.bytes.empty()) {
    out = nullptr;
    return true;
  }
  out = Value::from_msgpack(r.bytes, true, false);
  return !out.is_discarded();
}

JoinError joinErrorOf(np::ErrorCode c) {
  switch (c) {
    case np::ErrorCode::NameTaken: return JoinError::NameTaken;
    case np::ErrorCode::NoSuchRoom: return JoinError::NoSuchRoom;
    case np::ErrorCode::RoomFull: return JoinError::RoomFull;
    case np::ErrorCode::RoomClosed: return JoinError::RoomClosed;
    default: return JoinError::InvalidRequest;
  }
}

}  // namespace

// What the facility keeps beyond the header: the link, what waits to go out, what waits
// to be delivered, and who listens.
struct Network::Impl {
  enum class Conn { Off, Connecting, Greeting, Ready };

  struct Closed {
    DisconnectReason reason;
    std::string message;
  };
  using Incoming = std::variant<np::ServiceMessage, Closed>;

  struct BehaviourListener {
    Behaviour* behaviour;
    NetworkCallbacks* callbacks;
    LifeToken life;
  };

  netproto::LinkFactory factory;
  std::unique_ptr<np::ClientLink> link;
  Conn conn = Conn::Off;
  std::optional<ConnectionSettings> override;
  std::string refusal;

  std::vector<Bytes> outReliable;
  std::vector<Bytes> outStates;
  std::deque<Incoming> incoming;

  std::vector<BehaviourListener> behaviours;
  std::vector<NetworkCallbacks*> listeners;
  std::map<int, NetworkView*> views;  // by id; ordered, so that states go out in one order

  // A place to get back into after a lost link.
  struct Ticket {
    std::string room;
    int actor = 0;
    std::string token;
    double until = 0, nextTry = 0;
  };
  std::optional<Ticket> rejoin;
  std::string token;  // of the room this phone is in; never logged

  // The create, join or rejoin waiting for its answer, as sent: a redirect repeats it
  // on the server it names.
  struct Request {
    Bytes bytes;
    bool create = false, rejoin = false;
    int redirects = 0;
  };
  std::optional<Request> request;
  // A link to the server a redirect named, greeting it. The link in use waits, unread,
  // until this one is in; should this one fail, it goes on as before.
  struct Hop {
    std::unique_ptr<np::ClientLink> link;
    ConnectionSettings via;
    std::string refusal;
    double until = 0;  // world seconds; the link in use would time out unread if it waited on
  };
  std::optional<Hop> hop;
  ConnectionSettings via;      // what the link in use was made with
  bool lobbyElsewhere = false;  // the lobby this phone is in was on the server it left
  bool quietLobby = false;      // a lobby joined again on the new server, not news to anyone

  Heartbeat beat;  // of the link in use, from its Connected on

  double sendClock = 0;
  double stateClock = 0;
  double clock = 0;  // world seconds, for the rejoin's tries
  int nextView = 1;
  np::DecodeLimits limits;

  Impl() {
    // The service's own messages can be long (a full room list, a room full of spawns).
    limits.maxBytes = 1 << 20;
    limits.maxArray = 1 << 16;
    limits.maxString = 1 << 16;
  }
};

// ---- Room ----

void Room::setOpen(bool open) {
  if (!owner_ || !owner_->isRoomMaster()) return;
  isOpen_ = open;
  owner_->impl_->outReliable.push_back(np::encode(np::ClientMessage{np::SetRoomFlags{open, isVisible_}}));
}

void Room::setVisible(bool visible) {
  if (!owner_ || !owner_->isRoomMaster()) return;
  isVisible_ = visible;
  owner_->impl_->outReliable.push_back(np::encode(np::ClientMessage{np::SetRoomFlags{isOpen_, visible}}));
}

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

// ---- Network: connection ----

Network::Network() : impl_(std::make_unique<Impl>()) {}

Network::~Network() {
  if (!impl_->link) return;
  // A phone that is closed leaves its room: the others need not wait for a kept place.
  if (room_ && impl_->conn == Impl::Conn::Ready) {
    impl_->link->send(np::encode(np::ClientMessage{np::LeaveRoom{false}}), Channel::Reliable);
    impl_->link->flush();
  }
  impl_->link->close();
}

Network& Network::of(World& world) {
  auto& n = world.facility<Network>();
  n.world_ = &world;
  return n;
}

void Network::setLinkFactory(netproto::LinkFactory factory) { impl_->factory = std::move(factory); }

void Network::useSettings(const ConnectionSettings& settings) { impl_->override = settings; }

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
  if (impl_->link) return false;
  settings_ = settings;
  impl_->via = settings;
  impl_->link = impl_->factory ? impl_->factory(settings) : makeServiceLink(settings);
  impl_->refusal.clear();
  if (!impl_->link) {
    impl_->incoming.push_back(Impl::Closed{DisconnectReason::ConnectFailed, "cannot reach " + addressText(settings)});
    return false;
  }
  impl_->conn = Impl::Conn::Connecting;
  return true;
}

void Network::disconnect() {
  impl_->rejoin.reset();
  endHop();
  impl_->request.reset();
  if (!impl_->link) return;
  if (room_ && impl_->conn == Impl::Conn::Ready) {
    impl_->outReliable.push_back(np::encode(np::ClientMessage{np::LeaveRoom{false}}));
    room_.reset();
    localActor_ = 0;
  }
  flushOut();
  impl_->link->close();
  impl_->link.reset();
  impl_->conn = Impl::Conn::Off;
  impl_->incoming.push_back(Impl::Closed{DisconnectReason::ClientRequest, "disconnected"});
}

bool Network::isConnected() const { return impl_->link != nullptr; }
bool Network::isRejoining() const { return impl_->rejoin.has_value(); }

void Network::stopRejoining() {
  if (!impl_->rejoin) return;
  endHop();
  impl_->request.reset();
  if (impl_->link) {
    impl_->link->close();
    impl_->link.reset();
    impl_->conn = Impl::Conn::Off;
  }
  giveUpRejoin("given up");
}

void Network::tryRejoin() {
  auto& t = *impl_->rejoin;
  if (impl_->link || impl_->clock < t.nextTry) return;
  if (impl_->clock >= t.until) return giveUpRejoin("no answer in time");
  t.nextTry = impl_->clock + 1;
  // At the address phones arrive at: it sends this one on to wherever the room is.
  impl_->via = settings_;
  impl_->link = impl_->factory ? impl_->factory(settings_) : makeServiceLink(settings_);
  impl_->conn = impl_->link ? Impl::Conn::Connecting : Impl::Conn::Off;
}

void Network::giveUpRejoin(const std::string& why) {
  if (!impl_->rejoin) return;
  if (world_) world_->log().write("Network: not back into room '" + impl_->rejoin->room + "': " + why);
  impl_->rejoin.reset();
  impl_->token.clear();
  impl_->outReliable.clear();
  impl_->outStates.clear();
  dropRoomObjects();
  room_.reset();
  localActor_ = 0;
  notify([](NetworkCallbacks& l) { l.leftRoom(); });
  if (isConnectedAndReady()) notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
}

void Network::dropRoomObjects() {
  // Objects of the room do not outlive it here; scene views stay with their scene.
  if (!world_) return;
  std::vector<SceneObject*> doomed;
  for (auto& [id, v] : impl_->views)
    if (v->spawned_) {
      SceneObject* o = &v->object();
      while (o->parent()) o = o->parent();
      doomed.push_back(o);
    }
  for (SceneObject* o : doomed) world_->destroy(*o);
}
bool Network::isConnectedAndReady() const { return impl_->link && impl_->conn == Impl::Conn::Ready; }

// ---- lobby and rooms ----

void Network::queue(const np::ClientMessage& m) {
  if (impl_->conn != Impl::Conn::Ready) return;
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
  if (!isConnectedAndReady() || room_ || inLobby_ || lobbyPending_) return;
  lobbyPending_ = true;
  queue(np::JoinLobby{});
}

void Network::leaveLobby() {
  if (!isConnectedAndReady()) return;
  inLobby_ = false;
  lobbyPending_ = false;
  queue(np::LeaveLobby{});
}

bool Network::createRoom(const std::string& name, const RoomOptions& options) {
  if (!isConnectedAndReady() || room_ || leaving_) {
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
  if (!isConnectedAndReady() || room_ || leaving_) {
    impl_->incoming.push_back(np::ServiceMessage{
        np::JoinFailed{false, np::ErrorCode::InvalidRequest, room_ ? "already in a room" : "not connected"}});
    return false;
  }
  request(np::JoinRoom{name}, false, false);
  return true;
}

bool Network::leaveRoom(bool becomeInactive) {
  if (impl_->rejoin) {
    // Out of reach of the service: the kept place runs out there by itself.
    stopRejoining();
    return true;
  }
  if (!room_ || !isConnectedAndReady()) return false;
  queue(np::LeaveRoom{becomeInactive});
  // Whatever the room still sends until the service confirms is no longer ours.
  room_.reset();
  localActor_ = 0;
  leaving_ = true;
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

// ---- objects ----

namespace {
std::vector<NetworkView*> viewsIn(SceneObject& root) {
  std::vector<NetworkView*> out;
  root.getAllInChildren<NetworkView>(out, true);
  return out;
}
}  // namespace

Ref<SceneObject> Network::spawn(std::string_view templatePath, Vec3 position, float rotation, int group, Value data) {
  World* w = world_ ? world_ : World::current();
  if (!w) return {};
  std::string path(templatePath);
  if (!np::isSafeTemplatePath(path) || !w->assets().isTemplatePath(path)) {
    w->log().write("Spawn: '" + path + "' is not a template path");
    return {};
  }
  if (!data.is_array()) data = Value::array({data});
  std::unique_ptr<SceneObject> staged;
  try {
    staged = buildObject(*w, w->assets().templ(path).root(), w->assets().templ(path).file());
  } catch (const std::exception& e) {
    w->log().write(e.what());
    return {};
  }
  staged->transform.localPosition = position;
  staged->transform.localRotation = rotation;
  auto views = viewsIn(*staged);
  // A block of free ids in this actor's range; offline phones use a range the service
  // never hands out.
  int base = localActor_ > 0 ? localActor_ * np::kViewsPerActor : np::kMaxActor * np::kViewsPerActor;
  int count = static_cast<int>(views.size());
  int first = 0;
  for (int tries = 0; tries < np::kViewsPerActor && count > 0; ++tries) {
    int start = impl_->nextView;
    if (start + count > np::kViewsPerActor) start = 1;
    impl_->nextView = start + count;
    bool free = true;
    for (int i = 0; i < count; ++i) free = free && !impl_->views.count(base + start + i);
    if (free) {
      first = base + start;
      break;
    }
  }
  if (count > 0 && first == 0) {
    w->log().write("Spawn: no free view ids for '" + path + "'");
    return {};
  }
  for (int i = 0; i < count; ++i) {
    NetworkView* v = views[i];
    v->viewID = first + i;
    v->spawned_ = true;
    v->owner_ = localActor_;
    v->group_ = group;
    v->spawnData_ = data;
    v->templatePath_ = path;
  }
  if (room_ && !impl_->rejoin) {
    np::Spawn s{path, first == 0 ? base + 1 : first, count, position.x, position.y, position.z, rotation, group,
                toRaw(data)};
    queue(s);
  }
  return Ref<SceneObject>(w->adopt(std::move(staged), nullptr));
}

void Network::spawnFromService(const np::SpawnFrom& m) {
  World& w = *world_;
  const np::Spawn& s = m.spawn;
  if (!np::isSafeTemplatePath(s.path) || !w.assets().isTemplatePath(s.path)) {
    w.log().write("Spawn from actor " + std::to_string(m.owner) + ": '" + s.path + "' is not a template path");
    return;
  }
  Value data;
  if (!fromRaw(s.data, data) || !(data.is_array() || data.is_null())) {
    ++counters_.malformed;
    return;
  }
  std::unique_ptr<SceneObject> staged;
  try {
    staged = buildObject(w, w.assets().templ(s.path).root(), w.assets().templ(s.path).file());
  } catch (const std::exception& e) {
    w.log().write(e.what());
    return;
  }
  auto views = viewsIn(*staged);
  if (static_cast<int>(views.size()) != s.viewCount) {
    w.log().write("Spawn from actor " + std::to_string(m.owner) + ": '" + s.path + "' has " +
                  std::to_string(views.size()) + " views here, " + std::to_string(s.viewCount) + " there");
    return;
  }
  // After a rejoin the service tells again what this phone has had all along.
  if (NetworkView* v = findView(s.firstViewId); v && v->spawned_ && v->owner_ == m.owner) return;
  for (int i = 0; i < s.viewCount; ++i)
    if (impl_->views.count(s.firstViewId + i)) {
      w.log().write("Spawn from actor " + std::to_string(m.owner) + ": view " + std::to_string(s.firstViewId + i) +
                    " exists already");
      return;
    }
  staged->transform.localPosition = Vec3(s.x, s.y, s.z);
  staged->transform.localRotation = s.rotation;
  for (int i = 0; i < s.viewCount; ++i) {
    NetworkView* v = views[i];
    v->viewID = s.firstViewId + i;
    v->spawned_ = true;
    v->owner_ = m.owner;
    v->group_ = s.group;
    v->spawnData_ = data.is_null() ? Value::array() : data;
    v->templatePath_ = s.path;
  }
  w.adopt(std::move(staged), nullptr);
}

NetworkView* Network::findView(int viewId) const {
  auto it = impl_->views.find(viewId);
  return it == impl_->views.end() ? nullptr : it->second;
}

void Network::removeObjectsOf(int actor) {
  std::vector<SceneObject*> doomed;
  for (auto& [id, v] : impl_->views)
    if (v->spawned_ && v->owner_ == actor) {
      // The spawned root: the view's topmost ancestor.
      SceneObject* o = &v->object();
      while (o->parent()) o = o->parent();
      doomed.push_back(o);
    }
  for (SceneObject* o : doomed) world_->destroy(*o);
}

// ---- calls ----

void Network::sendCall(NetworkView& view, std::string_view method, Target target, const Value& args) {
  bool runHere = target == Target::All || (target == Target::MasterClient && (isRoomMaster() || !room_));
  // Away from the service, a call would reach it ahead of the rejoin, outside any room:
  // the match is set straight once the phone is back.
  bool sendOut = room_ && !impl_->rejoin && !(target == Target::MasterClient && isRoomMaster());
  if (sendOut) {
    Bytes b = np::encode(np::ClientMessage{
        np::Call{view.viewID, static_cast<np::CallTarget>(target), std::string(method), toRaw(args)}});
    if (view.viewID <= 0) {
      if (world_) world_->log().write("Remote call '" + std::string(method) + "': the view has no id");
    } else {
      impl_->outReliable.push_back(std::move(b));
    }
  }
  if (runHere) runCall(view, method, args, localActor_);
}

void Network::runCall(NetworkView& view, std::string_view method, const Value& args, int sender) {
  World& w = view.world();
  SceneObject& o = view.object();
  bool found = false;
  // Calls may nest (a call that sends a call to all runs it at once).
  struct SenderScope {
    int& slot;
    int saved;
    ~SenderScope() { slot = saved; }
  } scope{callSender_, std::exchange(callSender_, sender)};
  for (std::size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    const reflect::TypeInfo* t = c->typeInfo();
    const reflect::TypeInfo* owner = nullptr;
    const reflect::MethodInfo* m = t ? t->rpc(method, &owner) : nullptr;
    if (!m) continue;
    found = true;
    auto run = [&] {
      try {
        reflect::invoke(*c, *m, *owner, args);
      } catch (const reflect::ArgumentError& e) {
        ++counters_.callsDropped;
        w.log().write("Remote call '" + std::string(method) + "' on '" + o.path() + "' dropped: " + e.what());
      }
    };
    if (auto* b = dynamic_cast<Behaviour*>(c)) w.guard(*b, "remote call", run);
    else run();
  }
  if (!found) {
    ++counters_.callsDropped;
    w.log().write("Remote call '" + std::string(method) + "' is not registered on '" + o.path() + "'");
  }
}

// ---- listeners ----

void Network::addListener(NetworkCallbacks& l) {
  if (std::find(impl_->listeners.begin(), impl_->listeners.end(), &l) == impl_->listeners.end())
    impl_->listeners.push_back(&l);
}

void Network::removeListener(NetworkCallbacks& l) { std::erase(impl_->listeners, &l); }

template <class F>
void Network::notify(F&& f) {
  // Copies: a callback may add or remove listeners.
  auto behaviours = impl_->behaviours;
  for (auto& l : behaviours) {
    if (!l.life->alive || !l.behaviour->isActiveAndEnabled()) continue;
    l.behaviour->world().guard(*l.behaviour, "network callback", [&] { f(*l.callbacks); });
  }
  auto others = impl_->listeners;
  for (auto* l : others)
    if (std::find(impl_->listeners.begin(), impl_->listeners.end(), l) != impl_->listeners.end()) f(*l);
}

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
  if (impl_->rejoin && !holding_) tryRejoin();
  std::vector<LinkEvent> events;
  std::size_t from = 0;
  // While a redirect's link greets its server, the link in use is not read.
  if (impl_->hop) from = pollHop(events);
  else if (impl_->link) impl_->link->poll(events);
  if (impl_->link && from <= events.size()) {
    for (std::size_t i = from; i < events.size(); ++i) {
      auto& e = events[i];
      if (e.kind == LinkEvent::Kind::Connected) {
        // The hello goes at once: nothing else may go before it.
        impl_->conn = Impl::Conn::Greeting;
        impl_->beat.start(impl_->clock);
        Bytes b = helloBytes();
        impl_->link->send(b, Channel::Reliable);
        impl_->link->flush();
        ++counters_.sent;
      } else if (e.kind == LinkEvent::Kind::Message) {
        ++counters_.received;
        impl_->beat.heard(impl_->clock);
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
            impl_->conn == Impl::Conn::Connecting ? DisconnectReason::ConnectFailed : DisconnectReason::Dropped;
        impl_->incoming.push_back(Impl::Closed{r, e.reason});
        impl_->link.reset();
        impl_->conn = Impl::Conn::Off;
        break;
      }
    }
    // A link that holds every byte (a dead radio, no FIN) is noticed here, and then goes
    // the way of any lost link: the rejoin, if there is a place to get back into.
    if (impl_->link && !impl_->hop && impl_->conn != Impl::Conn::Connecting && !impl_->link->noticesSilence() &&
        impl_->beat.silent(impl_->clock)) {
      impl_->link->close();
      impl_->link.reset();
      impl_->conn = Impl::Conn::Off;
      impl_->incoming.push_back(Impl::Closed{
          DisconnectReason::Lost,
          "nothing heard from the service for " + std::to_string(int(Heartbeat::kSilentSeconds)) + " s"});
    }
  }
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
    reason = DisconnectReason::Refused;
    message = impl_->refusal;
    world_->log().write("Network: refused: " + message);
  }
  impl_->refusal.clear();
  impl_->request.reset();
  impl_->lobbyElsewhere = impl_->quietLobby = false;
  if (impl_->rejoin) {
    // A try that found nobody, or a service that would not greet it (full, too slow a
    // hello on a bad link): the next one comes in a second, for as long as the place is
    // kept there. Only an answer about the place itself ends the tries.
    if (reason == DisconnectReason::Refused) world_->log().write("Network: a rejoin try was refused: " + message);
    return;
  }
  if (reason != DisconnectReason::ClientRequest && reason != DisconnectReason::Refused && room_ &&
      !impl_->token.empty() && rejoinWindow_ > 0) {
    world_->log().write("Network: the connection was lost (" + message + "); getting back into room '" +
                        room_->name() + "'");
    impl_->rejoin = Impl::Ticket{room_->name(), localActor_, impl_->token, impl_->clock + rejoinWindow_,
                                 impl_->clock + 1};
    inLobby_ = false;
    lobbyPending_ = false;
    leaving_ = false;
    impl_->outReliable.clear();
    impl_->outStates.clear();
    notify([&](NetworkCallbacks& l) { l.disconnected(reason, message); });
    return;
  }
  if (reason != DisconnectReason::ClientRequest && world_) world_->log().write("Network: disconnected: " + message);
  impl_->token.clear();
  room_.reset();
  localActor_ = 0;
  inLobby_ = false;
  lobbyPending_ = false;
  leaving_ = false;
  impl_->outReliable.clear();
  impl_->outStates.clear();
  notify([&](NetworkCallbacks& l) { l.disconnected(reason, message); });
}

void Network::handle(np::ServiceMessage& msg) {
  World& w = *world_;
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, np::Welcome>) {
          impl_->conn = Impl::Conn::Ready;
          if (impl_->rejoin) {
            auto& t = *impl_->rejoin;
            request(np::Rejoin{t.room, t.actor, t.token}, false, true);
            flushOut();
            return;
          }
          notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
        } else if constexpr (std::is_same_v<M, np::Refused>) {
          impl_->refusal = m.reason;
        } else if constexpr (std::is_same_v<M, np::Error>) {
          w.log().write("Network: " + m.message);
        } else if constexpr (std::is_same_v<M, np::LobbyJoined>) {
          // The lobby again on the server a redirect led to: the same lobby to the game.
          if (std::exchange(impl_->quietLobby, false) && inLobby_) return;
          lobbyPending_ = false;
          inLobby_ = true;
          notify([](NetworkCallbacks& l) { l.joinedLobby(); });
        } else if constexpr (std::is_same_v<M, np::LobbyLeft>) {
          inLobby_ = false;
        } else if constexpr (std::is_same_v<M, np::RoomList>) {
          if (!inLobby_) return;
          std::vector<RoomInfo> list;
          for (auto& r : m.rooms)
            list.push_back(RoomInfo{r.name, r.open, r.visible, r.removed, r.playerCount, r.maxPlayers});
          notify([&](NetworkCallbacks& l) { l.roomListChanged(list); });
        } else if constexpr (std::is_same_v<M, np::JoinedRoom>) {
          impl_->request.reset();
          impl_->lobbyElsewhere = false;
          if (impl_->rejoin) {
            if (m.name != impl_->rejoin->room || m.localActor != impl_->rejoin->actor) return;
            impl_->rejoin.reset();
            restoreRoom(m);
            w.log().write("Network: back in room '" + m.name + "'");
            notify([](NetworkCallbacks& l) { l.rejoinedRoom(); });
            return;
          }
          auto room = std::make_unique<Room>();
          room->owner_ = this;
          room->name_ = m.name;
          room->maxPlayers_ = m.maxPlayers;
          room->isOpen_ = m.open;
          room->isVisible_ = m.visible;
          Value props;
          if (fromRaw(m.properties, props) && props.is_object())
            for (auto& [k, v] : props.items()) room->properties_[k] = v;
          for (auto& p : m.players)
            room->all_.push_back(Player{p.actor, p.nickname, p.actor == m.localActor, p.inactive});
          room->masterActor_ = m.masterActor;
          room_ = std::move(room);
          localActor_ = m.localActor;
          impl_->token = m.rejoinToken;
          inLobby_ = false;
          lobbyPending_ = false;
          if (m.created) notify([](NetworkCallbacks& l) { l.roomCreated(); });
          notify([](NetworkCallbacks& l) { l.joinedRoom(); });
        } else if constexpr (std::is_same_v<M, np::JoinFailed>) {
          impl_->request.reset();
          if (impl_->rejoin) return giveUpRejoin(m.message);
          backToLobby();
          JoinError e = joinErrorOf(m.code);
          if (m.create) notify([&](NetworkCallbacks& l) { l.createRoomFailed(e, m.message); });
          else notify([&](NetworkCallbacks& l) { l.joinRoomFailed(e, m.message); });
        } else if constexpr (std::is_same_v<M, np::LeftRoom>) {
          leaving_ = false;
          impl_->token.clear();
          dropRoomObjects();
          notify([](NetworkCallbacks& l) { l.leftRoom(); });
          notify([](NetworkCallbacks& l) { l.readyForMatchmaking(); });
        } else if constexpr (std::is_same_v<M, np::PlayerEntered>) {
          if (!room_) return;
          Player* back = nullptr;
          for (auto& x : room_->all_)
            if (x.actorNumber == m.actor) back = &x;  // a kept place whose player came back
          if (back) {
            back->isInactive = false;
            back->nickname = m.nickname;
          } else {
            room_->all_.push_back(Player{m.actor, m.nickname, false, false});
            back = &room_->all_.back();
          }
          Player p = *back;
          notify([&](NetworkCallbacks& l) { l.playerEntered(p); });
        } else if constexpr (std::is_same_v<M, np::PlayerLeft>) {
          if (!room_) return;
          auto it = std::find_if(room_->all_.begin(), room_->all_.end(),
                                 [&](const Player& p) { return p.actorNumber == m.actor; });
          if (it == room_->all_.end()) return;
          bool wasInactive = it->isInactive;
          Player p = *it;
          if (m.inactive) {
            it->isInactive = true;
            p.isInactive = true;
          } else {
            room_->all_.erase(it);
            removeObjectsOf(m.actor);
          }
          if (!wasInactive) notify([&](NetworkCallbacks& l) { l.playerLeft(p); });
          else if (!m.inactive) notify([&](NetworkCallbacks& l) { l.playerPlaceExpired(p); });
        } else if constexpr (std::is_same_v<M, np::MasterChanged>) {
          if (!room_) return;
          room_->masterActor_ = m.actor;
          if (const Player* p = room_->player(m.actor)) {
            Player copy = *p;
            notify([&](NetworkCallbacks& l) { l.roomMasterChanged(copy); });
          }
        } else if constexpr (std::is_same_v<M, np::NicknameChanged>) {
          if (!room_) return;
          for (auto& p : room_->all_)
            if (p.actorNumber == m.actor) {
              p.nickname = m.nickname;
              Player copy = p;
              notify([&](NetworkCallbacks& l) { l.nicknameChanged(copy); });
              break;
            }
        } else if constexpr (std::is_same_v<M, np::RoomFlags>) {
          if (!room_) return;
          room_->isOpen_ = m.open;
          room_->isVisible_ = m.visible;
        } else if constexpr (std::is_same_v<M, np::CallFrom>) {
          if (!room_) return;
          NetworkView* v = findView(m.viewId);
          Value args;
          if (!fromRaw(m.args, args) || !args.is_array()) {
            ++counters_.malformed;
            return;
          }
          if (!v) {
            ++counters_.callsDropped;
            w.log().write("Remote call '" + m.method + "' for view " + std::to_string(m.viewId) +
                          ", which is not here, dropped");
            return;
          }
          runCall(*v, m.method, args, m.sender);
        } else if constexpr (std::is_same_v<M, np::SpawnFrom>) {
          if (!room_) return;
          spawnFromService(m);
        } else if constexpr (std::is_same_v<M, np::StateFrom>) {
          if (!room_) return;
          NetworkView* v = findView(m.viewId);
          Value values;
          if (!v || v->ownerActor() != m.sender || !fromRaw(m.values, values) || !values.is_array()) {
            ++counters_.statesDropped;
            return;
          }
          StateStream s(std::move(values));
          for (StreamObserver* o : v->observers()) {
            auto read = [&] { o->readState(s); };
            if (auto* b = dynamic_cast<Behaviour*>(o)) w.guard(*b, "readState", read);
            else read();
          }
        } else if constexpr (std::is_same_v<M, np::LoadSceneFrom>) {
          if (!room_ || !followScene_) return;
          holding_ = true;
          w.loadScene(m.name);
        } else if constexpr (std::is_same_v<M, np::Redirect>) {
          follow(m);
        }
      },
      msg);
}

// ---- redirects ----

void Network::follow(const np::Redirect& m) {
  if (!impl_->request || impl_->hop) {
    world_->log().write("Network: a redirect came with no request waiting; ignored");
    return;
  }
  auto& r = *impl_->request;
  ConnectionSettings next = redirectedSettings(impl_->via, m.host, m.port);
  std::string there = addressText(next);
  if (++r.redirects > kMaxRedirects)
    return failRequest("sent on more than " + std::to_string(kMaxRedirects) + " times (last to " + there + ")");
  auto link = impl_->factory ? impl_->factory(next) : makeServiceLink(next);
  if (!link) return failRequest("cannot reach " + there);
  impl_->hop = Impl::Hop{std::move(link), next, {}, impl_->clock + kRedirectSeconds};
}

std::size_t Network::pollHop(std::vector<LinkEvent>& events) {
  auto& hop = *impl_->hop;
  hop.link->poll(events);
  if (events.empty() && impl_->clock >= hop.until)
    events.push_back(LinkEvent{LinkEvent::Kind::Closed, {}, Channel::Reliable, "no answer in time"});
  for (std::size_t i = 0; i < events.size(); ++i) {
    auto& e = events[i];
    if (e.kind == LinkEvent::Kind::Connected) {
      Bytes b = helloBytes();
      hop.link->send(b, Channel::Reliable);
      hop.link->flush();
      ++counters_.sent;
    } else if (e.kind == LinkEvent::Kind::Message) {
      ++counters_.received;
      auto m = np::decodeService(e.bytes, impl_->limits);
      if (!m) {
        ++counters_.malformed;
        continue;
      }
      if (auto* refused = std::get_if<np::Refused>(&*m)) hop.refusal = refused->reason;
      if (!std::holds_alternative<np::Welcome>(*m)) continue;
      // In: the new link takes the old one's place, and the request goes again there.
      if (impl_->link) impl_->link->close();
      impl_->link = std::move(hop.link);
      impl_->via = hop.via;
      impl_->hop.reset();
      impl_->conn = Impl::Conn::Ready;
      impl_->beat.start(impl_->clock);
      impl_->lobbyElsewhere = inLobby_ || lobbyPending_;
      impl_->link->send(impl_->request->bytes, Channel::Reliable);
      ++counters_.sent;
      flushOut();
      return i + 1;
    } else {
      std::string why = hop.refusal.empty() ? e.reason : hop.refusal;
      std::string there = addressText(hop.via);
      endHop();
      // The link in use went unread meanwhile: what it holds is read from the next frame.
      impl_->beat.heard(impl_->clock);
      if (impl_->rejoin) {
        // One more try that found nobody; the next one starts over where phones arrive.
        impl_->request.reset();
        if (impl_->link) impl_->link->close();
        impl_->link.reset();
        impl_->conn = Impl::Conn::Off;
        return events.size() + 1;
      }
      failRequest("cannot reach " + there + " (" + why + ")");
      return events.size() + 1;
    }
  }
  return events.size() + 1;  // still greeting: nothing for the link in use
}

Bytes Network::helloBytes() const {
  return np::encode(np::ClientMessage{np::Hello{settings_.protocolVersion, settings_.appId, nickname_}});
}

void Network::endHop() {
  if (!impl_->hop) return;
  if (impl_->hop->link) impl_->hop->link->close();
  impl_->hop.reset();
}

void Network::failRequest(const std::string& why) {
  if (!impl_->request) return;
  Impl::Request r = std::move(*impl_->request);
  impl_->request.reset();
  if (world_) world_->log().write("Network: " + std::string(r.create ? "create" : r.rejoin ? "rejoin" : "join") +
                                  " failed: " + why);
  if (r.rejoin) return giveUpRejoin(why);
  backToLobby();
  if (r.create) notify([&](NetworkCallbacks& l) { l.createRoomFailed(JoinError::InvalidRequest, why); });
  else notify([&](NetworkCallbacks& l) { l.joinRoomFailed(JoinError::InvalidRequest, why); });
}

void Network::backToLobby() {
  // A request that failed on the server a redirect led to leaves the phone there; the
  // lobby it was in is joined again there, as the same lobby to the game.
  if (!std::exchange(impl_->lobbyElsewhere, false) || !isConnectedAndReady()) return;
  impl_->quietLobby = inLobby_;
  impl_->outReliable.push_back(np::encode(np::ClientMessage{np::JoinLobby{}}));
}

void Network::restoreRoom(np::JoinedRoom& m) {
  // The room as it is now; who went or came while this phone was away is told as usual.
  std::vector<Player> before = room_ ? room_->all_ : std::vector<Player>{};
  room_->all_.clear();
  for (auto& p : m.players) room_->all_.push_back(Player{p.actor, p.nickname, p.actor == m.localActor, p.inactive});
  room_->masterActor_ = m.masterActor;
  room_->isOpen_ = m.open;
  room_->isVisible_ = m.visible;
  localActor_ = m.localActor;
  impl_->token = m.rejoinToken;
  for (auto& old : before) {
    const Player* now = room_->player(old.actorNumber);
    if (!now) {
      removeObjectsOf(old.actorNumber);
      Player gone = old;
      gone.isInactive = false;
      notify([&](NetworkCallbacks& l) { l.playerLeft(gone); });
    } else if (old.isInactive != now->isInactive) {
      Player copy = *now;
      if (now->isInactive) notify([&](NetworkCallbacks& l) { l.playerLeft(copy); });
      else notify([&](NetworkCallbacks& l) { l.playerEntered(copy); });
    }
  }
  for (auto& p : room_->all_)
    if (!std::any_of(before.begin(), before.end(), [&](const Player& o) { return o.actorNumber == p.actorNumber; }) &&
        !p.isInactive) {
      Player copy = p;
      notify([&](NetworkCallbacks& l) { l.playerEntered(copy); });
    }
}

void Network::endFrame(World& w) {
  world_ = &w;
  double dt = w.time().frameDelta();
  impl_->clock += dt;
  if (room_ && !impl_->rejoin && serializationRate_ > 0) {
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

void Network::writeStates() {
  World& w = *world_;
  for (auto& [id, v] : impl_->views) {
    if (!v->isMine() || !v->object().activeInHierarchy() || v->object().destroyPending()) continue;
    auto observers = v->observers();
    if (observers.empty()) continue;
    StateStream s;
    for (StreamObserver* o : observers) {
      auto write = [&] { o->writeState(s); };
      if (auto* b = dynamic_cast<Behaviour*>(o)) w.guard(*b, "writeState", write);
      else write();
    }
    if (s.values().empty()) continue;
    impl_->outStates.push_back(np::encode(np::ClientMessage{np::State{id, toRaw(s.values())}}));
  }
}

void Network::flushOut() {
  // What is queued while a redirect is followed goes to the new server.
  if (!impl_->link || impl_->conn != Impl::Conn::Ready || impl_->hop) return;
  for (auto& b : impl_->outReliable) {
    impl_->link->send(b, Channel::Reliable);
    ++counters_.sent;
  }
  for (auto& b : impl_->outStates) {
    impl_->link->send(b, Channel::Sequenced);
    ++counters_.sent;
  }
  if (!impl_->outReliable.empty() || !impl_->outStates.empty()) impl_->beat.sent(impl_->clock);
  impl_->outReliable.clear();
  impl_->outStates.clear();
  if (impl_->link) impl_->link->flush();
}

void Network::keepAlive() {
  // Sent straight on the link, past the queues: it must go while a redirect is followed
  // too, when nothing else does.
  auto& link = impl_->link;
  if (!link || link->noticesSilence() || impl_->conn == Impl::Conn::Connecting || impl_->conn == Impl::Conn::Off)
    return;
  if (!impl_->beat.pingDue(impl_->clock)) return;
  link->send(np::encode(np::ClientMessage{np::Ping{}}), Channel::Reliable);
  link->flush();
  ++counters_.sent;
  impl_->beat.pinged(impl_->clock);
}

// ---- NetworkView ----

int NetworkView::ownerActor() const {
  if (spawned_) return owner_;
  const Network* n = object().world().findFacility<Network>();
  const Room* r = n ? n->currentRoom() : nullptr;
  return r ? r->roomMasterActor() : 0;
}

bool NetworkView::isMine() const {
  const Network* n = object().world().findFacility<Network>();
  if (!n || !n->inRoom()) return true;
  return ownerActor() == n->localActor();
}

void NetworkView::callWith(std::string_view method, Target target, const Value& args) {
  Network::of(world()).sendCall(*this, method, target, args);
}

std::vector<StreamObserver*> NetworkView::observers() const {
  std::vector<StreamObserver*> out;
  if (!observed.empty()) {
    for (auto& r : observed)
      if (auto* o = dynamic_cast<StreamObserver*>(r.get())) out.push_back(o);
    return out;
  }
  for (auto& c : object().components())
    if (auto* o = dynamic_cast<StreamObserver*>(c.get())) out.push_back(o);
  return out;
}

}  // namespace engine::net
