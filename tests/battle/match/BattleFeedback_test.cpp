// What a player sees and hears of a battle beyond the rules: the hit flash and sound, the
// short notices, the round's reset, and the world drawn under
// the battle screens' panels.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>
#include <map>
#include <vector>

#include "audio/sound_source.h"
#include "battle/fighter/HitFlash.h"
#include "scenes/Notice.h"
#include "battle/support/fighter.h"
#include "battle/support/match_scene.h"
#include "battle/support/two_phones.h"
#include "render/camera.h"
#include "draw/drawer.h"
#include "render/screen.h"
#include "render/sprite_drawer.h"

using namespace battle_test;
using engine::Vec3;

namespace {

// A fighter with a sprite to flash and a thud to play.
struct HitFlashTest : ::testing::Test {
  engine::World w;
  void SetUp() override {
    auto f = fighterObject({.id = "p1"});
    f["components"].push_back({{"type", "HitFlash"}, {"sprite", "@p1Sprite/SpriteDrawer"}, {"sound", "@p1Thud"}});
    f["children"][0]["components"].push_back({{"type", "SpriteDrawer"}, {"tint", {0.5, 0.5, 0.5, 1}}});
    f["children"].push_back({{"id", "p1Thud"}, {"name", "Thud"}, {"components", nlohmann::json::array({{{"type", "SoundSource"}, {"clip", "sounds/hit.wav"}}})}});
    load(w, matchScene(3, nlohmann::json::array({f})));
    w.runFrame(0.02f);
  }
  FighterView f() const { return {*w.find("Fighter p1")}; }
  engine::Color tint() const { return f().root.findChild("Sprite")->get<engine::SpriteDrawer>()->tint; }
  int thuds() { return w.facility<engine::Audio>().recording()->count("Fighter p1/Thud"); }
};

TEST_F(HitFlashTest, DamageFlashesTheSpriteAndPlaysTheThudHealingDoesNot) {
  auto& flash = *f().root.get<game::HitFlash>();
  f().data().GetDamage(10);
  EXPECT_EQ(tint(), flash.color);
  EXPECT_EQ(thuds(), 1);
  // A second hit inside the flash starts it again; the sprite's own tint comes back after.
  w.runFrame(0.1f);
  f().data().GetDamage(10);
  w.runFrame(0.1f);
  EXPECT_EQ(tint(), flash.color);
  w.runFrame(0.1f);
  EXPECT_EQ(tint(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(thuds(), 2);
  f().data().GetDamage2(10);
  f().data().GetDamage(0);
  EXPECT_EQ(tint(), (engine::Color{0.5f, 0.5f, 0.5f, 1})) << "healing and a zero hit show nothing";
  EXPECT_EQ(thuds(), 2);
  for (const auto& line : w.log().lines()) EXPECT_EQ(line.find("HitFlash"), std::string::npos) << line;
}

TEST(NoticeTest, ShowsForItsSecondsAndANewMessageStartsTheTimeAgain) {
  engine::World w;
  load(w, {{"objects",
            {{{"name", "Notice"},
              {"components", {{{"type", "Notice"}, {"panel", "@panel"}, {"label", "@label/Text"}, {"seconds", 1}}}},
              {"children",
               {{{"id", "panel"},
                 {"name", "Panel"},
                 {"children", {{{"id", "label"}, {"name", "Label"}, {"components", {{{"type", "Text"}}}}}}}}}}}}}});
  w.runFrame(0.1f);
  auto& n = *w.find("Notice")->get<game::Notice>();
  auto* panel = w.find("Notice/Panel");
  EXPECT_FALSE(panel->activeSelf()) << "nothing to say yet";
  n.Show("one");
  w.runFrame(0.6f);
  n.Show("two");
  w.runFrame(0.6f);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(w.find("Notice/Panel/Label")->get<engine::Text>()->text, "two");
  w.runFrame(0.5f);
  EXPECT_FALSE(panel->activeSelf());
}

// A match to scoreToWin, the two fighters side by side so that a touch of the weapon
// lands, the first one already hurt by the second.
struct RoundReset : TwoPhones {
  void begin(int scoreToWin) {
    start(scoreToWin, 40);
    startMatch();
    frames(2);
    f(0, 0).root.transform.setPosition({0, 3, 0});
    f(1, 1).root.transform.setPosition({1, 3, 0});
    frames(3);
    f(1, 1).combat().OnWeaponTouch(*fighter(1, 0));
    frames(3);
  }
};

// A round that does not end the match starts the next one at once: both fighters back on
// their start points at full health, on both phones, before the winner can strike again.
TEST_F(RoundReset, TheNextRoundStartsAtOnceWithBothFightersAtFullHealth) {
  begin(3);
  for (int i = 0; i < 2; ++i) ASSERT_FLOAT_EQ(f(i, 0).data().HP, 60) << i;
  for (int k = 0; k < 3; ++k) f(0, 0).combat().OnWeaponTouch(*fighter(0, 1));
  frames(1);
  EXPECT_EQ(f(0, 0).position(), Vec3(-5, 1, 0)) << "in the frame of the death";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gm(i).components.firstPlayerScore, 1) << i;
    EXPECT_EQ(match(i).label("Game"), "1 | 0") << i;
    for (int id : {0, 1}) {
      EXPECT_FLOAT_EQ(f(i, id).data().HP, 100) << "phone " << i << " fighter " << id;
      EXPECT_FLOAT_EQ(f(i, id).bar(), 1) << "phone " << i << " fighter " << id;
    }
  }
  EXPECT_EQ(f(1, 1).position(), Vec3(5, 1, 0)) << "B's own fighter, when the judge's word arrives";
  frames(60);
  for (int i = 0; i < 2; ++i)
    for (int id : {0, 1}) EXPECT_NEAR(f(i, id).position().x, id == 0 ? -5 : 5, 1e-2) << "phone " << i << " fighter " << id;
}

TEST_F(RoundReset, TheLastRoundLeavesTheFightersWhereTheMatchEnded) {
  begin(1);
  for (int k = 0; k < 3; ++k) f(0, 0).combat().OnWeaponTouch(*fighter(0, 1));
  frames(30);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(gm(i).isGame) << i;
    EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
    EXPECT_NEAR(f(i, 0).position().x, 0, 0.01) << "phone " << i;
    EXPECT_LE(f(i, 1).data().HP, 0) << "phone " << i;
  }
}

// Three phones: the room master's fighter and two that both play the second player. A
// round that does not end the match brings every one of them back at full health, each to
// a start point of its own, the same one on every phone.
TEST_F(RoundReset, WithThreePhonesEveryFighterStartsTheNextRoundOnAPointOfItsOwn) {
  start(3, 40, 3);
  startMatch();
  frames(2);
  auto seconds = [&](int i) {
    std::vector<engine::SceneObject*> out;
    for (auto* o : phone(i).findAllWithTag("Player"))
      if (o->get<game::PlayerData>()->playerID == 1) out.push_back(o);
    return out;
  };
  auto owner = [](engine::SceneObject* o) { return o->get<engine::net::NetworkView>()->ownerActor(); };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(seconds(i).size(), 2u) << i;
  // Everyone walks off its point, and one of the second players is hurt.
  f(0, 0).root.transform.setPosition({0, 3, 0});
  for (int i = 1; i < 3; ++i)
    for (auto* o : seconds(i))
      if (o->get<engine::net::NetworkView>()->isMine()) o->transform.setPosition({float(i), 3, 0});
  frames(30);
  f(0, 0).combat().OnWeaponTouch(*seconds(0)[0]);
  frames(3);
  ASSERT_FLOAT_EQ(seconds(0)[0]->get<game::PlayerData>()->HP, 60);
  for (int k = 0; k < 3; ++k) seconds(0)[1]->get<game::PlayerCombat>()->OnWeaponTouch(*fighter(0, 0));
  frames(60);
  std::map<int, Vec3> pointOf;  // owner actor -> where its fighter stands on the judge
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gm(i).components.secondPlayerScore, 1) << i;
    EXPECT_NEAR(f(i, 0).position().x, -5, 1e-2) << "phone " << i;
    EXPECT_FLOAT_EQ(f(i, 0).data().HP, 100) << "phone " << i;
    for (auto* o : seconds(i)) {
      EXPECT_FLOAT_EQ(o->get<game::PlayerData>()->HP, 100) << "phone " << i << " actor " << owner(o);
      const Vec3 at = o->transform.position();
      EXPECT_TRUE((at - Vec3(5, 1, 0)).length() < 1e-2 || (at - Vec3(0, 8, 0)).length() < 1e-2)
          << "phone " << i << " actor " << owner(o) << " at " << at.x << ", " << at.y;
      if (i == 0) pointOf[owner(o)] = at;
      else EXPECT_LT((at - pointOf[owner(o)]).length(), 1e-2) << "phone " << i << " actor " << owner(o);
    }
  }
  ASSERT_EQ(pointOf.size(), 2u);
  EXPECT_GT((pointOf.begin()->second - pointOf.rbegin()->second).length(), 1) << "two points, not one";
}

// Reads one pixel of a PNG as 0xRRGGBB.
Uint32 pixelAt(const std::string& file, int x, int y) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return 0xFFFFFFFF;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  Uint32 p = static_cast<Uint32*>(c->pixels)[y * (c->pitch / 4) + x] & 0xFFFFFF;
  SDL_FreeSurface(c);
  return p;
}

// Whatever lies on the floor, at any drawing order, stays under the score's panel.
TEST(BattleScene, TheWorldIsDrawnUnderTheScreensPanels) {
  engine::World w(engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR, .lockstepLoads = true});
  engine::screen(w).setSize(1280, 720);
  w.loadScene("GameScene");
  for (int i = 0; i < 10 && !w.find("Match"); ++i) w.runFrame(1 / 60.f);
  ASSERT_NE(w.find("Match"), nullptr);
  w.runFrame(1 / 60.f);
  w.find("Match")->get<game::GameUIManager>()->StartGame();
  auto* cam = engine::Camera::main(w);
  ASSERT_NE(cam, nullptr);
  auto& floor = w.createObject("Red floor");
  const Vec3 at = cam->transform().position();
  floor.transform.setPosition({at.x, at.y, 0});
  auto& d = floor.add<engine::SpriteDrawer>();
  d.tint = {1, 0, 0, 1};
  d.size = {40, 24};  // a little more than the view
  d.order = 100000;
  std::string file = (std::filesystem::temp_directory_path() / "battle_panels_test.png").string();
  std::string err;
  ASSERT_TRUE(engine::screenshot(w, file, &err)) << err;
  EXPECT_EQ(pixelAt(file, 640, 400), 0xFF0000u) << "the open field shows the floor";
  // The score panel, left of its text: the floor shows through it darkened, never over it.
  const Uint32 under = pixelAt(file, 520, 58);
  EXPECT_LT(under >> 16, 0x90u) << std::hex << under;
  std::filesystem::remove(file);
}

}  // namespace
