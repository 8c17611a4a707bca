#pragma once
// RedisConnection: one blocking hiredis connection with a timeout on every command.
// Once a command fails on the wire the context is of no further use (hiredis' rule):
// `dead` says so, and the owner drops it and connects again later.
#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace server {

// Who a node is to Redis when Redis asks (requirepass, or an ACL user). Never logged.
struct RedisAuth {
  std::string user;      // empty: the default user (a plain requirepass)
  std::string password;  // empty: no AUTH at all
};

struct RedisConnection {
  struct Free {
    void operator()(redisReply* r) const;
  };
  using Reply = std::unique_ptr<redisReply, Free>;

  // nullptr, with the reason, when host:port does not answer within seconds or refuses
  // the password (the reason is Redis's own words, which never repeat the password).
  static std::unique_ptr<RedisConnection> open(const std::string& host, int port, double seconds, const RedisAuth& auth,
                                               std::string* error);
  ~RedisConnection();
  RedisConnection() = default;
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  void setTimeout(double seconds);
  // Binary-safe: every argument goes as it is. A null reply marks the connection dead.
  Reply run(const std::vector<std::string>& args);
  // EVAL body with no keys (the scripts build theirs from the prefix) and these ARGV.
  Reply eval(const std::string& body, std::vector<std::string> args);

  redisContext* c = nullptr;
  bool dead = false;
};

timeval toTimeval(double seconds);

}  // namespace server
