// The health bar, the death handler and the camera follower.
#include "adventure/adventure_fixture.h"
#include "adventure/hero/HealthBar.h"
#include "adventure/hero/cam.h"
#include "adventure/hero/dead.h"

namespace game::testing {
namespace {

using HeroSurroundingsTest = AdventureTest;

TEST_F(HeroSurroundingsTest, HealthBarStartsFullAndShowsTheFillClamped) {
  Image& image = make("Bar").add<Image>();
  HealthBar& bar = make("HealthBar").add<HealthBar>();
  bar.bar = image;
  bar.fill = 0.3f;  // overwritten by the first frame
  world.runFrame(0.1f);
  EXPECT_EQ(bar.fill, 1);
  EXPECT_EQ(image.fillAmount(), 1);
  for (auto [fill, shown] : {std::pair{-0.05f, 0.0f}, {1.2f, 1.0f}, {0.45f, 0.45f}}) {
    bar.fill = fill;
    world.runFrame(0.1f);
    EXPECT_FLOAT_EQ(image.fillAmount(), shown) << fill;
    EXPECT_FLOAT_EQ(bar.fill, fill);  // the health itself is not clamped
  }
}

// With the level's overflow image, label and sliver: health above full shows as the gold
// part over the bar, a few percent left stay visible, and the label says how much.
TEST_F(HeroSurroundingsTest, HealthBarShowsOverflowTheLastPercentsAndTheNumber) {
  Image& image = make("Bar").add<Image>();
  Image& over = make("Over").add<Image>();
  Text& label = make("Label").add<Text>();
  HealthBar& bar = make("HealthBar").add<HealthBar>();
  bar.bar = image;
  bar.overflow = over;
  bar.label = label;
  bar.minVisible = 0.05f;
  world.runFrame(0.1f);
  struct Case {
    float fill, shown, over;
    const char* text;
  } cases[] = {
      {1, 1, 0, "100%"},          {1.2f, 1, 0.2f, "120%"}, {2.5f, 1, 1, "250%"},   {0.45f, 0.45f, 0, "45%"},
      {0.03f, 0.05f, 0, "3%"},    {0.004f, 0.05f, 0, "1%"}, {0, 0, 0, "0%"},       {-0.05f, 0, 0, "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    bar.fill = c.fill;
    world.runFrame(0.1f);
    EXPECT_FLOAT_EQ(image.fillAmount(), c.shown);
    EXPECT_NEAR(over.fillAmount(), c.over, 1e-5f);
    EXPECT_EQ(label.text, c.text);
    EXPECT_FLOAT_EQ(bar.fill, c.fill);
  }
}

TEST_F(HeroSurroundingsTest, DeadShowsTheDeathScreenAndKeepsItShown) {
  SceneObject& screen = make("DeathScreen");
  screen.setActive(false);
  dead& d = make("Death").add<dead>();
  d.deadzone = screen;
  world.runFrame(0.1f);
  EXPECT_FALSE(screen.activeSelf());
  d.Dead();
  world.runFrame(0.1f);
  d.Dead();
  world.runFrame(0.1f);
  EXPECT_TRUE(screen.activeSelf());
}

// The offset is fixed on the first frame, depth included, and applied after every
// frame update, so a hero moved in a frame is followed in that frame.
TEST_F(HeroSurroundingsTest, CameraKeepsItsOffsetAndFollowsAtOnce) {
  SceneObject& hero = make("Hero", "Player", {1, 2, 0});
  SceneObject& camera = make("Camera", "MainCamera", {3, 5, -10});
  cam& c = camera.add<cam>();
  c.Player = hero;
  world.runFrame(0.1f);
  EXPECT_EQ(field<Vec3>(c, "offset"), Vec3(2, 3, -10));

  struct Mover : Behaviour {
    void frame() override { transform().translateWorld({30, 0, 0}); }
  };
  hero.add<Mover>();
  world.runFrame(0.1f);  // the mover's first frame
  world.runFrame(0.1f);
  EXPECT_EQ(camera.transform.position(), hero.transform.position() + Vec3(2, 3, -10));
  EXPECT_EQ(camera.transform.position().z, -10);
}

}  // namespace
}  // namespace game::testing
