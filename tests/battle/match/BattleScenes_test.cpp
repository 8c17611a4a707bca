// The shipped battle scenes and fighter templates: they load, hold what a match needs,
// and a fighter made from a template plays on them.
#include <gtest/gtest.h>

#include <set>

#include "battle/fighter/PlayerCamera.h"
#include "battle/fighter/PlayerCombat.h"
#include "battle/fighter/PlayerController.h"
#include "battle/fighter/PlayerData.h"
#include "battle/match/GameManager.h"
#include "battle/match/VirtualJoystick.h"
#include "engine.h"
#include "render/camera.h"
#include "render/sprite_drawer.h"

namespace {
using engine::Vec3;

class BattleScenes : public ::testing::TestWithParam<const char*> {
 protected:
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR}};
  void load() {
    w.loadScene(GetParam());
    w.runFrame(0.02f);  // the scene switches at the end of this frame
    w.runFrame(0.02f);
    ASSERT_EQ(w.sceneName(), GetParam()) << (w.log().lines().empty() ? "" : w.log().lines().back());
  }
  // Whether a scene point lies on one of the scene's ground rectangles.
  bool onGround(Vec3 p) {
    for (auto& r : w.roots()) {
      auto* d = r->get<engine::SpriteDrawer>();
      if (!d || !d->image.empty() || d->size.x < 4) continue;
      Vec3 c = r->transform.position();
      if (std::abs(p.x - c.x) <= d->size.x / 2 && std::abs(p.y - c.y) <= d->size.y / 2) return true;
    }
    return false;
  }
};

TEST_P(BattleScenes, HoldWhatAMatchNeeds) {
  load();
  auto* gm = game::GameManager::Instance(w).get();
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(gm->components.networkManager);
  EXPECT_TRUE(gm->components.uIManager);
  EXPECT_TRUE(w.find("UI/LoadedScreen")->activeSelf());
  for (auto* s : {"UI/GameScreen", "UI/PauseScreen", "UI/EndScreen"}) EXPECT_FALSE(w.find(s)->activeSelf()) << s;
  EXPECT_TRUE(w.find("UI/MobileUI")->activeSelf()) << "shown on the first frame";
  EXPECT_NE(w.find("UI/MobileUI/Joystick")->get<game::VirtualJoystick>(), nullptr);
  auto* cam = engine::Camera::main(w);
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->get<game::PlayerCamera>(), nullptr);

  std::set<std::string> tags;
  for (auto& r : w.roots()) tags.insert(r->tag);
  for (auto* t : {"Weapon", "Weapon3", "Weapon4", "Weapon5", "we1", "we2", "we3", "we4", "we5", "Dark", "Dark2", "Dark3",
                  "danger", "mob", "help", "daje", "arrow", "arrow3"})
    EXPECT_TRUE(tags.count(t)) << t;
  for (Vec3 p : {Vec3(-11.29f, 53.29f), Vec3(-18, -16), Vec3(90, 12.3f), Vec3(-15, -15), Vec3(19, 19), Vec3(-6, 0), Vec3(6, 0)})
    EXPECT_TRUE(onGround(p)) << p.x << "," << p.y;
  for (auto& l : w.log().lines()) ADD_FAILURE() << l;
}

TEST_P(BattleScenes, AFighterFromTheTemplateWalksPicksUpAndUsesAPortal) {
  load();
  auto& gm = *game::GameManager::Instance(w);
  gm.isGame = true;
  auto fighter = w.copy("Prefabs/Player/Player P1", {0, -2, 0});
  ASSERT_TRUE(fighter);
  w.runFrame(0.02f);
  EXPECT_EQ(engine::Camera::main(w)->get<game::PlayerCamera>()->player.get(), fighter.get());
  EXPECT_FLOAT_EQ(fighter->get<game::PlayerData>()->components.hpBar->fillAmount(), 1.0f);
  // Walk onto the sword pickup of the scene by moving there: the physics contact reacts.
  auto* sword = w.findWithTag("Weapon");
  fighter->transform.setPosition(sword->transform.position());
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  EXPECT_EQ(fighter->get<game::PlayerCombat>()->t, 1);
  EXPECT_EQ(fighter->get<game::PlayerController>()->t3, 1);
  auto* portal = w.findWithTag("Dark");
  fighter->transform.setPosition(portal->transform.position());
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  EXPECT_NEAR(fighter->transform.position().x, -11.29f, 1e-3);
  EXPECT_NEAR(fighter->transform.position().y, 53.29f, 1e-3);
  for (auto& l : w.log().lines()) ADD_FAILURE() << l;
}

INSTANTIATE_TEST_SUITE_P(Arenas, BattleScenes, ::testing::Values("GameScene", "GameScene2"));

}  // namespace
