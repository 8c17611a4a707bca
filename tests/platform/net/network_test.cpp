// The client facility with three phones and the in-process room service.
#include <gtest/gtest.h>

#include "platform/net/net_fixture.h"

using namespace nettest;
using net::JoinError;
using net::Target;

TEST_F(ThreePhones, ConnectingReportsReadyAndTheLobbyIsJoined) {
  connectAll();
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"ready"}));
  net(0).joinLobby();
  // The second request goes out before the first is answered, the one after the frames when the
  // lobby is already joined. Neither may add another "lobby" line.
  net(0).joinLobby();
  frames(2);
  net(0).joinLobby();
  frames(2);
  EXPECT_TRUE(net(0).inLobby());
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"ready", "lobby"})) << "joined once";
}

TEST_F(ThreePhones, RoomListCarriesOnlyChangesAndTellsOfClosedHiddenAndRemovedRooms) {
  connectAll();
  net(1).joinLobby();
  frames(2);
  // Returns the list reports since the last call and then empties B's whole log, other lines
  // included, so each check below sees only the changes of its own step.
  auto lists = [&] {
    std::vector<std::string> out;
    for (auto& l : events(1).lines)
      if (l.rfind("list:", 0) == 0) out.push_back(l);
    events(1).lines.clear();
    return out;
  };
  // Throws away whatever joining the lobby itself reported.
  lists();
  net(0).createRoom("r1", {.maxPlayers = 4});
  net(2).createRoom("hidden", {.maxPlayers = 2, .isVisible = false});
  frames(2);
  EXPECT_EQ(lists(), (std::vector<std::string>{"list:r1/open/visible/1/4;"})) << "a hidden room is never listed";

  // C has to be out of its hidden room before it can join r1. That room ends without a removal
  // report, as the lobby was never told of it.
  net(2).leaveRoom();
  frames(2);
  net(2).joinRoom("r1");
  frames(2);
  EXPECT_EQ(lists(), (std::vector<std::string>{"list:r1/open/visible/2/4;"}));

  net(0).currentRoom()->setOpen(false);
  frames(2);
  EXPECT_EQ(lists(), (std::vector<std::string>{"list:r1/closed/visible/2/4;"}));
  // Going hidden is itself reported once, so that lobbies can take the room off their lists. After
  // that, C's leaving changes the count from 2 to 1 in silence.
  net(0).currentRoom()->setVisible(false);
  frames(2);
  EXPECT_EQ(lists(), (std::vector<std::string>{"list:r1/closed/hidden/2/4;"}));
  net(2).leaveRoom();
  frames(2);
  EXPECT_TRUE(lists().empty()) << "a room that went hidden is not reported again";

  net(2).createRoom("r2", {.maxPlayers = 2});
  frames(2);
  // C was alone in r2, so the room ends with it: the last report has 0 players and the removed
  // mark.
  net(2).leaveRoom();
  frames(2);
  EXPECT_EQ(lists(), (std::vector<std::string>{"list:r2/open/visible/1/2;", "list:r2/open/visible/removed/0/2;"}));
}

TEST_F(ThreePhones, CreateAndJoinShowTheRoomWithItsPropertiesAndPlayers) {
  roomOfThree();
  for (int i = 0; i < 3; ++i) {
    const net::Room* r = net(i).currentRoom();
    EXPECT_EQ(r->name(), "arena");
    EXPECT_EQ(r->maxPlayers(), 4);
    ASSERT_TRUE(r->property("ScoreToWin"));
    EXPECT_EQ(r->property("ScoreToWin")->get<int>(), 3);
    EXPECT_EQ(r->property("Missing"), nullptr);
    // The list runs in actor order, so index i is also the phone's own entry.
    auto players = r->players();
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].nickname, "A");
    EXPECT_EQ(players[2].nickname, "C");
    EXPECT_EQ(players[i].isLocal, true);
    EXPECT_EQ(r->roomMasterActor(), 1);
    EXPECT_EQ(net(i).isRoomMaster(), i == 0);
  }
  // Only later arrivals are reported as entered: A hears of B and C, while C, the last in, hears
  // of nobody and finds the others in players().
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"ready", "created", "joined", "entered:2:B", "entered:3:C"}));
  EXPECT_EQ(events(2).lines, (std::vector<std::string>{"ready", "joined"}));
}

// Each failure is reported and changes nothing: not the failing phone, not the room.
TEST_F(ThreePhones, TheFourJoinAndCreateFailures) {
  connectAll();
  net(0).createRoom("small", {.maxPlayers = 2});
  net(1).createRoom("shut", {.maxPlayers = 4});
  frames(2);
  net(1).currentRoom()->setOpen(false);
  frames(2);
  net(2).createRoom("filler", {.maxPlayers = 2});
  frames(2);
  net(2).leaveRoom();
  frames(2);

  // Fill "small" with a fourth phone on the same service.
  World d(phone(0).options());
  // This world is not in phones_, so frames() never steps it and its frames are run by hand below.
  // With A and this phone inside, "small" has its 2 of 2 players.
  net::Network::of(d).setLinkFactory(service_.linkFactory());
  net::Network::of(d).connectUsingSettings();
  d.runFrame(1 / 60.f);
  d.runFrame(1 / 60.f);
  net::Network::of(d).joinRoom("small");
  for (int i = 0; i < 4; ++i) d.runFrame(1 / 60.f);  // out at the send rate, the answer a frame later
  ASSERT_TRUE(net::Network::of(d).inRoom());

  struct Case {
    bool create;
    std::string room;
    std::string expected;
  };
  std::vector<Case> cases = {
      {true, "small", "createFailed:" + std::to_string(int(JoinError::NameTaken))},
      {false, "nowhere", "joinFailed:" + std::to_string(int(JoinError::NoSuchRoom))},
      {false, "small", "joinFailed:" + std::to_string(int(JoinError::RoomFull))},
      {false, "shut", "joinFailed:" + std::to_string(int(JoinError::RoomClosed))},
  };
  // The log is emptied for each case and compared whole, so a failure must bring exactly one
  // report and nothing besides. C stays outside any room, which lets the next case start from the
  // same state.
  for (auto& c : cases) {
    events(2).lines.clear();
    if (c.create) net(2).createRoom(c.room, {.maxPlayers = 4});
    else net(2).joinRoom(c.room);
    frames(2);
    EXPECT_EQ(events(2).lines, (std::vector<std::string>{c.expected})) << c.room;
    EXPECT_FALSE(net(2).inRoom());
  }
  // The failed attempts must leave no trace on the service either: "small" keeps A and the fourth
  // phone, "shut" keeps B alone.
  EXPECT_EQ(service_.service().room("small")->players.size(), 2u);
  EXPECT_EQ(service_.service().room("shut")->players.size(), 1u);
  EXPECT_EQ(net(0).currentRoom()->playerCount(), 2);
}

TEST_F(ThreePhones, LeavingHandsOnTheRoomMasterWithOrWithoutTheInactiveFlag) {
  roomOfThree();
  for (int i = 0; i < 3; ++i) events(i).lines.clear();

  // Without the flag the place is given up at once. The others hear of the leaving first and of
  // the new room master second, and the role passes from actor 1 to actor 2.
  net(0).leaveRoom(false);
  frames(2);
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"left", "ready"})) << "ready for matchmaking again";
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"playerLeft:1", "master:2"}));
  EXPECT_TRUE(net(1).isRoomMaster());
  EXPECT_EQ(net(2).currentRoom()->roomMaster()->nickname, "B");

  // With the flag the place is kept: B drops out of players() but player(2) still finds it, marked
  // inactive. The role of room master moves on all the same.
  net(1).leaveRoom(true);
  frames(2);
  EXPECT_EQ(events(2).lines, (std::vector<std::string>{"playerLeft:1", "master:2", "playerLeft:2:inactive", "master:3"}));
  auto players = net(2).currentRoom()->players();
  ASSERT_EQ(players.size(), 1u) << "the inactive player is out of the active list";
  EXPECT_EQ(players[0].actorNumber, 3);
  ASSERT_TRUE(net(2).currentRoom()->player(2));
  EXPECT_TRUE(net(2).currentRoom()->player(2)->isInactive);

  // Moves the service's clock, not the phones', far enough for B's kept place to run out.
  service_.advance(60);
  frames(2);
  EXPECT_EQ(net(2).currentRoom()->player(2), nullptr) << "the kept place expired";
  // The prefix would match a plain "playerLeft:2" as well as the inactive one, so a count of 1
  // shows that the expiry added no second report.
  EXPECT_EQ(events(2).count("playerLeft:2"), 1u) << "reported once, when it left";
}

TEST_F(ThreePhones, NicknameChangesReachTheOthersLists) {
  roomOfThree();
  net(1).setNickname("Bee");
  frames(2);
  // The loop includes B, whose own copy of the room must show the new name too.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(net(i).currentRoom()->player(2)->nickname, "Bee") << i;
  EXPECT_TRUE(events(0).has("nick:2:Bee"));
}

TEST_F(ThreePhones, CallTargetsAndOrder) {
  roomOfThree();
  for (int i = 0; i < 3; ++i) events(i).lines.clear();
  auto* view = net(1).findView(5);
  ASSERT_TRUE(view);
  // Checked before any frame has run, so this line can only come from a direct local call, not
  // from an echo by the service.
  view->call("RPC_Note", Target::All, std::string("1"));
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"note:1"})) << "the sender runs All at once";
  view->call("RPC_Note", Target::Others, std::string("2"));
  view->call("RPC_Note", Target::MasterClient, std::string("3"));
  view->call("RPC_Hit", Target::All, 7.0f);
  frames(2);
  // A gets "2" as one of the others and "3" as room master. B, the sender, skips both, and C
  // misses only "3". Each phone sees its calls in the order they were sent.
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"note:1", "note:2", "note:3", "hit:7"}));
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"note:1", "hit:7"}));
  EXPECT_EQ(events(2).lines, (std::vector<std::string>{"note:1", "note:2", "hit:7"}));

  // The room master's call to the room master runs at once and goes nowhere.
  for (int i = 0; i < 3; ++i) events(i).lines.clear();
  net(0).findView(5)->call("RPC_Note", Target::MasterClient, std::string("m"));
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"note:m"}));
  // Gives a stray message time to arrive; A's log must still hold the one line.
  frames(2);
  EXPECT_TRUE(events(1).lines.empty());
  EXPECT_EQ(events(0).lines.size(), 1u);
}

TEST_F(ThreePhones, OnlyRegisteredRemoteMethodsWithFittingArgumentsRun) {
  roomOfThree();
  for (int i = 0; i < 3; ++i) events(i).lines.clear();
  auto* view = net(0).findView(5);
  // Four calls that must not run: a method not registered for remote use, an unknown name, text
  // where a number is expected, and one argument too many. The fifth is valid and shows that the
  // bad ones do not block those behind them.
  view->call("NotRemote", Target::Others);
  view->call("Missing", Target::Others);
  view->call("RPC_Hit", Target::Others, std::string("ten"));
  view->call("RPC_Hit", Target::Others, 1.0f, 2.0f);
  view->call("RPC_Note", Target::Others, std::string("fine"));
  frames(2);
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"note:fine"}));
  // Counted on B, the receiver: A sends the calls without refusing them, and the check is made
  // where they would run.
  EXPECT_EQ(net(1).counters().callsDropped, 4u);
  EXPECT_TRUE(phone(1).log().contains("Remote call 'Missing' is not registered on 'Hub'"));
  EXPECT_TRUE(phone(1).log().contains("Remote call 'RPC_Hit' on 'Hub' dropped"));
}

// A call that arrives while a phone loads waits for the new scene and reaches its object.
TEST_F(ThreePhones, CallsAreHeldDuringASceneLoad) {
  roomOfThree();
  for (int i = 0; i < 3; ++i) events(i).lines.clear();
  // Both scenes hold the same objects under the same view id, so only the generation can tell the
  // old probe from the new one.
  int before = sceneProbe(1)->generation;
  net(1).loadScene("Other");
  EXPECT_TRUE(net(1).holdingMessages());
  net(0).findView(5)->call("RPC_Note", Target::Others, std::string("after load"));
  // The phones are stepped one by one, A first, so that the state between arrival and delivery can
  // be checked. The call is held through B's loading frame and runs in the frame after it.
  phone(0).runFrame(1 / 60.f);  // A sends
  phone(1).runFrame(1 / 60.f);  // B holds it and switches scenes at the end of the frame
  EXPECT_TRUE(events(1).lines.empty());
  EXPECT_EQ(phone(1).sceneName(), "Other");
  EXPECT_FALSE(net(1).holdingMessages());
  phone(1).runFrame(1 / 60.f);
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"note:after load"}));
  EXPECT_GT(sceneProbe(1)->generation, before) << "delivered to the new scene's object";
}

TEST_F(ThreePhones, AutomaticSceneFollowingMakesTheOthersLoadTheMastersScene) {
  roomOfThree();
  net(0).setAutomaticSceneFollowing(true);
  net(1).setAutomaticSceneFollowing(true);
  net(0).loadScene("Other");
  // Arena and Other have the same contents, so the scene name is the only sign of which one a
  // phone has loaded.
  frames(3);
  EXPECT_EQ(phone(0).sceneName(), "Other");
  EXPECT_EQ(phone(1).sceneName(), "Other");
  EXPECT_EQ(phone(2).sceneName(), "Arena") << "following is off on C";
}

TEST_F(ThreePhones, SpawnsReachAllPhonesAndLateJoinersAndLeaveWithTheirOwner) {
  connectAll();
  net(0).createRoom("arena", {.maxPlayers = 4});
  frames(2);
  net(1).joinRoom("arena");
  frames(2);
  auto box = net(0).spawn("Prefabs/Test/Box", {1, 2, 0}, 0, 0, net::Value::array({7}));
  ASSERT_TRUE(box);
  frames(2);
  // The tag comes from the Box template; nothing in the scenes carries it, so this finds spawned
  // boxes only.
  auto boxesOn = [&](int i) { return phone(i).findAllWithTag("Player"); };
  ASSERT_EQ(boxesOn(1).size(), 1u);
  auto* remote = boxesOn(1)[0]->get<net::NetworkView>();
  auto* mine = box->get<net::NetworkView>();
  EXPECT_EQ(remote->viewId(), mine->viewId());
  // Spawned views are numbered from 1000 up, clear of the scene view's fixed id 5.
  EXPECT_GE(mine->viewId(), 1000);
  EXPECT_TRUE(mine->isMine());
  EXPECT_FALSE(remote->isMine());
  EXPECT_EQ(remote->ownerActor(), 1);
  EXPECT_EQ(remote->spawnData(), net::Value::array({7}));
  EXPECT_EQ(boxesOn(1)[0]->transform.position(), Vec3(1, 2, 0));

  // C was not in the room when the box was made, so its copy, with the same view id, must come
  // from what the service remembers of the room.
  net(2).joinRoom("arena");
  frames(2);
  ASSERT_EQ(boxesOn(2).size(), 1u) << "the late joiner gets the room's objects";
  EXPECT_EQ(boxesOn(2)[0]->get<net::NetworkView>()->viewId(), mine->viewId());

  net(0).leaveRoom();
  frames(2);
  EXPECT_TRUE(boxesOn(1).empty()) << "a leaving player's objects go with it";
  EXPECT_TRUE(boxesOn(2).empty());
  // The service must forget the spawn as well, or a later joiner would be given a box whose owner
  // has left.
  EXPECT_EQ(service_.service().room("arena")->spawns, 0u);
}

TEST_F(ThreePhones, SpawnPathsResolveOnlyInsideTemplates) {
  roomOfThree();
  // Lies in the assets folder, one level above templates, so "../secret" and
  // "Prefabs/../../secret" would both reach a real file if paths could climb out.
  // "Prefabs/Test/Nothing" stays inside but names no file.
  assets_.write("secret.json", R"({"object": {"name": "Secret"}})");
  for (std::string path : {"../secret", "/etc/passwd", "Prefabs/Test/Nothing", "Prefabs/../../secret"})
    EXPECT_FALSE(net(0).spawn(path, {0, 0, 0})) << path;
  frames(2);
  EXPECT_EQ(service_.service().room("arena")->spawns, 0u) << "nothing went out";
}

TEST_F(ThreePhones, StatesFlowAtTheSerializationRateOnlyFromTheOwner) {
  connectAll();
  net(0).createRoom("arena", {.maxPlayers = 4});
  frames(2);
  net(1).joinRoom("arena");
  frames(2);
  for (int i = 0; i < 2; ++i) {
    // Sending at 60 per second matches the frame rate, so a written state need not wait for a send
    // slot. Serializing at 30 then gives one write every second frame, which is 30 writes in the
    // 60 frames below.
    net(i).setSendRate(60);
    net(i).setSerializationRate(30);
  }
  auto box = net(0).spawn("Prefabs/Test/Box", {0, 0, 0});
  frames(2);
  SceneObject* copy = phone(1).findWithTag("Player");
  ASSERT_TRUE(copy);
  auto* mine = box->get<NetProbe>();
  auto* theirs = copy->get<NetProbe>();
  // The frames since the spawn may already have carried states, so the checks count from here.
  int writes0 = mine->writes, reads0 = theirs->reads;
  box->transform.setPosition({3, 4, 0});
  frames(60);  // one second
  EXPECT_EQ(mine->writes - writes0, 30);
  // One state may still be on its way when the count starts or ends, hence the margin of 1.
  EXPECT_NEAR(theirs->reads - reads0, 30, 1);
  EXPECT_EQ(theirs->received, Vec3(3, 4, 0));
  EXPECT_EQ(theirs->writes, 0) << "the remote copy never writes";
  EXPECT_EQ(mine->reads, 0);
  // The copy on B moved by hand still sends nothing: B does not own it.
  copy->transform.setPosition({9, 9, 0});
  frames(10);
  EXPECT_EQ(mine->reads, 0);
  // B sent nothing at all; had it tried, the service would have had a state from a non-owner to
  // reject.
  EXPECT_EQ(service_.service().stats().statesRejected, 0u);
}

TEST_F(ThreePhones, WrongIdentityIsRefusedWithAClearReason) {
  net::ConnectionSettings s;
  s.appId = "someone-else";
  // Passes its own settings instead of those in the settings file, whose appId the other tests
  // connect with.
  net(0).connect(s);
  frames(2);
  ASSERT_FALSE(events(0).lines.empty());
  // The service's own words must come through to the callback, so that the reason can be shown or
  // logged.
  EXPECT_EQ(events(0).lines.back(), "disconnected:" + std::to_string(int(net::DisconnectReason::Refused)) +
                                        ":application 'someone-else' is not served here");
  EXPECT_FALSE(net(0).isConnected());
  EXPECT_TRUE(phone(0).log().contains("refused"));
}

TEST_F(ThreePhones, CallbacksReachOnlyEnabledBehaviours) {
  sceneProbe(0)->enabled = false;
  ASSERT_TRUE(net(0).connectUsingSettings());
  frames(2);
  EXPECT_TRUE(events(0).lines.empty());
  // The "ready" missed while disabled is not replayed: after enabling, only the new "lobby" report
  // arrives.
  sceneProbe(0)->enabled = true;
  net(0).joinLobby();
  frames(2);
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"lobby"}));
}

// What a broken or hostile service sends is counted and dropped; the phone goes on.
TEST_F(ThreePhones, MalformedMessagesFromTheServiceAreDropped) {
  roomOfThree();
  server::PeerId a = 1;  // A connected first
  // The byte 0xc1 is never used in MessagePack, so this fails in decoding and counts as malformed.
  // The two messages after it decode well and are dropped later, each under its own counter.
  service_.deliver(a, {0xc1});
  service_.deliver(a, nlohmann::json::to_msgpack({78, 2, 999999, "RPC_Note", {"x"}}));  // no such view
  service_.deliver(a, nlohmann::json::to_msgpack({80, 2, 5, {1, 2, 3}}));               // state from a non-owner
  frames(2);
  EXPECT_EQ(net(0).counters().malformed, 1u);
  EXPECT_EQ(net(0).counters().callsDropped, 1u);
  EXPECT_EQ(net(0).counters().statesDropped, 1u);
  // View 5 belongs to A as room master, so a state for it from another player must not reach the
  // probe.
  EXPECT_EQ(sceneProbe(0)->reads, 0);
  // The link must have survived: an ordinary call from B still gets through after the bad
  // messages.
  net(1).findView(5)->call("RPC_Note", Target::Others, std::string("still fine"));
  frames(2);
  EXPECT_TRUE(events(0).has("note:still fine"));
}
