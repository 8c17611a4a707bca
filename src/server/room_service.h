#pragma once
// RoomService: the room service's rules, apart from any transport. A transport feeds it
// connects, messages and disconnects of numbered peers and carries out what it sends;
// EnetServer does that over UDP, LocalService inside one process for tests.
//
// It keeps the lobby (room-list deltas to the peers in it), the rooms (unique names,
// player limit, open and visible flags, custom properties), the players (actor numbers
// in join order, nicknames, inactive places), the room master (the lowest active
// actor), relays calls, spawns and state streams, and holds every peer to its limits:
// a peer that breaks them is answered with an error or dropped, and no other peer or
// room notices.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netproto/link.h"
#include "netproto/messages.h"
#include "server/address_counts.h"
#include "server/directory.h"

namespace server {

using PeerId = std::uint32_t;
using netproto::Bytes;
using netproto::Channel;

struct ServiceSettings {
  std::string appId = "battle2d";
  int protocolVersion = netproto::kProtocolVersion;
  std::size_t maxRoomName = 32;
  std::size_t maxNickname = 32;
  int maxPlayersPerRoom = 16;  // the cap of a room's limit; a request of 0 gets this
  int maxRooms = 10000;
  int maxPeers = 4000;  // ENet holds at most 4095
  // Connections from one address at once (0: no limit). Phones behind one carrier's
  // address share it, so it is well above one household's worth.
  int maxPeersPerAddress = 32;
  double helloSeconds = 5;  // a connection that has not greeted by then is closed...
  // ...unless its link is losing packets (its hello may be among them, and the phone's
  // transport retries it with backoff): such a one has until this to greet.
  double helloLossySeconds = 20;
  // A greeted connection outside any room that sends nothing for this long is closed:
  // a seat held by nobody playing. Phones in the lobby keep theirs with their pings.
  double idleSeconds = 300;
  std::size_t maxMessageBytes = 8 * 1024;
  std::size_t maxPropertiesBytes = 1024;
  int maxMessagesPerSecond = 400;  // per peer, with a burst of one second's worth
  int maxBadMessages = 20;         // malformed, oversized or over the rate, before the peer is dropped
  int maxSpawnsPerPlayer = 64;
  double inactiveSeconds = 30;     // how long a player that left as inactive (or lost its link) keeps its place
  int maxInactivePerRoom = 4;      // kept places past this: the oldest goes at once
};

// Reads the limits and identity from a JSON file; keys are the field names above.
bool loadServiceSettings(const std::string& path, ServiceSettings& out, std::string* error);

// What the service asks of its transport.
class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void send(PeerId peer, const Bytes& bytes, Channel channel) = 0;
  // Ends the connection after what was sent to it has gone out.
  virtual void drop(PeerId peer, const std::string& reason) = 0;
  // Whether the peer's link has lost packets lately, as far as the transport can tell.
  virtual bool losingPackets(PeerId /*peer*/) const { return false; }
};

struct ServiceStats {
  std::uint64_t messagesIn = 0, messagesOut = 0;
  std::uint64_t malformed = 0, oversized = 0, rateLimited = 0, refused = 0, dropped = 0;
  // refused, by cause: the service or the address is full, no hello in time, a hello
  // (or a first message) that is not served here
  std::uint64_t refusedFull = 0, refusedAddress = 0, refusedNoHello = 0, refusedBadHello = 0;
  std::uint64_t idleClosed = 0;  // greeted connections outside a room closed for saying nothing
  std::uint64_t statesRejected = 0, spawnsRejected = 0, callsRelayed = 0, statesRelayed = 0;
  std::size_t peers = 0, rooms = 0, players = 0;
};

class RoomService {
 public:
  RoomService(ServiceSettings settings, Outbox& out, std::function<void(const std::string&)> log = {});
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // now: seconds on a clock that only moves forward (rates, inactive places, the hello).
  // address: the peer's IP without the port, for the per-address limit; empty where
  // there is none (the in-process transport). atDoor: it came in at the port phones
  // arrive at, not at the port of this service alone that a Redirect sends them to.
  void connected(PeerId peer, double now, std::string_view address = {}, bool atDoor = true);
  void received(PeerId peer, std::span<const std::uint8_t> bytes, Channel channel, double now);
  // A transport that learns a message's length before it has it all (a fragment's
  // header) reports one over the limit here, and the peer is dropped before the rest
  // is buffered.
  void oversized(PeerId peer, std::size_t bytes, double now);
  void disconnected(PeerId peer, double now);
  // Closes connections that have not greeted in time and expires inactive places; call
  // now and then (EnetServer does every kTickSeconds).
  void tick(double now);

  // Makes this service one of several that share a directory (workers of one process,
  // nodes of a deployment): room names are claimed there before a room is made, the
  // rooms' lobby entries are published there, the lobby lists the whole directory, and
  // a join or rejoin of a room that lives elsewhere is answered with a Redirect there.
  // `self` is where this service's rooms live. `place` says where a new room of a peer
  // that arrived at the door goes; a room placed elsewhere is answered with a Redirect,
  // one placed at `self` is made here. A peer that came to this service's own port was
  // sent here already: its rooms are made here, so that a create is sent on at most
  // once. Call before the first peer connects; the directory must outlive the service.
  // Without one the service keeps to itself.
  using Placement = std::function<RoomLocation()>;
  void useDirectory(RoomDirectory* directory, RoomLocation self, Placement place = {});
  // Counts the per-address limit together with other services (the workers of one
  // process) instead of alone. Call before the first peer connects.
  void shareAddressCounts(std::shared_ptr<AddressCounts> counts);

  const ServiceSettings& settings() const { return settings_; }
  ServiceStats stats() const;
  // For tests and tools: a room's name, flags and active players by nickname.
  struct RoomView {
    std::string name;
    bool open = true, visible = true;
    int maxPlayers = 0;
    int master = 0;
    std::vector<std::pair<int, std::string>> players;  // active, join order
    std::size_t spawns = 0;
    std::size_t kept = 0;  // places kept for players whose link died
  };
  std::optional<RoomView> room(const std::string& name) const;
  std::size_t badMessages(PeerId peer) const;

 private:
  struct Peer;
  struct Member;
  struct Room;
  struct SpawnRecord;

  void handle(Peer& p, netproto::ClientMessage& m, Channel channel);
  void bad(Peer& p, std::uint64_t& counter, const std::string& why);
  void refuse(Peer& p, const std::string& reason, std::uint64_t* cause = nullptr);
  void dropPeer(Peer& p, const std::string& reason);
  void send(const Peer& p, const netproto::ServiceMessage& m, Channel ch = Channel::Reliable);
  void sendBytes(PeerId peer, const Bytes& b, Channel ch);
  void toRoom(Room& r, const netproto::ServiceMessage& m, PeerId except, Channel ch = Channel::Reliable);

  void onHello(Peer& p, netproto::Hello& m);
  void onJoinLobby(Peer& p);
  void onCreateRoom(Peer& p, netproto::CreateRoom& m);
  void makeRoom(Peer& p, netproto::CreateRoom& m);
  void settleClaims();
  void onJoinRoom(Peer& p, netproto::JoinRoom& m);
  void leaveRoom(Peer& p, bool inactive, const char* how);
  void onNickname(Peer& p, netproto::SetNickname& m);
  void onRoomFlags(Peer& p, netproto::SetRoomFlags& m);
  void onCall(Peer& p, netproto::Call& m);
  void onSpawn(Peer& p, netproto::Spawn& m);
  void onState(Peer& p, netproto::State& m);
  void onLoadScene(Peer& p, netproto::LoadScene& m);
  void onRejoin(Peer& p, netproto::Rejoin& m);

  void removeMember(Room& r, int actor, bool keepPlace);
  void checkMaster(Room& r);
  void removeRoomIfEmpty(Room& r);
  void markDirty(Room& r);
  void flushLobby();
  void deliverDirectoryChanges();
  void redirect(Peer& p, const RoomLocation& to, const std::string& what);
  netproto::RoomEntry entryOf(const Room& r) const;
  void log(const std::string& line);
  std::string who(const Peer& p) const;

  ServiceSettings settings_;
  netproto::DecodeLimits limits_;
  Outbox& out_;
  std::function<void(const std::string&)> log_;
  std::unordered_map<PeerId, std::unique_ptr<Peer>> peers_;
  std::map<std::string, std::unique_ptr<Room>, std::less<>> rooms_;
  std::vector<std::string> dirty_;                   // rooms whose lobby entry changed
  std::vector<netproto::RoomEntry> removedListed_;  // listed rooms that went away
  std::shared_ptr<AddressCounts> perAddress_ = std::make_shared<AddressCounts>();  // open connections by address
  std::deque<std::pair<double, PeerId>> helloDue_;   // in connection order, so deadlines ascend
  std::deque<std::pair<double, PeerId>> helloLate_;  // the same, for lossy links given more time
  ServiceStats stats_;
  double now_ = 0;
  double nextIdleSweep_ = 0;
  RoomDirectory* directory_ = nullptr;
  RoomLocation self_;
  Placement place_;
  std::vector<netproto::RoomEntry> published_, directoryNews_;  // kept for their capacity
  // Creates whose names the directory is still claiming, and its answers.
  std::vector<std::pair<PeerId, netproto::CreateRoom>> pendingCreates_;
  std::vector<std::pair<std::string, RoomDirectory::Claim>> claimAnswers_;
  Bytes scratch_;  // the encoding of the message being sent
  netproto::ClientMessage callIn_, otherIn_;  // the message being handled, kept for its buffers
  // Peers by the low bits of their id (ids come in order, so live ones rarely share a
  // slot); a slot another peer took over is checked by id and the map asked instead.
  static constexpr std::size_t kRecentPeers = 8192;
  std::vector<Peer*> recent_ = std::vector<Peer*>(kRecentPeers);
};

}  // namespace server
