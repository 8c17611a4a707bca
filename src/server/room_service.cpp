#include "server/room_service.h"

#include "server/address_key.h"
#include "server/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

namespace server {

using namespace netproto;

namespace {
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g s", s);
  return buf;
}
}  // namespace

struct RoomService::Peer {
  PeerId id = 0;
  std::string address;
  bool greeted = false;
  bool closing = false;
  bool atDoor = true;  // came in at the door: its new rooms are placed
  std::string nickname;
  bool inLobby = false;
  bool creating = false;  // its create waits for the directory's claim
  Room* room = nullptr;
  int actor = 0;
  double tokens = 0;
  double lastRefill = 0;
  double lastHeard = 0;  // when its last message came
  std::size_t bad = 0;
};

struct RoomService::Member {
  int actor = 0;
  PeerId peer = 0;  // 0 once inactive
  std::string nickname;
  bool inactive = false;
  double inactiveSince = 0;
  int spawns = 0;
  std::string token;  // proves a rejoin is this player; never logged
};

struct RoomService::SpawnRecord {
  int owner = 0;
  Spawn spawn;
};

struct RoomService::Room {
  std::string name;
  int maxPlayers = 0;
  bool open = true;
  bool visible = true;
  Raw properties;
  std::vector<Member> members;  // join order, inactive places included
  int nextActor = 1;
  int master = 0;
  std::vector<SpawnRecord> spawns;  // kept for players who join later
  bool listed = false;              // the lobby last heard of it as visible
  bool dirty = false;

  int activeCount() const {
    return static_cast<int>(std::count_if(members.begin(), members.end(), [](const Member& m) { return !m.inactive; }));
  }
  Member* member(int actor) {
    for (auto& m : members)
      if (m.actor == actor) return &m;
    return nullptr;
  }
};

namespace {

// Unguessable: it is all that stands between a stranger and someone's kept place.
std::string makeToken() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  while (t.size() < kRejoinTokenLength) {
    unsigned v = rd();
    for (int i = 0; i < 8 && t.size() < kRejoinTokenLength; ++i, v >>= 4) t.push_back(hex[v & 15]);
  }
  return t;
}

// Time that does not depend on where the first difference lies.
bool sameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

RoomService::RoomService(ServiceSettings settings, Outbox& out, std::function<void(const std::string&)> log)
    : settings_(std::move(settings)), out_(out), log_(std::move(log)) {
  limits_.maxBytes = settings_.maxMessageBytes;
  limits_.maxString = std::max<std::size_t>(settings_.maxMessageBytes, 64);
  limits_.maxName = std::max(settings_.maxRoomName, settings_.maxNickname);
}

RoomService::~RoomService() {
  // The rooms go with the service; the other lobbies hear it and the names are free.
  if (directory_) directory_->withdraw(self_);
  // Counts shared with other services keep only the peers still open somewhere.
  for (auto& [id, p] : peers_)
    if (!p->address.empty()) perAddress_->remove(p->address);
}

void RoomService::useDirectory(RoomDirectory* directory, RoomLocation self, Placement place) {
  directory_ = directory;
  self_ = std::move(self);
  place_ = std::move(place);
  // From now on the directory keeps this service's changes for it.
  if (directory_) directory_->takeChanges(self_, directoryNews_);
  directoryNews_.clear();
}

void RoomService::shareAddressCounts(std::shared_ptr<AddressCounts> counts) {
  if (counts) perAddress_ = std::move(counts);
}

namespace {
bool sameWorker(const RoomLocation& a, const RoomLocation& b) { return a.node == b.node && a.worker == b.worker; }

std::string where(const RoomLocation& at) {
  std::string s = at.node.empty() ? "worker " + std::to_string(at.worker) : "node '" + at.node + "' worker " + std::to_string(at.worker);
  return s + " (" + (at.host.empty() ? std::string("port ") : at.host + ":") + std::to_string(at.port) + ")";
}
}  // namespace

void RoomService::log(const std::string& line) {
  // Lines carry names and reasons a client chose; escaped here, none can start a line.
  if (log_) log_(escapeText(line));
}

std::string RoomService::who(const Peer& p) const {
  std::string s = "peer " + std::to_string(p.id);
  if (!p.nickname.empty()) s += " '" + p.nickname + "'";
  if (p.room) s += " (actor " + std::to_string(p.actor) + " in '" + p.room->name + "')";
  return s;
}

// ---- the transport's side ----

void RoomService::connected(PeerId id, double now, std::string_view address, bool atDoor) {
  now_ = now;
  auto p = std::make_unique<Peer>();
  p->id = id;
  p->atDoor = atDoor;
  p->address = address.empty() ? std::string() : addressKey(address);  // an IPv6 /64 counts as one address
  p->tokens = settings_.maxMessagesPerSecond;
  p->lastRefill = now;
  p->lastHeard = now;
  Peer& ref = *p;
  peers_[id] = std::move(p);
  recent_[id % kRecentPeers] = &ref;
  int fromAddress = address.empty() ? 0 : perAddress_->add(ref.address);
  log("peer " + std::to_string(id) + " connected" + (address.empty() ? "" : " from " + ref.address));
  if (static_cast<int>(peers_.size()) > settings_.maxPeers) refuse(ref, "the service is full", &stats_.refusedFull);
  else if (settings_.maxPeersPerAddress > 0 && fromAddress > settings_.maxPeersPerAddress)
    refuse(ref, "too many connections from one address", &stats_.refusedAddress);
  else helloDue_.emplace_back(now + settings_.helloSeconds, id);
}

void RoomService::received(PeerId id, std::span<const std::uint8_t> bytes, Channel channel, double now) {
  now_ = now;
  // Every message looks its sender up: first where it was put at connect, then the map.
  Peer* found = recent_[id % kRecentPeers];
  if (!found || found->id != id) {
    auto it = peers_.find(id);
    found = it == peers_.end() ? nullptr : it->second.get();
  }
  if (!found || found->closing) return;
  Peer& p = *found;
  ++stats_.messagesIn;
  p.lastHeard = now;

  // The rate is a bucket that fills at the limit per second and holds one second's worth.
  double rate = settings_.maxMessagesPerSecond;
  p.tokens = std::min(rate, p.tokens + (now - p.lastRefill) * rate);
  p.lastRefill = now;
  if (p.tokens < 1) {
    bad(p, stats_.rateLimited, "over the message rate");
    return;
  }
  p.tokens -= 1;

  if (bytes.size() > settings_.maxMessageBytes) {
    bad(p, stats_.oversized, "a message of " + std::to_string(bytes.size()) + " bytes");
    return;
  }
  // Decoded into kept messages, one for calls and one for the rest (states, mostly), so
  // that relaying a stream reuses their buffers. The type byte only picks which one.
  ClientMessage& m = bytes.size() > 1 && bytes[1] == static_cast<std::uint8_t>(Type::Call) ? callIn_ : otherIn_;
  std::string why;
  if (!decodeClient(bytes, m, limits_, &why)) {
    bad(p, stats_.malformed, why);
    return;
  }
  handle(p, m, channel);
  flushLobby();
}

void RoomService::oversized(PeerId id, std::size_t bytes, double now) {
  now_ = now;
  auto it = peers_.find(id);
  if (it == peers_.end() || it->second->closing) return;
  ++stats_.oversized;
  dropPeer(*it->second, "a message of " + std::to_string(bytes) + " bytes (the limit is " +
                            std::to_string(settings_.maxMessageBytes) + ")");
  flushLobby();
}

void RoomService::disconnected(PeerId id, double now) {
  now_ = now;
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  Peer& p = *it->second;
  if (!p.address.empty()) perAddress_->remove(p.address);
  // A phone whose link dropped may come back with its token while the place is kept.
  if (p.room) leaveRoom(p, true, "lost its connection, keeping its place");
  log("peer " + std::to_string(id) + " disconnected");
  if (recent_[id % kRecentPeers] == &p) recent_[id % kRecentPeers] = nullptr;
  peers_.erase(it);
  flushLobby();
}

void RoomService::tick(double now) {
  now_ = now;
  // A handshake on a lossy link is slow rather than absent: ENet resends a lost hello
  // after 0.5, 1, 2, 4 s..., so one or two losses put it past the usual deadline. Such a
  // link gets the longer one; a clean link that stays silent is refused at the first.
  double extra = std::max(0.0, settings_.helloLossySeconds - settings_.helloSeconds);
  while (!helloDue_.empty() && helloDue_.front().first <= now) {
    auto [due, id] = helloDue_.front();
    helloDue_.pop_front();
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second->greeted || it->second->closing) continue;
    if (extra > 0 && out_.losingPackets(id)) helloLate_.emplace_back(due + extra, id);
    else refuse(*it->second, std::string(kNoHelloRefusal) + " " + seconds(settings_.helloSeconds), &stats_.refusedNoHello);
  }
  while (!helloLate_.empty() && helloLate_.front().first <= now) {
    auto it = peers_.find(helloLate_.front().second);
    helloLate_.pop_front();
    if (it != peers_.end() && !it->second->greeted && !it->second->closing)
      refuse(*it->second, std::string(kNoHelloRefusal) + " " + seconds(settings_.helloLossySeconds), &stats_.refusedNoHello);
  }
  if (now >= nextIdleSweep_) {
    // Once a second is fine enough for a limit of minutes, and it walks every peer.
    nextIdleSweep_ = now + 1;
    std::vector<Peer*> idle;
    for (auto& [id, p] : peers_)
      if (p->greeted && !p->room && !p->closing && now - p->lastHeard >= settings_.idleSeconds) idle.push_back(p.get());
    for (Peer* p : idle) {
      ++stats_.idleClosed;
      dropPeer(*p, "nothing heard outside a room for " + seconds(settings_.idleSeconds));
    }
  }
  std::vector<std::pair<Room*, int>> expired;
  for (auto& [name, r] : rooms_)
    for (auto& m : r->members)
      if (m.inactive && now - m.inactiveSince >= settings_.inactiveSeconds) expired.emplace_back(r.get(), m.actor);
  for (auto& [r, actor] : expired) {
    log("room '" + r->name + "': the place of actor " + std::to_string(actor) + " expired");
    removeMember(*r, actor, false);
  }
  if (directory_) settleClaims();
  flushLobby();
  // Other workers' and nodes' lobby changes reach this one's lobby at the tick.
  if (directory_) deliverDirectoryChanges();
}

// ---- limits ----

void RoomService::bad(Peer& p, std::uint64_t& counter, const std::string& why) {
  ++counter;
  ++p.bad;
  if (p.bad == 1 || p.bad % 10 == 0) log(who(p) + ": message dropped: " + why);
  if (p.bad > static_cast<std::size_t>(settings_.maxBadMessages)) dropPeer(p, "too many bad messages (" + why + ")");
}

void RoomService::refuse(Peer& p, const std::string& reason, std::uint64_t* cause) {
  ++stats_.refused;
  if (cause) ++*cause;
  send(p, Refused{reason});
  log(who(p) + " refused: " + reason);
  p.closing = true;
  out_.drop(p.id, reason);
}

void RoomService::dropPeer(Peer& p, const std::string& reason) {
  if (p.closing) return;
  ++stats_.dropped;
  send(p, Error{ErrorCode::NotAllowed, "dropped: " + reason});
  log(who(p) + " dropped: " + reason);
  if (p.room) leaveRoom(p, false, "was dropped");
  p.closing = true;
  out_.drop(p.id, reason);
}

// ---- sending ----

void RoomService::sendBytes(PeerId peer, const Bytes& b, Channel ch) {
  ++stats_.messagesOut;
  out_.send(peer, b, ch);
}

// Both encode into one buffer kept across messages: the transport copies what it sends.
void RoomService::send(const Peer& p, const ServiceMessage& m, Channel ch) {
  encode(m, scratch_);
  sendBytes(p.id, scratch_, ch);
}

void RoomService::toRoom(Room& r, const ServiceMessage& m, PeerId except, Channel ch) {
  encode(m, scratch_);
  for (auto& mem : r.members)
    if (!mem.inactive && mem.peer != except) sendBytes(mem.peer, scratch_, ch);
}

// ---- messages ----

void RoomService::handle(Peer& p, ClientMessage& m, Channel channel) {
  if (!p.greeted) {
    if (auto* h = std::get_if<Hello>(&m)) onHello(p, *h);
    else refuse(p, "the first message must be the hello", &stats_.refusedBadHello);
    return;
  }
  // State streams may come on either channel; everything else must be reliable, or a
  // lost create or call would leave the phones apart.
  if (channel != Channel::Reliable && !std::holds_alternative<State>(m)) {
    bad(p, stats_.malformed, "a request on the unreliable channel");
    return;
  }
  std::visit(
      [&](auto& msg) {
        using M = std::decay_t<decltype(msg)>;
        if constexpr (std::is_same_v<M, Hello>) bad(p, stats_.malformed, "a second hello");
        else if constexpr (std::is_same_v<M, JoinLobby>) onJoinLobby(p);
        else if constexpr (std::is_same_v<M, LeaveLobby>) {
          p.inLobby = false;
          send(p, LobbyLeft{});
        } else if constexpr (std::is_same_v<M, CreateRoom>) onCreateRoom(p, msg);
        else if constexpr (std::is_same_v<M, JoinRoom>) onJoinRoom(p, msg);
        else if constexpr (std::is_same_v<M, LeaveRoom>) {
          if (!p.room) send(p, Error{ErrorCode::InvalidRequest, "not in a room"});
          else {
            leaveRoom(p, msg.becomeInactive, msg.becomeInactive ? "left, keeping its place" : "left");
            send(p, LeftRoom{});
          }
        } else if constexpr (std::is_same_v<M, SetNickname>) onNickname(p, msg);
        else if constexpr (std::is_same_v<M, SetRoomFlags>) onRoomFlags(p, msg);
        else if constexpr (std::is_same_v<M, Call>) onCall(p, msg);
        else if constexpr (std::is_same_v<M, Spawn>) onSpawn(p, msg);
        else if constexpr (std::is_same_v<M, State>) onState(p, msg);
        else if constexpr (std::is_same_v<M, LoadScene>) onLoadScene(p, msg);
        else if constexpr (std::is_same_v<M, Rejoin>) onRejoin(p, msg);
        // At once, whatever else is going on: the phone judges its link by the answer.
        else if constexpr (std::is_same_v<M, Ping>) send(p, Pong{});
      },
      m);
}

void RoomService::onHello(Peer& p, Hello& m) {
  if (m.version != settings_.protocolVersion) {
    refuse(p,
           "protocol version " + std::to_string(m.version) + " is not served here (this service speaks version " +
               std::to_string(settings_.protocolVersion) + ")",
           &stats_.refusedBadHello);
    return;
  }
  if (m.appId != settings_.appId) {
    refuse(p, "application '" + escapeText(m.appId) + "' is not served here", &stats_.refusedBadHello);
    return;
  }
  if (m.nickname.size() > settings_.maxNickname) {
    refuse(p, "the nickname is longer than " + std::to_string(settings_.maxNickname) + " bytes", &stats_.refusedBadHello);
    return;
  }
  p.greeted = true;
  p.nickname = m.nickname;
  send(p, Welcome{settings_.protocolVersion});
  log(who(p) + " greeted");
}

void RoomService::onJoinLobby(Peer& p) {
  if (p.room) {
    send(p, Error{ErrorCode::InvalidRequest, "cannot join the lobby from inside a room"});
    return;
  }
  p.inLobby = true;
  send(p, LobbyJoined{});
  // The whole list once, in pieces that stay well inside a message; deltas after that.
  RoomList list;
  if (directory_) {
    std::vector<RoomEntry> all;
    directory_->listing(all);
    for (std::size_t start = 0; start < all.size(); start += 100) {
      list.rooms.assign(all.begin() + start, all.begin() + std::min(all.size(), start + 100));
      send(p, list);
    }
    return;
  }
  for (auto& [name, r] : rooms_) {
    if (!r->visible) continue;
    list.rooms.push_back(entryOf(*r));
    if (list.rooms.size() == 100) {
      send(p, list);
      list.rooms.clear();
    }
  }
  if (!list.rooms.empty()) send(p, list);
}

void RoomService::onCreateRoom(Peer& p, CreateRoom& m) {
  auto fail = [&](ErrorCode c, const std::string& why) { send(p, JoinFailed{true, c, why}); };
  if (p.room || p.creating) return fail(ErrorCode::InvalidRequest, "already in a room");
  if (m.name.size() > settings_.maxRoomName)
    return fail(ErrorCode::InvalidRequest, "the room name is longer than " + std::to_string(settings_.maxRoomName));
  if (m.maxPlayers > settings_.maxPlayersPerRoom)
    return fail(ErrorCode::InvalidRequest, "a room holds at most " + std::to_string(settings_.maxPlayersPerRoom));
  if (m.properties.bytes.size() > settings_.maxPropertiesBytes)
    return fail(ErrorCode::InvalidRequest, "the room properties are over " +
                                               std::to_string(settings_.maxPropertiesBytes) + " bytes");
  if (rooms_.count(m.name)) return fail(ErrorCode::NameTaken, "a room named '" + m.name + "' exists");
  if (static_cast<int>(rooms_.size()) >= settings_.maxRooms) return fail(ErrorCode::InvalidRequest, "too many rooms");
  if (directory_) {
    if (place_ && p.atDoor) {
      // A taken name is told here rather than after a trip to another worker.
      if (directory_->find(m.name)) return fail(ErrorCode::NameTaken, "a room named '" + m.name + "' exists");
      RoomLocation to = place_();
      if (!sameWorker(to, self_)) return redirect(p, to, "to create '" + m.name + "'");
    }
    if (directory_->claimLater(m.name, self_)) {
      // Answered at a later tick: this worker's other phones do not wait for the trip.
      p.creating = true;
      pendingCreates_.emplace_back(p.id, std::move(m));
      return;
    }
    switch (directory_->claim(m.name, self_)) {
      case RoomDirectory::Claim::Claimed: break;
      case RoomDirectory::Claim::Taken: return fail(ErrorCode::NameTaken, "a room named '" + m.name + "' exists");
      case RoomDirectory::Claim::Unavailable:
        return fail(ErrorCode::InvalidRequest, "the room directory cannot be reached; no room is made now");
    }
  }
  makeRoom(p, m);
}

void RoomService::settleClaims() {
  if (pendingCreates_.empty()) return;
  claimAnswers_.clear();
  directory_->takeClaims(self_, claimAnswers_);
  for (auto& answer : claimAnswers_) {
    // Named, not bound: clang 14 lets no lambda capture a structured binding.
    const auto& name = answer.first;
    const auto claim = answer.second;
    auto it = std::find_if(pendingCreates_.begin(), pendingCreates_.end(),
                           [&](const std::pair<PeerId, CreateRoom>& x) { return x.second.name == name; });
    if (it == pendingCreates_.end()) continue;
    PeerId id = it->first;
    CreateRoom m = std::move(it->second);
    pendingCreates_.erase(it);
    auto peer = peers_.find(id);
    Peer* p = peer == peers_.end() || peer->second->closing ? nullptr : peer->second.get();
    if (p) p->creating = false;
    bool wanted = p && !p->room && !rooms_.count(m.name);
    if (claim == RoomDirectory::Claim::Claimed && wanted) {
      makeRoom(*p, m);
    } else if (claim == RoomDirectory::Claim::Claimed) {
      // Its phone went meanwhile: the name is given back.
      removedListed_.push_back(RoomEntry{m.name, true, false, true, 0, 0});
    } else if (p) {
      send(*p, JoinFailed{true, claim == RoomDirectory::Claim::Taken ? ErrorCode::NameTaken : ErrorCode::InvalidRequest,
                          claim == RoomDirectory::Claim::Taken
                              ? "a room named '" + m.name + "' exists"
                              : "the room directory cannot be reached; no room is made now"});
    }
  }
}

void RoomService::makeRoom(Peer& p, CreateRoom& m) {
  auto r = std::make_unique<Room>();
  r->name = m.name;
  r->maxPlayers = m.maxPlayers == 0 ? settings_.maxPlayersPerRoom : m.maxPlayers;
  r->open = m.open;
  r->visible = m.visible;
  r->properties = std::move(m.properties);
  Room& room = *r;
  rooms_[m.name] = std::move(r);
  p.inLobby = false;
  p.room = &room;
  p.actor = room.nextActor++;
  room.members.push_back(Member{p.actor, p.id, p.nickname, false, 0, 0, makeToken()});
  room.master = p.actor;
  log("room '" + room.name + "' created by " + who(p) + ", max " + std::to_string(room.maxPlayers) +
      (room.visible ? "" : ", hidden") + (room.open ? "" : ", closed"));
  send(p, JoinedRoom{true, room.name, room.maxPlayers, room.open, room.visible, room.properties, p.actor, room.master,
                     {PlayerEntry{p.actor, p.nickname, false}}, room.members.back().token});
  markDirty(room);
}

void RoomService::onJoinRoom(Peer& p, JoinRoom& m) {
  auto fail = [&](ErrorCode c, const std::string& why) { send(p, JoinFailed{false, c, why}); };
  if (p.room) return fail(ErrorCode::InvalidRequest, "already in a room");
  auto it = rooms_.find(m.name);
  if (it == rooms_.end() && directory_)
    if (auto at = directory_->find(m.name); at && !sameWorker(*at, self_))
      return redirect(p, *at, "to join '" + m.name + "'");
  if (it == rooms_.end()) return fail(ErrorCode::NoSuchRoom, "no room named '" + m.name + "'");
  Room& room = *it->second;
  if (!room.open) return fail(ErrorCode::RoomClosed, "room '" + m.name + "' is closed");
  // Kept places count: their players may come back.
  if (static_cast<int>(room.members.size()) >= room.maxPlayers)
    return fail(ErrorCode::RoomFull, "room '" + m.name + "' is full");
  if (room.nextActor >= kMaxActor) return fail(ErrorCode::RoomFull, "room '" + m.name + "' has seen too many players");

  p.inLobby = false;
  p.room = &room;
  p.actor = room.nextActor++;
  room.members.push_back(Member{p.actor, p.id, p.nickname, false, 0, 0, makeToken()});
  log(who(p) + " joined");
  toRoom(room, PlayerEntered{p.actor, p.nickname}, p.id);
  JoinedRoom j{false, room.name, room.maxPlayers, room.open, room.visible, room.properties, p.actor, room.master,
               {}, room.members.back().token};
  for (auto& mem : room.members) j.players.push_back(PlayerEntry{mem.actor, mem.nickname, mem.inactive});
  send(p, j);
  for (auto& s : room.spawns) send(p, SpawnFrom{s.owner, s.spawn});
  markDirty(room);
}

void RoomService::onRejoin(Peer& p, Rejoin& m) {
  if (p.room) {
    send(p, JoinFailed{false, ErrorCode::InvalidRequest, "already in a room"});
    return;
  }
  auto it = rooms_.find(m.room);
  if (it == rooms_.end() && directory_)
    if (auto at = directory_->find(m.room); at && !sameWorker(*at, self_))
      return redirect(p, *at, "to rejoin '" + m.room + "'");
  Member* mem = it == rooms_.end() ? nullptr : it->second->member(m.actor);
  if (!mem || !sameToken(mem->token, m.token)) {
    // One answer for every miss, so that a guess learns nothing; guesses count as bad.
    send(p, JoinFailed{false, ErrorCode::NotAllowed, "no place to rejoin"});
    bad(p, stats_.malformed, "a rejoin that matches no kept place");
    return;
  }
  Room& room = *it->second;
  bool wasInactive = mem->inactive;
  if (!wasInactive && mem->peer != p.id) {
    // The old link has not timed out here yet; the player is on its new one.
    if (auto old = peers_.find(mem->peer); old != peers_.end()) {
      old->second->room = nullptr;
      old->second->actor = 0;
      dropPeer(*old->second, "its place was taken back by a rejoin");
    }
  }
  mem->inactive = false;
  mem->peer = p.id;
  mem->token = makeToken();
  p.inLobby = false;
  p.room = &room;
  p.actor = mem->actor;
  p.nickname = mem->nickname;
  log(who(p) + " rejoined its place");
  if (wasInactive) toRoom(room, PlayerEntered{p.actor, p.nickname}, p.id);
  JoinedRoom j{false, room.name, room.maxPlayers, room.open, room.visible, room.properties, p.actor, room.master,
               {}, mem->token};
  for (auto& x : room.members) j.players.push_back(PlayerEntry{x.actor, x.nickname, x.inactive});
  send(p, j);
  // All of the room's objects, its own too: a phone that kept its objects skips the ones
  // it has, and a page that was reloaded has none of them and takes them all back.
  for (auto& s : room.spawns) send(p, SpawnFrom{s.owner, s.spawn});
  checkMaster(room);
  markDirty(room);
}

void RoomService::leaveRoom(Peer& p, bool inactive, const char* how) {
  Room& room = *p.room;
  log(who(p) + " " + how);
  int actor = p.actor;
  p.room = nullptr;
  p.actor = 0;
  removeMember(room, actor, inactive);
}

// Takes an actor out of the room (or leaves its place, inactive), tells the others,
// hands the room master on and removes the room once no place is left in it.
void RoomService::removeMember(Room& room, int actor, bool keepPlace) {
  Member* m = room.member(actor);
  if (!m) return;
  bool wasActive = !m->inactive;
  if (keepPlace) {
    m->inactive = true;
    m->peer = 0;
    m->inactiveSince = now_;
  } else {
    std::erase_if(room.spawns, [&](const SpawnRecord& s) { return s.owner == actor; });
    std::erase_if(room.members, [&](const Member& x) { return x.actor == actor; });
  }
  if (wasActive || !keepPlace) toRoom(room, PlayerLeft{actor, keepPlace}, 0);
  if (keepPlace) {
    // Kept places are bounded: past the limit the longest kept one goes now.
    auto kept = [&] { return std::count_if(room.members.begin(), room.members.end(), [](const Member& x) { return x.inactive; }); };
    while (kept() > settings_.maxInactivePerRoom) {
      const Member* oldest = nullptr;
      for (auto& x : room.members)
        if (x.inactive && (!oldest || x.inactiveSince < oldest->inactiveSince)) oldest = &x;
      int gone = oldest->actor;
      log("room '" + room.name + "': the place of actor " + std::to_string(gone) + " is given up, too many kept");
      std::erase_if(room.spawns, [&](const SpawnRecord& s) { return s.owner == gone; });
      std::erase_if(room.members, [&](const Member& x) { return x.actor == gone; });
      toRoom(room, PlayerLeft{gone, false}, 0);
    }
  }
  checkMaster(room);
  markDirty(room);
  removeRoomIfEmpty(room);
}

void RoomService::checkMaster(Room& room) {
  int lowest = 0;
  for (auto& m : room.members)
    if (!m.inactive && (lowest == 0 || m.actor < lowest)) lowest = m.actor;
  if (lowest == room.master || lowest == 0) return;
  room.master = lowest;
  log("room '" + room.name + "': room master is now actor " + std::to_string(lowest));
  toRoom(room, MasterChanged{lowest}, 0);
}

void RoomService::removeRoomIfEmpty(Room& room) {
  // A kept place keeps its room: a player alone in it whose link died finds both when
  // it comes back. The room goes when the last place does, kept ones expiring included.
  if (!room.members.empty()) return;
  log("room '" + room.name + "' removed");
  // The directory hears of every removal: it frees the name.
  if (room.listed || directory_)
    removedListed_.push_back(RoomEntry{room.name, room.open, room.visible, true, 0, room.maxPlayers});
  std::erase(dirty_, room.name);
  rooms_.erase(room.name);
}

void RoomService::onNickname(Peer& p, SetNickname& m) {
  if (m.nickname.size() > settings_.maxNickname) {
    send(p, Error{ErrorCode::InvalidRequest, "the nickname is longer than " + std::to_string(settings_.maxNickname)});
    return;
  }
  p.nickname = m.nickname;
  if (!p.room) return;
  if (Member* mem = p.room->member(p.actor)) mem->nickname = m.nickname;
  log(who(p) + " is now called '" + m.nickname + "'");
  toRoom(*p.room, NicknameChanged{p.actor, m.nickname}, 0);
}

void RoomService::onRoomFlags(Peer& p, SetRoomFlags& m) {
  if (!p.room || p.room->master != p.actor) {
    send(p, Error{ErrorCode::NotAllowed, "only the room master may open, close, show or hide the room"});
    return;
  }
  Room& room = *p.room;
  if (room.open == m.open && room.visible == m.visible) return;
  room.open = m.open;
  room.visible = m.visible;
  log("room '" + room.name + "' is now " + (m.open ? "open" : "closed") + " and " + (m.visible ? "visible" : "hidden"));
  toRoom(room, RoomFlags{room.open, room.visible}, 0);
  markDirty(room);
}

void RoomService::onCall(Peer& p, Call& m) {
  if (!p.room) return bad(p, stats_.malformed, "a call outside a room");
  Room& room = *p.room;
  ++stats_.callsRelayed;
  // The room master's own calls to itself ran on its phone already.
  if (m.target == CallTarget::MasterClient && room.master == p.actor) return;
  // The call's buffers move into the relayed message and back, for the next call.
  ServiceMessage out = CallFrom{p.actor, m.viewId, std::move(m.method), std::move(m.args)};
  if (m.target == CallTarget::MasterClient) {
    if (Member* master = room.member(room.master); master && !master->inactive) send(*peers_.at(master->peer), out);
  } else {
    // All has run on the sender already; both targets reach the others.
    toRoom(room, out, p.id);
  }
  auto& sent = std::get<CallFrom>(out);
  m.method = std::move(sent.method);
  m.args = std::move(sent.args);
}

void RoomService::onSpawn(Peer& p, Spawn& m) {
  if (!p.room) return bad(p, stats_.malformed, "a spawn outside a room");
  Room& room = *p.room;
  long long lo = static_cast<long long>(p.actor) * kViewsPerActor;
  long long first = m.firstViewId;
  if (first < lo || first + m.viewCount > lo + kViewsPerActor || (m.viewCount > 0 && first == lo)) {
    ++stats_.spawnsRejected;
    send(p, Error{ErrorCode::NotAllowed, "spawned view ids must lie in the sender's own range"});
    return;
  }
  // A phone back from a lost link tells its objects again, in case one never got here:
  // one the room holds already is not taken twice, and nothing is wrong with the phone.
  for (auto& s : room.spawns)
    if (s.owner == p.actor && s.spawn.firstViewId == first && s.spawn.viewCount == m.viewCount &&
        s.spawn.path == m.path) {
      ++stats_.spawnsRejected;
      return;
    }
  Member* mem = room.member(p.actor);
  if (mem->spawns >= settings_.maxSpawnsPerPlayer) {
    ++stats_.spawnsRejected;
    send(p, Error{ErrorCode::NotAllowed, "too many spawned objects"});
    return;
  }
  for (auto& s : room.spawns)
    if (first < s.spawn.firstViewId + s.spawn.viewCount && s.spawn.firstViewId < first + m.viewCount) {
      ++stats_.spawnsRejected;
      send(p, Error{ErrorCode::NotAllowed, "view ids already in use"});
      return;
    }
  ++mem->spawns;
  log(who(p) + " spawned '" + m.path + "'");
  room.spawns.push_back(SpawnRecord{p.actor, m});
  toRoom(room, SpawnFrom{p.actor, std::move(m)}, p.id);
}

void RoomService::onState(Peer& p, State& m) {
  if (!p.room) return bad(p, stats_.malformed, "a state outside a room");
  Room& room = *p.room;
  int owner = m.viewId < kSceneViewIds ? room.master : m.viewId / kViewsPerActor;
  if (owner != p.actor) {
    // Not counted as bad: a stream that was in flight while the room master changed
    // arrives from the one who owned it a moment ago.
    ++stats_.statesRejected;
    return;
  }
  ++stats_.statesRelayed;
  // The values' buffer moves into the relayed message and back, for the next state.
  ServiceMessage out = StateFrom{p.actor, m.viewId, std::move(m.values)};
  toRoom(room, out, p.id, Channel::Sequenced);
  m.values = std::move(std::get<StateFrom>(out).values);
}

void RoomService::onLoadScene(Peer& p, LoadScene& m) {
  if (!p.room || p.room->master != p.actor) {
    send(p, Error{ErrorCode::NotAllowed, "only the room master may load a scene for the room"});
    return;
  }
  toRoom(*p.room, LoadSceneFrom{m.name}, p.id);
}

// ---- the lobby ----

RoomEntry RoomService::entryOf(const Room& r) const {
  return RoomEntry{r.name, r.open, r.visible, false, r.activeCount(), r.maxPlayers};
}

void RoomService::markDirty(Room& r) {
  if (r.dirty) return;
  r.dirty = true;
  dirty_.push_back(r.name);
}

void RoomService::redirect(Peer& p, const RoomLocation& to, const std::string& what) {
  log(who(p) + " sent to " + where(to) + " " + what);
  send(p, Redirect{to.host, to.port});
}

void RoomService::deliverDirectoryChanges() {
  directoryNews_.clear();
  directory_->takeChanges(self_, directoryNews_);
  if (directoryNews_.empty()) return;
  for (std::size_t start = 0; start < directoryNews_.size(); start += 100) {
    RoomList part;
    part.rooms.assign(directoryNews_.begin() + start,
                      directoryNews_.begin() + std::min(directoryNews_.size(), start + 100));
    Bytes b = encode(part);
    for (auto& [id, p] : peers_)
      if (p->inLobby && !p->closing) sendBytes(id, b, Channel::Reliable);
  }
}

void RoomService::flushLobby() {
  if (dirty_.empty() && removedListed_.empty()) return;
  if (directory_) {
    // Every entry goes to the directory, hidden ones too (they keep their names); which
    // of them a lobby hears of is the directory's to say, for every worker alike.
    published_.clear();
    published_.swap(removedListed_);
    for (auto& name : dirty_) {
      auto it = rooms_.find(name);
      if (it == rooms_.end()) continue;
      it->second->dirty = false;
      published_.push_back(entryOf(*it->second));
    }
    dirty_.clear();
    if (!published_.empty()) directory_->publish(self_, published_);
    deliverDirectoryChanges();
    return;
  }
  RoomList list;
  list.rooms = std::move(removedListed_);
  removedListed_.clear();
  for (auto& name : dirty_) {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) continue;
    Room& r = *it->second;
    r.dirty = false;
    // Hidden rooms are told once, so that cached lists drop them, and then not at all.
    if (r.visible || r.listed) list.rooms.push_back(entryOf(r));
    r.listed = r.visible;
  }
  dirty_.clear();
  if (list.rooms.empty()) return;
  for (std::size_t start = 0; start < list.rooms.size(); start += 100) {
    RoomList part;
    part.rooms.assign(list.rooms.begin() + start, list.rooms.begin() + std::min(list.rooms.size(), start + 100));
    Bytes b = encode(part);
    for (auto& [id, p] : peers_)
      if (p->inLobby && !p->closing) sendBytes(id, b, Channel::Reliable);
  }
}

// ---- for tests and tools ----

ServiceStats RoomService::stats() const {
  ServiceStats s = stats_;
  s.peers = peers_.size();
  s.rooms = rooms_.size();
  s.players = 0;
  for (auto& [n, r] : rooms_) s.players += r->activeCount();
  return s;
}

std::optional<RoomService::RoomView> RoomService::room(const std::string& name) const {
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return std::nullopt;
  const Room& r = *it->second;
  RoomView v{r.name, r.open, r.visible, r.maxPlayers, r.master, {}, r.spawns.size()};
  for (auto& m : r.members)
    if (!m.inactive) v.players.emplace_back(m.actor, m.nickname);
    else ++v.kept;
  return v;
}

std::size_t RoomService::badMessages(PeerId peer) const {
  auto it = peers_.find(peer);
  return it == peers_.end() ? 0 : it->second->bad;
}

bool loadServiceSettings(const std::string& path, ServiceSettings& s, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  auto file = readSettingsObject(path, error);
  if (!file) return false;
  const nlohmann::json& doc = *file;
  try {
    for (auto& item : doc.items()) {
      const std::string& key = item.key();
      const nlohmann::json& v = item.value();
      auto num = [&](auto& field, double lo, double hi) {
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi)
          throw std::runtime_error("\"" + key + "\" must be a number in " + std::to_string(lo) + ".." + std::to_string(hi));
        field = static_cast<std::decay_t<decltype(field)>>(v.get<double>());
      };
      if (key == "appId") {
        if (!v.is_string() || v.get<std::string>().empty()) throw std::runtime_error("\"appId\" must be a string");
        s.appId = v.get<std::string>();
      } else if (key == "protocolVersion") num(s.protocolVersion, 0, 1e9);
      else if (key == "maxRoomName") num(s.maxRoomName, 1, 1024);
      else if (key == "maxNickname") num(s.maxNickname, 1, 1024);
      else if (key == "maxPlayersPerRoom") num(s.maxPlayersPerRoom, 1, 1000);
      else if (key == "maxRooms") num(s.maxRooms, 1, 1e7);
      else if (key == "maxPeers") num(s.maxPeers, 1, 4095);
      else if (key == "maxPeersPerAddress") num(s.maxPeersPerAddress, 0, 4095);
      else if (key == "helloSeconds") num(s.helloSeconds, 0.1, 3600);
      else if (key == "helloLossySeconds") num(s.helloLossySeconds, 0.1, 3600);
      else if (key == "idleSeconds") num(s.idleSeconds, 1, 86400);
      else if (key == "maxMessageBytes") num(s.maxMessageBytes, 64, 1 << 20);
      else if (key == "maxPropertiesBytes") num(s.maxPropertiesBytes, 0, 1 << 20);
      else if (key == "maxMessagesPerSecond") num(s.maxMessagesPerSecond, 1, 1e6);
      else if (key == "maxBadMessages") num(s.maxBadMessages, 0, 1e9);
      else if (key == "maxSpawnsPerPlayer") num(s.maxSpawnsPerPlayer, 0, kViewsPerActor);
      else if (key == "inactiveSeconds") num(s.inactiveSeconds, 0, 86400);
      else if (key == "maxInactivePerRoom") num(s.maxInactivePerRoom, 0, 1000);
      else if (key == "host" || key == "port") continue;  // the connection settings file can double as this one
      else if (key == "trustedProxies") continue;  // the web port's, read by loadTrustedProxies
      else throw std::runtime_error("unknown setting \"" + key + "\"");
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return true;
}

}  // namespace server
