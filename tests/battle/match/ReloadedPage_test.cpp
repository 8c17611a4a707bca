// A page reloaded in the middle of a match: its World is gone, a new one starts from the
// lobby with nothing but the tab's kept place, and must end up back in the same match
// with the same fighter and the score as the judge has it, while the other phone sees
// the player come back rather than a leave.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "battle/match/VirtualJoystick.h"
#include "battle/support/two_phones.h"

using namespace battle_test;
using engine::Vec3;

namespace {

struct ReloadedPage : TwoPhones {
  void SetUp() override {
    start(3, 40);
    // The lobby of the shipped game: where the link to the service is made, and so
    // where a kept place is taken back.
    assets_.write("scenes/list.json", R"(["Menu", "Lobby", "GameScene", "Rooms"])");
    assets_.write("scenes/Rooms.json", R"({"objects": [{"name": "Persistent", "components": [
      {"type": "NetworkView", "viewID": 1}, {"type": "PlayerNetwork"}, {"type": "DontDestroyOnLoad"}]},
      {"name": "Network", "components": [{"type": "MainMenuNetwork"}]}]})");
    startMatch();
    frames(2);
  }
  // Phone i's page goes away without a word (its link simply ends) and the same tab
  // starts the program again; the old World is kept only so that nothing of it runs.
  void reload(int i) {
    service_.cut(static_cast<server::PeerId>(i + 1));
    gone_.push_back(std::move(phones_[i]));
    // The new page takes a moment to start; the others play on meanwhile.
    for (int k = 0; k < 60; ++k)
      for (auto& p : phones_)
        if (p) p->runFrame(1 / 60.f);
    const int other = 1 - i;
    ASSERT_TRUE(gm(other).isWaiting) << "the other phone waits for the player";
    ASSERT_TRUE(match(other).shown("Waiting"));
    ASSERT_FALSE(match(other).shown("End")) << "a reload is not a leave";
    engine::WorldOptions o;
    o.assetsDir = assets_.root();
    o.name = std::string(i == 0 ? "A" : "B") + " again";
    o.lockstepLoads = true;
    phones_[i] = std::make_unique<engine::World>(o);
    net(i).setLinkFactory(service_.linkFactory());
    net(i).setKeptPlace(std::make_unique<TabPlace>(tabs_[i]));
    phone(i).loadScene("Rooms");
  }
  // Runs until phone i shows the running match again.
  void untilBack(int i) {
    auto back = [&] {
      auto* g = game::GameManager::Instance(phone(i)).get();
      return g && g->isGame && match(i).shown("Game");
    };
    for (int k = 0; k < 600 && !back(); ++k) frames(1);
    ASSERT_EQ(phone(i).sceneName(), "GameScene");
    ASSERT_TRUE(gm(i).isGame);
    frames(10);
  }
  int fighters(int i) { return static_cast<int>(phone(i).findAllWithTag("Player").size()); }
  void closeIn() {
    for (int i = 0; i < count(); ++i)
      for (auto* o : phone(i).findAllWithTag("Player"))
        if (o->get<engine::net::NetworkView>()->isMine()) o->transform.setPosition({float(i), 3, 0});
    frames(30);
  }
  void strike(int onPhone, int attacker, int victim, int times) {
    for (int k = 0; k < times; ++k) f(onPhone, attacker).combat().OnWeaponTouch(*fighter(onPhone, victim));
    frames(3);
  }

  std::vector<std::unique_ptr<engine::World>> gone_;
};

TEST_F(ReloadedPage, ComesBackIntoItsMatchWithItsFighterAndTheScore) {
  closeIn();
  strike(0, 0, 1, 3);  // the judge's round: 1 | 0
  ASSERT_EQ(match(1).label("Game"), "1 | 0");
  int actor = net(1).localActor();
  ASSERT_TRUE(tabs_[1]->kept());
  EXPECT_EQ(tabs_[1]->kept()->scene, "GameScene") << "the tab knows where the match is played";

  reload(1);
  untilBack(1);

  EXPECT_EQ(net(1).localActor(), actor);
  EXPECT_EQ(match(1).label("Game"), "1 | 0") << "the judge's score";
  EXPECT_EQ(gm(1).round(), 1);
  EXPECT_EQ(gm(1).components.scoreToWin, 3);
  EXPECT_FALSE(match(1).shown("Loaded")) << "no second countdown";
  // Its own fighter again, owned here, and one of each on both phones.
  ASSERT_EQ(fighters(1), 2);
  ASSERT_EQ(fighters(0), 2);
  EXPECT_TRUE(fighter(1, 1)->get<engine::net::NetworkView>()->isMine());
  EXPECT_FALSE(fighter(1, 0)->get<engine::net::NetworkView>()->isMine());
  EXPECT_EQ(fighter(1, 1)->name, "Fighter p2");
  EXPECT_FALSE(gm(0).isWaiting) << "the player is back";
  EXPECT_FALSE(match(0).shown("Waiting"));

  // The stick drives it, and the other phone sees it move.
  float from = f(0, 1).position().x;
  game::VirtualJoystick::joystickMoveDir(phone(1)) = {-1, 0, 0};
  frames(30);
  game::VirtualJoystick::joystickMoveDir(phone(1)) = {0, 0, 0};
  frames(60);
  EXPECT_LT(f(0, 1).position().x, from - 1) << "A sees B's fighter walk";

  // The match plays on.
  closeIn();
  strike(1, 1, 0, 3);
  EXPECT_EQ(match(0).label("Game"), "1 | 1");
  EXPECT_EQ(match(1).label("Game"), "1 | 1");

  // Now the judge's page is reloaded: its own count is gone, and the other phone's copy
  // is what it takes back, rather than telling everyone 0 | 0.
  reload(0);
  untilBack(0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(match(i).label("Game"), "1 | 1") << i;
    EXPECT_EQ(gm(i).judgeActor(), 1) << i;
    EXPECT_EQ(fighters(i), 2) << i;
  }
  EXPECT_TRUE(gm(0).judges());
  EXPECT_FALSE(gm(0).awaitingCopy());
  EXPECT_TRUE(fighter(0, 0)->get<engine::net::NetworkView>()->isMine());

  // To one end, the same on both.
  closeIn();
  strike(0, 0, 1, 6);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(match(i).label("End"), "P1 Win!") << i;
}

}  // namespace
