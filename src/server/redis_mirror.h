#pragma once
// RedisMirror: what one node knows of the directory its nodes share through Redis, kept
// in memory so that no worker waits on Redis to list, find or hear of a room.
//
// It holds every room by name with where it lives, each worker's queue of lobby changes,
// and the live nodes with the hosts they registered, which decide what another node's
// record is believed for: only a live node's own rooms, at its own host. It does no I/O:
// the directory's threads hand it what the change channel says and what a read of Redis
// gives back. Thread-safe; every method takes the mirror's lock for a moment only.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/directory.h"

namespace server {

class RedisMirror {
 public:
  struct Known {
    netproto::RoomEntry entry;
    RoomLocation at;
  };
  // One field of a hash as Redis gives it back.
  using Field = std::pair<std::string_view, std::string_view>;

  // `self`: this node's name; a worker's queue keeps at most `maxQueued` changes.
  RedisMirror(std::string self, std::size_t maxQueued);

  // A change of this node's own rooms (a claim, a publish, a withdrawal): believed always.
  void applyOwn(const netproto::RoomEntry& e, const RoomLocation& at);
  // The same, only when no node holds the name here yet; true when it was taken.
  bool applyOwnIfNew(const netproto::RoomEntry& e, const RoomLocation& at);
  // This node's rooms (of one worker, or all when worker < 0).
  std::vector<Known> own(int worker = -1) const;

  bool knows(const std::string& name) const;
  std::optional<RoomLocation> find(const std::string& name) const;
  void listing(std::vector<netproto::RoomEntry>& out) const;
  void takeChanges(int worker, std::vector<netproto::RoomEntry>& out);

  // The live nodes other than this one, with their hosts, as Redis has them now. True
  // when they changed: records of a node just trusted again may have been dropped, and
  // only a read of Redis brings them back.
  bool setLive(std::map<std::string, std::string> live);
  bool live(const std::string& node) const;

  // One message of the change channel, as published.
  void takeMessage(std::string_view payload);

  // A read of Redis (the lobby hash and the rooms hash) laid over the mirror. Call
  // beginRead before the read is sent and applyRead with what came back (or endRead when
  // nothing did): a change the channel brings meanwhile is as new as the read or newer,
  // and the read does not undo it.
  void beginRead();
  void applyRead(const std::vector<Field>& lobby, const std::vector<Field>& rooms);
  void endRead();

  // Records that came from Redis in a form that does not fit; counted here.
  void countMalformed(std::size_t n) { malformed_ += n; }

  struct Counts {
    std::uint64_t received = 0;    // changes of other nodes taken in
    std::uint64_t malformed = 0;   // records that did not fit, dropped
    std::uint64_t untrusted = 0;   // records not of a live node's own rooms and host, dropped
    std::uint64_t overflowed = 0;  // changes dropped from a full worker queue
  };
  Counts counts() const;

 private:
  // Delivers the change to every worker's queue when a lobby would see it (visible now,
  // or listed before).
  void applyLocked(const netproto::RoomEntry& e, const RoomLocation& at);
  bool believedLocked(const RoomLocation& at) const;

  const std::string self_;
  const std::size_t maxQueued_;
  mutable std::mutex mu_;
  std::map<std::string, Known> rooms_;
  std::map<int, std::deque<netproto::RoomEntry>> queues_;  // by worker, oldest first
  std::map<std::string, std::string> live_;                 // node -> host
  bool reading_ = false;
  std::unordered_set<std::string> touched_;  // names the channel changed while a read was out
  std::atomic<std::uint64_t> received_{0}, malformed_{0}, untrusted_{0}, overflowed_{0};
};

}  // namespace server
