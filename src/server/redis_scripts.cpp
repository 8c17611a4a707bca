/*
 * Holds the scripts that keep node registration, room ownership and the lobby in step. A node
 * registers with a token, keeps its key alive, and claims and publishes under that token; a lapsed
 * key lets another node sweep its rooms. The rooms hash decides who owns a name, and the noderooms
 * sets are an index that tells a sweep where to look. Changes to rooms go out on the channel from
 * the same script that makes them.
 */
#include "server/redis_scripts.h"

namespace server::redis_scripts {
namespace {

// A dead node's rooms: out of the directory, and a removal for every lobby. Shared by the
// scripts that need it.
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
  -- Counted, so that a node whose key lapsed learns of it even when the reply that
  -- registered it again was lost (a command that timed out still runs later).
  redis.call('HINCRBY', p .. 'sweeps', node, 1)
  if #blobs > 0 then redis.call('PUBLISH', chan, cmsgpack.pack({1, sweeper, 1}) .. table.concat(blobs)) end
  return #blobs
end
)lua";

// The function is local in Lua, so it has to stand before the body that calls it. It checks each
// indexed name against the rooms hash and leaves names that now belong to others; the '|' in the
// compared prefix keeps node "a" from matching "ab|...".
std::string withSweep(const char* body) { return std::string(kSweepNode) + body; }

}  // namespace

// NX lets one process win the name, and the sweep comes after that, so a refused start touches no
// rooms. The sweep also raises the counter before it is read: a first registration returns {1, 1}.
const std::string kRegister = withSweep(R"lua(
local p, node, token, ttl, chan, host = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6]
if not redis.call('SET', p .. 'node:' .. node, token, 'NX', 'PX', ttl) then return {0, 0} end
sweepNode(p, node, chan, node)
redis.call('SADD', p .. 'nodes', node)
redis.call('HSET', p .. 'advertise', node, host)
return {1, tonumber(redis.call('HGET', p .. 'sweeps', node))}
)lua");

// A missing key reads as false in Lua, which leads to code 2. Codes 2 and 3 write the set entry
// and the host again, because a sweep removes both; code 1 just extends the key.
const std::string kKeepAlive = R"lua(
local p, node, token, ttl, host = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5]
local key = p .. 'node:' .. node
local swept = tonumber(redis.call('HGET', p .. 'sweeps', node) or '0')
local cur = redis.call('GET', key)
if cur == token then redis.call('PEXPIRE', key, ttl) return {1, swept} end
redis.call('SET', key, token, 'PX', ttl)
redis.call('SADD', p .. 'nodes', node)
redis.call('HSET', p .. 'advertise', node, host)
if cur then return {3, swept} end
return {2, swept}
)lua";

// The rooms hash can hold a name the lobby hash lacks, since a claim writes the first and a later
// publish the second.
const std::string kSnapshot = R"lua(
return {redis.call('HGETALL', ARGV[1] .. 'lobby'), redis.call('HGETALL', ARGV[1] .. 'rooms')}
)lua";

// The token check comes first, so a process whose key lapsed or changed hands claims nothing.
// HSETNX then settles a race for the name.
const std::string kClaim = R"lua(
local p, node, token, name, loc, chan, header, record = ARGV[1], ARGV[2], ARGV[3], ARGV[4], ARGV[5], ARGV[6], ARGV[7], ARGV[8]
if redis.call('GET', p .. 'node:' .. node) ~= token then return -1 end
if redis.call('HSETNX', p .. 'rooms', name, loc) == 0 then return 0 end
redis.call('SADD', p .. 'noderooms:' .. node, name)
redis.call('PUBLISH', chan, header .. record)
return 1
)lua";

// Changes start at ARGV[6] in groups of four: two of them make 13 arguments, read at 6 and 10. A
// removal of a name nobody holds counts neither as applied nor as a conflict, so sending one again
// does no harm.
const std::string kPublish = R"lua(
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

// The count stays in out[1] and pairs follow: one dead node and two live ones give five elements.
// A missing host becomes '' to keep the pairs aligned.
const std::string kSweep = withSweep(R"lua(
local p, chan, me = ARGV[1], ARGV[2], ARGV[3]
local out = {0}
for _, node in ipairs(redis.call('SMEMBERS', p .. 'nodes')) do
  if redis.call('EXISTS', p .. 'node:' .. node) == 0 then
    sweepNode(p, node, chan, me)
    redis.call('SREM', p .. 'nodes', node)
    redis.call('HDEL', p .. 'advertise', node)
    out[1] = out[1] + 1
  else
    out[#out + 1] = node
    out[#out + 1] = redis.call('HGET', p .. 'advertise', node) or ''
  end
end
return out
)lua");

// A key that has already lapsed does not stop the sweep; another token does, with -1. Otherwise
// the result is the number of rooms removed.
const std::string kLeave = withSweep(R"lua(
local key = ARGV[1] .. 'node:' .. ARGV[2]
local cur = redis.call('GET', key)
if cur and cur ~= ARGV[3] then return -1 end
redis.call('DEL', key)
redis.call('SREM', ARGV[1] .. 'nodes', ARGV[2])
redis.call('HDEL', ARGV[1] .. 'advertise', ARGV[2])
return sweepNode(ARGV[1], ARGV[2], ARGV[4], ARGV[2])
)lua");

}  // namespace server::redis_scripts
