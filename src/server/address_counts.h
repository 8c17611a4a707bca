#pragma once
// AddressCounts: how many connections each address (its addressKey) holds at once, for a
// per-address limit that every worker of a process shares. Phones reach a process at
// any of its workers (the kernel spreads them over the door port), so a limit counted on
// each worker alone would let one address hold its share on every worker.
//
// Thread-safe: each worker's thread takes and gives back its own connections' places.
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class AddressCounts {
 public:
  // Counts one more connection from key; returns how many it holds now, this one included.
  int add(const std::string& key);
  // The same, only while key holds fewer than limit (limit <= 0: no limit); false, and
  // nothing counted, when it holds its share already.
  bool addWithin(const std::string& key, int limit);
  // One of key's connections is over.
  void remove(const std::string& key);
  int count(const std::string& key) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, int> counts_;  // only keys that hold one or more
};

}  // namespace server
