/*
 * Checks a camera that glides toward a fighter by a share of the remaining distance per step, and
 * rests when it has none. Each test builds the scene with its own rate, assigns the fighter by
 * hand and reads the camera's position after some frames.
 */
#include "battle/fighter/PlayerCamera.h"

#include <gtest/gtest.h>

#include "engine.h"

namespace {
using engine::Vec3;

struct PlayerCameraTest : ::testing::Test {
  engine::World w;
  game::PlayerCamera* follow = nullptr;

  // The scene leaves player unset, so the camera has no target until a test assigns one.
  void make(float smoothFollow) {
    w.replaceScene(engine::parseScene(
        {{"objects",
          {{{"name", "Main Camera"},
            {"position", {0, 0, 0}},
            {"components", {{{"type", "PlayerCamera"}, {"smoothFollow", smoothFollow}}}}},
           {{"name", "Fighter"}, {"position", {10, 20, 0}}}}}},
        "camera", "camera"));
    follow = w.find("Main Camera")->get<game::PlayerCamera>();
  }
  Vec3 at() const { return w.find("Main Camera")->transform.position(); }
};

TEST_F(PlayerCameraTest, StaysWhereItWasPlacedUntilAFighterIsSet) {
  make(5);
  for (int i = 0; i < 5; ++i) w.runFrame(0.02f);
  EXPECT_EQ(at(), Vec3(0, 0, 0));
}

TEST_F(PlayerCameraTest, CoversTheRateTimesTheStepOfTheRemainingDistance) {
  make(5);  // 5 per second, 0.02 s steps: a tenth per step, depth included
  follow->player = w.find("Fighter");
  w.runFrame(0.02f);
  EXPECT_NEAR(at().x, 1.0f, 1e-5);
  EXPECT_NEAR(at().y, 2.0f, 1e-5);
  EXPECT_NEAR(at().z, -1.0f, 1e-5);
  w.runFrame(0.02f);
  // The second step covers a tenth of the 9 left: 1 + 0.9 = 1.9.
  EXPECT_NEAR(at().x, 1.9f, 1e-5);
  EXPECT_NEAR(at().z, -1.9f, 1e-5);
}

TEST_F(PlayerCameraTest, AFactorOfOneOrMoreJumpsOntoTheTarget) {
  make(80);
  follow->player = w.find("Fighter");
  // 80 * 0.02 = 1.6 is held to 1; otherwise x would overshoot to 16.
  w.runFrame(0.02f);
  EXPECT_EQ(at(), Vec3(10, 20, -10));
}

TEST_F(PlayerCameraTest, GlidesAfterAFarMoveAndStopsWhenTheFighterIsGone) {
  make(5);
  follow->player = w.find("Fighter");
  // After 200 steps only 0.9^200 of the distance is left, so the camera is practically at x = 10.
  for (int i = 0; i < 200; ++i) w.runFrame(0.02f);
  w.find("Fighter")->transform.setPosition({-90, 20, 0});
  w.runFrame(0.02f);
  EXPECT_NEAR(at().x, 10 - 10.0f, 1e-3);  // a tenth of the 100 to go, not a jump
  w.destroy(*w.find("Fighter"));
  w.runFrame(0.02f);
  Vec3 stopped = at();
  w.runFrame(0.02f);
  EXPECT_EQ(at(), stopped);
}

}  // namespace
