// RedisDirectory's keeper: the node's own thread (claims have theirs). It refreshes the
// node's key (and puts the node's rooms back when Redis lost them), learns which nodes
// live and where their phones go (sweeping the rooms of nodes gone silent), sends the
// outbox, and reads the whole directory again when the live nodes change or the change
// channel was lost for a while.
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>

#include <algorithm>

#include "server/redis_record.h"
#include "server/redis_scripts.h"

namespace server {
namespace {

namespace rs = redis_scripts;
namespace rr = redis_record;

constexpr std::size_t kBatch = 256;  // changes per script call

}  // namespace

// The live nodes and their hosts, as Redis has them now (dead ones are swept on the way).
// True when they changed: records of a node just trusted again may have been dropped.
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
  return mirror_.setLive(std::move(live));
}

// The directory as Redis has it now, over the mirror. A change the channel brings while
// the read is on its way is as new as the read or newer, so it is kept: the read must not
// undo it (a lobby would show the older count until the next change of that room).

// The directory as Redis has it now, laid over the mirror (which keeps what the channel
// tells it while the read is on its way).
bool RedisDirectory::resync(Conn& c) {
  refreshNodes(c);
  mirror_.beginRead();
  auto r = c.eval(rs::kSnapshot, {s_.prefix});
  if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2 || r->element[0]->type != REDIS_REPLY_ARRAY ||
      r->element[1]->type != REDIS_REPLY_ARRAY) {
    mirror_.endRead();
    return false;
  }
  auto fields = [&](const redisReply* hash) {
    std::vector<RedisMirror::Field> out;
    std::size_t bad = 0;
    for (std::size_t i = 0; i + 1 < hash->elements; i += 2) {
      auto* k = hash->element[i];
      auto* v = hash->element[i + 1];
      if (k->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING) ++bad;
      else out.emplace_back(std::string_view(k->str, k->len), std::string_view(v->str, v->len));
    }
    mirror_.countMalformed(bad);
    return out;
  };
  mirror_.applyRead(fields(r->element[0]), fields(r->element[1]));
  return true;
}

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
    for (auto& k : mirror_.own())
      if (!outbox_.waiting(k.entry.name)) queueOutLocked(k.entry, k.at);
  }
  return true;
}

bool RedisDirectory::leave(Conn& c) {
  auto r = c.eval(rs::kLeave, {s_.prefix, s_.node, token_, channel_});
  return r && r->type == REDIS_REPLY_INTEGER;
}

bool RedisDirectory::sendPending(Conn& c) {
  std::vector<RedisOutbox::Change> batch;
  {
    std::lock_guard lock(mu_);
    batch = outbox_.take(kBatch);
  }
  if (batch.empty()) return true;
  std::vector<std::string> args{s_.prefix, s_.node, token_, channel_, rr::encodeHeader(s_.node)};
  for (auto& p : batch) {
    args.push_back(p.name);
    args.push_back(p.location);
    args.push_back(p.record);
    args.push_back(p.removed ? "1" : "0");
  }
  auto r = c.eval(rs::kPublish, args);
  bool sent = r && r->type == REDIS_REPLY_ARRAY && r->elements == 2 && r->element[0]->type == REDIS_REPLY_INTEGER &&
              r->element[0]->integer >= 0;
  std::lock_guard lock(mu_);
  if (!sent) {
    outbox_.failed(std::move(batch));
    if (r && r->type == REDIS_REPLY_ERROR && s_.log) s_.log(std::string("directory: Redis refused a change: ") + r->str);
    return false;
  }
  n_.sent += batch.size();
  if (r->element[1]->type == REDIS_REPLY_INTEGER && r->element[1]->integer > 0) {
    n_.conflicts += static_cast<std::uint64_t>(r->element[1]->integer);
    if (s_.log) s_.log("directory: " + std::to_string(r->element[1]->integer) + " room name(s) of this node held by another");
  }
  outbox_.sent(batch);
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
          if (outbox_.empty()) break;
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
      return stopping_ || (c && (resyncWanted_ || beatNow_ || (!outbox_.empty() && !held)));
    });
  }
}

}  // namespace server
