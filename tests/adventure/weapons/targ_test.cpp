/*
 * Checks the flags that pickups set on a hero's weapon state: which ones leave a ranged weapon
 * held, and how two swords together unlock an object. Each pickup is a touch by a tagged object,
 * and the flags build up in one component over a whole test.
 */
#include "adventure/weapons/targ.h"

#include "adventure/adventure_fixture.h"

namespace game::testing {
namespace {

class WeaponStateTest : public AdventureTest {
 protected:
  targ& state = make("Hero", "Player").add<targ>();
  bool mayShoot() const { return state.t3 > 0 || state.t4 > 0; }
  void pickUp(const char* tag) { touch(state, make("Pickup", tag)); }
};

// Every pickup after a ranged one takes the crossbow away again.
TEST_F(WeaponStateTest, RangedFlagsFollowThePickups) {
  struct Case {
    const char* first;
    const char* second;
    bool afterFirst, afterSecond;
  };
  // Tags are case-sensitive: "Weapon3" sets a ranged flag, while "weapon3" leaves the one already
  // set alone.
  for (Case c : {Case{"Weapon3", "sword", true, false}, Case{"we5", "Weapon5", true, false},
                 Case{"Weapon3", "we5", true, true}, Case{"we5", "Weapon", true, false},
                 Case{"Weapon3", "Weapon4", true, false}, Case{"we5", "sword2", true, false},
                 Case{"Weapon3", "weapon3", true, true}}) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    // Only the two ranged flags are cleared between rows, because mayShoot reads nothing else.
    state.t3 = state.t4 = 0;
    pickUp(c.first);
    EXPECT_EQ(mayShoot(), c.afterFirst);
    pickUp(c.second);
    EXPECT_EQ(mayShoot(), c.afterSecond);
  }
}

TEST_F(WeaponStateTest, BothWeapon4RowsAct) {
  state.t3 = state.t4 = 1;
  pickUp("Weapon4");
  EXPECT_EQ(state.t6, 1);
  EXPECT_EQ(state.t3, 0);
  EXPECT_EQ(state.t4, 0);
}

// The swords disappear on their first touch and stay collected; the locked object
// changes its tag only once both are held.
TEST_F(WeaponStateTest, SwordsUnlockTheWe44Object) {
  SceneObject& sword = make("Sword", "sword");
  SceneObject& sword2 = make("Sword2", "sword2");
  SceneObject& locked = make("Locked", "we44");
  world.runFrame(0.1f);
  touch(state, sword);
  world.runFrame(0.1f);
  EXPECT_EQ(world.find("Sword"), nullptr);
  EXPECT_EQ(state.s, 1);
  // With s set but s2 still 0, the touch must leave the tag alone.
  touch(state, locked);
  EXPECT_EQ(locked.tag, "we44");
  touch(state, sword2);
  EXPECT_EQ(state.s2, 1);
  // No frame runs since the second sword was touched, so unlocking depends on the flags and not on
  // the sword being gone.
  touch(state, locked);
  EXPECT_EQ(locked.tag, "we4");
  world.runFrame(0.1f);
  EXPECT_EQ(world.find("Sword2"), nullptr);
  EXPECT_EQ(state.s, 1);
}

}  // namespace
}  // namespace game::testing
