/*
 * Checks how damage and healing change a fighter's health, its bar and the match score, on a small
 * scene with two fighters. Each test calls make first, which loads the scene and runs one frame;
 * after that the views find the fighters by name in the world. Damage goes straight to the
 * fighter's data, and the checks follow with no frame in between.
 */
#include "battle/fighter/PlayerData.h"

#include <gtest/gtest.h>

#include "battle/support/fighter.h"
#include "battle/support/match_scene.h"

using namespace battle_test;

namespace {

struct PlayerDataTest : ::testing::Test {
  engine::World w;
  MatchView m{w};

  void make(int scoreToWin, float hp0 = 100) {
    // Only p1 takes hp0; p2 keeps the default of its spec, so make(3, 50) gives bars of 0.5 and
    // 1.0.
    FighterSpec a{.id = "p1", .playerID = 0, .viewID = 0, .position = {1, 2, 0}, .hp = hp0};
    FighterSpec b{.id = "p2", .playerID = 1, .viewID = 0, .position = {3, 4, 0}};
    load(w, matchScene(scoreToWin, {fighterObject(a), fighterObject(b)}));
    w.runFrame(0.02f);
  }
  // The result of the lookup is dereferenced unchecked, so make must have run first.
  FighterView f(int i) const { return {*w.find(i == 0 ? "Fighter p1" : "Fighter p2")}; }
};

TEST_F(PlayerDataTest, TheBarShowsTheStartingHealthFromTheFirstFrame) {
  make(3, 50);
  EXPECT_FLOAT_EQ(f(0).bar(), 0.5f);
  EXPECT_FLOAT_EQ(f(1).bar(), 1.0f);
}

TEST_F(PlayerDataTest, DamageAndHealingWithoutCaps) {
  make(3);
  f(0).data().HP = 95;
  f(0).data().GetDamage2(10);
  // 95 + 10 passes the starting 100: the health is not capped, but the bar stops at full.
  EXPECT_FLOAT_EQ(f(0).data().HP, 105);
  EXPECT_FLOAT_EQ(f(0).bar(), 1.0f);
  f(0).data().GetDamage(10);
  EXPECT_FLOAT_EQ(f(0).data().HP, 95);
  EXPECT_FLOAT_EQ(f(0).bar(), 0.95f);
}

TEST_F(PlayerDataTest, ADeathThatLeavesTheMatchRunningRevivesAndResetsBothFighters) {
  make(3);
  f(1).data().GetDamage(100);  // exactly to 0 is a death
  EXPECT_EQ(m.gm().components.firstPlayerScore, 1);
  EXPECT_EQ(m.gm().components.secondPlayerScore, 0);
  EXPECT_FLOAT_EQ(f(1).data().HP, 100);
  EXPECT_FLOAT_EQ(f(1).bar(), 1.0f);
  // The survivor is moved as well; the fighters began at (1, 2, 0) and (3, 4, 0).
  EXPECT_EQ(f(0).position(), engine::Vec3(-5, 1, 0));
  EXPECT_EQ(f(1).position(), engine::Vec3(5, 1, 0));
  EXPECT_FALSE(m.shown("End"));
}

TEST_F(PlayerDataTest, TheFinalDeathKeepsTheHealthAndMovesNobody) {
  make(3);
  m.gm().components.firstPlayerScore = 1;
  m.gm().components.secondPlayerScore = 2;
  f(0).data().GetDamage(120);
  EXPECT_EQ(m.gm().components.secondPlayerScore, 3);
  // 100 - 120 = -20: the health may go below zero, while the bar stops at empty.
  EXPECT_FLOAT_EQ(f(0).data().HP, -20);
  EXPECT_FLOAT_EQ(f(0).bar(), 0.0f);
  EXPECT_EQ(f(0).position(), engine::Vec3(1, 2, 0));
  EXPECT_TRUE(m.shown("End"));
  EXPECT_EQ(m.label("End"), "P2 Win!");
  // The match is over: a further hit lowers the health but counts no round.
  f(0).data().GetDamage(1);
  EXPECT_FLOAT_EQ(f(0).data().HP, -21);
  EXPECT_EQ(m.gm().components.secondPlayerScore, 3);
  EXPECT_EQ(m.gm().components.firstPlayerScore, 1);
  EXPECT_EQ(m.label("End"), "P2 Win!");
}

TEST_F(PlayerDataTest, TheDamageDrawCoversBothBounds) {
  make(3);
  auto& d = f(0).data();
  d.hitDamageMin = 4;
  d.hitDamageMax = 9;
  // Queued draws come out in order, so both ends of the range are reached without relying on
  // chance.
  w.random().queue(4);
  w.random().queue(9);
  EXPECT_FLOAT_EQ(d.GetDamagePower(), 4);
  EXPECT_FLOAT_EQ(d.GetDamagePower(), 9);
}

}  // namespace
