#pragma once
// RedisOutbox: this node's own lobby changes on their way to Redis, the latest per room
// name (a newer change of a name replaces the one still waiting), and the names whose
// removal Redis has not taken yet: such a name is still ours there, so a new claim of it
// waits. Not thread-safe: the directory guards it with its lock.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class RedisOutbox {
 public:
  struct Change {
    std::string name, location, record;  // as the publish script takes them
    bool removed = false;
  };

  void queue(Change c);
  bool empty() const { return pending_.empty(); }
  bool waiting(const std::string& name) const { return at_.count(name) > 0; }
  bool releasing(const std::string& name) const { return releasing_.count(name) > 0; }

  // The oldest `most` changes, for one trip to Redis; each comes back through sent or failed.
  std::vector<Change> take(std::size_t most);
  void sent(const std::vector<Change>& batch);
  // Back in front, each unless a newer change of its name came meanwhile.
  void failed(std::vector<Change> batch);

 private:
  void release(const std::string& name);
  void reindex();

  std::vector<Change> pending_;
  std::unordered_map<std::string, std::size_t> at_;  // name -> index in pending_
  std::unordered_map<std::string, int> releasing_;   // name -> removals not in Redis yet
};

}  // namespace server
