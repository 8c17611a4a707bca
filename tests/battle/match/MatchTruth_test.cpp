// Phones that lose each other for a while (a dropped link, a page frozen in the
// background) still end up showing one match: the room master's phone judges every
// round, tells a phone that comes back how the match stands, and nobody fights a
// fighter whose phone cannot be heard.
#include <gtest/gtest.h>

#include <string>

#include "battle/match/VirtualJoystick.h"
#include "battle/support/two_phones.h"

using namespace battle_test;
using engine::Vec3;

namespace {

// Peers of the in-process service in connect order: A is 1, B 2, C 3.
constexpr server::PeerId peerOf(int phone) { return static_cast<server::PeerId>(phone + 1); }

struct MatchTruth : TwoPhones {
  // Damage 40 a hit: three hits take a round.
  void begin(int scoreToWin, int phones = 2) {
    start(scoreToWin, 40, phones);
    startMatch();
    frames(2);
    closeIn();
  }
  // Every fighter within reach of the others, on every phone.
  void closeIn() {
    for (int i = 0; i < count(); ++i)
      for (auto* o : phone(i).findAllWithTag("Player"))
        if (o->get<engine::net::NetworkView>()->isMine()) o->transform.setPosition({float(i), 3, 0});
    frames(30);
  }
  void strike(int onPhone, int attacker, int victim, int times = 1) {
    for (int k = 0; k < times; ++k) f(onPhone, attacker).combat().OnWeaponTouch(*fighter(onPhone, victim));
  }
  void lose(int i) {
    service_.setReachable(false);
    service_.cut(peerOf(i));
  }
  // Lets the lost phone back in and runs until it is.
  void comeBack(int i) {
    service_.setReachable(true);
    for (int k = 0; k < 240 && (net(i).isRejoining() || !net(i).inRoom()); ++k) frames(1);
    ASSERT_TRUE(net(i).inRoom()) << i;
    ASSERT_FALSE(net(i).isRejoining()) << i;
    frames(10);
  }
  void expectOneMatch(int first, int second, const std::string& where) {
    for (int i = 0; i < count(); ++i) {
      EXPECT_EQ(gm(i).components.firstPlayerScore, first) << where << ", phone " << i;
      EXPECT_EQ(gm(i).components.secondPlayerScore, second) << where << ", phone " << i;
      EXPECT_EQ(match(i).label("Game"), std::to_string(first) + " | " + std::to_string(second)) << where << ", phone " << i;
      EXPECT_EQ(gm(i).round(), first + second) << where << ", phone " << i;
    }
  }
  bool waitingShown(int i) { return match(i).shown("Waiting"); }
};

// The judge scores a round in the moment the other phone's link dies: the round never
// reaches it. Back in the room it is told the score, and its fighters start the new
// round where the judge's did, at full health.
TEST_F(MatchTruth, ARoundScoredWhileAPhoneWasAwayReachesItWhenItComesBack) {
  begin(3);
  lose(1);
  strike(0, 0, 1, 3);
  strike(1, 1, 0, 2);  // B's hits on the first fighter go nowhere
  frames(2);
  EXPECT_EQ(gm(0).components.firstPlayerScore, 1);
  EXPECT_EQ(gm(1).components.firstPlayerScore, 0) << "B did not hear it";
  EXPECT_TRUE(gm(0).isWaiting);
  EXPECT_TRUE(waitingShown(0));
  EXPECT_EQ(match(0).label("Waiting"), "waiting for the other player\u2026");
  EXPECT_TRUE(gm(1).isWaiting) << "B lost its own link";
  EXPECT_FALSE(waitingShown(1)) << "B's own notice says so";
  comeBack(1);
  expectOneMatch(1, 0, "after the rejoin");
  for (int i = 0; i < 2; ++i)
    for (int id : {0, 1}) EXPECT_FLOAT_EQ(f(i, id).data().HP, 100) << "phone " << i << " fighter " << id;
  EXPECT_NEAR(f(1, 1).position().x, 5, 1e-3) << "B's own fighter starts the new round on its start point";
  frames(60);
  EXPECT_NEAR(f(0, 1).position().x, 5, 1e-2) << "and A sees it there";
  EXPECT_FALSE(gm(0).isWaiting);
  EXPECT_FALSE(waitingShown(0));

  // The match plays on to one end.
  closeIn();
  strike(1, 1, 0, 3);
  frames(3);
  expectOneMatch(1, 1, "B's round");
  closeIn();
  strike(0, 0, 1, 6);
  frames(3);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
}

// The judge's own link dies while the other phone strikes it down on its screen: the
// judge never heard those hits, so there was no round, and the other phone is told so.
TEST_F(MatchTruth, HitsTheJudgeNeverHeardCountForNothingOnEitherPhone) {
  begin(3);
  lose(0);
  strike(1, 1, 0, 3);
  frames(2);
  EXPECT_LE(f(1, 0).data().HP, 0) << "B's copy took the hits";
  EXPECT_EQ(gm(1).components.secondPlayerScore, 0) << "B does not judge";
  comeBack(0);
  expectOneMatch(0, 0, "after the judge came back");
  EXPECT_FLOAT_EQ(f(1, 0).data().HP, 100) << "the judge's health stands";
  EXPECT_TRUE(net(0).isRoomMaster()) << "the judge is the room master again";
  closeIn();
  strike(1, 1, 0, 3);
  frames(3);
  expectOneMatch(0, 1, "a round heard by both");
}

// The same for hits that the other phone sent as its own link died: its fighter fell on
// its own screen alone. Back in the room it stands again at full health on both, so
// that a player (or a script) can go on: walk into the spikes again, strike again.
TEST_F(MatchTruth, HitsSentAsTheLinkDiedAreUndoneOnThePhoneThatSentThem) {
  begin(3);
  lose(1);
  strike(1, 0, 1, 3);
  frames(2);
  EXPECT_LE(f(1, 1).data().HP, 0) << "B's own fighter fell on B's screen";
  comeBack(1);
  expectOneMatch(0, 0, "after B came back");
  for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(f(i, 1).data().HP, 100) << "phone " << i;
  closeIn();
  strike(1, 0, 1, 3);
  frames(3);
  expectOneMatch(1, 0, "the same hits on a live link");
}

// A page frozen in the background sends nothing and hears nothing, and the service has
// not noticed yet: the other phone sees the frozen fighter's stream stop, says so, and
// holds its player's stick and attack until it flows again.
TEST_F(MatchTruth, AFrozenPhoneIsWaitedForAndItsFighterCannotBeBeaten) {
  begin(3);
  game::VirtualJoystick::joystickMoveDir(phone(0)) = {1, 0, 0};
  const float before = f(0, 0).position().x;
  framesOn(0, 180);  // three seconds with B frozen
  EXPECT_TRUE(gm(0).isWaiting);
  EXPECT_TRUE(waitingShown(0));
  const float held = f(0, 0).position().x;
  EXPECT_LT(held - before, 5 * 2.1f) << "A walked only until B went silent";
  framesOn(0, 60);
  EXPECT_FLOAT_EQ(f(0, 0).position().x, held) << "the stick is held while waiting";
  strike(0, 0, 1, 3);
  EXPECT_FLOAT_EQ(f(0, 1).data().HP, 100) << "a strike on the frozen fighter is not sent";
  frames(5);  // B thaws: what waited in its link arrives, its stream flows again
  EXPECT_FALSE(gm(0).isWaiting);
  EXPECT_FALSE(waitingShown(0));
  frames(5);
  EXPECT_GT(f(0, 0).position().x, held) << "and A walks again";
  game::VirtualJoystick::joystickMoveDir(phone(0)) = {0, 0, 0};
  expectOneMatch(0, 0, "after the thaw");
}

// Three phones: the third drops and comes back after a round it missed, and all three
// show the same score; the last round then ends the match the same way on all three.
TEST_F(MatchTruth, AThirdPhoneThatMissedARoundIsToldTheScore) {
  begin(2, 3);
  lose(2);
  strike(0, 0, 1, 3);
  frames(2);
  EXPECT_EQ(gm(1).components.firstPlayerScore, 1);
  EXPECT_EQ(gm(2).components.firstPlayerScore, 0);
  comeBack(2);
  expectOneMatch(1, 0, "after C came back");
  closeIn();
  strike(0, 0, 1, 3);
  frames(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
    EXPECT_FALSE(gm(i).isGame) << i;
  }
}

// State calls that do not come from the judge are dropped and counted.
TEST_F(MatchTruth, OnlyTheJudgeCanSetTheMatch) {
  begin(3);
  auto* view = phone(1).find("Match")->get<engine::net::NetworkView>();
  view->call("RPC_MatchState", engine::net::Target::Others, 5, 3, 0, 100.0f, 100.0f, true, 0);
  view->call("RPC_ResetPlayersPositions", engine::net::Target::Others);
  frames(3);
  EXPECT_FALSE(match(0).shown("End"));
  EXPECT_EQ(gm(0).components.firstPlayerScore, 0);
  EXPECT_NEAR(f(0, 0).position().x, 0, 1e-3) << "nobody moved";
  EXPECT_EQ(match(0).net().refusedCalls, 2);
}

}  // namespace
