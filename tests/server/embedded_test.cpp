/*
 * Starts real services on loopback and checks both ways of getting one: ensureServiceFor, which
 * declines with a reason, and startOnFreePort, which fills in the settings for the phones.
 */
#include <gtest/gtest.h>

#include "server/enet_server.h"

// The embedded default stands aside when something holds the port already, and never
// serves settings that name another machine.
TEST(EmbeddedService, StartsOnlyWhereNothingListens) {
  std::string why;
  auto first = server::EmbeddedService::start(server::ServiceSettings{}, "127.0.0.1", 0, &why);
  ASSERT_TRUE(first) << why;
  ASSERT_NE(first->port(), 0);

  netproto::ConnectionSettings s;
  s.port = first->port();
  // first must stay alive up to here, since it is what holds the port.
  EXPECT_FALSE(server::ensureServiceFor(s, &why));
  EXPECT_NE(why.find("listening on 127.0.0.1:" + std::to_string(s.port) + " already"), std::string::npos) << why;

  s.host = "192.0.2.7";
  EXPECT_FALSE(server::ensureServiceFor(s, &why));
  EXPECT_NE(why.find("not this machine"), std::string::npos) << why;
}

TEST(EmbeddedService, FreePortKeepsTheShippedIdentity) {
  netproto::ConnectionSettings shipped;
  shipped.appId = "battle2d";
  // Port 1 must not reach the phones: they get the port the service really took, with the shipped
  // appId.
  shipped.port = 1;
  netproto::ConnectionSettings phones;
  auto e = server::startOnFreePort(shipped, phones);
  ASSERT_TRUE(e);
  EXPECT_EQ(phones.port, e->port());
  EXPECT_EQ(phones.appId, "battle2d");
  EXPECT_EQ(phones.host, "127.0.0.1");
}
