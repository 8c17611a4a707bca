// What the Redis room directory costs a worker and how fast it tells other nodes, against
// a redis-server of its own on loopback:
//   directory_bench [--rooms N]
// claim (a script on Redis), find from the mirror and from Redis, a lobby change from
// publish on one node to takeChanges on another, and how long a node killed without a
// word stays listed (default refresh 1 s, expiry 3 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../tests/support/redis_process.h"
#include "server/redis_directory.h"

using Clock = std::chrono::steady_clock;
using server::RedisDirectory;
using server::RoomLocation;

namespace {

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
  std::printf("%-34s n %6zu  p50 %8.1f us  p99 %8.1f us  max %8.1f us\n", what, v.size(), at(0.5), at(0.99), v.back());
}

std::unique_ptr<RedisDirectory> node(int port, const std::string& name) {
  server::RedisSettings s;
  s.port = port;
  s.node = name;
  s.advertise = "127.0.0.1";
  auto d = std::make_unique<RedisDirectory>(s);
  std::string why;
  if (!d->start(&why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  int rooms = 2000;
  for (int i = 1; i + 1 < argc; ++i)
    if (!std::strcmp(argv[i], "--rooms")) rooms = std::max(10, std::atoi(argv[i + 1]));
  testsupport::RedisProcess redis;
  if (!redis.start()) {
    std::fprintf(stderr, "redis-server did not start\n");
    return 1;
  }
  auto a = node(redis.port(), "a");
  auto b = node(redis.port(), "b");
  RoomLocation atA{"a", 0, "", 5057}, atB{"b", 0, "", 5057};
  std::vector<netproto::RoomEntry> sink;
  b->takeChanges(atB, sink);

  std::vector<double> claim, findHit, findMiss, change;
  for (int i = 0; i < rooms; ++i) {
    std::string name = "room " + std::to_string(i);
    auto t0 = Clock::now();
    a->claim(name, atA);
    claim.push_back(us(Clock::now() - t0));
  }
  // One room at a time: the time from publish on A to the change in B's queue.
  for (int i = 0; i < rooms; ++i) {
    std::string name = "room " + std::to_string(i);
    auto t0 = Clock::now();
    a->publish(atA, {netproto::RoomEntry{name, true, true, false, 1, 2}});
    for (;;) {
      sink.clear();
      b->takeChanges(atB, sink);
      if (!sink.empty()) break;
      std::this_thread::yield();
    }
    change.push_back(us(Clock::now() - t0));
  }
  for (int i = 0; i < rooms; ++i) {
    auto t0 = Clock::now();
    b->find("room " + std::to_string(i));
    findHit.push_back(us(Clock::now() - t0));
    t0 = Clock::now();
    b->find("absent " + std::to_string(i));
    findMiss.push_back(us(Clock::now() - t0));
  }
  std::vector<double> listing;
  for (int i = 0; i < 100; ++i) {
    std::vector<netproto::RoomEntry> out;
    auto t0 = Clock::now();
    b->listing(out);
    listing.push_back(us(Clock::now() - t0));
  }
  report("claim (Redis script)", claim);
  report("publish on A -> takeChanges on B", change);
  report("find, in the mirror", findHit);
  report("find, missing (Redis read)", findMiss);
  report(("listing of " + std::to_string(rooms) + " rooms").c_str(), listing);

  // Three threads claiming at once share the node's one connection.
  std::vector<double> contended[3];
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rooms / 3; ++i) {
        auto t0 = Clock::now();
        a->claim("busy " + std::to_string(t) + " " + std::to_string(i), RoomLocation{"a", t, "", 5057});
        contended[t].push_back(us(Clock::now() - t0));
      }
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& c : contended) all.insert(all.end(), c.begin(), c.end());
  report("claim, 3 workers at once", all);

  // A node that dies: how long its rooms stay listed elsewhere.
  auto t0 = Clock::now();
  a->abandon();
  for (;;) {
    std::vector<netproto::RoomEntry> out;
    b->listing(out);
    if (out.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::printf("a killed node's %d rooms gone from the other's lobby after %.2f s\n", rooms,
              std::chrono::duration<double>(Clock::now() - t0).count());
  return 0;
}
