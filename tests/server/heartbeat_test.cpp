// The service's half of the heartbeat: a ping is answered at once, greeted or in a room,
// and a flood of pings is limited like any other flood.
#include <gtest/gtest.h>

#include "server/local_service.h"

namespace np = netproto;

namespace {

// Polling empties the link, and replies other than Pong are dropped uncounted. The tests therefore
// also call it without using the result, to clear the answers to a Hello or CreateRoom before
// counting.
int pongsIn(np::ClientLink& link) {
  std::vector<np::LinkEvent> ev;
  link.poll(ev);
  int n = 0;
  for (auto& e : ev)
    if (e.kind == np::LinkEvent::Kind::Message)
      if (auto m = np::decodeService(e.bytes); m && std::holds_alternative<np::Pong>(*m)) ++n;
  return n;
}

void send(np::ClientLink& link, const np::ClientMessage& m) { link.send(np::encode(m), np::Channel::Reliable); }

TEST(ServiceHeartbeat, APingIsAnsweredAtOnceWhereverThePhoneIs) {
  server::LocalService svc;
  auto link = svc.connect();
  send(*link, np::Hello{np::kProtocolVersion, "battle2d", "A"});
  pongsIn(*link);
  send(*link, np::Ping{});
  EXPECT_EQ(pongsIn(*link), 1) << "in no room";
  send(*link, np::CreateRoom{"arena", 2, true, true, {}});
  pongsIn(*link);
  send(*link, np::Ping{});
  send(*link, np::Ping{});
  EXPECT_EQ(pongsIn(*link), 2) << "in a room";
  EXPECT_EQ(svc.service().stats().malformed, 0u);
}

TEST(ServiceHeartbeat, PingsCountInTheMessageRate) {
  server::ServiceSettings s;
  s.maxMessagesPerSecond = 10;
  // Set far above the number of surplus pings, so that this limit does not end the run early.
  s.maxBadMessages = 1000;
  server::LocalService svc(s);
  auto link = svc.connect();
  send(*link, np::Hello{np::kProtocolVersion, "battle2d", "A"});
  // The hello and 30 pings make 31 messages; 10 are let through and 21 are limited. One of the 10
  // is the hello, which leaves 9 pongs.
  for (int i = 0; i < 30; ++i) send(*link, np::Ping{});
  EXPECT_EQ(svc.service().stats().rateLimited, 21u) << "one second's worth, the hello included";
  EXPECT_EQ(pongsIn(*link), 9);
}

// The first message must be a Hello: a ping in its place gets no pong and counts as one refusal.
TEST(ServiceHeartbeat, APingBeforeTheHelloIsNoHello) {
  server::LocalService svc;
  auto link = svc.connect();
  send(*link, np::Ping{});
  EXPECT_EQ(pongsIn(*link), 0);
  EXPECT_EQ(svc.service().stats().refused, 1u);
}

}  // namespace
