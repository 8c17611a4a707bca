// RedisDirectory's start and stop, and what the workers call between: their lobby
// changes go to the mirror at once and to the outbox for the keeper to send; finds,
// listings and changes are read from the mirror.
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "server/redis_record.h"
#include "server/redis_scripts.h"

namespace server {
namespace {

using netproto::RoomEntry;
namespace rs = redis_scripts;
namespace rr = redis_record;

// Makes 24 hex digits, each from the low four bits of one draw. The process id is mixed into the
// seed, so processes that got equal device values still start apart. The token goes to Redis with
// this node's registration and with its claims.
std::string randomToken() {
  std::random_device rd;
  std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid()));
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 24; ++i) t.push_back(hex[g() & 15]);
  return t;
}

}  // namespace

RedisDirectory::RedisDirectory(RedisSettings settings)
    : s_(std::move(settings)),
      token_(randomToken()),
      channel_(s_.prefix + "changes"),
      mirror_(s_.node, s_.maxQueuedChanges) {}

// stop returns at once if start never succeeded, yet claimLater may have begun line threads all
// the same, so they are joined here too. After a full stop this second pass finds only lines made
// since.
RedisDirectory::~RedisDirectory() {
  stop();
  stopLines();
}

std::unique_ptr<RedisDirectory::Conn> RedisDirectory::connect(double seconds, std::string* error) {
  return Conn::open(s_.host, s_.port, seconds, s_.auth, error);
}

bool redisAuthFromEnvironment(RedisAuth& out, std::string* error) {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  // An unset variable reads as empty. With no password and no file the result is still true, and
  // connections then send no AUTH.
  out = RedisAuth{env("ROOM_SERVER_REDIS_USER"), env("ROOM_SERVER_REDIS_PASSWORD")};
  const std::string file = env("ROOM_SERVER_REDIS_PASSWORD_FILE");
  if (file.empty()) return true;
  if (!out.password.empty()) {
    if (error) *error = "ROOM_SERVER_REDIS_PASSWORD and ROOM_SERVER_REDIS_PASSWORD_FILE are both set; give one";
    return false;
  }
  std::ifstream in(file);
  // Only the first line counts, and a carriage return at its end is removed: a file holding
  // "abc\r\n" gives "abc". An empty or unreadable file is an error, so a node does not quietly go
  // on without a password.
  if (in) std::getline(in, out.password);
  if (!out.password.empty() && out.password.back() == '\r') out.password.pop_back();
  if (out.password.empty()) {
    if (error) *error = "cannot read a password from ROOM_SERVER_REDIS_PASSWORD_FILE (" + file + ")";
    return false;
  }
  return true;
}

// The form of a location that other nodes are given: this node's name, and the advertised host
// where the worker left the host empty. The mirror's copy of our own rooms keeps the host as the
// worker gave it.
RoomLocation RedisDirectory::stored(const RoomLocation& at) const {
  RoomLocation out = at;
  out.node = s_.node;
  if (out.host.empty()) out.host = s_.advertise;
  return out;
}

// Registers the name, subscribes, and only then loads the rooms, so that changes published during
// the load arrive on sub_ rather than falling between the two. A failure lets both connections go
// before a thread has started, so start can be called again. A load that fails does not fail the
// start.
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
  // The reply must be exactly two integers; anything else, a script error included, counts as a
  // failed registration. The first is 1 when the name is ours.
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
    // Must come before fail, which lets go of the connection this uses.
    leave(*cmd_);  // the name is free again at once for the next try
    return fail("cannot subscribe to " + where + ": " + why);
  }
  bool loaded = resync(*cmd_);
  cmd_.reset();
  running_ = true;
  // The flags are set before the threads are created, so both begin with settled values.
  resyncWanted_ = !loaded;  // the keeper tries again
  stopping_ = false;
  started_ = true;
  keeper_ = std::thread([this] { runKeeper(); });
  subscriber_ = std::thread([this] { runSubscriber(); });
  return true;
}

void RedisDirectory::stopThreads() {
  // The line threads end first, while the keeper and subscriber still run.
  stopLines();
  {
    std::lock_guard lock(mu_);
    // Set under mu_, so a thread that tests it under that lock before waiting on wake_ cannot miss
    // the notify below.
    stopping_ = true;
  }
  running_ = false;
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  if (subscriber_.joinable()) subscriber_.join();
  // Freed only once the subscriber thread has been joined.
  sub_.reset();
}

void RedisDirectory::stop() {
  if (!started_) return;
  // Cleared first, so a second stop, or the one in the destructor, does nothing.
  started_ = false;
  stopThreads();
  // A fresh connection, used by this thread alone now that the others have ended. If Redis cannot
  // be reached, the sending is skipped and the mirror is still cleared below.
  cmd_ = connect(std::max(s_.commandSeconds, 1.0), nullptr);
  if (cmd_) {
    // What is still queued first, then everything at once.
    for (int i = 0; i < 64 && !cmd_->dead; ++i) {
      {
        std::lock_guard l(mu_);
        if (outbox_.empty()) break;
      }
      // A batch that fails ends the loop, and the loop is bounded too, so a stop cannot go on
      // sending for ever.
      if (!sendPending(*cmd_)) break;
    }
    if (!cmd_->dead) leave(*cmd_);
  }
  cmd_.reset();
  std::lock_guard l(mu_);
  for (auto& k : mirror_.own()) {
    // Marked removed in the mirror only; unlike withdraw, nothing is queued, as no keeper is left
    // to send it.
    k.entry.removed = true;
    mirror_.applyOwn(k.entry, k.at);
  }
}

// Ends the threads but sends Redis nothing, neither the queued changes nor a leave, so the
// registration stays there until it expires.
void RedisDirectory::abandon() {
  if (!started_) return;
  started_ = false;
  stopThreads();
  std::lock_guard lock(linesMu_);
  // The threads must be joined by now, as stopThreads has seen to: destroying a std::thread that
  // is still joinable ends the process.
  lines_.clear();
}

// ---- what workers call ----

void RedisDirectory::queueOutLocked(const RoomEntry& e, const RoomLocation& at) {
  // The caller holds mu_, which guards the outbox. The record is encoded here, so the queued
  // change no longer depends on the caller's entry.
  RoomLocation where = stored(at);
  outbox_.queue(RedisOutbox::Change{e.name, rr::encodeLocation(where), rr::encodeRecord(e, where), e.removed});
}

void RedisDirectory::publish(const RoomLocation& at, const std::vector<RoomEntry>& changed) {
  if (changed.empty()) return;
  RoomLocation own = at;
  own.node = s_.node;
  {
    // One lock over the whole batch and over both steps, so the mirror and the outbox take changes
    // in the same order even when several workers publish at once.
    std::lock_guard lock(mu_);
    for (auto& e : changed) {
      mirror_.applyOwn(e, own);
      queueOutLocked(e, own);
    }
  }
  // Notified after the lock is released, so the woken thread does not run straight into it.
  wake_.notify_all();
}

std::optional<RoomLocation> RedisDirectory::find(const std::string& name) { return mirror_.find(name); }

void RedisDirectory::listing(std::vector<RoomEntry>& out) { mirror_.listing(out); }

void RedisDirectory::takeChanges(const RoomLocation& at, std::vector<RoomEntry>& out) {
  mirror_.takeChanges(at.worker, out);
}

void RedisDirectory::withdraw(const RoomLocation& at) {
  {
    std::lock_guard lock(mu_);
    // Covers the rooms of this one worker; those of the node's other workers stay listed.
    for (auto& k : mirror_.own(at.worker)) {
      k.entry.removed = true;
      k.entry.playerCount = 0;
      mirror_.applyOwn(k.entry, k.at);
      queueOutLocked(k.entry, k.at);
    }
  }
  wake_.notify_all();
}

RedisDirectory::Stats RedisDirectory::stats() const {
  // The mirror's counts are read first and the directory's own after them, so the figures do not
  // belong to one exact instant.
  auto m = mirror_.counts();
  Stats s;
  s.claimed = n_.claimed;
  s.taken = n_.taken;
  s.unavailable = n_.unavailable;
  s.sent = n_.sent;
  s.received = m.received;
  s.malformed = m.malformed;
  s.untrusted = m.untrusted;
  s.conflicts = n_.conflicts;
  s.overflowed = m.overflowed;
  s.nodesSwept = n_.nodesSwept;
  s.reconnects = n_.reconnects;
  return s;
}

}  // namespace server
