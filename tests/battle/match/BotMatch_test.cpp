// Matches against the computer: this phone hosts a room in a service inside the process,
// the computer's phone joins it, and whole matches play out by the match rules, in the
// shipped battle scene with the shipped fighters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "battle/fighter/PlayerData.h"
#include "battle/match/BattleBot.h"
#include "battle/match/BotMatch.h"
#include "battle/match/GameManager.h"
#include "engine.h"
#include "net/network.h"
#include "net/network_view.h"
#include "physics/physics.h"
#include "server/local_service.h"
#include "draw/drawer.h"
#include "render/screen.h"
#include "ui/widgets.h"

#include <cstdlib>

namespace {

struct ComputerMatch : ::testing::Test {
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR, .lockstepLoads = true, .name = "player"}};
  engine::Ref<game::BotMatch> match;

  // This phone as the lobby leaves it: the persistent battle object made; then the
  // computer match begins.
  void begin(int skill, int scoreToWin, bool botHere) {
    w.replaceScene(engine::parseScene(nlohmann::json{{"objects", nlohmann::json::array()}}, "empty", "Empty"));
    w.copy("Lobby/PlayerNetwork", engine::Vec3{0, 0, 0});
    if (botHere) {
      auto& me = w.createObject("Scripted player");
      w.keepAcrossLoads(me);
      me.add<game::BattleBot>().skill = 1;
    }
    match = game::BotMatch::Begin(w, skill, scoreToWin);
    ASSERT_TRUE(match);
  }
  game::GameManager* gm(engine::World& world) { return game::GameManager::Instance(world).get(); }
  // Frames until the match has ended on both phones, or the limit; returns the frames run.
  int playOut(int limit) {
    for (int i = 1; i <= limit; ++i) {
      w.runFrame(1 / 60.f);
      auto* a = gm(w);
      auto* b = match && match->computer() ? gm(*match->computer()) : nullptr;
      if (a && b && a->isOver() && b->isOver()) return i;
    }
    return -1;
  }
  std::string endText(engine::World& world) { return world.find("UI/EndScreen/Winner")->get<engine::Text>()->text; }
};

TEST_F(ComputerMatch, TwoComputerPlayersPlayAWholeMatchToOneWinner) {
  begin(1, 2, true);
  const int frames = playOut(60 * 600);
  ASSERT_GT(frames, 0) << "no end within ten minutes";
  auto& bot = *match->computer();
  const auto& a = gm(w)->components;
  const auto& b = gm(bot)->components;
  EXPECT_EQ(a.firstPlayerScore, b.firstPlayerScore);
  EXPECT_EQ(a.secondPlayerScore, b.secondPlayerScore);
  EXPECT_EQ(std::max(a.firstPlayerScore, a.secondPlayerScore), 2);
  EXPECT_LT(std::min(a.firstPlayerScore, a.secondPlayerScore), 2);
  EXPECT_EQ(endText(w), endText(bot));
  EXPECT_EQ(endText(w), a.firstPlayerScore == 2 ? "P1 Win!" : "P2 Win!");
  for (auto* world : {&w, &bot})
    for (auto& line : world->log().lines()) ADD_FAILURE() << world->options().name << ": " << line;
}

// A player who stands still on its start point and never strikes: the computer arms
// itself, walks over and wins, the practised one sooner than the beginner.
TEST_F(ComputerMatch, TheComputerBeatsAPlayerWhoStandsStillAndThePractisedOneSooner) {
  int took[2] = {0, 0};
  for (int skill : {0, 1}) {
    SCOPED_TRACE(skill);
    match = {};
    begin(skill, 2, false);
    took[skill] = playOut(60 * 600);
    ASSERT_GT(took[skill], 0) << "no end within ten minutes";
    EXPECT_EQ(gm(w)->components.secondPlayerScore, 2);
    EXPECT_EQ(gm(w)->components.firstPlayerScore, 0);
    EXPECT_EQ(endText(w), "P2 Win!");
    EXPECT_EQ(endText(*match->computer()), "P2 Win!");
    // Leaving the match takes this phone back to the menu and ends the computer's phone.
    w.find("UI/EndScreen/Leave")->get<engine::Button>()->click();
    for (int i = 0; i < 120 && match; ++i) w.runFrame(1 / 60.f);
    EXPECT_FALSE(match) << "the computer's phone is gone";
    EXPECT_EQ(w.sceneName(), "Menu");
    EXPECT_FALSE(engine::net::Network::of(w).isConnected()) << "off the service made for the match";
  }
  EXPECT_LT(took[1], took[0]);
}

// A player who stands still beyond the spikes from where the computer arms itself: the
// straight way runs over them. The computer goes round, at either skill, touches no
// hazard nor portal all match long, and still wins.
TEST_F(ComputerMatch, TheComputerGoesRoundTheSpikesToAPlayerBeyondThem) {
  const char* avoid[] = {"danger", "mob", "arrow", "arrow3", "daje", "Dark", "Dark3"};
  for (int skill : {0, 1}) {
    SCOPED_TRACE(skill);
    match = {};
    begin(skill, 2, false);
    auto own = [](engine::World& world) -> engine::SceneObject* {
      for (auto* o : world.findAllWithTag("Player"))
        if (o->get<engine::net::NetworkView>()->isMine()) return o;
      return nullptr;
    };
    int touched = 0, frames = 0;
    float nearest = 1e9f;
    for (; frames < 60 * 300 && !(gm(w) && gm(w)->isOver()); ++frames) {
      if (auto* me = own(w)) me->transform.setPosition({0, -18, 0});
      w.runFrame(1 / 60.f);
      engine::World* bot = match ? match->computer() : nullptr;
      if (!bot) continue;
      engine::SceneObject* fighter = own(*bot);
      engine::SceneObject* player = nullptr;
      for (auto* o : bot->findAllWithTag("Player"))
        if (o != fighter) player = o;
      if (!fighter || !player) continue;
      const engine::Bounds2D body = fighter->get<engine::Collider2D>()->bounds();
      for (const char* tag : avoid)
        for (auto* h : bot->findAllWithTag(tag)) {
          const engine::Bounds2D b = h->get<engine::Collider2D>()->bounds();
          if (body.min.x < b.max.x && b.min.x < body.max.x && body.min.y < b.max.y && b.min.y < body.max.y) {
            if (touched++ < 3) ADD_FAILURE() << "touched " << h->name << " at frame " << frames;
          }
        }
      nearest = std::min(nearest, engine::distance2D(fighter->transform.position(), player->transform.position()));
    }
    EXPECT_EQ(touched, 0);
    EXPECT_LT(nearest, 1.6f) << "it came to the player";
    ASSERT_TRUE(gm(w) && gm(w)->isOver()) << "no end within five minutes";
    EXPECT_EQ(endText(w), "P2 Win!");
    w.find("UI/EndScreen/Leave")->get<engine::Button>()->click();
    for (int i = 0; i < 120 && match; ++i) w.runFrame(1 / 60.f);
    ASSERT_FALSE(match);
  }
}

// Carried off to the island of the north portal, the computer takes the portal home back
// to the arena, at either skill, rather than walking the long way down.
TEST_F(ComputerMatch, TheComputerCarriedOffTheArenaTakesThePortalBack) {
  for (int skill : {0, 1}) {
    SCOPED_TRACE(skill);
    match = {};
    begin(skill, 2, false);
    auto fighterOf = [&]() -> engine::SceneObject* {
      engine::World* bot = match ? match->computer() : nullptr;
      if (!bot) return nullptr;
      for (auto* o : bot->findAllWithTag("Player"))
        if (o->get<engine::net::NetworkView>()->isMine()) return o;
      return nullptr;
    };
    for (int i = 0; i < 60 * 10 && !fighterOf(); ++i) w.runFrame(1 / 60.f);
    ASSERT_NE(fighterOf(), nullptr);
    fighterOf()->transform.setPosition({-11.29f, 53.29f, 0});
    float y = 53.29f;
    // Three seconds: walking down the sky would take four at the practised one's pace.
    for (int i = 0; i < 60 * 3 && y > 30; ++i) {
      w.runFrame(1 / 60.f);
      if (auto* f = fighterOf()) y = f->transform.position().y;
    }
    EXPECT_LT(y, 0) << "back in the arena, by the portal";
    w.find("UI/MobileUI/LeaveButton")->get<engine::Button>()->click();
    w.find("UI/LeaveQuestion/Leave")->get<engine::Button>()->click();
    for (int i = 0; i < 120 && match; ++i) w.runFrame(1 / 60.f);
    ASSERT_FALSE(match);
  }
}

// A player who goes back to the menu before the match has begun calls it off: nothing
// starts behind its back later.
TEST_F(ComputerMatch, LeavingTheLobbyBeforeTheStartCallsItOff) {
  begin(0, 2, false);
  w.runFrame(1 / 60.f);
  w.loadScene("Menu");
  for (int i = 0; i < 120; ++i) w.runFrame(1 / 60.f);
  EXPECT_FALSE(match);
  EXPECT_EQ(w.sceneName(), "Menu");
  EXPECT_FALSE(engine::net::Network::of(w).isConnected());
}

// From the lobby, connected to a room service as usual: the button starts the match
// against the computer, and after it the lobby connects to the usual service again.
TEST(ComputerMatchLobby, TheLobbyButtonStartsAMatchAndTheLobbyGetsItsServiceBack) {
  server::LocalService usual;
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR, .lockstepLoads = true, .name = "player"}};
  auto& net = engine::net::Network::of(w);
  net.setLinkFactory(usual.linkFactory());
  w.loadScene("Lobby");
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) w.runFrame(1 / 60.f);
  };
  engine::screen(w).setSize(800, 360);
  run(30);
  ASSERT_EQ(w.sceneName(), "Lobby");
  ASSERT_TRUE(net.isConnectedAndReady());
  // As a player sees it: past the nickname, on the screen that finds a match.
  w.find("Canvas/MenuScreen/Panel/NicknameField")->get<engine::InputField>()->text = "Alice";
  w.find("Canvas/MenuScreen/Panel/Play")->get<engine::Button>()->click();
  run(30);
  if (const char* keep = std::getenv("BATTLE_SCREENS_DIR")) {
    std::string err;
    EXPECT_TRUE(engine::screenshot(w, std::string(keep) + "/Lobby_find_a_match.png", &err)) << err;
  }
  auto* button = w.find("Canvas/GameScreen/Panel/ComputerEasy");
  ASSERT_NE(button, nullptr);
  button->get<engine::Button>()->click();
  for (int i = 0; i < 600 && !(game::GameManager::Instance(w) && game::GameManager::Instance(w)->isGame); ++i) run(1);
  ASSERT_EQ(w.sceneName(), "GameScene");
  EXPECT_TRUE(game::GameManager::Instance(w)->isGame);
  EXPECT_EQ(net.currentRoom()->playerCount(), 2);
  EXPECT_EQ(net.currentRoom()->name(), "Computer");
  EXPECT_EQ(game::GameManager::Instance(w)->components.scoreToWin, 3);
  // The player leaves at once: to the menu, and the lobby after it finds the usual service.
  w.find("UI/MobileUI/LeaveButton")->get<engine::Button>()->click();
  w.find("UI/LeaveQuestion/Leave")->get<engine::Button>()->click();
  run(30);
  EXPECT_EQ(w.sceneName(), "Menu");
  net.setLinkFactory(usual.linkFactory());  // what the game's own link would reach
  w.loadScene("Lobby");
  run(30);
  EXPECT_TRUE(net.isConnectedAndReady());
  EXPECT_FALSE(net.inRoom());
}

}  // namespace
