#include "server/redis_mirror.h"

#include "server/redis_record.h"

namespace server {

using netproto::RoomEntry;
namespace rr = redis_record;

RedisMirror::RedisMirror(std::string self, std::size_t maxQueued) : self_(std::move(self)), maxQueued_(maxQueued) {}

void RedisMirror::applyLocked(const RoomEntry& e, const RoomLocation& at) {
  auto it = rooms_.find(e.name);
  bool wasListed = it != rooms_.end() && it->second.entry.visible;
  if (e.removed) {
    // Only the holder's removal counts: the name may be another node's room by now.
    if (it == rooms_.end() || it->second.at.node != at.node) return;
    rooms_.erase(it);
    if (!wasListed) return;
  } else {
    if (it != rooms_.end() && it->second.entry == e && it->second.at == at) return;
    rooms_[e.name] = Known{e, at};
    // A hidden room is told once, so that lists drop it, and then not at all.
    if (!e.visible && !wasListed) return;
  }
  for (auto& [worker, q] : queues_) {
    q.push_back(e);
    if (q.size() > maxQueued_) {
      q.pop_front();
      ++overflowed_;
    }
  }
}

bool RedisMirror::believedLocked(const RoomLocation& at) const {
  auto it = live_.find(at.node);
  return it != live_.end() && it->second == at.host;
}

void RedisMirror::applyOwn(const RoomEntry& e, const RoomLocation& at) {
  std::lock_guard lock(mu_);
  applyLocked(e, at);
}

bool RedisMirror::applyOwnIfNew(const RoomEntry& e, const RoomLocation& at) {
  std::lock_guard lock(mu_);
  if (rooms_.count(e.name)) return false;
  applyLocked(e, at);
  return true;
}

std::vector<RedisMirror::Known> RedisMirror::own(int worker) const {
  std::lock_guard lock(mu_);
  std::vector<Known> out;
  for (auto& [name, k] : rooms_)
    if (k.at.node == self_ && (worker < 0 || k.at.worker == worker)) out.push_back(k);
  return out;
}

bool RedisMirror::knows(const std::string& name) const {
  std::lock_guard lock(mu_);
  return rooms_.count(name) > 0;
}

std::optional<RoomLocation> RedisMirror::find(const std::string& name) const {
  std::lock_guard lock(mu_);
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return std::nullopt;
  return it->second.at;
}

void RedisMirror::listing(std::vector<RoomEntry>& out) const {
  std::lock_guard lock(mu_);
  for (auto& [name, k] : rooms_)
    if (k.entry.visible) out.push_back(k.entry);
}

void RedisMirror::takeChanges(int worker, std::vector<RoomEntry>& out) {
  std::lock_guard lock(mu_);
  auto& q = queues_[worker];
  out.insert(out.end(), q.begin(), q.end());
  q.clear();
}

bool RedisMirror::setLive(std::map<std::string, std::string> live) {
  std::lock_guard lock(mu_);
  if (live == live_) return false;
  live_ = std::move(live);
  return true;
}

bool RedisMirror::live(const std::string& node) const {
  std::lock_guard lock(mu_);
  return live_.count(node) > 0;
}

void RedisMirror::takeMessage(std::string_view payload) {
  rr::Changes m;
  if (!rr::decodeChanges(payload, m)) {
    ++malformed_;
    return;
  }
  malformed_ += m.malformed;
  // Our own changes are in the mirror already, from publish and claim.
  if (!m.sweep && m.origin == self_) return;
  std::lock_guard lock(mu_);
  bool originLive = m.origin == self_ || live_.count(m.origin);
  for (auto& [e, at] : m.records) {
    // A node speaks for its own rooms at its own host; a sweep only removes.
    if ((!m.sweep && at.node != m.origin) || (m.sweep && !e.removed)) {
      ++malformed_;
      continue;
    }
    // Our rooms are ours to tell: a sweep of this node (after a lapse) is undone by the
    // keeper putting them back, and lobbies here never lose them.
    if (at.node == self_) continue;
    // A sweep of a node that lives as far as this one knows waits for the next refresh
    // of the live nodes, which shows whether it is gone. A change of a node this one
    // counts as gone is dropped here; the read that follows its return brings it.
    bool believed = m.sweep ? originLive && !live_.count(at.node) : originLive && (e.removed || believedLocked(at));
    if (!believed) {
      ++untrusted_;
      continue;
    }
    applyLocked(e, at);
    if (reading_) touched_.insert(e.name);
    ++received_;
  }
}

void RedisMirror::beginRead() {
  std::lock_guard lock(mu_);
  reading_ = true;
  touched_.clear();
}

void RedisMirror::endRead() {
  std::lock_guard lock(mu_);
  reading_ = false;
  touched_.clear();
}

void RedisMirror::applyRead(const std::vector<Field>& lobby, const std::vector<Field>& rooms) {
  // Decoded outside the lock (a phone's own decoder runs on every record); believed
  // under it, against the live nodes as they are now.
  std::vector<Known> listed, claimed;
  std::size_t malformed = 0;
  for (auto& [name, bytes] : lobby) {
    auto rec = rr::decodeLobbyRecord(name, bytes);
    if (!rec) ++malformed;
    else if (rec->at.node != self_) listed.push_back(Known{rec->entry, rec->at});
  }
  // Names claimed and not listed yet are in the rooms hash alone: hidden entries here,
  // so that they are found as their claims would have had them.
  for (auto& [name, text] : rooms) {
    auto loc = rr::decodeLocation(text);
    RoomEntry hidden{std::string(name), true, false, false, 0, 0};
    if (!loc || !rr::phoneAccepts(hidden)) ++malformed;
    else if (loc->node != self_) claimed.push_back(Known{std::move(hidden), *loc});
  }
  malformed_ += malformed;

  std::lock_guard lock(mu_);
  std::map<std::string, Known> read;
  for (auto* part : {&listed, &claimed}) {
    for (auto& k : *part) {
      if (part == &claimed && read.count(k.entry.name)) continue;
      if (!believedLocked(k.at)) {
        ++untrusted_;
        continue;
      }
      read.emplace(k.entry.name, k);
    }
  }
  // What the channel told us since the read went out is newer than the read.
  for (auto& name : touched_) read.erase(name);
  std::vector<Known> gone;
  for (auto& [name, k] : rooms_)
    if (k.at.node != self_ && !read.count(name) && !touched_.count(name)) gone.push_back(k);
  for (auto& k : gone) {
    k.entry.removed = true;
    applyLocked(k.entry, k.at);
  }
  for (auto& [name, k] : read) {
    auto it = rooms_.find(name);
    // A name this node holds stays ours here, whatever Redis says.
    if (it != rooms_.end() && it->second.at.node == self_) continue;
    if (it != rooms_.end() && it->second.at.node != k.at.node) {
      auto old = it->second.entry;
      old.removed = true;
      applyLocked(old, it->second.at);
    }
    applyLocked(k.entry, k.at);
  }
  reading_ = false;
  touched_.clear();
}

RedisMirror::Counts RedisMirror::counts() const {
  Counts c;
  c.received = received_;
  c.malformed = malformed_;
  c.untrusted = untrusted_;
  c.overflowed = overflowed_;
  return c;
}

}  // namespace server
