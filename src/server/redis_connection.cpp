/*
 * Wraps hiredis' C calls so that contexts and replies are freed by their owners. open connects,
 * sets the command timeout and logs in where there is a password; eval puts its script in front of
 * the arguments and goes through run, the one place that sends a command and sets dead.
 */
#include "server/redis_connection.h"

#include <hiredis/hiredis.h>

namespace server {

void RedisConnection::Free::operator()(redisReply* r) const { freeReplyObject(r); }

timeval toTimeval(double seconds) {
  // Splits off the whole seconds and scales the rest: 2.25 becomes 2 s and 250000 µs.
  timeval tv{};
  tv.tv_sec = static_cast<long>(seconds);
  tv.tv_usec = static_cast<long>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
  return tv;
}

std::unique_ptr<RedisConnection> RedisConnection::open(const std::string& host, int port, double seconds,
                                                       const RedisAuth& auth, std::string* error) {
  // Owned from the start, so each early return below also frees the hiredis context.
  auto conn = std::make_unique<RedisConnection>();
  conn->c = redisConnectWithTimeout(host.c_str(), port, toTimeval(seconds));
  if (!conn->c || conn->c->err) {
    if (error) *error = conn->c ? conn->c->errstr : "out of memory";
    return nullptr;
  }
  conn->setTimeout(seconds);
  redisEnableKeepAlive(conn->c);
  if (!auth.password.empty()) {
    std::vector<std::string> args{"AUTH"};
    if (!auth.user.empty()) args.push_back(auth.user);
    args.push_back(auth.password);
    auto r = conn->run(args);
    if (!r || r->type == REDIS_REPLY_ERROR) {
      if (error) *error = std::string("Redis refused the password: ") + (r ? r->str : "no answer");
      return nullptr;
    }
  }
  return conn;
}

RedisConnection::~RedisConnection() {
  if (c) redisFree(c);
}

void RedisConnection::setTimeout(double seconds) { redisSetTimeout(c, toTimeval(seconds)); }

RedisConnection::Reply RedisConnection::run(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lens;
  for (auto& a : args) {
    // Pointers into args, with lengths beside them, so zero bytes pass; args must stay unchanged
    // until the command returns.
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data()));
  if (!r) dead = true;
  return Reply(r);
}

RedisConnection::Reply RedisConnection::eval(const std::string& body, std::vector<std::string> args) {
  args.insert(args.begin(), {"EVAL", body, "0"});
  return run(args);
}

}  // namespace server
