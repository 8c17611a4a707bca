#pragma once
// Two phones in one room of the in-process room service, both in a small battle scene
// whose fighter templates are the ones of support/fighter.h.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/support/fighter.h"
#include "battle/support/match_scene.h"
#include "engine.h"
#include "net/kept_place.h"
#include "net/network.h"
#include "net/network_view.h"
#include "server/local_service.h"
#include "support/temp_assets.h"

namespace battle_test {

// A phone's view of its tab's storage, which outlives the phone's World.
class TabPlace : public engine::net::KeptPlace {
 public:
  explicit TabPlace(std::shared_ptr<engine::net::KeptPlace> tab) : tab_(std::move(tab)) {}
  void keep(const engine::net::PlaceTicket& t) override { tab_->keep(t); }
  std::optional<engine::net::PlaceTicket> kept() override { return tab_->kept(); }
  void forget() override { tab_->forget(); }

 private:
  std::shared_ptr<engine::net::KeptPlace> tab_;
};

class TwoPhones : public ::testing::Test {
 protected:
  // A: the room master; B: the other player.
  void SetUp() override {}

  // damage: every hit of either fighter; phones: 2, or 3 for a third player (who
  // spawns the second player's template too).
  void start(int scoreToWin, float damage = 100, int phones = 2) {
    using nlohmann::json;
    assets_.write("settings/network.json", R"({"host": "127.0.0.1", "port": 1, "appId": "battle2d", "protocolVersion": 1})");
    assets_.write("scenes/list.json", R"(["Menu", "Lobby", "GameScene"])");
    // The persistent battle object starts here, as the lobby makes it, and runs the load
    // handshake into the battle scene.
    assets_.write("scenes/Menu.json", R"({"objects": [{"name": "Menu"}]})");
    assets_.write("scenes/Lobby.json", R"({"objects": [{"name": "Persistent", "components": [
      {"type": "NetworkView", "viewID": 1}, {"type": "PlayerNetwork"}, {"type": "DontDestroyOnLoad"}]}]})");
    // The scene says 99: what counts is the room's value.
    json scene = matchScene(99, {{{"name", "Main Camera"},
                                          {"tag", "MainCamera"},
                                          {"position", {0, 0, -10}},
                                          {"components", {{{"type", "Camera"}}, {{"type", "PlayerCamera"}, {"smoothFollow", 5}}}}},
                                         {{"name", "Notice"},
                                          {"components",
                                           {{{"type", "ConnectionNotice"},
                                             {"panel", "@lost"},
                                             {"messageText", "@lostText"},
                                             {"hintText", "@lostHint"},
                                             {"menuButton", "@lostMenu"}}}}},
                                         {{"id", "lost"},
                                          {"name", "Lost"},
                                          {"active", false},
                                          {"children",
                                           {{{"id", "lostText"}, {"name", "Text"}, {"components", {{{"type", "Text"}}}}},
                                            {{"id", "lostHint"}, {"name", "Hint"}, {"components", {{{"type", "Text"}}}}},
                                            {{"id", "lostMenu"}, {"name", "Menu"}}}}}});
    scene["objects"][0]["components"][0]["viewID"] = 2;
    assets_.write("scenes/GameScene.json", scene.dump());
    for (int id : {0, 1}) {
      json t = {{"object", fighterObject({.id = id == 0 ? "p1" : "p2", .playerID = id, .damageMin = damage, .damageMax = damage})}};
      assets_.write(std::string("templates/Prefabs/Player/Player P") + std::to_string(id + 1) + ".json", t.dump());
    }
    const char* names[] = {"A", "B", "C"};
    for (int k = 0; k < phones; ++k) {
      const char* name = names[k];
      engine::WorldOptions o;
      o.assetsDir = assets_.root();
      o.name = name;
      o.lockstepLoads = true;
      phones_.push_back(std::make_unique<engine::World>(o));
      net(phones_.size() - 1).setLinkFactory(service_.linkFactory());
      net(phones_.size() - 1).setNickname(name);
      // Each phone a tab of its own, whose kept place a reloaded page can read.
      tabs_.push_back(engine::net::makeMemoryPlace());
      net(phones_.size() - 1).setKeptPlace(std::make_unique<TabPlace>(tabs_.back()));
      phones_.back()->loadScene("Lobby");
      phones_.back()->runFrame(1 / 60.f);
    }
    for (int i = 0; i < phones; ++i) ASSERT_TRUE(net(i).connectUsingSettings());
    frames(2);
    net(0).createRoom("arena", {.maxPlayers = 4, .customProperties = {{"ScoreToWin", scoreToWin}}});
    frames(2);
    for (int i = 1; i < phones; ++i) {
      net(i).joinRoom("arena");
      frames(2);
    }
    for (int i = 0; i < phones; ++i) ASSERT_TRUE(net(i).inRoom()) << i;
    // The room master alone loads the battle scene; the handshake brings the other.
    net(0).loadScene("GameScene");
    frames(4);
    for (int i = 0; i < phones; ++i) ASSERT_EQ(phone(i).sceneName(), "GameScene") << i;
  }

  // The handshake's start call has reached every phone: the countdown, then the spawns.
  void startMatch() {
    frames(200);
    for (int i = 0; i < count(); ++i) ASSERT_TRUE(gm(i).isGame) << i;
  }

  engine::World& phone(int i) { return *phones_[i]; }
  int count() const { return static_cast<int>(phones_.size()); }
  engine::net::Network& net(std::size_t i) { return engine::net::Network::of(*phones_[i]); }
  game::GameManager& gm(int i) { return *game::GameManager::Instance(phone(i)); }
  MatchView match(int i) { return MatchView{phone(i)}; }
  // The fighter with this player ID on a phone, or nullptr.
  engine::SceneObject* fighter(int i, int playerID) {
    for (auto* o : phone(i).findAllWithTag("Player"))
      if (o->get<game::PlayerData>()->playerID == playerID) return o;
    return nullptr;
  }
  FighterView f(int i, int playerID) {
    auto* o = fighter(i, playerID);
    if (!o) throw std::runtime_error("no fighter");
    return FighterView{*o};
  }
  void frames(int n = 1, float dt = 1 / 60.f) {
    for (int k = 0; k < n; ++k)
      for (auto& p : phones_) p->runFrame(dt);
  }
  // Frames on one phone alone: the others stand still, as a page frozen in the
  // background does, and what is sent to them waits in their links.
  void framesOn(int i, int n, float dt = 1 / 60.f) {
    for (int k = 0; k < n; ++k) phone(i).runFrame(dt);
  }

  testing_support::TempAssets assets_;
  server::LocalService service_;
  std::vector<std::unique_ptr<engine::World>> phones_;
  std::vector<std::shared_ptr<engine::net::KeptPlace>> tabs_;  // by phone
};

}  // namespace battle_test
