// The mirror of the shared directory on one node ("b"), fed by hand what the change
// channel and a read of Redis would give it.
#include "server/redis_mirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "server/redis_record.h"

namespace {

using netproto::RoomEntry;
using server::RedisMirror;
using server::RoomLocation;
namespace rr = server::redis_record;

const RoomLocation kA{"a", 0, "10.0.0.1", 6000};

std::string change(const RoomEntry& e, const RoomLocation& at = kA) {
  return rr::encodeHeader(at.node) + rr::encodeRecord(e, at);
}
RoomEntry room(const std::string& name, int players) { return RoomEntry{name, true, true, false, players, 2}; }
RoomEntry removal(const std::string& name) { return RoomEntry{name, true, true, true, 0, 2}; }

class RedisMirrorTest : public ::testing::Test {
 protected:
  RedisMirror mirror{"b", 64};

  void SetUp() override { ASSERT_TRUE(mirror.setLive({{"a", "10.0.0.1"}})); }

  // A read of Redis whose lobby hash holds these rooms of node a (the rooms hash the same names).
  void read(const std::vector<RoomEntry>& lobby) {
    std::vector<std::string> keep;
    for (auto& e : lobby) {
      keep.push_back(e.name);
      keep.push_back(rr::encodeRecord(e, kA));
      keep.push_back(rr::encodeLocation(kA));
    }
    std::vector<RedisMirror::Field> l, r;
    for (std::size_t i = 0; i < keep.size(); i += 3) {
      l.emplace_back(keep[i], keep[i + 1]);
      r.emplace_back(keep[i], keep[i + 2]);
    }
    mirror.applyRead(l, r);
  }
  int players(const std::string& name) {
    std::vector<RoomEntry> l;
    mirror.listing(l);
    auto it = std::find_if(l.begin(), l.end(), [&](const RoomEntry& e) { return e.name == name; });
    return it == l.end() ? -1 : it->playerCount;
  }
};

// The read left Redis before the change; the change reached the mirror before the read
// came back. Whatever the read says of that room is older and must not undo it.
TEST_F(RedisMirrorTest, AChangeHeardWhileAReadIsOutIsNotUndoneByTheRead) {
  struct Case {
    const char* what;
    std::vector<RoomEntry> before;  // in the mirror, and in Redis when the read was made
    RoomEntry heard;                // from the channel while the read was out
    int expected;                   // players listed after (-1: not listed)
  };
  const Case cases[] = {
      {"a new player count", {room("r", 1)}, room("r", 2), 2},
      {"a room claimed and listed", {}, room("r", 1), 1},
      {"a room removed", {room("r", 1)}, removal("r"), -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    read({});  // empty the mirror
    for (auto& e : c.before) mirror.takeMessage(change(e));
    mirror.beginRead();
    mirror.takeMessage(change(c.heard));
    read(c.before);
    EXPECT_EQ(players("r"), c.expected);
    // With nothing heard meanwhile, a read is the truth.
    mirror.beginRead();
    read({room("r", 2)});
    EXPECT_EQ(players("r"), 2);
  }
}

// A change of a node this one counts as gone is dropped; once the node is live again
// here, the read that its return calls for brings the change.
TEST_F(RedisMirrorTest, ANodeTrustedAgainHasItsDroppedChangesBackFromTheRead) {
  mirror.takeMessage(change(room("r", 1)));
  ASSERT_EQ(players("r"), 1);
  ASSERT_TRUE(mirror.setLive({}));
  mirror.takeMessage(change(room("r", 2)));
  EXPECT_EQ(players("r"), 1);
  EXPECT_EQ(mirror.counts().untrusted, 1u);

  EXPECT_TRUE(mirror.setLive({{"a", "10.0.0.1"}}));
  EXPECT_FALSE(mirror.setLive({{"a", "10.0.0.1"}})) << "no change, no read wanted";
  mirror.beginRead();
  read({room("r", 2)});
  EXPECT_EQ(players("r"), 2);
}

// A read that brings nothing keeps this node's own rooms, and a failed one changes nothing.
TEST_F(RedisMirrorTest, AReadLeavesOwnRoomsAndAFailedOneLeavesAll) {
  mirror.applyOwn(room("mine", 1), RoomLocation{"b", 0, "", 6000});
  mirror.takeMessage(change(room("r", 1)));
  mirror.beginRead();
  mirror.endRead();
  EXPECT_EQ(players("r"), 1);
  mirror.beginRead();
  read({});
  EXPECT_EQ(players("r"), -1);
  EXPECT_EQ(players("mine"), 1);
  EXPECT_EQ(mirror.own().size(), 1u);
}

}  // namespace
