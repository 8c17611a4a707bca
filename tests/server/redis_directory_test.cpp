// Three nodes sharing one redis-server of the test's own.
#include "server/redis_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <msgpack.hpp>

#include "server/local_service.h"
#include "server/redis_record.h"
#include "server/redis_scripts.h"
#include "support/redis_process.h"
#include "support/service_phone.h"

namespace {

using netproto::RoomEntry;
using server::RedisDirectory;
using server::RoomDirectory;
using server::RoomLocation;
using testsupport::waitFor;

class RedisDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::redisServerInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(redis.start()) << "redis-server did not answer on port " << redis.port();
    for (const char* name : {"a", "b", "c"}) nodes.push_back(makeNode(name));
    for (auto& n : nodes) {
      std::string why;
      ASSERT_TRUE(n->start(&why)) << why;
    }
  }

  std::unique_ptr<RedisDirectory> makeNode(const std::string& name, std::size_t maxQueued = 65536,
                                           double commandSeconds = 0.25, server::RedisAuth auth = {}) {
    server::RedisSettings s;
    s.auth = std::move(auth);
    s.maxQueuedChanges = maxQueued;
    s.commandSeconds = commandSeconds;
    s.port = redis.port();
    s.node = name;
    s.advertise = "10.0.0." + std::to_string(name[0] - 'a' + 1);
    // Quicker than the defaults so that a dead node goes soon; still many refreshes a lapse.
    s.keepAliveSeconds = 0.3;
    s.nodeTtlSeconds = 2.0;
    return std::make_unique<RedisDirectory>(s);
  }

  static RoomLocation at(const std::string& node, int worker = 0) {
    return RoomLocation{node, worker, "", static_cast<std::uint16_t>(6000 + worker)};
  }
  static bool listed(RedisDirectory& d, const std::string& name, int players = -1) {
    std::vector<RoomEntry> l;
    d.listing(l);
    return std::any_of(l.begin(), l.end(), [&](const RoomEntry& e) {
      return e.name == name && (players < 0 || e.playerCount == players);
    });
  }
  // Collects what a worker's lobby is told until `done` holds.
  static bool changesUntil(RedisDirectory& d, std::vector<RoomEntry>& seen,
                           const std::function<bool(const std::vector<RoomEntry>&)>& done) {
    return waitFor([&] {
      d.takeChanges(at(d.node()), seen);
      return done(seen);
    });
  }
  static bool has(const std::vector<RoomEntry>& v, const std::string& name, bool removed, int players = -1) {
    return std::any_of(v.begin(), v.end(), [&](const RoomEntry& e) {
      return e.name == name && e.removed == removed && (players < 0 || e.playerCount == players);
    });
  }

  // A command from a client of the test's own, as any client of that Redis may send.
  struct FreeReply {
    void operator()(redisReply* r) const { freeReplyObject(r); }
  };
  std::unique_ptr<redisReply, FreeReply> command(const std::vector<std::string>& args) {
    if (!raw) {
      timeval tv{2, 0};
      raw.reset(redisConnectWithTimeout("127.0.0.1", redis.port(), tv));
      if (!raw || raw->err) {
        ADD_FAILURE() << "no connection of the test's own to Redis";
        raw.reset();
        return nullptr;
      }
    }
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    auto* r = redisCommandArgv(raw.get(), static_cast<int>(args.size()), argv.data(), lens.data());
    return std::unique_ptr<redisReply, FreeReply>(static_cast<redisReply*>(r));
  }

  testsupport::RedisProcess redis;
  std::vector<std::unique_ptr<RedisDirectory>> nodes;

 private:
  struct FreeContext {
    void operator()(redisContext* c) const { redisFree(c); }
  };
  std::unique_ptr<redisContext, FreeContext> raw;
};

TEST_F(RedisDirectoryTest, ANameIsClaimedOnceAcrossNodesAndReleasedByItsRemoval) {
  auto& a = *nodes[0];
  auto& b = *nodes[1];
  auto& c = *nodes[2];
  EXPECT_EQ(a.claim("arena", at("a", 1)), RoomDirectory::Claim::Claimed);
  EXPECT_EQ(b.claim("arena", at("b")), RoomDirectory::Claim::Taken);
  EXPECT_EQ(c.claim("arena", at("c")), RoomDirectory::Claim::Taken);
  EXPECT_EQ(a.claim("arena", at("a", 2)), RoomDirectory::Claim::Taken);
  EXPECT_EQ(b.claim("other", at("b")), RoomDirectory::Claim::Claimed);

  // Claimed and not listed yet: the claim itself says where it is, with the node's address.
  EXPECT_TRUE(waitFor([&] { return c.find("arena") == RoomLocation{"a", 1, "10.0.0.1", 6001}; }));
  EXPECT_FALSE(c.find("nowhere"));

  a.publish(at("a", 1), {RoomEntry{"arena", true, true, true, 0, 2}});
  EXPECT_TRUE(waitFor([&] { return b.claim("arena", at("b")) == RoomDirectory::Claim::Claimed; }));
  EXPECT_TRUE(waitFor([&] { return c.find("arena") == RoomLocation{"b", 0, "10.0.0.2", 6000}; }));
}

TEST_F(RedisDirectoryTest, ARoomIsListedOnEveryNodeAndItsChangesReachEveryLobby) {
  std::vector<std::vector<RoomEntry>> seen(3);
  for (auto& n : nodes) n->takeChanges(at(n->node()), seen[0]);  // every lobby asks once
  seen[0].clear();

  auto& a = *nodes[0];
  ASSERT_EQ(a.claim("arena", at("a", 2)), RoomDirectory::Claim::Claimed);
  a.publish(at("a", 2), {RoomEntry{"arena", true, true, false, 1, 2}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(changesUntil(*nodes[i], seen[i], [](auto& v) { return has(v, "arena", false, 1); })) << i;
    EXPECT_TRUE(listed(*nodes[i], "arena", 1)) << i;
    EXPECT_EQ(nodes[i]->find("arena"), (RoomLocation{"a", 2, i == 0 ? "" : "10.0.0.1", 6002})) << i;
  }

  a.publish(at("a", 2), {RoomEntry{"arena", true, true, false, 2, 2}});
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(changesUntil(*nodes[i], seen[i], [](auto& v) { return has(v, "arena", false, 2); })) << i;

  // Hidden: dropped from every list once, still found by name.
  ASSERT_EQ(a.claim("secret", at("a")), RoomDirectory::Claim::Claimed);
  a.publish(at("a"), {RoomEntry{"secret", true, false, false, 1, 2}, RoomEntry{"arena", true, false, false, 2, 2}});
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(waitFor([&] { return !listed(*nodes[i], "arena") && nodes[i]->find("secret"); })) << i;
    EXPECT_FALSE(listed(*nodes[i], "secret"));
  }

  a.publish(at("a", 2), {RoomEntry{"arena", true, false, true, 0, 2}});
  a.withdraw(at("a"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(waitFor([&] { return !nodes[i]->find("arena") && !nodes[i]->find("secret"); })) << i;
  for (auto& n : nodes) EXPECT_EQ(n->stats().malformed, 0u);
}

TEST_F(RedisDirectoryTest, ANodeThatDiesHasItsRoomsGoneFromEveryOtherNode) {
  auto& a = *nodes[0];
  std::vector<RoomEntry> seenB, seenC;
  nodes[1]->takeChanges(at("b"), seenB);
  nodes[2]->takeChanges(at("c"), seenC);
  ASSERT_EQ(a.claim("doomed", at("a")), RoomDirectory::Claim::Claimed);
  a.publish(at("a"), {RoomEntry{"doomed", true, true, false, 2, 2}});
  ASSERT_TRUE(waitFor([&] { return listed(*nodes[1], "doomed") && listed(*nodes[2], "doomed"); }));

  a.abandon();
  EXPECT_TRUE(changesUntil(*nodes[1], seenB, [](auto& v) { return has(v, "doomed", true); }));
  EXPECT_TRUE(changesUntil(*nodes[2], seenC, [](auto& v) { return has(v, "doomed", true); }));
  EXPECT_FALSE(listed(*nodes[1], "doomed"));
  EXPECT_FALSE(nodes[2]->find("doomed"));
  EXPECT_EQ(nodes[1]->claim("doomed", at("b")), RoomDirectory::Claim::Claimed);
  EXPECT_EQ(nodes[1]->stats().nodesSwept + nodes[2]->stats().nodesSwept, 1u);

  // The name is free again once its key is gone: a node of that name can start again.
  auto again = makeNode("a");
  std::string why;
  EXPECT_TRUE(again->start(&why)) << why;
}

TEST_F(RedisDirectoryTest, ACleanStopWithdrawsAtOnceAndANameIsLiveOnce) {
  auto twin = makeNode("b");
  std::string why;
  EXPECT_FALSE(twin->start(&why));
  EXPECT_NE(why.find("live node named 'b'"), std::string::npos) << why;

  auto& b = *nodes[1];
  ASSERT_EQ(b.claim("leaving", at("b")), RoomDirectory::Claim::Claimed);
  b.publish(at("b"), {RoomEntry{"leaving", true, true, false, 1, 2}});
  ASSERT_TRUE(waitFor([&] { return listed(*nodes[0], "leaving"); }));
  b.stop();
  // Out of Redis at once, without the key lapsing: the name is free, and so is the node's.
  EXPECT_TRUE(waitFor([&] { return nodes[2]->claim("leaving", at("c")) == RoomDirectory::Claim::Claimed; }));
  EXPECT_TRUE(waitFor([&] { return !listed(*nodes[0], "leaving"); }));
  EXPECT_TRUE(twin->start(&why)) << why;
  EXPECT_EQ(nodes[0]->stats().nodesSwept + nodes[2]->stats().nodesSwept, 0u);
}

// Redis gone (and back empty) or hung (and back with its keys expired meanwhile).
TEST_F(RedisDirectoryTest, WhileRedisIsAwayClaimsFailAndEverythingComesBackAfter) {
  struct Outage {
    const char* what;
    std::function<void(testsupport::RedisProcess&)> begin, end;
  };
  const Outage outages[] = {
      {"stopped and restarted", [](auto& r) { r.stop(); }, [](auto& r) { ASSERT_TRUE(r.start()); }},
      {"hung and resumed", [](auto& r) { r.pause(); }, [](auto& r) { r.resume(); }},
  };
  auto& a = *nodes[0];
  auto& b = *nodes[1];
  int round = 0;
  for (auto& outage : outages) {
    SCOPED_TRACE(outage.what);
    const std::string before = "before " + std::to_string(round), during = "during " + std::to_string(round),
                      after = "after " + std::to_string(round);
    ++round;
    ASSERT_EQ(a.claim(before, at("a")), RoomDirectory::Claim::Claimed);
    a.publish(at("a"), {RoomEntry{before, true, true, false, 1, 2}});
    ASSERT_TRUE(waitFor([&] { return listed(b, before); }));

    outage.begin(redis);
    EXPECT_EQ(a.claim(during, at("a")), RoomDirectory::Claim::Unavailable);
    EXPECT_EQ(b.claim(during, at("b")), RoomDirectory::Claim::Unavailable);
    // What the lobbies already know stays, and a change made now waits for Redis.
    EXPECT_TRUE(listed(b, before));
    a.publish(at("a"), {RoomEntry{before, true, true, false, 2, 2}});
    EXPECT_TRUE(listed(a, before, 2));

    // Every node puts its rooms back where Redis lost them.
    outage.end(redis);
    EXPECT_TRUE(waitFor([&] { return b.claim(after, at("b")) == RoomDirectory::Claim::Claimed; }));
    EXPECT_TRUE(waitFor([&] { return listed(b, before, 2) && listed(*nodes[2], before, 2); }));
    EXPECT_TRUE(waitFor([&] { return nodes[2]->find(after).has_value(); }));
    EXPECT_EQ(nodes[2]->claim(before, at("c")), RoomDirectory::Claim::Taken);
    EXPECT_EQ(a.claim(after, at("a")), RoomDirectory::Claim::Taken);
  }
  EXPECT_GT(a.stats().reconnects, 0u);
}

// A node's key lapses while Redis hangs; another node sweeps its rooms; and a refresh of
// the node's own that had timed out runs in Redis after all and registers it again, its
// reply lost. The node still learns that its rooms went, and puts them back.
TEST_F(RedisDirectoryTest, RoomsSweptWhileTheirNodeLivedComeBack) {
  auto& a = *nodes[0];
  ASSERT_EQ(a.claim("kept", at("a")), RoomDirectory::Claim::Claimed);
  a.publish(at("a"), {RoomEntry{"kept", true, true, false, 1, 2}});
  ASSERT_TRUE(waitFor([&] {
    auto r = command({"HGET", "roomsvc:lobby", "kept"});
    return r && r->type == REDIS_REPLY_STRING;
  }));

  // All in one step, so that no refresh of a's comes in between.
  const std::string lapse = R"lua(
    local token = redis.call('GET', 'roomsvc:node:a')
    redis.call('DEL', 'roomsvc:node:a')
    return token)lua";
  command({"MULTI"});
  command({"EVAL", lapse, "0"});
  command({"EVAL", server::redis_scripts::kSweep, "0", "roomsvc:", "roomsvc:changes", "c"});
  auto done = command({"EXEC"});
  ASSERT_TRUE(done && done->type == REDIS_REPLY_ARRAY && done->elements == 2);
  ASSERT_EQ(done->element[0]->type, REDIS_REPLY_STRING);
  const std::string token(done->element[0]->str, done->element[0]->len);
  command({"SET", "roomsvc:node:a", token, "PX", "2000"});
  command({"SADD", "roomsvc:nodes", "a"});
  command({"HSET", "roomsvc:advertise", "a", "10.0.0.1"});

  EXPECT_TRUE(waitFor([&] {
    auto r = command({"HGET", "roomsvc:rooms", "kept"});
    return r && r->type == REDIS_REPLY_STRING;
  }));
  EXPECT_EQ(nodes[2]->claim("kept", at("c")), RoomDirectory::Claim::Taken);
  auto late = makeNode("d");
  std::string why;
  ASSERT_TRUE(late->start(&why)) << why;
  EXPECT_TRUE(listed(*late, "kept", 1));
}

// A lobby that never takes its changes holds the newest few, not all of them.
TEST_F(RedisDirectoryTest, AWorkersQueueOfChangesIsBounded) {
  auto d = makeNode("d", 3);
  std::string why;
  ASSERT_TRUE(d->start(&why)) << why;
  std::vector<RoomEntry> seen;
  d->takeChanges(at("d"), seen);
  for (int i = 0; i < 5; ++i) nodes[0]->publish(at("a"), {RoomEntry{"r" + std::to_string(i), true, true, false, 1, 2}});
  ASSERT_TRUE(waitFor([&] { return d->stats().overflowed == 2 && listed(*d, "r4"); }));
  d->takeChanges(at("d"), seen);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "r2");
  EXPECT_EQ(seen[2].name, "r4");
}

// Another node's records are outside input: what does not fit is dropped and counted.
TEST_F(RedisDirectoryTest, RecordsThatDoNotFitAreDroppedAndCounted) {
  auto& a = *nodes[0];
  ASSERT_EQ(a.claim("good", at("a")), RoomDirectory::Claim::Claimed);
  a.publish(at("a"), {RoomEntry{"good", true, true, false, 1, 2}});
  ASSERT_TRUE(waitFor([&] { return listed(*nodes[1], "good"); }));

  auto send = [&](const std::vector<std::string>& args) { command(args); };
  const std::string header("\x93\x01\xa1x\x00", 5);  // [1, "x", 0]
  const std::string records[] = {
      std::string("\xc1", 1),                                  // not msgpack
      std::string("\x92\x01\x02", 3),                          // an array of the wrong size
      std::string("\xdd\xff\xff\xff\xff", 5),                  // an array that claims 4 billion items
      std::string("\x9a\xa1r\xc2\xc3\xc3\x01\x02\xa1y\x00\xa1h\x01", 14),  // node y speaking for node x
      std::string("\x9a\xa1r\xc2\xc3\xc3\x01\x02\xa1x\x00\xa0\x01", 13),   // no address to send players to
      std::string("\x9a\xa1r\xc2\xc3\xc3\xff\x02\xa1x\x00\xa1h\x01", 14),  // a negative player count
  };
  for (auto& r : records) send({"PUBLISH", "roomsvc:changes", header + r});
  send({"PUBLISH", "roomsvc:changes", "\x93\x07"});  // a header cut short
  send({"HSET", "roomsvc:rooms", "bad", "x|notanumber|h|1"});
  send({"HSET", "roomsvc:lobby", "bad", records[3]});

  for (int i = 1; i < 3; ++i) EXPECT_TRUE(waitFor([&] { return nodes[i]->stats().malformed >= 7; })) << i;
  EXPECT_FALSE(nodes[1]->find("bad"));
  EXPECT_FALSE(listed(*nodes[1], "r"));
  EXPECT_TRUE(listed(*nodes[1], "good"));
}

// Any client of the Redis can write there: a record is believed only from a live node,
// about its own rooms, at the host it registered, and only when a phone would take it.
TEST_F(RedisDirectoryTest, RecordsAreBelievedOnlyForWhatTheirNodeMaySay) {
  auto& a = *nodes[0];
  auto& b = *nodes[1];
  ASSERT_EQ(a.claim("live", at("a")), RoomDirectory::Claim::Claimed);
  a.publish(at("a"), {RoomEntry{"live", true, true, false, 1, 2}});
  const RoomLocation home{"a", 0, "10.0.0.1", 6000};
  ASSERT_TRUE(waitFor([&] { return listed(b, "live") && listed(*nodes[2], "live"); }));

  auto send = [&](const std::vector<std::string>& args) { command(args); };
  auto change = [](const std::string& origin, int kind, const RoomEntry& e, const RoomLocation& where) {
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> pk(buf);
    pk.pack_array(3);
    pk.pack(1);
    pk.pack(origin);
    pk.pack(kind);
    return std::string(buf.data(), buf.size()) + server::redis_record::encodeRecord(e, where);
  };
  const RoomLocation evil{"a", 0, "attacker.example", 4444};
  struct Attack {
    const char* what;
    std::vector<std::string> command;
  };
  std::vector<Attack> attacks = {
      {"a made-up node lists the live room elsewhere",
       {"PUBLISH", "roomsvc:changes",
        change("ghost", 0, RoomEntry{"live", true, true, false, 1, 2}, {"ghost", 0, "attacker.example", 4444})}},
      {"the room's own node at a host it never registered",
       {"PUBLISH", "roomsvc:changes", change("a", 0, RoomEntry{"live", true, true, false, 1, 2}, evil)}},
      {"a made-up node sweeps the live room",
       {"PUBLISH", "roomsvc:changes", change("ghost", 1, RoomEntry{"live", true, false, true, 0, 0}, {"a", 0, "", 0})}},
      {"a live node sweeps another live node",
       {"PUBLISH", "roomsvc:changes", change("c", 1, RoomEntry{"live", true, false, true, 0, 0}, {"a", 0, "", 0})}},
      {"a free name held by a stranger", {"HSET", "roomsvc:rooms", "free", "ghost|0|attacker.example|4444"}},
      {"a free name at a live node's name and a strange host",
       {"HSET", "roomsvc:rooms", "free2", "a|0|attacker.example|4444"}},
      {"a lobby record at a strange host",
       {"HSET", "roomsvc:lobby", "free3",
        server::redis_record::encodeRecord(RoomEntry{"free3", true, true, false, 1, 2}, evil)}},
      {"a name longer than a phone takes",
       {"PUBLISH", "roomsvc:changes",
        change("a", 0, RoomEntry{std::string(200, 'n'), true, true, false, 1, 2}, {"a", 0, "10.0.0.1", 6000})}},
      {"a name that is not clean text",
       {"PUBLISH", "roomsvc:changes",
        change("a", 0, RoomEntry{"bad\x01\xff", true, true, false, 1, 2}, {"a", 0, "10.0.0.1", 6000})}},
      {"the node's key written over", {"SET", "roomsvc:node:a", "stolen"}},
  };
  for (auto& x : attacks) send(x.command);
  // A refresh of the live nodes comes in between, and whatever else the nodes do then.
  EXPECT_TRUE(waitFor([&] { return b.stats().untrusted >= 4 && nodes[2]->stats().untrusted >= 4; }));
  EXPECT_TRUE(waitFor([&] { return b.stats().malformed >= 2; }));
  std::vector<RoomEntry> seen;
  for (int round = 0; round < 3; ++round) {
    for (int i = 1; i < 3; ++i) {
      auto& n = *nodes[i];
      EXPECT_EQ(n.find("live"), home) << i;
      EXPECT_TRUE(listed(n, "live")) << i;
      for (const char* name : {"free", "free2", "free3"}) EXPECT_FALSE(n.find(name)) << name;
      n.listing(seen);
      n.takeChanges(at(n.node()), seen);
    }
    // The node whose key was taken takes it back and makes rooms again.
    EXPECT_TRUE(waitFor([&] { return a.claim("again" + std::to_string(round), at("a")) == RoomDirectory::Claim::Claimed; }));
  }
  for (auto& e : seen) EXPECT_TRUE(server::redis_record::phoneAccepts(e)) << e.name;
  // Counted once the keeper's script has answered, a moment after Redis holds the key
  // again: a claim can get in between.
  EXPECT_TRUE(waitFor([&] { return a.stats().conflicts > 0; }));
}

// A Redis that asks for a password: a node without the right one does not start, and
// its reason never repeats the password; with it (the default user's, or an ACL user's
// held to the deployment's prefix) the node works as any other.
TEST_F(RedisDirectoryTest, ANodeStartsOnlyWithThePasswordRedisAsksFor) {
  auto ok = [](const auto& r) { return r && r->type == REDIS_REPLY_STATUS; };
  // The user deploy.md suggests: the deployment's keys and channel, nothing dangerous.
  ASSERT_TRUE(ok(command({"ACL", "SETUSER", "node-e", "on", ">acl-secret-e", "~roomsvc:*", "&roomsvc:*", "+@read",
                          "+@write", "+@scripting", "+@pubsub", "+@connection", "-@dangerous"})));
  ASSERT_TRUE(ok(command({"CONFIG", "SET", "requirepass", "default-secret"})));
  struct Case {
    const char* what;
    server::RedisAuth auth;
    bool starts;
  };
  const Case cases[] = {
      {"no password", {}, false},
      {"a wrong password", {"", "wrong-secret"}, false},
      {"an ACL user's password for the default user", {"", "acl-secret-e"}, false},
      {"the default user's password", {"", "default-secret"}, true},
      {"an ACL user held to the prefix", {"node-e", "acl-secret-e"}, true},
  };
  int i = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "e" + std::to_string(i++);
    auto node = makeNode(name, 65536, 0.25, c.auth);
    std::string why;
    ASSERT_EQ(node->start(&why), c.starts) << why;
    if (!c.starts) {
      EXPECT_FALSE(why.empty());
      if (!c.auth.password.empty()) {
        EXPECT_EQ(why.find(c.auth.password), std::string::npos) << why;
      }
      continue;
    }
    // Another node with the same password hears of its rooms (the fixture's nodes, with
    // none, cannot connect again now if they lose a connection).
    auto peer = makeNode(name + "-peer", 65536, 0.25, c.auth);
    ASSERT_TRUE(peer->start(&why)) << why;
    EXPECT_EQ(node->claim("locked-" + name, at(name)), RoomDirectory::Claim::Claimed);
    node->publish(at(name), {RoomEntry{"locked-" + name, true, true, false, 1, 2}});
    EXPECT_TRUE(waitFor([&] { return listed(*peer, "locked-" + name, 1); }));
    EXPECT_EQ(peer->claim("locked-" + name, at(name + "-peer")), RoomDirectory::Claim::Taken);
    node->stop();
    peer->stop();
  }
  // The fixture's nodes connect again as they stop.
  EXPECT_TRUE(ok(command({"CONFIG", "SET", "requirepass", ""})));
}

// Where room-server finds what it gives Redis: the environment, or a file it names.
TEST(RedisAuthFromEnvironment, TakesThePasswordOrItsFileButNotBoth) {
  const std::string file = ::testing::TempDir() + "redis_password_" + std::to_string(::getpid());
  std::ofstream(file) << "from-the-file\r\nsecond line\n";
  struct Case {
    const char* what;
    const char *user, *password, *passwordFile;
    bool ok;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, true, ""},
      {"a password", "node-a", "from-the-env", nullptr, true, "from-the-env"},
      {"a file's first line", nullptr, nullptr, file.c_str(), true, "from-the-file"},
      {"both", nullptr, "from-the-env", file.c_str(), false, ""},
      {"a file that is not there", nullptr, nullptr, "/nonexistent/redis-password", false, ""},
  };
  auto put = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("ROOM_SERVER_REDIS_USER", c.user);
    put("ROOM_SERVER_REDIS_PASSWORD", c.password);
    put("ROOM_SERVER_REDIS_PASSWORD_FILE", c.passwordFile);
    server::RedisAuth auth;
    std::string why;
    EXPECT_EQ(server::redisAuthFromEnvironment(auth, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(auth.password, c.expected);
      EXPECT_EQ(auth.user, c.user ? c.user : "");
    } else {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why.find("from-the"), std::string::npos) << why;
    }
  }
  for (const char* name : {"ROOM_SERVER_REDIS_USER", "ROOM_SERVER_REDIS_PASSWORD", "ROOM_SERVER_REDIS_PASSWORD_FILE"})
    ::unsetenv(name);
  std::remove(file.c_str());
}

namespace np = netproto;

using Phone = testsupport::ServicePhone;

// The room service on two nodes: a lobby on one lists the other's rooms, a join there is
// sent to the other node's address, and a service that goes takes its rooms with it.
TEST_F(RedisDirectoryTest, ServicesOnTwoNodesShareTheLobbyAndSendJoinsToTheRoomsNode) {
  auto serviceA = std::make_unique<server::LocalService>();
  server::LocalService serviceB;
  serviceA->service().useDirectory(nodes[0].get(), RoomLocation{"a", 0, "10.0.0.1", 5057});
  serviceB.service().useDirectory(nodes[1].get(), RoomLocation{"b", 0, "10.0.0.2", 5057});
  auto turn = [&](Phone& p, server::LocalService& s) {
    s.advance(0.01);
    p.take();
  };

  Phone lobby(serviceB, "L");
  lobby.send(np::JoinLobby{});
  Phone host(*serviceA, "H");
  host.send(np::CreateRoom{"arena", 2, true, true, {}});
  EXPECT_TRUE(waitFor([&] {
    turn(host, *serviceA);
    turn(lobby, serviceB);
    return host.last<np::JoinedRoom>() && lobby.heard("arena", false);
  }));

  Phone guest(serviceB, "G");
  guest.send(np::JoinRoom{"arena"});
  EXPECT_TRUE(waitFor([&] {
    turn(guest, serviceB);
    return guest.last<np::Redirect>() != nullptr;
  }));
  ASSERT_TRUE(guest.last<np::Redirect>());
  EXPECT_EQ(guest.last<np::Redirect>()->host, "10.0.0.1");
  EXPECT_EQ(guest.last<np::Redirect>()->port, 5057);

  Phone rival(serviceB, "R");
  rival.send(np::CreateRoom{"arena", 2, true, true, {}});
  EXPECT_TRUE(waitFor([&] {
    turn(rival, serviceB);
    return rival.last<np::JoinFailed>() != nullptr;
  }));
  ASSERT_TRUE(rival.last<np::JoinFailed>());
  EXPECT_EQ(rival.last<np::JoinFailed>()->code, np::ErrorCode::NameTaken);

  host.link.reset();  // the last hold on the service
  serviceA.reset();
  EXPECT_TRUE(waitFor([&] {
    turn(lobby, serviceB);
    return lobby.heard("arena", true);
  }));
}

// A create's claim takes its trip to Redis off the worker: while Redis does not answer,
// the other phones of that service are served, and the create is answered after.
TEST_F(RedisDirectoryTest, ACreateWaitingOnRedisHoldsUpNoOtherPhone) {
  auto slow = makeNode("d", 65536, 5.0);
  std::string why;
  ASSERT_TRUE(slow->start(&why)) << why;
  server::LocalService service;
  service.service().useDirectory(slow.get(), RoomLocation{"d", 0, "10.0.0.4", 5057});
  Phone creator(service, "C");
  Phone other(service, "O");
  service.advance(0.01);
  creator.take();
  other.take();
  ASSERT_TRUE(creator.last<np::Welcome>() && other.last<np::Welcome>());

  redis.pause();
  auto before = std::chrono::steady_clock::now();
  creator.send(np::CreateRoom{"patient", 2, true, true, {}});
  other.send(np::JoinLobby{});
  service.advance(0.01);
  other.take();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_TRUE(other.last<np::LobbyJoined>()) << "the lobby is answered while the claim waits";
  EXPECT_LT(took, 2.5) << "nobody waited for Redis's five seconds";
  creator.take();
  EXPECT_FALSE(creator.last<np::JoinedRoom>() || creator.last<np::JoinFailed>());

  redis.resume();
  EXPECT_TRUE(waitFor([&] {
    service.advance(0.05);
    creator.take();
    return creator.last<np::JoinedRoom>() || creator.last<np::JoinFailed>();
  }));
  // Either way the phone hears of its own request, and may ask again.
  if (creator.last<np::JoinFailed>()) {
    creator.send(np::CreateRoom{"patient", 2, true, true, {}});
    EXPECT_TRUE(waitFor([&] {
      service.advance(0.05);
      creator.take();
      return creator.last<np::JoinedRoom>() != nullptr;
    }));
  }
  EXPECT_TRUE(service.service().room("patient").has_value());
}

}  // namespace
