// A whole match on two phones over the in-process room service.
#include <gtest/gtest.h>

#include "battle/fighter/PlayerCamera.h"
#include "battle/match/ConnectionNotice.h"
#include "battle/match/VirtualJoystick.h"
#include "battle/support/two_phones.h"
#include "input/input.h"

using namespace battle_test;
using engine::Vec3;

namespace {

TEST_F(TwoPhones, EachPhoneSpawnsItsOwnFighterAtItsStartPoint) {
  start(3);
  EXPECT_EQ(gm(0).components.scoreToWin, 3) << "read from the room";
  EXPECT_EQ(gm(1).components.scoreToWin, 3);
  startMatch();
  frames(2);
  EXPECT_EQ(f(0, 0).position(), Vec3(-5, 1, 0)) << "the room master's fighter";
  EXPECT_EQ(f(1, 1).position(), Vec3(5, 1, 0));
  EXPECT_EQ(fighter(0, 0)->name, "Fighter p1");
  EXPECT_EQ(fighter(1, 1)->name, "Fighter p2");
  frames(60);  // the remote copies settle on the streamed places
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(phone(i).findAllWithTag("Player").size(), 2u) << i;
    EXPECT_NEAR(f(i, 0).position().x, -5, 1e-3) << i;
    EXPECT_NEAR(f(i, 1).position().x, 5, 1e-3) << i;
  }
  auto* viewA = fighter(0, 0)->get<engine::net::NetworkView>();
  auto* viewB = fighter(1, 1)->get<engine::net::NetworkView>();
  EXPECT_TRUE(viewA->isMine());
  EXPECT_TRUE(viewB->isMine());
  EXPECT_FALSE(fighter(0, 1)->get<engine::net::NetworkView>()->isMine());
  EXPECT_EQ(phone(0).findComponent<game::PlayerCamera>()->player.get(), fighter(0, 0));
  EXPECT_EQ(phone(1).findComponent<game::PlayerCamera>()->player.get(), fighter(1, 1));
  EXPECT_EQ(match(0).label("Game"), "0 | 0");
}

TEST_F(TwoPhones, TheRemoteCopyEasesTowardsTheStreamedPosition) {
  start(3);
  startMatch();
  frames(2);
  // A walks right for a second: its fighter streams its place to B.
  game::VirtualJoystick::joystickMoveDir(phone(0)) = {1, 0, 0};
  frames(60);
  game::VirtualJoystick::joystickMoveDir(phone(0)) = {0, 0, 0};
  Vec3 owned = f(0, 0).position();
  EXPECT_NEAR(owned.x, -5 + 5.0f, 0.2f);
  frames(60);
  EXPECT_NEAR(f(1, 0).position().x, f(0, 0).position().x, 1e-3) << "settled on the streamed place";
  EXPECT_NEAR(f(1, 0).move().targetPosition.x, owned.x, 1e-4);
  // A far move of the owned copy: the remote copy covers a fifth of the gap per step.
  f(0, 0).root.transform.setPosition({20, 1, 0});
  frames(3);  // the stream carries the new place
  float gap = 20 - f(1, 0).position().x;
  ASSERT_GT(gap, 1);
  phone(1).runFrame(0.02f);
  EXPECT_NEAR(20 - f(1, 0).position().x, gap * 0.8f, 1e-3);
}

// Each phone mirrors only its own fighter by the stick; the other phone must draw it
// (and the weapon in its hand) facing the same way.
TEST_F(TwoPhones, BothPhonesShowEachFighterFacingTheSameWay) {
  start(3);
  startMatch();
  frames(2);
  auto facing = [&](int phoneIndex, int playerID) {
    return f(phoneIndex, playerID).root.findChild("Sprite")->transform.localScale.x;
  };
  struct Step {
    int phoneIndex;  // whose stick is pushed
    float x;
  };
  for (Step s : {Step{0, -1}, Step{1, -1}, Step{0, 1}, Step{1, 1}, Step{1, -0.3f}}) {
    game::VirtualJoystick::joystickMoveDir(phone(s.phoneIndex)) = {s.x, 0, 0};
    frames(5);
    game::VirtualJoystick::joystickMoveDir(phone(s.phoneIndex)) = {0, 0, 0};
    frames(5);
    const float want = s.x < 0 ? -1 : 1;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(facing(i, s.phoneIndex), want) << "phone " << i << " stick x " << s.x;
  }
}

TEST_F(TwoPhones, HitsReachBothPhonesAndTheLastRoundShowsOneWinner) {
  start(2);
  startMatch();
  frames(2);
  auto hitP2FromA = [&] { f(0, 0).combat().OnWeaponTouch(*fighter(0, 1)); };
  f(0, 0).root.transform.setPosition({0, 3, 0});
  f(1, 1).root.transform.setPosition({1, 3, 0});
  frames(3);
  hitP2FromA();
  frames(3);
  EXPECT_EQ(f(0, 0).position(), Vec3(-5, 1, 0)) << "both fighters back on their start points";
  EXPECT_EQ(f(1, 1).position(), Vec3(5, 1, 0));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gm(i).components.firstPlayerScore, 1) << i;
    EXPECT_EQ(gm(i).components.secondPlayerScore, 0) << i;
    EXPECT_FLOAT_EQ(f(i, 1).data().HP, 100) << "revived on " << i;
    EXPECT_EQ(match(i).label("Game"), "1 | 0") << i;
    EXPECT_TRUE(gm(i).isGame);
  }
  hitP2FromA();
  frames(3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(gm(i).isGame) << i;
    EXPECT_TRUE(match(i).shown("End")) << i;
    EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
  }
}

// Both fighters struck to death in the same frame, each phone's hit before the other's
// has crossed: the judge (the room master's phone) counts its own first, and that is the
// one end every phone shows, from its first frame on.
TEST_F(TwoPhones, BothFightersDyingAtOnceEndsOnOneWinnerThatNeverChanges) {
  start(2);
  startMatch();
  frames(2);
  for (int i = 0; i < 2; ++i) gm(i).components.firstPlayerScore = gm(i).components.secondPlayerScore = 1;
  f(0, 0).combat().OnWeaponTouch(*fighter(0, 1));
  f(1, 1).combat().OnWeaponTouch(*fighter(1, 0));
  EXPECT_EQ(match(0).label("End"), "P1 Win!");
  EXPECT_FALSE(match(1).shown("End")) << "B waits for the judge's word";
  for (int k = 0; k < 10; ++k) {
    frames(1);
    if (match(1).shown("End")) { EXPECT_EQ(match(1).label("End"), "P1 Win!") << "frame " << k; }
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gm(i).components.firstPlayerScore, 2) << i;
    EXPECT_EQ(gm(i).components.secondPlayerScore, 1) << "no round after the end, on " << i;
    EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
    EXPECT_FALSE(gm(i).isGame) << i;
  }
}

TEST_F(TwoPhones, LeavingShowsTheNoticeOnTheOtherPhoneAndTakesTheLeaverToTheMenu) {
  start(3);
  startMatch();
  frames(2);
  match(1).net().Disconect();
  EXPECT_EQ(match(1).label("End"), "Enemy leave, you win!") << "the leaver runs the call at once";
  frames(5);
  EXPECT_EQ(match(0).label("End"), "Enemy leave, you win!");
  EXPECT_TRUE(match(0).shown("End"));
  EXPECT_FALSE(gm(0).isGame);
  EXPECT_EQ(phone(1).sceneName(), "Menu");
  EXPECT_FALSE(net(1).inRoom());
  EXPECT_EQ(phone(1).find("Persistent"), nullptr) << "the persistent object is gone";
  EXPECT_NE(phone(0).find("Persistent"), nullptr);
}

// B's link is cut mid-match and the service is out of its reach for a few seconds: B
// says so on screen, A waits, and once B is back in its place the match plays on to one
// winner on both phones.
TEST_F(TwoPhones, APhoneWhoseLinkDropsComesBackIntoItsPlaceAndTheMatchGoesOn) {
  start(2);
  startMatch();
  frames(2);
  service_.setReachable(false);
  service_.cut(2);  // B's peer
  frames(2);
  EXPECT_TRUE(net(1).isRejoining());
  EXPECT_TRUE(match(1).shown("Lost"));
  EXPECT_EQ(match(1).label("Lost"), "Connection lost");
  ASSERT_TRUE(net(0).currentRoom()->player(2));
  EXPECT_TRUE(net(0).currentRoom()->player(2)->isInactive);
  frames(180);  // three tries find nobody
  EXPECT_TRUE(net(1).isRejoining());
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(gm(i).isGame) << "nobody has left yet, on " << i;
    EXPECT_EQ(phone(i).findAllWithTag("Player").size(), 2u) << i;
  }

  service_.setReachable(true);
  frames(90);
  EXPECT_FALSE(net(1).isRejoining());
  ASSERT_TRUE(net(1).inRoom());
  EXPECT_EQ(net(1).localActor(), 2) << "its own actor number";
  EXPECT_FALSE(match(1).shown("Lost"));
  EXPECT_FALSE(net(0).currentRoom()->player(2)->isInactive);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(phone(i).findAllWithTag("Player").size(), 2u) << "no copies twice, on " << i;
  EXPECT_TRUE(fighter(1, 1)->get<engine::net::NetworkView>()->isMine());

  // The match goes on: B's moves reach A, and A's two hits end it the same everywhere.
  f(1, 1).root.transform.setPosition({1, 3, 0});
  frames(60);
  EXPECT_NEAR(f(0, 1).position().x, 1, 1e-3) << "the stream from B flows again";
  f(0, 0).root.transform.setPosition({0, 3, 0});
  frames(3);
  for (int round = 0; round < 2; ++round) {
    f(0, 0).combat().OnWeaponTouch(*fighter(0, 1));
    frames(3);
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(gm(i).isGame) << i;
    EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
  }
}

// A phone that stays out of reach gives up when its window runs out; the other phone
// ends the match as a leave once the service lets the kept place go.
TEST_F(TwoPhones, APhoneThatStaysLostGivesUpAndTheOtherEndsTheMatchAsALeave) {
  start(3);
  startMatch();
  frames(2);
  service_.setReachable(false);
  service_.cut(2);
  net(1).setRejoinWindow(5);
  frames(2);
  EXPECT_TRUE(gm(0).isGame);
  frames(6 * 60);
  EXPECT_FALSE(net(1).isRejoining());
  EXPECT_FALSE(net(1).inRoom());
  EXPECT_TRUE(match(1).shown("Lost")) << "still out of reach: the notice stays";
  EXPECT_EQ(phone(1).find("Lost/Hint")->get<engine::Text>()->text, "Could not get back into the room.");
  service_.advance(service_.service().settings().inactiveSeconds);
  frames(2);
  EXPECT_FALSE(gm(0).isGame);
  EXPECT_EQ(match(0).label("End"), "Enemy leave, you win!");
  // B's way back to the menu.
  phone(1).find("Notice")->get<game::ConnectionNotice>()->OnClick_BackToMenu();
  frames(3);
  EXPECT_EQ(phone(1).sceneName(), "Menu");
  EXPECT_EQ(phone(1).find("Persistent"), nullptr);
}

TEST_F(TwoPhones, AnOpponentWhoDropsWithoutANoticeAlsoEndsTheMatch) {
  start(3);
  startMatch();
  frames(2);
  net(1).disconnect();
  frames(5);
  EXPECT_TRUE(match(0).shown("End"));
  EXPECT_EQ(match(0).label("End"), "Enemy leave, you win!");
  EXPECT_FALSE(gm(0).isGame);
}

}  // namespace

namespace {

// The match is over on both phones; B leaves from its end screen, by the screen's button
// or by the back gesture (Escape), and either way it lands in the menu while A keeps its
// end screen.
struct LeaveTheEndScreen : battle_test::TwoPhones, ::testing::WithParamInterface<const char*> {};

TEST_P(LeaveTheEndScreen, TakesTheLeaverToTheMenu) {
  start(1);
  startMatch();
  frames(2);
  f(0, 0).combat().OnWeaponTouch(*fighter(0, 1));
  frames(5);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(match(i).shown("End")) << i;
  if (std::string(GetParam()) == "Escape") engine::input(phone(1)).keyPress(engine::Key::Escape);
  else match(1).ui().AskLeave();
  frames(5);
  EXPECT_EQ(phone(1).sceneName(), "Menu");
  EXPECT_FALSE(net(1).inRoom());
  EXPECT_EQ(phone(0).sceneName(), "GameScene");
  EXPECT_TRUE(match(0).shown("End"));
  EXPECT_EQ(match(0).label("End"), "P1 Win!") << "the winner stays: the match had ended";
}

INSTANTIATE_TEST_SUITE_P(Ways, LeaveTheEndScreen, ::testing::Values("Escape", "Button"));

}  // namespace
