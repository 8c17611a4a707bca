// The worker pool apart from its threads: binding, placement, the process's figures.
#include "server/workers.h"

#include <gtest/gtest.h>

#include <set>

TEST(WorkerPool, EachBindsItsOwnPortAndNewRoomsSpreadOverThem) {
  server::Workers pool(server::ServiceSettings{}, server::WorkerOptions{3});
  std::string error;
  ASSERT_TRUE(pool.start("127.0.0.1", 0, &error)) << error;
  std::set<std::uint16_t> ports;
  for (int k = 0; k < 3; ++k) ports.insert(pool.port(k));
  EXPECT_EQ(ports.size(), 3u);

  // Idle workers: each new room goes to the one with the fewest rooms placed lately,
  // worker 0 (which has the arriving phones) last.
  std::vector<int> placed;
  for (int i = 0; i < 6; ++i) placed.push_back(pool.place().worker);
  EXPECT_NE(placed[0], 0);
  EXPECT_EQ(std::set<int>(placed.begin(), placed.begin() + 3).size(), 3u) << "three rooms, three workers";
  EXPECT_EQ(std::set<int>(placed.begin() + 3, placed.end()).size(), 3u);
  auto at = pool.place();
  EXPECT_EQ(at.port, pool.port(at.worker));
  EXPECT_TRUE(at.host.empty()) << "the host the phones used";
}

TEST(WorkerPool, APortTakenByAnotherWorkerFailsTheStartWithTheWorkersName) {
  server::Workers first(server::ServiceSettings{}, server::WorkerOptions{1});
  ASSERT_TRUE(first.start("127.0.0.1", 0));
  std::uint16_t taken = first.port(0);
  ASSERT_GT(taken, 1);
  // Worker 1 of the second pool would need the port the first holds.
  server::Workers second(server::ServiceSettings{}, server::WorkerOptions{2});
  std::string error;
  EXPECT_FALSE(second.start("127.0.0.1", static_cast<std::uint16_t>(taken - 1), &error));
  EXPECT_NE(error.find("worker"), std::string::npos) << error;
}
