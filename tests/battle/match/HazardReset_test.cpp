// A new round on two phones whose messages cross: the fighter that died on a hazard is
// back on its start point everywhere, and the other phone's copy of it does not walk
// back onto the hazard that ended the round.
#include <gtest/gtest.h>

#include "battle/support/two_phones.h"
#include "physics/physics.h"

using namespace battle_test;
using engine::Vec3;

namespace {

struct HazardReset : TwoPhones {
  const Vec3 spikes{5, -10, 0};
  void SetUp() override {
    start(3, 10);
    startMatch();
    frames(60);
    for (int i = 0; i < 2; ++i) {
      auto& o = phone(i).createObject("Spikes");
      o.tag = "danger";
      o.transform.setPosition(spikes);
      o.add<engine::BoxCollider2D>().isTrigger = true;
    }
    frames(2);
    // B's own hazards take a full bar; A's copy of B's fighter still hits for 10.
    f(1, 1).data().hitDamageMin = f(1, 1).data().hitDamageMax = 100;
  }
};

TEST_F(HazardReset, TheCopyOfAFighterKilledByAHazardStaysOffItAfterTheReset) {
  f(1, 1).root.transform.setPosition(spikes);
  // B alone: its fighter dies on the spikes, and what it streams from there (written
  // after its fatal hit went out) waits in A's link with the hit.
  framesOn(1, 3);
  EXPECT_LE(f(1, 1).data().HP, 0) << "B waits for the judge's word";
  framesOn(0, 1);
  EXPECT_EQ(gm(0).components.firstPlayerScore, 1) << "A judges the round";
  EXPECT_EQ(f(0, 1).move().targetPosition, Vec3(5, 1, 0)) << "the copy's target is its start point now";
  // A stream B wrote on the spikes before it heard of the new round comes late: a lossy
  // link delays a stream update past the calls sent after it.
  using engine::net::Value;
  engine::net::StateStream late(Value::array({Value::array({spikes.x, spikes.y, spikes.z}), 1.0, 0}));
  f(0, 1).move().readState(late);
  // A goes on alone for half a second (B's link slow), then both run.
  framesOn(0, 30);
  EXPECT_FLOAT_EQ(f(0, 1).data().HP, 100) << "A's copy stayed off the spikes";
  frames(60);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gm(i).components.firstPlayerScore, 1) << i;
    EXPECT_FLOAT_EQ(f(i, 1).data().HP, 100) << "no second hit at full health, phone " << i;
    EXPECT_NEAR(f(i, 1).position().x, 5, 1e-3) << i;
    EXPECT_NEAR(f(i, 1).position().y, 1, 1e-3) << i;
  }
  // And the new round streams as before: B walks, A's copy follows.
  f(1, 1).root.transform.setPosition({7, 1, 0});
  frames(60);
  EXPECT_NEAR(f(0, 1).position().x, 7, 1e-3) << "streams of the new round are taken";
}

}  // namespace
