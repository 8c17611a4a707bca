#pragma once
// LocalDirectory: the room directory of the workers of one process, in memory. Each
// worker's changes for the lobby wait in a queue of their own until that worker asks;
// a queue is bounded, and a worker that lets it fill gets the whole listing instead the
// next time it asks.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/directory.h"

namespace server {

class LocalDirectory : public RoomDirectory {
 public:
  explicit LocalDirectory(std::size_t maxQueued = 4096);
  ~LocalDirectory() override;

  Claim claim(const std::string& name, const RoomLocation& at) override;
  void publish(const RoomLocation& at, const std::vector<netproto::RoomEntry>& changed) override;
  std::optional<RoomLocation> find(const std::string& name) override;
  void listing(std::vector<netproto::RoomEntry>& out) override;
  void takeChanges(const RoomLocation& at, std::vector<netproto::RoomEntry>& out) override;
  void withdraw(const RoomLocation& at) override;

  // Rooms it holds now, listed or not (for tests and tools).
  std::size_t size() const;

 private:
  struct Record {
    RoomLocation at;
    netproto::RoomEntry entry;
    bool listed = false;  // the lobbies last heard of it as visible
  };
  struct Queue {
    RoomLocation at;
    std::vector<netproto::RoomEntry> changes;
    bool overflowed = false;  // changes were lost: the next take is the whole listing
  };
  void tell(const netproto::RoomEntry& e);
  void listingLocked(std::vector<netproto::RoomEntry>& out) const;

  const std::size_t maxQueued_;
  mutable std::mutex mutex_;
  std::map<std::string, Record, std::less<>> rooms_;
  std::vector<std::unique_ptr<Queue>> queues_;  // one per worker that has asked
};

}  // namespace server
