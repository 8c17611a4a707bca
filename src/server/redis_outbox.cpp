/*
 * Keeps the latest unsent change per name in a vector, with a map from name to position. A change
 * enters by queue, leaves by take, and ends in sent or returns by failed. The count in releasing_
 * covers a removal both while it waits and while its batch is out, so a batch taken has to come
 * back.
 */
#include "server/redis_outbox.h"

#include <algorithm>
#include <iterator>

namespace server {

// A name can count 2: a removal out in a batch, then a new room and its removal queued. The first
// one sent leaves 1, so the name stays held.
void RedisOutbox::release(const std::string& name) {
  auto it = releasing_.find(name);
  if (it != releasing_.end() && --it->second <= 0) releasing_.erase(it);
}

void RedisOutbox::reindex() {
  at_.clear();
  for (std::size_t i = 0; i < pending_.size(); ++i) at_[pending_[i].name] = i;
}

void RedisOutbox::queue(Change c) {
  if (c.removed) ++releasing_[c.name];
  auto it = at_.find(c.name);
  if (it == at_.end()) {
    at_[c.name] = pending_.size();
    pending_.push_back(std::move(c));
    return;
  }
  // The removal it replaces will never reach Redis.
  if (pending_[it->second].removed) release(c.name);
  pending_[it->second] = std::move(c);
}

std::vector<RedisOutbox::Change> RedisOutbox::take(std::size_t most) {
  std::size_t n = std::min(pending_.size(), most);
  std::vector<Change> batch(std::make_move_iterator(pending_.begin()),
                            std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(n)));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
  reindex();
  return batch;
}

void RedisOutbox::sent(const std::vector<Change>& batch) {
  for (auto& c : batch)
    if (c.removed) release(c.name);
}

// A removal put back keeps its count, since it still waits.
void RedisOutbox::failed(std::vector<Change> batch) {
  std::vector<Change> keep;
  for (auto& c : batch) {
    if (!at_.count(c.name)) keep.push_back(std::move(c));
    else if (c.removed) release(c.name);
  }
  pending_.insert(pending_.begin(), std::make_move_iterator(keep.begin()), std::make_move_iterator(keep.end()));
  reindex();
}

}  // namespace server
