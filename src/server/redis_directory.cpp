#include "server/redis_directory.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "server/redis_scripts.h"

namespace server {
namespace {

using netproto::RoomEntry;
namespace rs = redis_scripts;
namespace rr = redis_record;

constexpr std::size_t kBatch = 256;  // changes per script call

std::string randomToken() {
  std::random_device rd;
  std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid()));
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 24; ++i) t.push_back(hex[g() & 15]);
  return t;
}

}  // namespace

RedisDirectory::RedisDirectory(RedisSettings settings) : s_(std::move(settings)) {
  token_ = randomToken();
  channel_ = s_.prefix + "changes";
}

RedisDirectory::~RedisDirectory() {
  stop();
  stopLines();
}

std::unique_ptr<RedisDirectory::Conn> RedisDirectory::connect(double seconds, std::string* error) {
  return Conn::open(s_.host, s_.port, seconds, error);
}

RoomLocation RedisDirectory::stored(const RoomLocation& at) const {
  RoomLocation out = at;
  out.node = s_.node;
  if (out.host.empty()) out.host = s_.advertise;
  return out;
}

bool RedisDirectory::believedLocked(const RoomLocation& at) const {
  auto it = nodes_.find(at.node);
  return it != nodes_.end() && it->second == at.host;
}

RedisDirectory::Line& RedisDirectory::lineOf(int worker) {
  std::lock_guard lock(linesMu_);
  auto& line = lines_[worker];
  if (!line) line = std::make_unique<Line>();
  return *line;
}

bool RedisDirectory::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    cmd_.reset();
    sub_.reset();
    return false;
  };
  if (!validNodeName(s_.node)) return fail("the node name '" + s_.node + "' is not 1-64 letters, digits, '.', '_', '-'");
  if (!validAdvertiseHost(s_.advertise)) return fail("the advertised host '" + s_.advertise + "' is not a host name or address");
  std::string why;
  const std::string where = "Redis at " + s_.host + ":" + std::to_string(s_.port);
  double startSeconds = std::max(s_.commandSeconds, 2.0);
  cmd_ = connect(startSeconds, &why);
  if (!cmd_) return fail("cannot reach " + where + ": " + why);
  auto r = cmd_->eval(rs::kRegister, {s_.prefix, s_.node, token_,
                                      std::to_string(static_cast<long>(s_.nodeTtlSeconds * 1000)), channel_, s_.advertise});
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 || r->element[0]->type != REDIS_REPLY_INTEGER ||
      r->element[1]->type != REDIS_REPLY_INTEGER)
    return fail("cannot register with " + where + ": " + (r && r->type == REDIS_REPLY_ERROR ? r->str : "no answer"));
  sweepsSeen_ = r->element[1]->integer;
  if (r->element[0]->integer != 1)
    return fail("a live node named '" + s_.node + "' is already registered with " + where +
                " (a node that died is forgotten within " + std::to_string(static_cast<int>(s_.nodeTtlSeconds) + 1) +
                " seconds)");
  sub_ = connect(startSeconds, &why);
  if (!sub_ || !subscribe(*sub_)) {
    if (why.empty()) why = sub_ && sub_->c->errstr[0] ? sub_->c->errstr : "no answer";
    leave(*cmd_);  // the name is free again at once for the next try
    return fail("cannot subscribe to " + where + ": " + why);
  }
  bool loaded = resync(*cmd_);
  cmd_.reset();
  running_ = true;
  resyncWanted_ = !loaded;  // the keeper tries again
  stopping_ = false;
  started_ = true;
  keeper_ = std::thread([this] { runKeeper(); });
  subscriber_ = std::thread([this] { runSubscriber(); });
  return true;
}

void RedisDirectory::stopThreads() {
  stopLines();
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  running_ = false;
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  if (subscriber_.joinable()) subscriber_.join();
  sub_.reset();
}

void RedisDirectory::stop() {
  if (!started_) return;
  started_ = false;
  stopThreads();
  cmd_ = connect(std::max(s_.commandSeconds, 1.0), nullptr);
  if (cmd_) {
    // What is still queued first, then everything at once.
    for (int i = 0; i < 64 && !cmd_->dead; ++i) {
      {
        std::lock_guard l(mu_);
        if (pending_.empty()) break;
      }
      if (!sendPending(*cmd_)) break;
    }
    if (!cmd_->dead) leave(*cmd_);
  }
  cmd_.reset();
  std::lock_guard l(mu_);
  for (auto it = mirror_.begin(); it != mirror_.end();) {
    if (it->second.at.node == s_.node) {
      auto e = it->second.entry;
      e.removed = true;
      auto at = it->second.at;
      ++it;
      applyLocked(e, at);
    } else {
      ++it;
    }
  }
}

void RedisDirectory::abandon() {
  if (!started_) return;
  started_ = false;
  stopThreads();
  std::lock_guard lock(linesMu_);
  lines_.clear();
}

bool RedisDirectory::subscribe(Conn& c) {
  auto r = c.run({"SUBSCRIBE", channel_});
  return r && r->type == REDIS_REPLY_ARRAY;
}

// ---- what workers call ----

RoomDirectory::Claim RedisDirectory::claim(const std::string& name, const RoomLocation& at) {
  RoomLocation where = stored(at);
  {
    std::lock_guard lock(mu_);
    // Held here or elsewhere as far as the mirror knows, or one of ours still being released.
    if (mirror_.count(name) || releasing_.count(name)) {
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
    if (!mirror_.count(name)) applyLocked(hidden, own);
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

void RedisDirectory::queueOutLocked(const RoomEntry& e, const RoomLocation& at) {
  RoomLocation where = stored(at);
  Pending p{e.name, rr::encodeLocation(where), rr::encodeRecord(e, where), e.removed};
  if (e.removed) ++releasing_[e.name];
  auto it = pendingAt_.find(e.name);
  if (it != pendingAt_.end()) {
    if (pending_[it->second].removed) --releasing_[e.name];
    if (releasing_[e.name] <= 0) releasing_.erase(e.name);
    pending_[it->second] = std::move(p);
  } else {
    pendingAt_[e.name] = pending_.size();
    pending_.push_back(std::move(p));
  }
}

void RedisDirectory::publish(const RoomLocation& at, const std::vector<RoomEntry>& changed) {
  if (changed.empty()) return;
  RoomLocation own = at;
  own.node = s_.node;
  {
    std::lock_guard lock(mu_);
    for (auto& e : changed) {
      applyLocked(e, own);
      queueOutLocked(e, own);
    }
  }
  wake_.notify_all();
}

std::optional<RoomLocation> RedisDirectory::find(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = mirror_.find(name);
  if (it == mirror_.end()) return std::nullopt;
  return it->second.at;
}

void RedisDirectory::listing(std::vector<RoomEntry>& out) {
  std::lock_guard lock(mu_);
  for (auto& [name, k] : mirror_)
    if (k.entry.visible) out.push_back(k.entry);
}

void RedisDirectory::takeChanges(const RoomLocation& at, std::vector<RoomEntry>& out) {
  std::lock_guard lock(mu_);
  auto& q = queues_[at.worker];
  out.insert(out.end(), q.begin(), q.end());
  q.clear();
}

void RedisDirectory::withdraw(const RoomLocation& at) {
  {
    std::lock_guard lock(mu_);
    std::vector<Known> gone;
    for (auto& [name, k] : mirror_)
      if (k.at.node == s_.node && k.at.worker == at.worker) gone.push_back(k);
    for (auto& k : gone) {
      k.entry.removed = true;
      k.entry.playerCount = 0;
      applyLocked(k.entry, k.at);
      queueOutLocked(k.entry, k.at);
    }
  }
  wake_.notify_all();
}

RedisDirectory::Stats RedisDirectory::stats() const {
  Stats s;
  s.claimed = n_.claimed;
  s.taken = n_.taken;
  s.unavailable = n_.unavailable;
  s.sent = n_.sent;
  s.received = n_.received;
  s.malformed = n_.malformed;
  s.untrusted = n_.untrusted;
  s.conflicts = n_.conflicts;
  s.overflowed = n_.overflowed;
  s.nodesSwept = n_.nodesSwept;
  s.reconnects = n_.reconnects;
  return s;
}

// ---- the mirror ----

void RedisDirectory::applyLocked(const RoomEntry& e, const RoomLocation& at) {
  auto it = mirror_.find(e.name);
  bool wasListed = it != mirror_.end() && it->second.entry.visible;
  if (e.removed) {
    // Only the holder's removal counts: the name may be another node's room by now.
    if (it == mirror_.end() || it->second.at.node != at.node) return;
    mirror_.erase(it);
    if (!wasListed) return;
  } else {
    if (it != mirror_.end() && it->second.entry == e && it->second.at == at) return;
    mirror_[e.name] = Known{e, at};
    // A hidden room is told once, so that lists drop it, and then not at all.
    if (!e.visible && !wasListed) return;
  }
  for (auto& [worker, q] : queues_) {
    q.push_back(e);
    if (q.size() > s_.maxQueuedChanges) {
      q.pop_front();
      ++n_.overflowed;
    }
  }
}

void RedisDirectory::onMessage(const std::string& payload) {
  rr::Changes m;
  if (!rr::decodeChanges(payload, m)) {
    ++n_.malformed;
    return;
  }
  n_.malformed += m.malformed;
  // Our own changes are in the mirror already, from publish and claim.
  if (!m.sweep && m.origin == s_.node) return;
  std::lock_guard lock(mu_);
  bool originLive = m.origin == s_.node || nodes_.count(m.origin);
  for (auto& [e, at] : m.records) {
    // A node speaks for its own rooms at its own host; a sweep only removes.
    if ((!m.sweep && at.node != m.origin) || (m.sweep && !e.removed)) {
      ++n_.malformed;
      continue;
    }
    // Our rooms are ours to tell: a sweep of this node (after a lapse) is undone by the
    // keeper putting them back, and lobbies here never lose them.
    if (at.node == s_.node) continue;
    // A sweep of a node that lives as far as this one knows waits for the next refresh
    // of the live nodes, which shows whether it is gone.
    bool believed = m.sweep ? originLive && !nodes_.count(at.node) : originLive && (e.removed || believedLocked(at));
    if (!believed) {
      ++n_.untrusted;
      continue;
    }
    applyLocked(e, at);
    if (snapshotting_) touched_.insert(e.name);
    ++n_.received;
  }
}

// The live nodes and their hosts, as Redis has them now (dead ones are swept on the way).
// True when they changed: records of a node just learned of may have been dropped.
bool RedisDirectory::refreshNodes(Conn& c) {
  auto r = c.eval(rs::kSweep, {s_.prefix, channel_, s_.node});
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements < 1 || r->element[0]->type != REDIS_REPLY_INTEGER) return false;
  if (r->element[0]->integer > 0) {
    n_.nodesSwept += static_cast<std::uint64_t>(r->element[0]->integer);
    if (s_.log) s_.log("directory: removed the rooms of " + std::to_string(r->element[0]->integer) + " node(s) gone silent");
  }
  std::map<std::string, std::string> live;
  for (std::size_t i = 1; i + 1 < r->elements; i += 2) {
    auto* n = r->element[i];
    auto* h = r->element[i + 1];
    if (n->type != REDIS_REPLY_STRING || h->type != REDIS_REPLY_STRING) continue;
    std::string node(n->str, n->len), host(h->str, h->len);
    if (node != s_.node && validNodeName(node) && validAdvertiseHost(host)) live.emplace(std::move(node), std::move(host));
  }
  std::lock_guard lock(mu_);
  if (live == nodes_) return false;
  nodes_ = std::move(live);
  return true;
}

// The directory as Redis has it now, over the mirror. A change the channel brings while
// the read is on its way is as new as the read or newer, so it is kept: the read must not
// undo it (a lobby would show the older count until the next change of that room).
bool RedisDirectory::resync(Conn& c) {
  refreshNodes(c);
  {
    std::lock_guard lock(mu_);
    snapshotting_ = true;
    touched_.clear();
  }
  auto endSnapshot = [&] {
    std::lock_guard lock(mu_);
    snapshotting_ = false;
    touched_.clear();
  };
  auto both = c.eval(rs::kSnapshot, {s_.prefix});
  if (!both || both->type != REDIS_REPLY_ARRAY || both->elements != 2 || both->element[0]->type != REDIS_REPLY_ARRAY ||
      both->element[1]->type != REDIS_REPLY_ARRAY) {
    endSnapshot();
    return false;
  }
  const redisReply* r = both->element[0];
  const redisReply* held = both->element[1];
  std::map<std::string, Known> snapshot;
  std::size_t untrusted = 0;
  {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
      auto* k = r->element[i];
      auto* v = r->element[i + 1];
      if (k->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING) {
        ++n_.malformed;
        continue;
      }
      std::string name(k->str, k->len);
      auto rec = rr::decodeLobbyRecord(name, std::string_view(v->str, v->len));
      if (!rec) {
        ++n_.malformed;
        continue;
      }
      if (rec->at.node == s_.node) continue;
      if (!believedLocked(rec->at)) {
        ++untrusted;
        continue;
      }
      snapshot.emplace(name, Known{rec->entry, rec->at});
    }
  }
  // Names claimed and not listed yet are in the rooms hash alone: hidden entries here,
  // so that they are found as their claims would have had them.
  {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i + 1 < held->elements; i += 2) {
      auto* k = held->element[i];
      auto* v = held->element[i + 1];
      if (k->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING) continue;
      std::string name(k->str, k->len);
      if (snapshot.count(name)) continue;
      auto loc = rr::decodeLocation(std::string_view(v->str, v->len));
      RoomEntry hidden{name, true, false, false, 0, 0};
      if (!loc || !rr::phoneAccepts(hidden)) {
        ++n_.malformed;
        continue;
      }
      if (loc->node == s_.node) continue;
      if (!believedLocked(*loc)) {
        ++untrusted;
        continue;
      }
      snapshot.emplace(name, Known{hidden, *loc});
    }
  }
  n_.untrusted += untrusted;
  std::lock_guard lock(mu_);
  for (auto& name : touched_) snapshot.erase(name);
  std::vector<Known> gone;
  for (auto& [name, k] : mirror_)
    if (k.at.node != s_.node && !snapshot.count(name) && !touched_.count(name)) gone.push_back(k);
  for (auto& k : gone) {
    k.entry.removed = true;
    applyLocked(k.entry, k.at);
  }
  for (auto& [name, k] : snapshot) {
    auto it = mirror_.find(name);
    // A name this node holds stays ours here, whatever Redis says.
    if (it != mirror_.end() && it->second.at.node == s_.node) continue;
    if (it != mirror_.end() && it->second.at.node != k.at.node) {
      auto old = it->second.entry;
      old.removed = true;
      applyLocked(old, it->second.at);
    }
    applyLocked(k.entry, k.at);
  }
  snapshotting_ = false;
  touched_.clear();
  return true;
}

// ---- the directory's own thread ----

bool RedisDirectory::keepAlive(Conn& c) {
  auto r = c.eval(rs::kKeepAlive, {s_.prefix, s_.node, token_,
                                   std::to_string(static_cast<long>(s_.nodeTtlSeconds * 1000)), s_.advertise});
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 || r->element[0]->type != REDIS_REPLY_INTEGER ||
      r->element[1]->type != REDIS_REPLY_INTEGER)
    return !c.dead;
  const long long code = r->element[0]->integer, sweeps = r->element[1]->integer;
  // Swept while we lived: the key lapsed, another node removed our rooms, and a refresh of
  // ours that timed out here ran in Redis after all and registered us again unseen.
  const bool swept = sweeps != sweepsSeen_;
  sweepsSeen_ = sweeps;
  if (code == 2 || code == 3 || swept) {
    // The key had lapsed (a stall, or a Redis that lost its data) or was written over
    // (no live node can have taken it: a name is registered only while its key is
    // free, and ours is refreshed well inside its expiry). Either way the name is ours
    // again, and every room of ours goes back in; Redis tells the other nodes.
    if (code == 3) ++n_.conflicts;
    if (s_.log)
      s_.log("directory: node '" + s_.node + "' " +
             (code == 2   ? "registered again"
              : code == 3 ? "took back its key, which held another value"
                          : "found its rooms removed by another node while it lived") +
             "; putting its rooms back");
    std::lock_guard lock(mu_);
    for (auto& [name, k] : mirror_)
      if (k.at.node == s_.node && !pendingAt_.count(name)) queueOutLocked(k.entry, k.at);
  }
  return true;
}

bool RedisDirectory::leave(Conn& c) {
  auto r = c.eval(rs::kLeave, {s_.prefix, s_.node, token_, channel_});
  return r && r->type == REDIS_REPLY_INTEGER;
}

bool RedisDirectory::sendPending(Conn& c) {
  std::vector<Pending> batch;
  {
    std::lock_guard lock(mu_);
    if (pending_.empty()) return true;
    std::size_t n = std::min(pending_.size(), kBatch);
    batch.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.begin() + n));
    pending_.erase(pending_.begin(), pending_.begin() + n);
    pendingAt_.clear();
    for (std::size_t i = 0; i < pending_.size(); ++i) pendingAt_[pending_[i].name] = i;
  }
  std::vector<std::string> args{s_.prefix, s_.node, token_, channel_, rr::encodeHeader(s_.node)};
  for (auto& p : batch) {
    args.push_back(p.name);
    args.push_back(p.loc);
    args.push_back(p.blob);
    args.push_back(p.removed ? "1" : "0");
  }
  auto r = c.eval(rs::kPublish, args);
  bool sent = r && r->type == REDIS_REPLY_ARRAY && r->elements == 2 && r->element[0]->type == REDIS_REPLY_INTEGER &&
              r->element[0]->integer >= 0;
  std::lock_guard lock(mu_);
  if (!sent) {
    // Back in front, unless a newer change of the same name came meanwhile.
    std::vector<Pending> keep;
    for (auto& p : batch)
      if (!pendingAt_.count(p.name)) keep.push_back(std::move(p));
      else if (p.removed && --releasing_[p.name] <= 0) releasing_.erase(p.name);
    pending_.insert(pending_.begin(), std::make_move_iterator(keep.begin()), std::make_move_iterator(keep.end()));
    pendingAt_.clear();
    for (std::size_t i = 0; i < pending_.size(); ++i) pendingAt_[pending_[i].name] = i;
    if (r && r->type == REDIS_REPLY_ERROR && s_.log) s_.log(std::string("directory: Redis refused a change: ") + r->str);
    return false;
  }
  n_.sent += batch.size();
  if (r->element[1]->type == REDIS_REPLY_INTEGER && r->element[1]->integer > 0) {
    n_.conflicts += static_cast<std::uint64_t>(r->element[1]->integer);
    if (s_.log) s_.log("directory: " + std::to_string(r->element[1]->integer) + " room name(s) of this node held by another");
  }
  for (auto& p : batch)
    if (p.removed && --releasing_[p.name] <= 0) releasing_.erase(p.name);
  return true;
}

void RedisDirectory::runKeeper() {
  std::unique_ptr<Conn> c;
  const auto beat = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s_.keepAliveSeconds));
  auto nextBeat = Clock::now() + beat;
  auto retry = Clock::now();
  bool lost = false;
  bool held = false;  // Redis refused the last changes: wait for the next refresh
  bool resyncOwed = false;
  while (running_) {
    auto now = Clock::now();
    if (!c && now >= retry) {
      c = connect(std::max(s_.commandSeconds, 1.0), nullptr);
      if (!c) {
        retry = now + std::chrono::milliseconds(250);
      } else if (lost) {
        ++n_.reconnects;
        lost = false;
        held = false;
        nextBeat = now;
        if (s_.log) s_.log("directory: reconnected to Redis");
      }
    }
    if (c) {
      bool beatNow = false;
      {
        std::lock_guard lock(mu_);
        std::swap(beatNow, beatNow_);
      }
      bool nodesChanged = false, beating = false;
      if (now >= nextBeat || beatNow) {
        nextBeat = now + beat;
        held = false;
        beating = true;
        if (keepAlive(*c)) nodesChanged = refreshNodes(*c);
      }
      // A node just trusted again may have had its changes dropped here meanwhile: they
      // are in Redis, and a read of it is what brings them.
      bool wantResync = nodesChanged || (beating && resyncOwed);
      {
        std::lock_guard lock(mu_);
        wantResync = wantResync || resyncWanted_;
        resyncWanted_ = false;
      }
      // One that fails (Redis answered, but not with the directory) is owed until it is done.
      if (wantResync && !c->dead) resyncOwed = !resync(*c);
      while (!held && !c->dead && running_) {
        {
          std::lock_guard lock(mu_);
          if (pending_.empty()) break;
        }
        if (!sendPending(*c)) {
          // Most likely the key lapsed: refresh soon, then send again.
          held = true;
          nextBeat = std::min(nextBeat, Clock::now() + std::chrono::milliseconds(200));
        }
      }
      if (c->dead) {
        if (wantResync) {
          std::lock_guard lock(mu_);
          resyncWanted_ = true;
        }
        if (!lost && s_.log) s_.log("directory: lost the connection to Redis");
        c.reset();
        lost = true;
        retry = Clock::now() + std::chrono::milliseconds(250);
        continue;
      }
    }
    std::unique_lock lock(mu_);
    wake_.wait_until(lock, c ? nextBeat : retry, [&] {
      return stopping_ || (c && (resyncWanted_ || beatNow_ || (!pending_.empty() && !held)));
    });
  }
}

void RedisDirectory::runSubscriber() {
  std::unique_ptr<Conn> c = std::move(sub_);
  bool lost = false;
  // A connection that went quiet may be half open (a peer gone without a word): a ping
  // after a silence, and a new connection when not even that is answered.
  const auto quiet = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * s_.keepAliveSeconds));
  auto lastHeard = Clock::now();
  bool pinged = false;
  auto drop = [&] {
    c.reset();
    lost = true;
  };
  while (running_) {
    if (!c) {
      c = connect(std::max(s_.commandSeconds, 1.0), nullptr);
      if (!c || !subscribe(*c)) {
        c.reset();
        for (int i = 0; i < 5 && running_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (lost) {
        ++n_.reconnects;
        lost = false;
      }
      lastHeard = Clock::now();
      pinged = false;
      // Whatever was said while we were away: the keeper reads the directory again.
      {
        std::lock_guard lock(mu_);
        resyncWanted_ = true;
      }
      wake_.notify_all();
    }
    void* raw = nullptr;
    if (redisReaderGetReply(c->c->reader, &raw) != REDIS_OK) {
      drop();
      continue;
    }
    if (raw) {
      Conn::Reply r(static_cast<redisReply*>(raw));
      lastHeard = Clock::now();
      pinged = false;
      if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 && r->element[0]->type == REDIS_REPLY_STRING &&
          std::string(r->element[0]->str, r->element[0]->len) == "message" &&
          r->element[2]->type == REDIS_REPLY_STRING)
        onMessage(std::string(r->element[2]->str, r->element[2]->len));
      continue;
    }
    pollfd pfd{c->c->fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, 200);
    if (n > 0) {
      if (redisBufferRead(c->c) != REDIS_OK) drop();
      continue;
    }
    auto now = Clock::now();
    if (!pinged && now - lastHeard > quiet) {
      redisAppendCommand(c->c, "PING");
      int done = 0;
      while (!done)
        if (redisBufferWrite(c->c, &done) != REDIS_OK) break;
      if (!done) drop();
      pinged = true;
    } else if (pinged && now - lastHeard > 2 * quiet) {
      if (s_.log) s_.log("directory: the change channel went silent; subscribing again");
      drop();
    }
  }
}

}  // namespace server
