#pragma once
// The Lua scripts the nodes run in Redis, each one step that no other node can split.
// Their keys are built from the prefix (ARGV[1] unless said otherwise), so none names
// its keys up front; what lives under each key is described in redis_directory.h.
#include <string>

namespace server::redis_scripts {

// ARGV: prefix, node, token, ttl ms, channel, advertised host. {1, sweeps}: registered (the
// node's rooms from an earlier life swept); {0, 0}: a live node has the name. `sweeps` is
// how often the node's rooms have been swept so far.
extern const std::string kRegister;
// ARGV: prefix, node, token, ttl ms, advertised host. {code, sweeps}; code 1: refreshed;
// 2: had lapsed and is registered again; 3: held another value (written over by someone)
// and is ours again. When sweeps grew since the node last looked, its rooms were swept
// while it lived, whatever the code (the reply that said 2 may have been lost).
extern const std::string kKeepAlive;
// ARGV: prefix, node, token, name, location, channel, header, record. 1: claimed, and
// the record (a hidden entry) published so that every node can find the name at once;
// 0: taken; -1: this node is not registered.
extern const std::string kClaim;
// ARGV: prefix, node, token, channel, header, then per change: name, location, record,
// removed ('1' or '0'). A change applies only to a name this node holds (or one nobody
// holds, which it takes back: Redis may have lost it). {applied, held by others}; {-1, 0}
// when the node is not registered.
extern const std::string kPublish;
// ARGV: prefix, channel, this node. Sweeps every node whose key is gone; returns
// {swept, node, host, node, host...}: the live nodes with their advertised hosts.
extern const std::string kSweep;
// ARGV: prefix, node, token, channel. A clean stop: the key and every room at once (not
// when another process holds the name by now).
extern const std::string kLeave;
// ARGV: prefix. {lobby hash, rooms hash} as HGETALL gives them, read in one step.
extern const std::string kSnapshot;

}  // namespace server::redis_scripts
