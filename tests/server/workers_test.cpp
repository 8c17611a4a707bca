// The worker pool apart from its threads: binding, placement, the process's figures.
#include "server/workers.h"

#include <gtest/gtest.h>

#include <set>

TEST(WorkerPool, EachBindsItsOwnPortBesideTheDoorAndNewRoomsSpreadOverThem) {
  server::Workers pool(server::ServiceSettings{}, server::WorkerOptions{3});
  std::string error;
  ASSERT_TRUE(pool.start("127.0.0.1", 0, &error)) << error;
  std::set<std::uint16_t> ports{pool.doorPort()};
  for (int k = 0; k < 3; ++k) ports.insert(pool.port(k));
  EXPECT_EQ(ports.size(), 4u) << "a door and three ports of their own";

  // Idle workers: of equals, the worker the phone came in at keeps its room; then each
  // new room goes to the one with the fewest rooms placed lately.
  EXPECT_EQ(pool.place(2).worker, 2);
  std::vector<int> placed;
  for (int i = 0; i < 5; ++i) placed.push_back(pool.place(2).worker);
  EXPECT_NE(placed[0], 2) << "worker 2 has a room placed on it already";
  EXPECT_EQ(std::set<int>(placed.begin(), placed.begin() + 2).size(), 2u);
  EXPECT_EQ(std::set<int>({2, placed[0], placed[1]}).size(), 3u) << "three rooms, three workers";
  auto at = pool.place(0);
  EXPECT_EQ(at.port, pool.port(at.worker)) << "a Redirect leads to the worker's own port, never the door";
  EXPECT_TRUE(at.host.empty()) << "the host the phones used";
}

TEST(WorkerPool, APortHeldElsewhereFailsTheStartAndSaysWhich) {
  server::Workers first(server::ServiceSettings{}, server::WorkerOptions{2});
  ASSERT_TRUE(first.start("127.0.0.1", 0));
  struct Case {
    const char* what;
    std::uint16_t port;
    const char* says;
  };
  // Worker 0's own port (the door's + 1) is one the first pool holds; and the first
  // pool's door, which a second process must not share.
  const Case cases[] = {{"an own port", static_cast<std::uint16_t>(first.port(0) - 1), "worker 0"},
                        {"the door", first.doorPort(), "door"}};
  for (const Case& c : cases) {
    server::Workers second(server::ServiceSettings{}, server::WorkerOptions{2});
    std::string error;
    EXPECT_FALSE(second.start("127.0.0.1", c.port, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
  }
  // A single worker has no door: its port is where phones arrive.
  server::Workers one(server::ServiceSettings{}, server::WorkerOptions{1});
  ASSERT_TRUE(one.start("127.0.0.1", 0));
  EXPECT_EQ(one.doorPort(), one.port(0));
}
