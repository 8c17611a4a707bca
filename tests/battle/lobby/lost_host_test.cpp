// Two copies of the game on one machine, the first serving the second: when the first
// quits, the second's Retry finds nobody on the shipped port and starts a service of its
// own there, as a copy that finds no service at its start does. Real ENet on loopback.
#include <chrono>
#include <random>
#include <thread>

#include "battle/lobby/lobby_phones.h"
#include "server/enet_server.h"

namespace lobby_test {
namespace {

using LostHost = LobbyPhones;

TEST_F(LostHost, RetryStartsAServiceWhenTheServingCopyHasQuit) {
  netproto::ConnectionSettings shipped;
  shipped.appId = "battle2d";
  shipped.protocolVersion = netproto::kProtocolVersion;
  // A port below the kernel's range for port 0 (32768 up): once the first copy quits,
  // no other test's service started on port 0 can take it before the retry does.
  std::string why;
  std::unique_ptr<server::EmbeddedService> first;
  std::mt19937 pick(std::random_device{}());
  for (int tries = 0; !first && tries < 50; ++tries)
    first = server::EmbeddedService::start(server::serviceSettingsFor(shipped), "127.0.0.1",
                                           20000 + pick() % 12000, &why);
  ASSERT_TRUE(first) << why;
  const unsigned port = first->port();
  dir.write("settings/network.json", R"({"host": "127.0.0.1", "port": )" + std::to_string(port) +
                                         R"(, "appId": "battle2d", "protocolVersion": )" +
                                         std::to_string(netproto::kProtocolVersion) + "}");

  World w(WorldOptions{.assetsDir = dir.root(), .seed = 1, .name = "second"});
  std::unique_ptr<server::EmbeddedService> own;
  int starts = 0;
  net(w).setServiceStarter([&](const netproto::ConnectionSettings& s) {
    ++starts;
    if (!own) own = server::ensureServiceFor(s);
  });
  w.loadScene("Lobby");
  // Wall-clock waits: the link is real.
  auto waitFor = [&](const std::function<bool()>& cond, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond() && std::chrono::steady_clock::now() < until) {
      w.runFrame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
  };
  ASSERT_TRUE(waitFor([&] { return net(w).inLobby() && atMenu(w); }, 30));
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(own) << "the first copy serves the port: nothing to start";

  first.reset();  // the serving copy's window is closed
  SceneObject* panel = w.find("ConnectionLost/Panel");
  ASSERT_TRUE(waitFor([&] { return panel->activeSelf(); }, 40)) << "the loss was never shown";
  EXPECT_EQ(w.find("ConnectionLost/Panel/Message")->get<Text>()->text, "Connection lost");

  w.find("ConnectionLost/Panel/Retry")->get<Button>()->click();
  ASSERT_TRUE(waitFor([&] { return net(w).inLobby() && atMenu(w); }, 30)) << "the retry found no service";
  EXPECT_TRUE(own) << "the retry did not start a service here";
  ASSERT_TRUE(own);
  EXPECT_EQ(own->port(), port);
  EXPECT_FALSE(panel->activeSelf());
}

}  // namespace
}  // namespace lobby_test
