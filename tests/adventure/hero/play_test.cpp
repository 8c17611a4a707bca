#include "adventure/hero/Play.h"

#include "adventure/adventure_fixture.h"
#include "adventure/hero/HealthBar.h"
#include "adventure/hero/dead.h"

namespace game::testing {
namespace {

// A hero as the levels hold it, minus the drawing: body without gravity, trigger area,
// a controller on a child, two sounds, a stick, the health bar and the death screen.
class HeroTest : public AdventureTest {
 protected:
  SceneObject& hero = make("Hero", "Player");
  SceneObject& sprite = make("Sprite", "Untagged", {0, 0, 0}, &hero);
  SceneObject& ui = make("Stick");
  SceneObject& deathScreen = make("DeathScreen");
  Play* play = nullptr;
  Body2D* body = nullptr;
  Joystick* stick = nullptr;
  HealthBar* bar = nullptr;
  Image* barImage = nullptr;
  dead* death = nullptr;

  void SetUp() override {
    world.facility<Physics2D>().gravity = {0, 0};
    body = &hero.add<Body2D>();
    body->fixedRotation = true;
    hero.add<BoxCollider2D>();  // solid; the hazards' areas are the triggers
    sprite.add<AnimationController>();
    stick = &ui.add<Joystick>();
    barImage = &make("Bar").add<Image>();
    bar = &make("HealthBar").add<HealthBar>();
    bar->bar = barImage;
    deathScreen.setActive(false);
    death = &make("Death").add<dead>();
    death->deadzone = deathScreen;
    play = &hero.add<Play>();
    play->joystick = stick;
    play->speed = 4;
    play->speed2 = 2;
    play->lol = bar;
    play->lol2 = death;
    play->Take = make("Take", "Untagged", {0, 0, 0}, &hero).add<SoundSource>();
    play->hit = make("Hurt", "Untagged", {0, 0, 0}, &hero).add<SoundSource>();
  }
  float& kind() { return field<float>(*play, "t"); }
  float& deat() { return field<float>(*play, "deat"); }
  float& drain() { return field<float>(*play, "tt"); }
  float& healing() { return field<float>(*play, "tt2"); }
  // Until the physics simulates bodies, what goes through it cannot be seen.
  bool physicsRuns() { return body->simulated(); }
  int played(const char* path) { return world.facility<Audio>().recording()->count(path); }
};

// Attack length by weapon kind: a kind 2 weapon counts its timer twice per frame.
TEST_F(HeroTest, AttackLastsUntilTheTimerReachesItsEnd) {
  struct Case {
    float kind;
    int attackFrames;  // frames of 0.25 s that show the attack code
    int attackCode;
    int idleCode;
  };
  for (Case c : {Case{1, 4, 5, 2}, Case{2, 2, 8, 6}}) {
    SCOPED_TRACE(c.kind);
    world.runFrame(0.25f);
    kind() = c.kind;
    play->t3 = 0;
    play->Hit();
    EXPECT_EQ(play->t4, 1);
    for (int i = 0; i < c.attackFrames; ++i) {
      world.runFrame(0.25f);
      EXPECT_EQ(anim(hero), c.attackCode) << "frame " << i;
    }
    world.runFrame(0.25f);
    EXPECT_EQ(play->t4, 0);
    EXPECT_EQ(play->t3, 0);
    EXPECT_EQ(anim(hero), c.idleCode);
  }
}

TEST_F(HeroTest, HitAttacksOnlyWithKindsOneAndTwo) {
  world.runFrame(0.25f);
  for (float k : {0.0f, 3.0f, 4.0f}) {
    kind() = k;
    play->Hit();
    EXPECT_EQ(play->t4, 0) << k;
  }
}

// Walking pauses the attack: the walking code shows and the timer stands still.
TEST_F(HeroTest, WalkingPausesTheAttackTimer) {
  world.runFrame(0.25f);
  kind() = 1;
  play->Hit();
  world.runFrame(0.25f);
  EXPECT_FLOAT_EQ(play->t3, 0.25f);
  setStick(*stick, {1, 0});
  world.runFrame(0.25f);  // the stick is read at the end of this frame
  world.runFrame(0.25f);
  EXPECT_EQ(anim(hero), 3);
  EXPECT_EQ(play->t4, 1);
  EXPECT_FLOAT_EQ(play->t3, 0.5f);  // the frame that read the stick still stood
  world.runFrame(0.25f);
  EXPECT_FLOAT_EQ(play->t3, 0.5f);
}

// The animation follows the stick one frame late, both ways.
TEST_F(HeroTest, AnimationFollowsTheStickOneFrameLate) {
  world.runFrame(0.1f);
  setStick(*stick, {1, 0});
  world.runFrame(0.1f);
  EXPECT_EQ(anim(hero), 0);
  world.runFrame(0.1f);
  EXPECT_EQ(anim(hero), 1);
  setStick(*stick, {0, 0});
  world.runFrame(0.1f);
  EXPECT_EQ(anim(hero), 1);
  world.runFrame(0.1f);
  EXPECT_EQ(anim(hero), 0);
}

// The body gets moveInput * speed across and keeps its own vertical velocity; the
// stick also moves the hero directly along its own axes, not mirrored by its scale.
TEST_F(HeroTest, BodyVelocityAndDirectDisplacement) {
  world.runFrame(0.1f);
  if (!physicsRuns()) GTEST_SKIP() << "bodies are not simulated";
  body->setVelocity({0, -3});
  setStick(*stick, {-0.5f, 1});
  world.runFrame(0.1f);
  EXPECT_FLOAT_EQ(body->velocity().x, -2);
  EXPECT_FLOAT_EQ(body->velocity().y, -3);
  EXPECT_FLOAT_EQ(play->moveInput, -0.5f);
  EXPECT_EQ(hero.transform.localScale.x, -1);  // turned to face left
  const Vec3 before = hero.transform.position();
  world.runFrame(0.1f);
  // The body moves by (-2, -3) * 0.1 in the physics steps, then the stick directly by
  // (-0.5, 1) * speed2 * 0.1, leftward although the hero is mirrored.
  const Vec3 after = hero.transform.position();
  EXPECT_NEAR(after.x - before.x, -0.2f - 0.1f, 1e-3f);
  EXPECT_NEAR(after.y - before.y, -0.3f + 0.2f, 1e-3f);
}

TEST_F(HeroTest, FlipsOnceEachWayTheStickTurns) {
  world.runFrame(0.1f);
  for (auto [axis, facingRight, scale] : {std::tuple{-1.0f, false, -1.0f}, {-0.3f, false, -1.0f},
                                          {0.0f, false, -1.0f}, {0.5f, true, 1.0f}, {1.0f, true, 1.0f}}) {
    setStick(*stick, {axis, 0});
    world.runFrame(0.1f);
    EXPECT_EQ(field<bool>(*play, "facingRight"), facingRight) << axis;
    EXPECT_EQ(hero.transform.localScale.x, scale) << axis;
  }
}

// Pickups go to the point drawn by the latest frame; before the first one, to (0, 0, 0).
TEST_F(HeroTest, PickupsAndTheTeleportHazardUseTheDrawnPoint) {
  hero.transform.localPosition = {40, 40, 0};  // away from where the pickups are sent
  SceneObject& sword = make("Sword", "Weapon4", {3, 3, 5});
  touch(*play, sword);
  EXPECT_EQ(sword.transform.position(), Vec3(0, 0, 0));
  EXPECT_EQ(kind(), 2);

  world.random().queue(-13);
  world.random().queue(17);
  world.runFrame(0.1f);
  SceneObject& bow = make("Bow", "Weapon5", {1, 1, 1});
  touch(*play, bow);
  EXPECT_EQ(bow.transform.position(), Vec3(-13, 17, 0));
  EXPECT_EQ(kind(), 4);
  EXPECT_EQ(played("Hero/Take"), 2);

  SceneObject& hazard = make("Slide", "danger2");
  touch(*play, hazard);
  EXPECT_EQ(hero.transform.position(), Vec3(-13, 17, 0));
}

TEST_F(HeroTest, WeaponTagsSetTheKind) {
  world.runFrame(0.1f);
  for (auto [tag, k] : {std::pair{"Weapon", 1.0f}, {"Weapon4", 2.0f}, {"Weapon3", 3.0f}, {"Weapon5", 4.0f},
                        {"weapon", 4.0f}}) {
    touch(*play, make("Pickup", tag));
    EXPECT_EQ(kind(), k) << tag;
  }
}

// A hit at 0.05 leaves -0.05; the next frame calls the death handler and marks the hero
// dead, which stops the direct displacement but not the body's velocity.
TEST_F(HeroTest, DiesOnTheFrameAfterTheFillReachesZero) {
  world.runFrame(0.1f);
  bar->fill = 0.05f;
  touch(*play, make("Spikes", "danger"));
  EXPECT_FLOAT_EQ(bar->fill, -0.05f);
  EXPECT_EQ(played("Hero/Hurt"), 1);
  EXPECT_FALSE(deathScreen.activeSelf());
  world.runFrame(0.1f);
  EXPECT_TRUE(deathScreen.activeSelf());
  EXPECT_EQ(deat(), 1);

  setStick(*stick, {0, 1});  // straight up: only the direct displacement would move it
  const Vec3 before = hero.transform.position();
  world.runFrame(0.1f);
  world.runFrame(0.1f);
  EXPECT_NEAR(hero.transform.position().y, before.y, 1e-4f);
  setStick(*stick, {1, 0});
  world.runFrame(0.1f);
  EXPECT_FLOAT_EQ(body->velocity().x, 4);

  // Healing lifts the fill again, but the hero stays dead.
  touch(*play, make("Heal", "help"));
  frames(70, 1.0f / 60);
  EXPECT_GT(bar->fill, 0);
  EXPECT_EQ(deat(), 1);
}

// Drain and healing change the fill by 0.005 a frame for one second of frames; a new
// contact of the same kind starts the second again.
TEST_F(HeroTest, DrainAndHealingWindows) {
  world.runFrame(0.25f);
  bar->fill = 1;
  touch(*play, make("Slime", "mob"));
  frames(4, 0.25f);
  EXPECT_FLOAT_EQ(bar->fill, 1 - 4 * 0.005f);
  EXPECT_EQ(drain(), 0);
  world.runFrame(0.25f);
  EXPECT_FLOAT_EQ(bar->fill, 1 - 4 * 0.005f);

  // Two contacts half a second apart: a second and a half of draining in all.
  bar->fill = 1;
  SceneObject& slime = make("Slime", "mob");
  touch(*play, slime);
  frames(2, 0.25f);
  touch(*play, slime);
  frames(10, 0.25f);
  EXPECT_FLOAT_EQ(bar->fill, 1 - 6 * 0.005f);

  bar->fill = 0.5f;
  touch(*play, make("Heal", "help"));
  touch(*play, make("Slime", "mob"));
  frames(4, 0.25f);
  EXPECT_NEAR(bar->fill, 0.5f, 1e-6f);  // both at once cancel out
  EXPECT_EQ(healing(), 0);
}

TEST_F(HeroTest, TheMissileTagHurtsAsTheHazardDoes) {
  world.runFrame(0.1f);
  touch(*play, make("Bolt", "arrow3"));
  touch(*play, make("Bolt", "arrow"));
  EXPECT_FLOAT_EQ(bar->fill, 0.9f);
}

// Through the physics: a hero walking into a hazard's trigger area is hurt once.
TEST_F(HeroTest, AHazardAreaHurtsThroughThePhysics) {
  SceneObject& spikes = make("Spikes", "danger", {2, 0, 0});
  areaOf(spikes);
  world.runFrame(0.02f);
  if (!physicsRuns()) GTEST_SKIP() << "bodies are not simulated";
  setStick(*stick, {1, 0});
  frames(60, 0.02f);
  EXPECT_FLOAT_EQ(bar->fill, 0.9f);
  EXPECT_EQ(played("Hero/Hurt"), 1);
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// The swing is heard when an attack starts, not on a press during one, and not when the
// hero holds nothing that attacks.
TEST_F(HeroTest, AnAttackThatStartsIsHeardOnce) {
  play->swing = make("Swing", "Untagged", {0, 0, 0}, &hero).add<SoundSource>();
  frames(1, 0.25f);
  struct Case {
    float kind;
    int swings;
  } cases[] = {{0, 0}, {3, 0}, {4, 0}, {1, 1}, {2, 1}};
  int before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    kind() = c.kind;
    play->Hit();
    play->Hit();
    EXPECT_EQ(played("Hero/Swing") - before, c.swings);
    frames(8, 0.25f);  // the attack runs out
    EXPECT_EQ(play->t4, 0);
    before = played("Hero/Swing");
  }
}

}  // namespace
}  // namespace game::testing
