// RedisDirectory's claims: a room name taken for a worker in one trip to Redis, on a
// connection of that worker's own (a "line"), so that no worker waits behind another's
// claim; claimLater hands the trip to the line's thread, and the worker collects the
// answer later.
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>

#include "server/redis_record.h"
#include "server/redis_scripts.h"

namespace server {

using netproto::RoomEntry;
namespace rs = redis_scripts;
namespace rr = redis_record;

RedisDirectory::Line& RedisDirectory::lineOf(int worker) {
  std::lock_guard lock(linesMu_);
  auto& line = lines_[worker];
  if (!line) line = std::make_unique<Line>();
  return *line;
}

RoomDirectory::Claim RedisDirectory::claim(const std::string& name, const RoomLocation& at) {
  RoomLocation where = stored(at);
  {
    std::lock_guard lock(mu_);
    // Held here or elsewhere as far as the mirror knows, or one of ours still being released.
    if (mirror_.knows(name) || outbox_.releasing(name)) {
      ++n_.taken;
      return Claim::Taken;
    }
  }
  Line& line = lineOf(at.worker);
  std::lock_guard lock(line.mu);
  auto now = Clock::now();
  if (!line.conn) {
    if (now < line.retry) {
      ++n_.unavailable;
      return Claim::Unavailable;
    }
    line.conn = connect(s_.commandSeconds, nullptr);
    if (!line.conn) {
      line.retry = now + std::chrono::milliseconds(500);
      ++n_.unavailable;
      return Claim::Unavailable;
    }
  }
  // Published with the claim as a hidden entry: every node finds the name from now on,
  // before the room is listed, without asking Redis.
  RoomEntry hidden{name, true, false, false, 0, 0};
  auto r = line.conn->eval(rs::kClaim, {s_.prefix, s_.node, token_, name, rr::encodeLocation(where), channel_,
                                        rr::encodeHeader(s_.node), rr::encodeRecord(hidden, where)});
  if (line.conn->dead) {
    line.conn.reset();
    line.retry = now + std::chrono::milliseconds(500);
  }
  if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
    ++n_.claimed;
    // Kept here as publish keeps this node's rooms: with the address the workers gave.
    RoomLocation own = at;
    own.node = s_.node;
    std::lock_guard l(mu_);
    mirror_.applyOwnIfNew(hidden, own);
    return Claim::Claimed;
  }
  if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0) {
    ++n_.taken;
    return Claim::Taken;
  }
  if (r && r->type == REDIS_REPLY_INTEGER) {
    // Not registered (the key lapsed or was written over): the keeper takes it back now.
    {
      std::lock_guard l(mu_);
      beatNow_ = true;
    }
    wake_.notify_all();
  }
  ++n_.unavailable;
  return Claim::Unavailable;
}

bool RedisDirectory::claimLater(const std::string& name, const RoomLocation& at) {
  Line& line = lineOf(at.worker);
  {
    std::lock_guard lock(line.queueMu);
    if (line.stopping) return false;
    if (!line.thread.joinable()) line.thread = std::thread([this, &line] { runLine(line); });
    line.queue.emplace_back(name, at);
  }
  line.wake.notify_one();
  return true;
}

void RedisDirectory::takeClaims(const RoomLocation& at, std::vector<std::pair<std::string, Claim>>& out) {
  Line* line = nullptr;
  {
    std::lock_guard lock(linesMu_);
    auto it = lines_.find(at.worker);
    if (it == lines_.end()) return;
    line = it->second.get();
  }
  std::lock_guard lock(line->queueMu);
  for (auto& a : line->answers) out.push_back(std::move(a));
  line->answers.clear();
}

void RedisDirectory::runLine(Line& line) {
  std::unique_lock lock(line.queueMu);
  while (true) {
    line.wake.wait(lock, [&] { return line.stopping || !line.queue.empty(); });
    if (line.stopping) return;
    auto [name, at] = std::move(line.queue.front());
    line.queue.pop_front();
    lock.unlock();
    Claim c = claim(name, at);
    lock.lock();
    line.answers.emplace_back(std::move(name), c);
  }
}

void RedisDirectory::stopLines() {
  std::lock_guard lock(linesMu_);
  for (auto& [worker, line] : lines_) {
    {
      std::lock_guard l(line->queueMu);
      line->stopping = true;
      // Whoever waits for these hears that Redis could not be asked.
      for (auto& [name, at] : line->queue) line->answers.emplace_back(name, Claim::Unavailable);
      line->queue.clear();
    }
    line->wake.notify_all();
    if (line->thread.joinable()) line->thread.join();
  }
}

}  // namespace server
