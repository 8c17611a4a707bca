// The teleport traps DUNGER to DUNGER4 and the spawners.
#include "adventure/adventure_fixture.h"
#include "adventure/creatures/DUNGER.h"
#include "adventure/creatures/DUNGER2.h"
#include "adventure/creatures/DUNGER3.h"
#include "adventure/creatures/DUNGER4.h"
#include "adventure/creatures/Spawner.h"
#include "adventure/creatures/spawnit.h"
#include "adventure/creatures/spawnit2.h"
#include "adventure/creatures/ssspawner.h"

namespace game::testing {
namespace {

// Runs teleport traps and item spawners in a simulated world whose time moves only when a test
// runs a frame. The trap tests script the random draw, run a frame so the trap picks its
// destination, then fire it and compare the hero's position. That order matters, because a trap
// fired before any frame still holds the origin. The spawner tests step frames of fixed length and
// count the tagged copies after each one, so the expected lists are timelines.
class TrapTest : public AdventureTest {
 protected:
  SceneObject& hero = make("Hero", "Player", {1, 1, 5});
  SceneObject& crate = make("Crate", "box");
  Vec3 heroAt() const { return hero.transform.position(); }
};

// The latest frame's draw picks the place; the hero lands at depth 0.
TEST_F(TrapTest, DrawThresholdsPickTheDestination) {
  const Vec3 first{-11.29f, 53.29f, 0}, second{22.8f, 58.3f, 0}, third{60, 0, 0};
  struct Case {
    const char* trap;
    float draw;
    Vec3 to;
  };
  // Draws come in pairs on either side of each limit, so 84.99 still gives the first place and 85
  // already gives the second. DUNGER4 has two limits, 50 and 75, with the third place between
  // them.
  for (Case c : {Case{"DUNGER", 0, first}, Case{"DUNGER", 84.99f, first}, Case{"DUNGER", 85, second},
                 Case{"DUNGER", 100, second}, Case{"DUNGER3", 84.99f, first}, Case{"DUNGER3", 85, second},
                 Case{"DUNGER4", 49.99f, first}, Case{"DUNGER4", 50, third}, Case{"DUNGER4", 74.99f, third},
                 Case{"DUNGER4", 75, second}}) {
    SCOPED_TRACE(std::string(c.trap) + " " + std::to_string(c.draw));
    // Depth 5 differs from every destination's 0, so the comparison also proves that the depth was
    // reset.
    hero.transform.localPosition = {1, 1, 5};
    SceneObject& o = make(c.trap);
    auto& trap = static_cast<Behaviour&>(o.addComponent(reflect::findType(c.trap)->make()));
    // The draw must be queued before the frame, since the trap takes it while that frame runs.
    world.random().queue(c.draw);
    world.runFrame(0.1f);
    if (std::string(c.trap) == "DUNGER") reflect::invoke(trap, "Hit", json::array());
    else touch(trap, crate);  // whatever enters the area fires it
    EXPECT_EQ(heroAt(), c.to);
    // The old trap has to go before the next case, or it could take the draw queued for its
    // successor.
    world.destroy(o);
    world.runFrame(0.1f);
  }
}

// DUNGER ignores touches, while DUNGER3 and DUNGER4 ignore a direct Hit; each responds only to the
// other way of firing.
TEST_F(TrapTest, WhatDoesNothing) {
  DUNGER& d = make("Trap").add<DUNGER>();
  DUNGER3& d3 = make("Trap3").add<DUNGER3>();
  DUNGER4& d4 = make("Trap4").add<DUNGER4>();
  world.runFrame(0.1f);
  touch(d, hero);
  d3.Hit();
  d4.Hit();
  EXPECT_EQ(heroAt(), Vec3(1, 1, 5));
}

TEST_F(TrapTest, DUNGER2SendsTheHeroToItsOnePlace) {
  DUNGER2& d = make("Trap").add<DUNGER2>();
  d.Hit();  // before its first frame its place is still (0, 0)
  EXPECT_EQ(heroAt(), Vec3(0, 0, 0));
  world.runFrame(0.1f);
  d.Hit();
  EXPECT_EQ(heroAt(), Vec3(90, 12.3f, 0));
}

TEST_F(TrapTest, ATrapFiredBeforeItsFirstFrameSendsTheHeroToTheOrigin) {
  DUNGER4& d = make("Trap").add<DUNGER4>();
  touch(d, crate);
  EXPECT_EQ(heroAt(), Vec3(0, 0, 0));
}

TEST_F(TrapTest, WithoutAHeroATrapDoesNothing) {
  // Retagged before the trap exists, so no lookup of the player by tag can find this object at any
  // point.
  hero.tag = "Untagged";
  DUNGER3& d = make("Trap").add<DUNGER3>();
  world.runFrame(0.1f);
  touch(d, crate);
  EXPECT_EQ(heroAt(), Vec3(1, 1, 5));
  EXPECT_TRUE(world.log().lines().empty());
}

class SpawnerTest : public AdventureTest {
 protected:
  SceneObject& point = make("SpawnPoint", "Untagged", {4, 2, 0});
  const Template* cube = &world.assets().templ("Adventure/Weapons/Axe");
  // Counts by tag, which works because copies of the axe template carry Weapon4.
  int copies() { return static_cast<int>(world.findAllWithTag("Weapon4").size()); }
  // Runs frames of dt and records the copy count after each.
  std::vector<int> run(int n, float dt) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      world.runFrame(dt);
      out.push_back(copies());
    }
    return out;
  }
};

// Periodic spawning starts only from a start switch of exactly 1 on the first frame:
// the first copy one period after that frame, then one every period.
TEST_F(SpawnerTest, SpawnerPeriodAndStartSwitch) {
  // Each pair holds the start switch and the copy count after each of ten frames. The values 0.5
  // and 2 show that the switch is compared for equality, not treated as a minimum.
  for (auto [t, expected] : {std::pair{1.0f, std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2}}, {0.0f, std::vector<int>(10, 0)},
                             {0.5f, std::vector<int>(10, 0)}, {2.0f, std::vector<int>(10, 0)}}) {
    SCOPED_TRACE(t);
    // A new world for each case starts the clock at zero and keeps earlier copies out of the
    // count.
    World fresh{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& p = fresh.createObject("SpawnPoint");
    Spawner& s = fresh.createObject("Spawner").add<Spawner>();
    s.t = t;
    s.SpawnPos = p;
    s.Cube = &fresh.assets().templ("Adventure/Weapons/Axe");
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
      // The period is 4.5 s, exactly four of these frames: 1.125 + 4.5 = 5.625 is the fifth frame
      // and 10.125 the ninth.
      fresh.runFrame(1.125f);  // the first frame runs at 1.125 s; copies at 5.625 and 10.125
      if (i == 1) {
        SceneObject& w3 = fresh.createObject("Bow");
        w3.tag = "Weapon3";
        // A Weapon3 touch must neither start the spawning nor shift it; the expected counts are
        // those of the period alone.
        s.triggerBegin(w3.add<BoxCollider2D>());
      }
      seen.push_back(static_cast<int>(fresh.findAllWithTag("Weapon4").size()));
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(SpawnerTest, ssspawnerReadsItsPeriodAtEachWait) {
  ssspawner& s = make("Spawner").add<ssspawner>();
  s.SpawnPos = point;
  s.Cube = cube;
  s.t = 1;
  EXPECT_EQ(run(4, 0.5f), (std::vector<int>{0, 0, 1, 1}));  // first frame at 0.5, copy at 1.5
  s.t = 0;  // read when the next wait begins, after the copy at 2.5
  // The wait already running keeps its length of 1 s. After it, a wait of 0 still lasts until the
  // next frame, so each frame adds one copy.
  EXPECT_EQ(run(4, 0.5f), (std::vector<int>{2, 3, 4, 5}));
  auto copiesNow = world.findAllWithTag("Weapon4");
  EXPECT_EQ(copiesNow.front()->transform.position(), Vec3(4, 2, 0));
  EXPECT_EQ(copiesNow.front()->transform.rotation(), 0);
}

TEST_F(SpawnerTest, RepeatStartsOneMoreChain) {
  ssspawner& s = make("Spawner").add<ssspawner>();
  s.SpawnPos = point;
  s.Cube = cube;
  s.t = 1;
  // This frame starts the spawner's own chain, so the Repeat below adds a second and each 1 s
  // frame yields two copies.
  world.runFrame(0.5f);
  reflect::invoke(s, "Repeat", json::array());
  EXPECT_EQ(run(4, 1), (std::vector<int>{2, 4, 6, 8}));
}

// Each hero touch gives one copy 1.5 s later, where the spawn point is by then.
TEST_F(SpawnerTest, TouchSpawnersGiveOneCopyPerTouch) {
  for (const char* type : {"spawnit", "spawnit2"}) {
    SCOPED_TRACE(type);
    World fresh{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& p = fresh.createObject("SpawnPoint");
    SceneObject& o = fresh.createObject("Spawner");
    auto& b = static_cast<Behaviour&>(o.addComponent(reflect::findType(type)->make()));
    // The two types are handled alike by reaching their fields by name. The casts below must match
    // the declared field types exactly, as nothing checks them.
    auto* info = b.typeInfo();
    *static_cast<Ref<SceneObject>*>(info->field("SpawnPos")->at(info->selfOf(&b))) = p;
    *static_cast<const Template**>(info->field("Cube")->at(info->selfOf(&b))) =
        &fresh.assets().templ("Adventure/Weapons/Axe");
    SceneObject& h = fresh.createObject("Hero");
    h.tag = "Player";
    SceneObject& other = fresh.createObject("Crate");
    auto& heroArea = h.add<BoxCollider2D>();
    fresh.runFrame(0.5f);
    b.triggerBegin(heroArea);
    b.triggerBegin(other.add<BoxCollider2D>());  // not the hero: nothing
    fresh.runFrame(0.5f);
    b.triggerBegin(heroArea);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
      // The point moves before each frame, so it is at x = 1 when the clock reaches 2.0 s and at x
      // = 2 at 2.5 s. The copies' positions thus show that the place is read at spawning, not at
      // the touch.
      p.transform.localPosition = {static_cast<float>(i), 0, 0};
      fresh.runFrame(0.5f);
      seen.push_back(static_cast<int>(fresh.findAllWithTag("Weapon4").size()));
    }
    // Touches at 0.5 and 1.0 s: copies at 2.0 and 2.5 s.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 2, 2}));
    auto all = fresh.findAllWithTag("Weapon4");
    // Stops the test here on a wrong count, since the lines below index both elements.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->transform.position().x, 1);
    EXPECT_EQ(all[1]->transform.position().x, 2);
  }
}

TEST_F(SpawnerTest, ASpawnerWithoutATemplateSaysSoOnce) {
  ssspawner& s = make("Spawner").add<ssspawner>();
  s.SpawnPos = point;
  s.t = 0.5f;
  // Six frames cover 3 s, enough for several periods of 0.5 s, yet only one line may be logged,
  // and it must name the unset field.
  frames(6, 0.5f);
  EXPECT_EQ(world.log().lines().size(), 1u);
  EXPECT_TRUE(world.log().contains("Cube"));
}

}  // namespace
}  // namespace game::testing
