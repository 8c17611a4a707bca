// The descriptor budget: its arithmetic, and its count of a worker held against a real one.
#include "server/web_fd_limit.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include "server/enet_server.h"
#include "server/redis_directory.h"
#include "support/redis_process.h"

namespace {

// This process's open descriptors now (the directory read's own counts every time alike).
long openFiles() {
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return -1;
  long n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

TEST(OpenFiles, PeersFitTheDescriptorLimit) {
  using server::OpenFileUse;
  struct Case {
    long limit;
    int maxPeers;
    OpenFileUse use;
    int want;
  } cases[] = {
      {1048576, 4000, {4, true, true, true}, 4000},  // plenty: as asked
      {1024, 4000, {1, false, false, false}, 954},   // Debian's soft limit: 64 spare, 6 for the worker
      {1024, 4000, {2, false, false, false}, 471},   // shared by the workers, 9 each with the door
      {1024, 4000, {4, true, false, false}, 229},    // 10 each with a claim line, 2 for the node
      {1024, 4000, {1, false, true, false}, 937},    // the metrics port's listener and 16
      {1024, 4000, {1, false, false, true}, 763},    // the plain-http door's listener and a quarter
      {1024, 100, {2, false, false, false}, 100},
      {60, 4000, {1, false, false, false}, 1},       // never none
      {1024, 4000, {0, false, false, false}, 954},   // no workers counts as one
  };
  for (const auto& c : cases) {
    int got = server::peersForOpenFiles(c.limit, c.maxPeers, c.use);
    EXPECT_EQ(got, c.want) << c.limit << " descriptors, " << c.use.workers << " workers";
    if (got > 1 && got < c.maxPeers) {
      EXPECT_LE(server::descriptorsFor(got, c.use), c.limit);
      EXPECT_GT(server::descriptorsFor(got + 1, c.use), c.limit) << "one more would fit";
    }
  }
}

// A worker as room-server runs it with --web: its own port, with several workers the
// door too, and a first turn of its loop (which makes the copies of the ENet sockets it
// waits on). What it holds is what the budget counts, and all of it goes with it.
TEST(OpenFiles, AWorkerHoldsWhatTheBudgetCounts) {
  for (bool door : {false, true}) {
    long before = openFiles();
    {
      server::EnetServer worker(server::ServiceSettings{});
      worker.serveWeb(server::WebSettings{});
      std::string error;
      ASSERT_TRUE(worker.start("127.0.0.1", 0, &error)) << error;
      if (door) {
        ASSERT_TRUE(worker.openDoor("127.0.0.1", 0, &error)) << error;
      }
      worker.serviceOnce(0);
      EXPECT_EQ(openFiles() - before, server::workerDescriptors(door, false)) << (door ? "with" : "without") << " the door";
    }
    EXPECT_EQ(openFiles(), before) << "a worker gone leaves no descriptor behind";
  }
}

// A node's own connections to Redis, then a claim line for each worker that claims.
TEST(OpenFiles, ANodeAndEachWorkerHoldTheRedisConnectionsTheBudgetCounts) {
  if (!testsupport::redisServerInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh installs it)";
  testsupport::RedisProcess redis;
  ASSERT_TRUE(redis.start()) << "redis-server did not answer on port " << redis.port();
  server::RedisSettings s;
  s.port = redis.port();
  s.node = "a";
  s.advertise = "10.0.0.1";
  server::RedisDirectory node(s);
  long before = openFiles();
  std::string why;
  ASSERT_TRUE(node.start(&why)) << why;
  // Per worker, what Redis adds; for the node, what is left of the difference it makes.
  auto withRedis = [](int workers, bool redis) {
    return server::descriptorsFor(0, server::OpenFileUse{workers, redis, false, false});
  };
  long line = server::workerDescriptors(true, true) - server::workerDescriptors(true, false);
  long nodeOwn = withRedis(1, true) - withRedis(1, false) - line;
  // The node's threads connect on their own: waited for, not looked at once.
  EXPECT_TRUE(testsupport::waitFor([&] { return openFiles() - before == nodeOwn; }))
      << openFiles() - before << " descriptors for the node, the budget counts " << nodeOwn;
  const struct {
    int worker;
    const char* room;
  } claims[] = {{0, "first"}, {1, "second"}, {0, "third"}};
  for (const auto& c : claims)
    ASSERT_EQ(node.claim(c.room, server::RoomLocation{"a", c.worker, "", static_cast<std::uint16_t>(6000 + c.worker)}),
              server::RoomDirectory::Claim::Claimed)
        << c.room;
  EXPECT_EQ(openFiles() - before, nodeOwn + 2 * line) << "a line for each of the two workers that claimed";
}

}  // namespace
