// Two services sharing one directory, as two workers of one process do.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/local_directory.h"
#include "server/local_service.h"
#include "support/service_phone.h"

namespace np = netproto;
using server::RoomLocation;

namespace {

// Greeted and its welcome read, so that what it takes next is what the test caused.
struct Phone : testsupport::ServicePhone {
  Phone(server::LocalService& s, std::string nick) : ServicePhone(s, std::move(nick)) { take(); }
};

// Matches the removal flag as well as the name, so a list that holds only a room's removal answers
// false to the default question and true when asked with removed set.
bool has(const std::vector<np::RoomEntry>& list, const std::string& name, bool removed = false) {
  return std::any_of(list.begin(), list.end(),
                     [&](const np::RoomEntry& e) { return e.name == name && e.removed == removed; });
}

// By default a new room asked for at a is placed on b, while b has no placing function and makes
// rooms itself. Tests that need a room on a set placeAt to atA first.
class TwoWorkers : public ::testing::Test {
 protected:
  TwoWorkers() {
    // The lambda reads placeAt when it is called, not when it is installed, so a test can move the
    // placement halfway through without calling useDirectory again.
    a.service().useDirectory(&directory, atA, [this] { return placeAt; });
    b.service().useDirectory(&directory, atB);
  }
  // The other workers' changes reach a lobby at its service's tick.
  void tick() {
    a.advance(0);
    b.advance(0);
  }
  server::LocalDirectory directory;  // outlives the services
  RoomLocation atA{"", 0, "", 5057}, atB{"", 1, "", 5058};
  RoomLocation placeAt = atB;
  server::LocalService a, b;
};

}  // namespace

TEST_F(TwoWorkers, ARoomIsListedOnEveryWorkerAndAJoinElsewhereIsRedirected) {
  Phone lobbyA(a, "LA"), lobbyB(b, "LB");
  lobbyA.send(np::JoinLobby{});
  lobbyB.send(np::JoinLobby{});
  lobbyA.take();
  lobbyB.take();

  Phone host(b, "H");
  host.send(np::CreateRoom{"arena", 2, true, true, {}});
  ASSERT_EQ(host.takeOf<np::JoinedRoom>().size(), 1u);
  tick();
  EXPECT_TRUE(has(lobbyA.entries(), "arena"));
  EXPECT_TRUE(has(lobbyB.entries(), "arena"));

  // Joins the lobby after the tick has already delivered the change, so what it sees has to come
  // from the first list. No further tick runs before the check.
  Phone late(a, "Late");
  late.send(np::JoinLobby{});
  EXPECT_TRUE(has(late.entries(), "arena")) << "the first list is the whole directory's";

  Phone guest(a, "G");
  guest.send(np::JoinRoom{"arena"});
  auto sent = guest.takeOf<np::Redirect>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].host, "");
  EXPECT_EQ(sent[0].port, 5058);
  Phone there(b, "G");
  there.send(np::JoinRoom{"arena"});
  EXPECT_EQ(there.takeOf<np::JoinedRoom>().size(), 1u);

  guest.send(np::JoinRoom{"nowhere"});
  auto failed = guest.takeOf<np::JoinFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, np::ErrorCode::NoSuchRoom);
}

TEST_F(TwoWorkers, NamesAreUniqueAcrossWorkersAndFreedWhenTheRoomGoes) {
  Phone lobbyA(a, "LA");
  lobbyA.send(np::JoinLobby{});
  lobbyA.take();
  Phone one(b, "One"), two(b, "Two"), other(a, "Other");
  // Without this a would answer the create with a Redirect to b, since placeAt starts as atB, and
  // other would not get its JoinedRoom.
  placeAt = atA;
  other.send(np::CreateRoom{"x", 2, false, true, {}});  // hidden: its name is held all the same
  ASSERT_EQ(other.takeOf<np::JoinedRoom>().size(), 1u);
  one.send(np::CreateRoom{"x", 2, true, true, {}});
  auto failed = one.takeOf<np::JoinFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, np::ErrorCode::NameTaken);
  tick();
  EXPECT_FALSE(has(lobbyA.entries(), "x")) << "a hidden room is never listed";

  two.send(np::JoinRoom{"x"});
  auto sent = two.takeOf<np::Redirect>();
  ASSERT_EQ(sent.size(), 1u) << "a hidden room is joined by name";
  EXPECT_EQ(sent[0].port, 5057);

  other.send(np::LeaveRoom{false});
  // No tick lies between the leave and this create. The name therefore has to be released as the
  // last player goes, not when the workers next exchange changes.
  one.send(np::CreateRoom{"x", 2, true, true, {}});
  EXPECT_EQ(one.takeOf<np::JoinedRoom>().size(), 1u) << "the name is free again";
}

TEST_F(TwoWorkers, ARemovedRoomLeavesEveryLobby) {
  Phone lobbyA(a, "LA"), lobbyB(b, "LB");
  lobbyA.send(np::JoinLobby{});
  lobbyB.send(np::JoinLobby{});
  Phone host(b, "H");
  host.send(np::CreateRoom{"arena", 2, true, true, {}});
  tick();
  // Reads away the listing of the room, leaving only what the leave causes. The checks below need
  // an entry marked as removed; a room that is merely missing would not satisfy them.
  lobbyA.take();
  lobbyB.take();
  host.send(np::LeaveRoom{false});
  tick();
  EXPECT_TRUE(has(lobbyA.entries(), "arena", true));
  EXPECT_TRUE(has(lobbyB.entries(), "arena", true));
  EXPECT_EQ(directory.size(), 0u);
}

TEST_F(TwoWorkers, TheArrivalWorkerPlacesNewRooms) {
  Phone p(a, "P");
  p.send(np::CreateRoom{"far", 2, true, true, {}});
  auto sent = p.takeOf<np::Redirect>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 5058);
  EXPECT_FALSE(a.service().room("far"));
  EXPECT_EQ(directory.size(), 0u) << "nothing is claimed for a room made elsewhere";

  Phone q(b, "P");
  q.send(np::CreateRoom{"far", 2, true, true, {}});
  ASSERT_EQ(q.takeOf<np::JoinedRoom>().size(), 1u);
  // The placing function still names b, yet the answer is not a Redirect: a name that is already
  // taken wins over the placement.
  p.send(np::CreateRoom{"far", 2, true, true, {}});
  auto failed = p.takeOf<np::JoinFailed>();
  ASSERT_EQ(failed.size(), 1u) << "a taken name is told at once, not after a trip";
  EXPECT_EQ(failed[0].code, np::ErrorCode::NameTaken);

  placeAt = atA;
  p.send(np::CreateRoom{"near", 2, true, true, {}});
  EXPECT_EQ(p.takeOf<np::JoinedRoom>().size(), 1u);
  EXPECT_TRUE(a.service().room("near"));
}

TEST_F(TwoWorkers, APhoneSentToAWorkersOwnPortHasItsRoomMadeThere) {
  // Both workers are doors, and both would place a new room on a.
  b.service().useDirectory(&directory, atB, [this] { return atA; });
  Phone atTheDoor(b, "D");
  atTheDoor.send(np::CreateRoom{"placed", 2, true, true, {}});
  auto sent = atTheDoor.takeOf<np::Redirect>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 5057);

  // One that a Redirect sent to b's own port is not sent on again: a create moves once.
  b.arriveAtOwnPort(true);
  // The placing function of b still returns atA, so this create would be redirected to 5057 like
  // the one above if the phone had not come by b's own port.
  Phone sentHere(b, "S");
  sentHere.send(np::CreateRoom{"here", 2, true, true, {}});
  EXPECT_EQ(sentHere.takeOf<np::JoinedRoom>().size(), 1u);
  EXPECT_TRUE(b.service().room("here"));
  EXPECT_TRUE(sentHere.takeOf<np::Redirect>().empty());
}

TEST_F(TwoWorkers, ARejoinIsSentToTheRoomsWorker) {
  Phone host(b, "H");
  host.send(np::CreateRoom{"r", 2, true, true, {}});
  auto guest = std::make_unique<Phone>(b, "G");
  guest->send(np::JoinRoom{"r"});
  auto joined = guest->takeOf<np::JoinedRoom>();
  ASSERT_EQ(joined.size(), 1u);
  // Closing the link instead of sending LeaveRoom makes b keep actor 2's place, which the token
  // gets back at the end.
  guest->link->close();
  guest.reset();

  Phone back(a, "G");
  back.send(np::Rejoin{"r", 2, joined[0].rejoinToken});
  auto sent = back.takeOf<np::Redirect>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, 5058);
  Phone there(b, "G");
  there.send(np::Rejoin{"r", 2, joined[0].rejoinToken});
  auto again = there.takeOf<np::JoinedRoom>();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].localActor, 2);
}

TEST(RoomDirectory, ARoomIsNotMadeWhenTheDirectoryCannotBeAsked) {
  struct Down : server::LocalDirectory {
    // Only claim is overridden; lookups still go to the working base class. The create therefore
    // fails at the claim and not earlier.
    Claim claim(const std::string&, const RoomLocation&) override { return Claim::Unavailable; }
  } down;
  server::LocalService s;
  s.service().useDirectory(&down, RoomLocation{"", 0, "", 5057});
  Phone p(s, "P");
  p.send(np::CreateRoom{"r", 2, true, true, {}});
  auto failed = p.takeOf<np::JoinFailed>();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].create);
  EXPECT_NE(failed[0].message.find("directory cannot be reached"), std::string::npos) << failed[0].message;
  EXPECT_FALSE(s.service().room("r"));
}

TEST(RoomDirectory, AWorkerThatStopsTakesItsRoomsAlong) {
  server::LocalDirectory directory;
  RoomLocation atA{"", 0, "", 5057}, atB{"", 1, "", 5058};
  server::LocalService a, b;
  a.service().useDirectory(&directory, atA);
  b.service().useDirectory(&directory, atB);
  Phone lobby(a, "L");
  lobby.send(np::JoinLobby{});
  lobby.take();
  Phone host(b, "H");
  host.send(np::CreateRoom{"gone", 2, true, true, {}});
  a.advance(0);
  EXPECT_TRUE(has(lobby.entries(), "gone"));
  // Withdraws by location, while service b still runs and its host is still in the room. The lobby
  // on a gets the removal at its next tick though nobody left.
  directory.withdraw(atB);
  a.advance(0);
  EXPECT_TRUE(has(lobby.entries(), "gone", true));
  EXPECT_FALSE(directory.find("gone"));
}

// A worker that does not ask for its changes for a long time holds a bounded queue and
// then hears the whole list, not a part of it.
TEST(RoomDirectory, AQueueThatOverflowsIsReplacedByTheListing) {
  server::LocalDirectory directory(3);
  RoomLocation slow{"", 1, "", 0}, busy{"", 0, "", 0};
  std::vector<np::RoomEntry> out;
  directory.takeChanges(slow, out);
  for (int i = 0; i < 10; ++i) {
    std::string name = "r" + std::to_string(i);
    ASSERT_EQ(directory.claim(name, busy), server::RoomDirectory::Claim::Claimed);
    directory.publish(busy, {np::RoomEntry{name, true, true, false, 1, 2}});
  }
  // Ten listings and this removal make eleven changes against a queue limit of 3. What slow gets
  // is the present list, r1 to r9, hence 9 entries with no trace of r0.
  directory.publish(busy, {np::RoomEntry{"r0", true, true, true, 0, 2}});
  directory.takeChanges(slow, out);
  EXPECT_EQ(out.size(), 9u);
  EXPECT_FALSE(has(out, "r0"));
  out.clear();
  directory.publish(busy, {np::RoomEntry{"r1", true, false, false, 1, 2}});
  // The first publish hides r1 and this one only alters the player count of a room already hidden,
  // from 1 to 2. Slow gets a single entry for both.
  directory.publish(busy, {np::RoomEntry{"r1", true, false, false, 2, 2}});
  directory.takeChanges(slow, out);
  ASSERT_EQ(out.size(), 1u) << "queued again after the listing; a hidden room is told once";
  EXPECT_FALSE(out[0].visible);
}
