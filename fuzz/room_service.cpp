// The room service driven by a handful of fake peers. The input is a script of steps
// (connect, hello, one of the phone's messages with fields drawn from a small set of
// names and view ids, raw bytes, time passing, disconnect); after every step the
// service's rooms and everything it has sent are checked:
//   - every message it sends decodes as a phone would read it and fits the transport;
//   - it never sends to a peer it has not been told of, or has dropped;
//   - each room has one master, the lowest active actor, and its players agree on it;
//   - actor numbers in a room are unique; a room holds no more players than its limit;
//   - a state stream is relayed only from its view's owner, a spawn only in its
//     sender's own range, and no player holds more spawns than allowed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "netproto/messages.h"
#include "server/room_service.h"

namespace np = netproto;
using server::PeerId;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "room service fuzz: %s\n", what.c_str());
  std::abort();
}

constexpr int kPeers = 5;
const char* const kRooms[] = {"a", "b", "c"};
const char* const kAddresses[] = {"10.0.0.1", "10.0.0.2", ""};

// What one peer has been told, as its phone would keep it.
struct Seen {
  bool open = false;      // the service knows it as connected
  bool dropped = false;   // the service asked for it to be closed
  std::string room;       // empty outside a room
  int actor = 0, master = 0;
  std::set<int> players;  // active actors of its room
};

struct Harness : server::Outbox {
  server::ServiceSettings settings;
  std::map<PeerId, Seen> seen;
  std::vector<PeerId> pendingDrops;  // disconnects the transport has yet to report
  bool syncDrop = false;             // the in-process transport reports them at once
  server::RoomService* service = nullptr;
  PeerId current = 0;  // the peer whose message is being handled
  double now = 0;

  void send(PeerId peer, const np::Bytes& bytes, np::Channel) override {
    auto it = seen.find(peer);
    if (it == seen.end() || !it->second.open) fail("a send to a peer that is not connected");
    if (bytes.size() > std::max<std::size_t>(settings.maxMessageBytes + 64, np::DecodeLimits{}.maxBytes))
      fail("a message larger than the transport carries: " + std::to_string(bytes.size()));
    std::string why;
    auto m = np::decodeService(bytes, np::DecodeLimits{}, &why);
    if (!m) fail("the service sent what a phone cannot read: " + why);
    Seen& s = it->second;
    std::visit(
        [&](auto& msg) {
          using M = std::decay_t<decltype(msg)>;
          if constexpr (std::is_same_v<M, np::JoinedRoom>) {
            s.room = msg.name;
            s.actor = msg.localActor;
            s.master = msg.masterActor;
            s.players.clear();
            for (auto& p : msg.players) {
              if (!s.players.insert(p.actor).second && !p.inactive) fail("an actor number twice in a room");
            }
            if (!s.players.count(s.actor)) fail("the joiner is not among the room's players");
          } else if constexpr (std::is_same_v<M, np::LeftRoom>) {
            s.room.clear();
            s.players.clear();
          } else if constexpr (std::is_same_v<M, np::PlayerEntered>) {
            if (!s.players.insert(msg.actor).second) fail("an actor number given twice");
          } else if constexpr (std::is_same_v<M, np::MasterChanged>) {
            s.master = msg.actor;
          } else if constexpr (std::is_same_v<M, np::StateFrom>) {
            int owner = msg.viewId < np::kSceneViewIds ? s.master : msg.viewId / np::kViewsPerActor;
            if (msg.sender != owner) fail("a state relayed from a peer that does not own the view");
            if (seen[current].actor != msg.sender) fail("a state relayed under another actor's number");
          } else if constexpr (std::is_same_v<M, np::SpawnFrom>) {
            long long lo = static_cast<long long>(msg.owner) * np::kViewsPerActor;
            if (msg.spawn.firstViewId <= lo || msg.spawn.firstViewId + msg.spawn.viewCount > lo + np::kViewsPerActor)
              fail("a spawn outside its owner's range");
          }
        },
        *m);
  }
  void drop(PeerId peer, const std::string&) override {
    auto it = seen.find(peer);
    if (it == seen.end() || !it->second.open) fail("a drop of a peer that is not connected");
    if (it->second.dropped) return;
    it->second.dropped = true;
    if (syncDrop) disconnect(peer);
    else pendingDrops.push_back(peer);
  }
  void disconnect(PeerId peer) {
    auto it = seen.find(peer);
    if (it == seen.end() || !it->second.open) return;
    it->second = Seen{};
    service->disconnected(peer, now);
  }

  void check() {
    auto st = service->stats();
    if (static_cast<int>(st.rooms) > settings.maxRooms) fail("more rooms than allowed");
    for (const char* name : kRooms) {
      auto r = service->room(name);
      if (!r) continue;
      std::set<int> actors;
      int lowest = 0;
      for (auto& [actor, nick] : r->players) {
        if (!actors.insert(actor).second) fail("an actor number twice in a room");
        if (lowest == 0 || actor < lowest) lowest = actor;
      }
      // A room whose players all lost their links waits for their kept places.
      if (r->players.empty() && r->kept == 0) fail("a room with no place in it");
      if (!r->players.empty() && r->master != lowest) fail("the room master is not the lowest active actor");
      if (static_cast<int>(r->players.size()) > r->maxPlayers) fail("more players than the room's limit");
      if (r->maxPlayers > settings.maxPlayersPerRoom) fail("a room limit above the cap");
      // Every place, active or kept, holds at most its share of spawns.
      if (r->spawns > static_cast<std::size_t>(settings.maxSpawnsPerPlayer) * r->maxPlayers)
        fail("more spawns than the places may hold");
      for (auto& [id, s] : seen)
        if (s.open && !s.dropped && s.room == name) {
          if (s.master != r->master) fail("a player was told of another room master");
          if (!actors.count(s.actor)) fail("a player the room does not list as active");
        }
    }
  }
};

np::Raw smallArray(FuzzedDataProvider& in) {
  np::Raw r;
  int n = in.ConsumeIntegralInRange(0, 3);
  r.bytes.push_back(static_cast<std::uint8_t>(0x90 | n));
  for (int i = 0; i < n; ++i) r.bytes.push_back(in.ConsumeIntegralInRange<std::uint8_t>(0, 0x7f));
  return r;
}

int viewId(FuzzedDataProvider& in) {
  // Scene views, or ids in the range of one of the first few actors.
  int actor = in.ConsumeIntegralInRange(0, 6);
  return actor * np::kViewsPerActor + in.ConsumeIntegralInRange(0, 3);
}

np::ClientMessage message(FuzzedDataProvider& in) {
  std::string room = kRooms[in.ConsumeIntegralInRange(0, 2)];
  switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0: return np::JoinLobby{};
    case 1: return np::LeaveLobby{};
    case 2: {
      bool visible = in.ConsumeBool(), open = in.ConsumeBool();
      return np::CreateRoom{room, in.ConsumeIntegralInRange(0, 5), visible, open, {}};
    }
    case 3: return np::JoinRoom{room};
    case 4: return np::LeaveRoom{in.ConsumeBool()};
    case 5: return np::SetNickname{in.ConsumeBool() ? "n" : "m"};
    case 6: {
      bool open = in.ConsumeBool(), visible = in.ConsumeBool();
      return np::SetRoomFlags{open, visible};
    }
    case 7: {
      int id = std::max(1, viewId(in));
      auto target = static_cast<np::CallTarget>(in.ConsumeIntegralInRange(0, 2));
      return np::Call{id, target, "RPC_X", smallArray(in)};
    }
    case 8: {
      np::Spawn s{"Prefabs/Box", viewId(in), in.ConsumeIntegralInRange(0, 3), 0, 0, 0, 0, 0, {}};
      if (s.firstViewId < 1) s.firstViewId = 1;
      return s;
    }
    case 9: return np::State{std::max(1, viewId(in)), smallArray(in)};
    case 10: return np::LoadScene{"GameScene"};
    default: return np::Hello{np::kProtocolVersion, "battle2d", "p"};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Harness h;
  h.syncDrop = in.ConsumeBool();
  h.settings.maxPlayersPerRoom = 4;
  h.settings.maxRooms = 2;
  h.settings.maxSpawnsPerPlayer = 3;
  h.settings.maxBadMessages = 3;
  h.settings.maxMessagesPerSecond = 20;
  h.settings.maxPeersPerAddress = 2;
  h.settings.helloSeconds = 1;
  h.settings.inactiveSeconds = 2;
  server::RoomService service(h.settings, h);
  h.service = &service;

  int steps = 0;
  while (in.remaining_bytes() > 0 && steps++ < 400) {
    PeerId peer = in.ConsumeIntegralInRange<PeerId>(1, kPeers);
    Seen& s = h.seen[peer];
    h.current = peer;
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        if (!s.open) {
          s = Seen{};
          s.open = true;
          service.connected(peer, h.now, kAddresses[in.ConsumeIntegralInRange(0, 2)]);
        }
        break;
      case 1:
        if (s.open) {
          auto hello = np::Hello{in.ConsumeBool() ? np::kProtocolVersion : 99, in.ConsumeBool() ? "battle2d" : "x\ny",
                                 in.ConsumeBool() ? "p" : ""};
          service.received(peer, np::encode(np::ClientMessage{hello}), np::Channel::Reliable, h.now);
        }
        break;
      case 2:
      case 3:
        if (s.open) {
          auto channel = in.ConsumeBool() ? np::Channel::Reliable : np::Channel::Sequenced;
          service.received(peer, np::encode(message(in)), channel, h.now);
        }
        break;
      case 4:
        if (s.open) {
          auto raw = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
          service.received(peer, raw, np::Channel::Reliable, h.now);
        }
        break;
      case 5: {
        h.now += in.ConsumeIntegralInRange(0, 40) * 0.1;
        auto pending = std::move(h.pendingDrops);
        h.pendingDrops.clear();
        for (PeerId p : pending) h.disconnect(p);
        service.tick(h.now);
        break;
      }
      case 6:
        if (s.open) {
          if (in.ConsumeBool()) h.disconnect(peer);
          else service.oversized(peer, h.settings.maxMessageBytes + 1, h.now);
        }
        break;
      case 7:
        h.now += 0.01;
        break;
    }
    h.check();
  }
  return 0;
}
