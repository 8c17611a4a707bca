#include "server/redis_directory.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <msgpack.hpp>
#include <random>

namespace server {
namespace {

using netproto::RoomEntry;

constexpr std::size_t kMaxName = 4096;        // bytes of a room name in a record
constexpr std::size_t kMaxPayload = 16 << 20;  // bytes of one pub/sub message
constexpr std::size_t kBatch = 256;            // changes per script call

// A dead node's rooms: out of the directory, and a removal for every lobby. Shared by the
// scripts below; keys are built from the prefix, so every script names none up front.
const char* kSweepNode = R"lua(
local function sweepNode(p, node, chan, sweeper)
  local owner = node .. '|'
  local blobs = {}
  for _, name in ipairs(redis.call('SMEMBERS', p .. 'noderooms:' .. node)) do
    local cur = redis.call('HGET', p .. 'rooms', name)
    if cur and string.sub(cur, 1, #owner) == owner then
      redis.call('HDEL', p .. 'rooms', name)
      redis.call('HDEL', p .. 'lobby', name)
      blobs[#blobs + 1] = cmsgpack.pack({name, true, false, false, 0, 0, node, 0, '', 0})
    end
  end
  redis.call('DEL', p .. 'noderooms:' .. node)
  if #blobs > 0 then redis.call('PUBLISH', chan, cmsgpack.pack({1, sweeper, 1}) .. table.concat(blobs)) end
  return #blobs
end
)lua";

// ARGV: prefix, node, token, ttl ms, channel. 1: registered; 0: a live node has the name.
const char* kRegister = R"lua(
local p, node, token, ttl, chan = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5]
if not redis.call('SET', p .. 'node:' .. node, token, 'NX', 'PX', ttl) then return 0 end
sweepNode(p, node, chan, node)
redis.call('SADD', p .. 'nodes', node)
return 1
)lua";

// ARGV: prefix, node, token, ttl ms. 1: refreshed; 2: had lapsed, registered again; 0: the
// name is another process's now.
const char* kKeepAlive = R"lua(
local key = ARGV[1] .. 'node:' .. ARGV[2]
local cur = redis.call('GET', key)
if cur == ARGV[3] then redis.call('PEXPIRE', key, ARGV[4]) return 1 end
if cur then return 0 end
redis.call('SET', key, ARGV[3], 'PX', ARGV[4])
redis.call('SADD', ARGV[1] .. 'nodes', ARGV[2])
return 2
)lua";

// ARGV: prefix, node, token, name, location. 1: claimed; 0: taken; -1: not registered.
const char* kClaim = R"lua(
if redis.call('GET', ARGV[1] .. 'node:' .. ARGV[2]) ~= ARGV[3] then return -1 end
if redis.call('HSETNX', ARGV[1] .. 'rooms', ARGV[4], ARGV[5]) == 0 then return 0 end
redis.call('SADD', ARGV[1] .. 'noderooms:' .. ARGV[2], ARGV[4])
return 1
)lua";

// ARGV: prefix, node, token, channel, header, then per change: name, location, record,
// removed ('1' or '0'). A change applies only to a name this node holds (or one nobody
// holds, which it takes back: Redis may have lost it). {applied, held by others}; {-1, 0}
// when the node is not registered.
const char* kPublish = R"lua(
local p, node, token, chan, header = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5]
if redis.call('GET', p .. 'node:' .. node) ~= token then return {-1, 0} end
local owner = node .. '|'
local applied, conflicts = {}, 0
for i = 6, #ARGV, 4 do
  local name, loc, blob, removed = ARGV[i], ARGV[i + 1], ARGV[i + 2], ARGV[i + 3] == '1'
  local cur = redis.call('HGET', p .. 'rooms', name)
  if not cur and not removed then
    redis.call('HSET', p .. 'rooms', name, loc)
    redis.call('SADD', p .. 'noderooms:' .. node, name)
    cur = loc
  end
  if cur and string.sub(cur, 1, #owner) == owner then
    if removed then
      redis.call('HDEL', p .. 'rooms', name)
      redis.call('HDEL', p .. 'lobby', name)
      redis.call('SREM', p .. 'noderooms:' .. node, name)
    else
      if cur ~= loc then redis.call('HSET', p .. 'rooms', name, loc) end
      redis.call('HSET', p .. 'lobby', name, blob)
    end
    applied[#applied + 1] = blob
  elseif cur then
    conflicts = conflicts + 1
  end
end
if #applied > 0 then redis.call('PUBLISH', chan, header .. table.concat(applied)) end
return {#applied, conflicts}
)lua";

// ARGV: prefix, channel, this node. The number of dead nodes swept.
const char* kSweep = R"lua(
local p, chan, me = ARGV[1], ARGV[2], ARGV[3]
local n = 0
for _, node in ipairs(redis.call('SMEMBERS', p .. 'nodes')) do
  if redis.call('EXISTS', p .. 'node:' .. node) == 0 then
    sweepNode(p, node, chan, me)
    redis.call('SREM', p .. 'nodes', node)
    n = n + 1
  end
end
return n
)lua";

// ARGV: prefix, node, token, channel. A clean stop: the key and every room at once (not
// when another process holds the name by now).
const char* kLeave = R"lua(
local key = ARGV[1] .. 'node:' .. ARGV[2]
local cur = redis.call('GET', key)
if cur and cur ~= ARGV[3] then return -1 end
redis.call('DEL', key)
redis.call('SREM', ARGV[1] .. 'nodes', ARGV[2])
return sweepNode(ARGV[1], ARGV[2], ARGV[4], ARGV[2])
)lua";

std::string script(const char* body) { return std::string(kSweepNode) + body; }

bool allOf(const std::string& s, const char* extra) {
  return std::all_of(s.begin(), s.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr(extra, c));
  });
}

bool parseSmallInt(const std::string& s, long max, long& out) {
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stol(s);
  return out <= max;
}

// "node|worker|host|port", as every node writes it.
std::optional<RoomLocation> parseLocation(const std::string& v) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() < 5) {
    auto bar = v.find('|', start);
    parts.push_back(v.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  long worker = 0, port = 0;
  if (parts.size() != 4 || !validNodeName(parts[0]) || !parseSmallInt(parts[1], 65535, worker) ||
      !validAdvertiseHost(parts[2]) || !parseSmallInt(parts[3], 65535, port))
    return std::nullopt;
  return RoomLocation{parts[0], static_cast<int>(worker), parts[2], static_cast<std::uint16_t>(port)};
}

std::string encodeRecord(const RoomEntry& e, const RoomLocation& at) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_array(10);
  pk.pack(e.name);
  pk.pack(e.removed);
  pk.pack(e.open);
  pk.pack(e.visible);
  pk.pack(e.playerCount);
  pk.pack(e.maxPlayers);
  pk.pack(at.node);
  pk.pack(at.worker);
  pk.pack(at.host);
  pk.pack(static_cast<int>(at.port));
  return std::string(buf.data(), buf.size());
}

std::string encodeHeader(const std::string& origin) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_array(3);
  pk.pack(1);
  pk.pack(origin);
  pk.pack(0);
  return std::string(buf.data(), buf.size());
}

const msgpack::unpack_limit kLimits(16, 0, kMaxName, 0, 0, 2);

bool asInt(const msgpack::object& o, long long lo, long long hi, long long& out) {
  if (o.type == msgpack::type::POSITIVE_INTEGER) {
    if (o.via.u64 > static_cast<std::uint64_t>(hi)) return false;
    out = static_cast<long long>(o.via.u64);
  } else if (o.type == msgpack::type::NEGATIVE_INTEGER) {
    out = o.via.i64;
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}
bool asStr(const msgpack::object& o, std::string& out) {
  if (o.type != msgpack::type::STR) return false;
  out.assign(o.via.str.ptr, o.via.str.size);
  return true;
}
bool asBool(const msgpack::object& o, bool& out) {
  if (o.type != msgpack::type::BOOLEAN) return false;
  out = o.via.boolean;
  return true;
}

bool decodeRecord(const msgpack::object& o, RoomEntry& e, RoomLocation& at) {
  if (o.type != msgpack::type::ARRAY || o.via.array.size != 10) return false;
  const msgpack::object* f = o.via.array.ptr;
  long long players = 0, max = 0, worker = 0, port = 0;
  if (!asStr(f[0], e.name) || e.name.empty() || !asBool(f[1], e.removed) || !asBool(f[2], e.open) ||
      !asBool(f[3], e.visible) || !asInt(f[4], 0, 1 << 20, players) || !asInt(f[5], 0, 1 << 20, max) ||
      !asStr(f[6], at.node) || !validNodeName(at.node) || !asInt(f[7], 0, 65535, worker) || !asStr(f[8], at.host) ||
      !asInt(f[9], 0, 65535, port))
    return false;
  // A removal carries no address; anything else must say where its players go.
  if (!e.removed && !validAdvertiseHost(at.host)) return false;
  e.playerCount = static_cast<int>(players);
  e.maxPlayers = static_cast<int>(max);
  at.worker = static_cast<int>(worker);
  at.port = static_cast<std::uint16_t>(port);
  return true;
}

std::string randomToken() {
  std::random_device rd;
  std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(::getpid()));
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 24; ++i) t.push_back(hex[g() & 15]);
  return t;
}

timeval toTimeval(double seconds) {
  timeval tv{};
  tv.tv_sec = static_cast<long>(seconds);
  tv.tv_usec = static_cast<long>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
  return tv;
}

}  // namespace

bool validNodeName(const std::string& name) { return !name.empty() && name.size() <= 64 && allOf(name, "._-"); }
bool validAdvertiseHost(const std::string& host) { return !host.empty() && host.size() <= 253 && allOf(host, ".:_-"); }

// One blocking hiredis connection. Once a command fails on the wire the context is of no
// further use (hiredis' rule), and the owner drops it and connects again later.
struct RedisDirectory::Conn {
  redisContext* c = nullptr;
  bool dead = false;
  ~Conn() {
    if (c) redisFree(c);
  }
  struct Free {
    void operator()(redisReply* r) const { freeReplyObject(r); }
  };
  using Reply = std::unique_ptr<redisReply, Free>;
  Reply run(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
    if (!r) dead = true;
    return Reply(r);
  }
  Reply eval(const std::string& body, std::vector<std::string> args) {
    args.insert(args.begin(), {"EVAL", body, "0"});
    return run(args);
  }
};

RedisDirectory::RedisDirectory(RedisSettings settings) : s_(std::move(settings)) {
  token_ = randomToken();
  channel_ = s_.prefix + "changes";
}

RedisDirectory::~RedisDirectory() { stop(); }

std::unique_ptr<RedisDirectory::Conn> RedisDirectory::connect(double seconds, std::string* error) {
  auto conn = std::make_unique<Conn>();
  conn->c = redisConnectWithTimeout(s_.host.c_str(), s_.port, toTimeval(seconds));
  if (!conn->c || conn->c->err) {
    if (error) *error = conn->c ? conn->c->errstr : "out of memory";
    return nullptr;
  }
  redisSetTimeout(conn->c, toTimeval(seconds));
  redisEnableKeepAlive(conn->c);
  return conn;
}

std::string RedisDirectory::locString(const RoomLocation& at) const {
  return s_.node + "|" + std::to_string(at.worker) + "|" + (at.host.empty() ? s_.advertise : at.host) + "|" +
         std::to_string(at.port);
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
  auto r = cmd_->eval(script(kRegister), {s_.prefix, s_.node, token_,
                                          std::to_string(static_cast<long>(s_.nodeTtlSeconds * 1000)), channel_});
  if (!r || r->type != REDIS_REPLY_INTEGER)
    return fail("cannot register with " + where + ": " + (r && r->type == REDIS_REPLY_ERROR ? r->str : "no answer"));
  if (r->integer != 1)
    return fail("a live node named '" + s_.node + "' is already registered with " + where +
                " (a node that died is forgotten within " + std::to_string(static_cast<int>(s_.nodeTtlSeconds) + 1) +
                " seconds)");
  sub_ = connect(startSeconds, &why);
  if (!sub_ || !subscribe(*sub_)) {
    if (why.empty()) why = sub_ && sub_->c->errstr[0] ? sub_->c->errstr : "no answer";
    leave(*cmd_);  // the name is free again at once for the next try
    return fail("cannot subscribe to " + where + ": " + why);
  }
  resync(*cmd_);
  redisSetTimeout(cmd_->c, toTimeval(s_.commandSeconds));
  if (cmd_->dead) cmd_.reset();
  running_ = true;
  stopping_ = false;
  started_ = true;
  keeper_ = std::thread([this] { runKeeper(); });
  subscriber_ = std::thread([this] { runSubscriber(); });
  return true;
}

void RedisDirectory::stopThreads() {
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
  std::lock_guard lock(cmdMu_);
  if (!cmd_ || cmd_->dead) cmd_ = connect(std::max(s_.commandSeconds, 1.0), nullptr);
  if (cmd_) {
    redisSetTimeout(cmd_->c, toTimeval(std::max(s_.commandSeconds, 1.0)));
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
  std::lock_guard lock(cmdMu_);
  cmd_.reset();
}

bool RedisDirectory::subscribe(Conn& c) {
  auto r = c.run({"SUBSCRIBE", channel_});
  return r && r->type == REDIS_REPLY_ARRAY;
}

// ---- what workers call ----

RoomDirectory::Claim RedisDirectory::claim(const std::string& name, const RoomLocation& at) {
  {
    std::lock_guard lock(mu_);
    // Held here or elsewhere as far as the mirror knows, or one of ours still being released.
    if (mirror_.count(name) || releasing_.count(name)) {
      ++n_.taken;
      return Claim::Taken;
    }
  }
  std::lock_guard lock(cmdMu_);
  auto now = Clock::now();
  if (!cmd_) {
    if (now < cmdRetry_) {
      ++n_.unavailable;
      return Claim::Unavailable;
    }
    cmd_ = connect(s_.commandSeconds, nullptr);
    if (!cmd_) {
      cmdRetry_ = now + std::chrono::milliseconds(500);
      ++n_.unavailable;
      return Claim::Unavailable;
    }
  }
  auto r = cmd_->eval(kClaim, {s_.prefix, s_.node, token_, name, locString(at)});
  if (cmd_->dead) {
    cmd_.reset();
    cmdRetry_ = now + std::chrono::milliseconds(500);
  }
  if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 1) {
    ++n_.claimed;
    return Claim::Claimed;
  }
  if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0) {
    ++n_.taken;
    return Claim::Taken;
  }
  if (r && r->type == REDIS_REPLY_INTEGER) wake_.notify_all();  // not registered: the keeper fixes that
  ++n_.unavailable;
  return Claim::Unavailable;
}

void RedisDirectory::queueOutLocked(const RoomEntry& e, const RoomLocation& at) {
  Pending p{e.name, locString(at), {}, e.removed};
  RoomLocation stored = at;
  stored.node = s_.node;
  if (stored.host.empty()) stored.host = s_.advertise;
  p.blob = encodeRecord(e, stored);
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
  {
    std::lock_guard lock(mu_);
    auto it = mirror_.find(name);
    if (it != mirror_.end()) return it->second.at;
  }
  // Claimed but not listed yet, or a change the channel has not brought: Redis knows.
  std::lock_guard lock(cmdMu_);
  auto now = Clock::now();
  if (!cmd_) {
    if (now < cmdRetry_) return std::nullopt;
    cmd_ = connect(s_.commandSeconds, nullptr);
    if (!cmd_) {
      cmdRetry_ = now + std::chrono::milliseconds(500);
      return std::nullopt;
    }
  }
  auto r = cmd_->run({"HGET", s_.prefix + "rooms", name});
  if (cmd_->dead) {
    cmd_.reset();
    cmdRetry_ = now + std::chrono::milliseconds(500);
  }
  if (!r || r->type != REDIS_REPLY_STRING) return std::nullopt;
  auto at = parseLocation(std::string(r->str, r->len));
  if (!at) ++n_.malformed;
  return at;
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
  if (payload.size() > kMaxPayload) {
    ++n_.malformed;
    return;
  }
  std::vector<std::pair<RoomEntry, RoomLocation>> changes;
  std::size_t off = 0;
  std::string origin;
  long long kind = 0;
  try {
    auto h = msgpack::unpack(payload.data(), payload.size(), off, nullptr, nullptr, kLimits);
    const auto& o = h.get();
    long long version = 0;
    if (o.type != msgpack::type::ARRAY || o.via.array.size != 3 || !asInt(o.via.array.ptr[0], 1, 1, version) ||
        !asStr(o.via.array.ptr[1], origin) || !validNodeName(origin) || !asInt(o.via.array.ptr[2], 0, 1, kind)) {
      ++n_.malformed;
      return;
    }
    // Our own changes are in the mirror already, from publish.
    if (kind == 0 && origin == s_.node) return;
    while (off < payload.size()) {
      auto rec = msgpack::unpack(payload.data(), payload.size(), off, nullptr, nullptr, kLimits);
      RoomEntry e;
      RoomLocation at;
      // A node speaks for its own rooms; a sweep only removes.
      if (!decodeRecord(rec.get(), e, at) || (kind == 0 && at.node != origin) || (kind == 1 && !e.removed)) {
        ++n_.malformed;
        continue;
      }
      changes.emplace_back(std::move(e), std::move(at));
    }
  } catch (const std::exception&) {
    ++n_.malformed;
  }
  std::lock_guard lock(mu_);
  for (auto& [e, at] : changes) {
    // Our rooms are ours to tell: a sweep of this node (after a lapse) is undone by the
    // keeper putting them back, and lobbies here never lose them.
    if (at.node == s_.node) continue;
    applyLocked(e, at);
    ++n_.received;
  }
}

void RedisDirectory::resync(Conn& c) {
  auto r = c.run({"HGETALL", s_.prefix + "lobby"});
  if (!r || r->type != REDIS_REPLY_ARRAY) return;
  std::map<std::string, Known> snapshot;
  for (std::size_t i = 0; i + 1 < r->elements; i += 2) {
    auto* k = r->element[i];
    auto* v = r->element[i + 1];
    if (k->type != REDIS_REPLY_STRING || v->type != REDIS_REPLY_STRING) {
      ++n_.malformed;
      continue;
    }
    std::string name(k->str, k->len);
    try {
      std::size_t off = 0;
      auto h = msgpack::unpack(v->str, v->len, off, nullptr, nullptr, kLimits);
      Known known;
      if (off != v->len || !decodeRecord(h.get(), known.entry, known.at) || known.entry.removed ||
          known.entry.name != name) {
        ++n_.malformed;
        continue;
      }
      if (known.at.node != s_.node) snapshot.emplace(name, std::move(known));
    } catch (const std::exception&) {
      ++n_.malformed;
    }
  }
  std::lock_guard lock(mu_);
  std::vector<Known> gone;
  for (auto& [name, k] : mirror_)
    if (k.at.node != s_.node && !snapshot.count(name)) gone.push_back(k);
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
}

// ---- the directory's own thread ----

bool RedisDirectory::keepAlive(Conn& c) {
  auto r = c.eval(kKeepAlive, {s_.prefix, s_.node, token_, std::to_string(static_cast<long>(s_.nodeTtlSeconds * 1000))});
  if (!r || r->type != REDIS_REPLY_INTEGER) return !c.dead;
  if (r->integer == 2) {
    // The key had lapsed (a stall, or a Redis that lost its data): every room of ours
    // goes back in, and Redis tells the other nodes.
    if (s_.log) s_.log("directory: node '" + s_.node + "' registered again; putting its rooms back");
    std::lock_guard lock(mu_);
    for (auto& [name, k] : mirror_)
      if (k.at.node == s_.node && !pendingAt_.count(name)) queueOutLocked(k.entry, k.at);
  } else if (r->integer == 0) {
    ++n_.conflicts;
    if (s_.log) s_.log("directory: another process holds the node name '" + s_.node + "'");
  }
  return true;
}

bool RedisDirectory::sweep(Conn& c) {
  auto r = c.eval(script(kSweep), {s_.prefix, channel_, s_.node});
  if (r && r->type == REDIS_REPLY_INTEGER && r->integer > 0) {
    n_.nodesSwept += static_cast<std::uint64_t>(r->integer);
    if (s_.log) s_.log("directory: removed the rooms of " + std::to_string(r->integer) + " node(s) gone silent");
  }
  return !c.dead;
}

bool RedisDirectory::leave(Conn& c) {
  auto r = c.eval(script(kLeave), {s_.prefix, s_.node, token_, channel_});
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
  std::vector<std::string> args{s_.prefix, s_.node, token_, channel_, encodeHeader(s_.node)};
  for (auto& p : batch) {
    args.push_back(p.name);
    args.push_back(p.loc);
    args.push_back(p.blob);
    args.push_back(p.removed ? "1" : "0");
  }
  auto r = c.eval(kPublish, args);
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
      if (now >= nextBeat) {
        nextBeat = now + beat;
        held = false;
        if (keepAlive(*c)) sweep(*c);
      }
      bool wantResync = false;
      {
        std::lock_guard lock(mu_);
        std::swap(wantResync, resyncWanted_);
      }
      if (wantResync && !c->dead) resync(*c);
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
      return stopping_ || (c && (resyncWanted_ || (!pending_.empty() && !held)));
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
