#pragma once
// RedisDirectory: the room directory of several nodes (room-server processes) that share
// one Redis.
//
// What lives in Redis (every key under the prefix):
//   rooms            hash  room name -> location "node|worker|host|port"  who holds the name
//   lobby            hash  room name -> a change record (msgpack) its last lobby entry
//   noderooms:NODE   set   the names a node holds, so that a dead node's rooms can be found
//   node:NODE        string with a short expiry, refreshed while the node lives
//   nodes            set   the nodes that have registered
//   advertise        hash  node -> the host its phones are sent to
//   sweeps           hash  node -> how often its rooms were swept (never reset)
//   channel "changes"      pub/sub: lobby changes and claims, a header and change records
// The formats are in redis_record.h, the scripts that change them in redis_scripts.h.
//
// The parts: redis_mirror.h (what this node knows, and what it believes of the others),
// redis_outbox.h (its own changes on their way), redis_claims.cpp (the workers' claims and
// their threads), redis_keeper.cpp (the node's key, the live nodes, sending and reading
// the directory), redis_subscriber.cpp (the change channel); this file's .cpp starts and
// stops them and answers the workers.
//
// One per node, shared by all its workers' threads. Workers never wait on Redis:
// `claimLater` hands a claim to a thread and connection of the claiming worker's own
// (`claim` is the same trip, waited for, with a short timeout); `publish` only queues
// (the directory's own thread sends it);
// `listing`, `find` and `takeChanges` read an in-memory mirror that the pub/sub channel
// keeps (a claim is published at once, so a name is found before its room is listed).
//
// A node refreshes its key every second from a thread of its own, and learns which
// nodes live and where their phones go. Whichever node sees another node's key gone
// removes that node's rooms and tells every lobby. Values written by other nodes are
// outside input: a record is believed only from a live node, about its own rooms, at
// the host it registered, and only when a phone would take it; the rest is dropped and
// counted. A record dropped because its node was gone here is not lost: the return of
// a node makes this one read the whole directory again, and a read never undoes what
// the channel told the mirror while it was on its way.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/directory.h"
#include "server/redis_connection.h"
#include "server/redis_mirror.h"
#include "server/redis_outbox.h"

namespace server {

struct RedisSettings {
  std::string host = "127.0.0.1";
  int port = 6379;
  std::string node;                  // this node's name: letters, digits, '.', '_', '-'
  std::string advertise;             // the address that clients reach this node at
  std::string prefix = "roomsvc:";  // of every key and the channel: deployments may share a Redis
  RedisAuth auth;                    // from redisAuthFromEnvironment, never a command line
  double commandSeconds = 0.25;      // a worker waits at most this long for Redis
  double keepAliveSeconds = 1.0;     // how often the node's key is refreshed
  double nodeTtlSeconds = 3.0;       // a node whose key has not been refreshed this long is gone
  std::size_t maxQueuedChanges = 65536;  // per worker; the oldest go first when it overflows
  std::function<void(const std::string&)> log;  // losses, reconnects, swept nodes; may be empty
};

// The password (and ACL user) a node gives Redis, from the environment, so that it shows
// in no process list and no shell history:
//   ROOM_SERVER_REDIS_USER           the ACL user (none: the default user)
//   ROOM_SERVER_REDIS_PASSWORD       the password itself, or
//   ROOM_SERVER_REDIS_PASSWORD_FILE  a file that holds it (its first line), e.g. a
//                                    systemd credential
// False, with the reason (never the password), when both are given or the file cannot
// be read; true with an empty password when neither is.
bool redisAuthFromEnvironment(RedisAuth& out, std::string* error);

class RedisDirectory : public RoomDirectory {
 public:
  explicit RedisDirectory(RedisSettings settings);
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  // Connects, registers the node and loads the directory. False (with the reason) when
  // Redis cannot be reached or another live node has the same name.
  bool start(std::string* error);
  // A clean stop: withdraws every room of the node at once, and the node's key.
  void stop();
  // Stops talking to Redis without withdrawing anything, as a process that dies would.
  void abandon();

  Claim claim(const std::string& name, const RoomLocation& at) override;
  // Claims go to a thread of the worker's own: the worker's loop never waits on Redis.
  bool claimLater(const std::string& name, const RoomLocation& at) override;
  void takeClaims(const RoomLocation& at, std::vector<std::pair<std::string, Claim>>& out) override;
  void publish(const RoomLocation& at, const std::vector<netproto::RoomEntry>& changed) override;
  std::optional<RoomLocation> find(const std::string& name) override;
  void listing(std::vector<netproto::RoomEntry>& out) override;
  void takeChanges(const RoomLocation& at, std::vector<netproto::RoomEntry>& out) override;
  void withdraw(const RoomLocation& at) override;

  struct Stats {
    std::uint64_t claimed = 0, taken = 0, unavailable = 0;  // claims by outcome
    std::uint64_t sent = 0;          // changes written to Redis
    std::uint64_t received = 0;      // changes of other nodes taken into the mirror
    std::uint64_t malformed = 0;     // records from Redis that did not fit, dropped
    std::uint64_t untrusted = 0;     // records of a node not live, or not about its own rooms and host, dropped
    std::uint64_t conflicts = 0;     // own rooms whose name another node holds now
    std::uint64_t overflowed = 0;    // changes dropped from a full worker queue
    std::uint64_t nodesSwept = 0;    // dead nodes whose rooms this node removed
    std::uint64_t reconnects = 0;    // connections to Redis made again after a loss
  };
  Stats stats() const;
  const std::string& node() const { return s_.node; }

 private:
  using Conn = RedisConnection;
  using Clock = std::chrono::steady_clock;

  // redis_directory.cpp: starting, stopping, and what the workers call.
  void queueOutLocked(const netproto::RoomEntry& e, const RoomLocation& at);  // under mu_
  void stopThreads();
  std::unique_ptr<Conn> connect(double seconds, std::string* error);
  RoomLocation stored(const RoomLocation& at) const;  // with this node's name and host

  // redis_keeper.cpp: the node's own thread, the only one that writes the directory.
  void runKeeper();
  bool keepAlive(Conn& c);
  bool refreshNodes(Conn& c);
  bool resync(Conn& c);  // false when Redis did not give the directory
  bool sendPending(Conn& c);
  bool leave(Conn& c);

  // redis_subscriber.cpp: the thread that hears the change channel.
  void runSubscriber();
  bool subscribe(Conn& c);

  RedisSettings s_;
  std::string token_;  // this process's mark on the node key
  std::string channel_;
  long long sweepsSeen_ = 0;  // how often Redis says our rooms were swept, as last seen (keeper's)

  RedisMirror mirror_;  // thread-safe of its own; taken under mu_ where both are
  mutable std::mutex mu_;
  std::condition_variable wake_;
  RedisOutbox outbox_;
  bool resyncWanted_ = false;
  bool beatNow_ = false;  // a claim found the node unregistered: refresh at once
  bool stopping_ = false;

  // redis_claims.cpp: one connection per worker for its claims, so that none waits
  // behind another's.
  struct Line {
    std::mutex mu;  // the connection, held for a claim's trip
    std::unique_ptr<Conn> conn;
    Clock::time_point retry{};
    // Claims started by claimLater: the worker queues them, the line's thread answers.
    std::mutex queueMu;
    std::condition_variable wake;
    std::deque<std::pair<std::string, RoomLocation>> queue;
    std::vector<std::pair<std::string, Claim>> answers;
    bool stopping = false;
    std::thread thread;
  };
  void runLine(Line& line);
  void stopLines();
  Line& lineOf(int worker);
  std::mutex linesMu_;
  std::map<int, std::unique_ptr<Line>> lines_;
  std::unique_ptr<Conn> cmd_;  // start and stop's own

  std::thread keeper_, subscriber_;
  std::unique_ptr<Conn> sub_;  // handed to the subscriber thread
  std::atomic<bool> running_{false};
  bool started_ = false;

  struct Counters {  // the mirror counts what it receives
    std::atomic<std::uint64_t> claimed{0}, taken{0}, unavailable{0}, sent{0}, conflicts{0}, nodesSwept{0}, reconnects{0};
  } n_;
};

}  // namespace server
