#include "server/local_directory.h"

namespace server {

using netproto::RoomEntry;

namespace {
bool sameWorker(const RoomLocation& a, const RoomLocation& b) { return a.node == b.node && a.worker == b.worker; }
}  // namespace

LocalDirectory::LocalDirectory(std::size_t maxQueued) : maxQueued_(maxQueued) {}
LocalDirectory::~LocalDirectory() = default;

RoomDirectory::Claim LocalDirectory::claim(const std::string& name, const RoomLocation& at) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(name);
  if (it != rooms_.end()) {
    // A worker that asks again for a name it holds has no such room any more (it looks
    // at its own rooms first), so the name is still its to use.
    if (!sameWorker(it->second.at, at)) return Claim::Taken;
    it->second.at = at;
    return Claim::Claimed;
  }
  Record r;
  r.at = at;
  r.entry.name = name;
  rooms_.emplace(name, std::move(r));
  return Claim::Claimed;
}

void LocalDirectory::tell(const RoomEntry& e) {
  for (auto& q : queues_) {
    if (q->overflowed) continue;
    if (q->changes.size() >= maxQueued_) {
      q->overflowed = true;
      q->changes.clear();
      q->changes.shrink_to_fit();
      continue;
    }
    q->changes.push_back(e);
  }
}

void LocalDirectory::publish(const RoomLocation& at, const std::vector<RoomEntry>& changed) {
  std::lock_guard lock(mutex_);
  for (auto& e : changed) {
    auto it = rooms_.find(e.name);
    if (it == rooms_.end()) {
      if (e.removed) continue;
      Record r;
      r.at = at;
      it = rooms_.emplace(e.name, std::move(r)).first;
    } else if (!sameWorker(it->second.at, at)) {
      continue;  // not its room to change
    }
    Record& r = it->second;
    if (e.removed) {
      if (r.listed) tell(e);
      rooms_.erase(it);
      continue;
    }
    r.entry = e;
    // Hidden rooms are told once, so that cached lists drop them, and then not at all.
    if (e.visible || r.listed) tell(e);
    r.listed = e.visible;
  }
}

std::optional<RoomLocation> LocalDirectory::find(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = rooms_.find(name);
  if (it == rooms_.end()) return std::nullopt;
  return it->second.at;
}

void LocalDirectory::listingLocked(std::vector<RoomEntry>& out) const {
  for (auto& [name, r] : rooms_)
    if (r.listed) out.push_back(r.entry);
}

void LocalDirectory::listing(std::vector<RoomEntry>& out) {
  std::lock_guard lock(mutex_);
  listingLocked(out);
}

void LocalDirectory::takeChanges(const RoomLocation& at, std::vector<RoomEntry>& out) {
  std::lock_guard lock(mutex_);
  for (auto& q : queues_) {
    if (!sameWorker(q->at, at)) continue;
    if (q->overflowed) {
      // What was lost cannot be told piece by piece; every listed room is, once.
      q->overflowed = false;
      listingLocked(out);
    } else {
      out.insert(out.end(), q->changes.begin(), q->changes.end());
      q->changes.clear();
    }
    return;
  }
  // Its first call: from now on its changes are kept for it.
  auto q = std::make_unique<Queue>();
  q->at = at;
  queues_.push_back(std::move(q));
}

void LocalDirectory::withdraw(const RoomLocation& at) {
  std::lock_guard lock(mutex_);
  std::erase_if(queues_, [&](const std::unique_ptr<Queue>& q) { return sameWorker(q->at, at); });
  for (auto it = rooms_.begin(); it != rooms_.end();) {
    if (!sameWorker(it->second.at, at)) {
      ++it;
      continue;
    }
    if (it->second.listed) {
      RoomEntry gone = it->second.entry;
      gone.removed = true;
      gone.playerCount = 0;
      tell(gone);
    }
    it = rooms_.erase(it);
  }
}

std::size_t LocalDirectory::size() const {
  std::lock_guard lock(mutex_);
  return rooms_.size();
}

}  // namespace server
