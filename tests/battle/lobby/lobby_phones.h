#pragma once
// Several phones in one process, each running the game's real lobby scene against one
// in-process room service, frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/animation_controller.h"
#include "battle/lobby/MainMenuManager.h"
#include "battle/lobby/MainMenuNetwork.h"
#include "scenes/Notice.h"
#include "battle/lobby/PlayerNetwork.h"
#include "engine.h"
#include "net/network.h"
#include "platform/net/radio_link.h"
#include "prefs/preferences.h"
#include "server/local_service.h"
#include "support/temp_assets.h"
#include "ui/widgets.h"

namespace lobby_test {

using namespace engine;

// The game's assets with small battle scenes of the test's own: a match manager and
// its screens, nothing else, so that a test sees when each phone starts its countdown.
inline void writeBattleScenes(const testing_support::TempAssets& dir) {
  const char* battle = R"({"objects": [
    {"id": "game", "name": "Game", "components": [
      {"type": "NetworkView", "viewID": 2},
      {"type": "GameManager", "components": {"scoreToWin": 99}},
      {"type": "GameNetworkManager"},
      {"type": "GameUIManager", "components": {"mobileUI": "@ui", "loadedScreen": "@loaded",
        "pauseScreen": "@pause", "gameScreen": "@screen", "endScreen": "@end"}}]},
    {"id": "ui", "name": "UI", "children": [
      {"id": "loaded", "name": "Loaded"}, {"id": "pause", "name": "Pause", "active": false},
      {"id": "screen", "name": "Screen", "active": false}, {"id": "end", "name": "End", "active": false}]}]})";
  dir.write("scenes/GameScene.json", battle);
  dir.write("scenes/GameScene2.json", battle);
  dir.write("scenes/Other.json", R"({"objects": [{"name": "Other"}]})");
}

class LobbyPhones : public ::testing::Test {
 protected:
  LobbyPhones() {
    namespace fs = std::filesystem;
    fs::copy(GAME_ASSETS_DIR, dir.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    writeBattleScenes(dir);
  }

  // A phone on the lobby scene; its provisional nickname will be "User" + draw. With a
  // preferences file, the phone keeps its choices there (as the game does).
  // With a radio, the phone's links go through it (platform/net/radio_link.h).
  World& phone(const std::string& name, int draw, const std::string& prefsFile = {},
               std::shared_ptr<nettest::Radio> radio = nullptr) {
    auto w = std::make_unique<World>(WorldOptions{.assetsDir = dir.root(),
                                                  .seed = static_cast<std::uint32_t>(worlds.size() + 1),
                                                  .lockstepLoads = true,
                                                  .name = name});
    if (!prefsFile.empty()) w->shared<Preferences>().open(prefsFile);
    w->facility<net::Network>().setLinkFactory(linkFactory(radio));
    w->random().queue(draw);
    w->loadScene("Lobby");
    w->runFrame(dt);
    worlds.push_back(std::move(w));
    return *worlds.back();
  }

  netproto::LinkFactory linkFactory(std::shared_ptr<nettest::Radio> radio) {
    if (!radio) return service.linkFactory();
    return [this, radio](const netproto::ConnectionSettings& s) -> std::unique_ptr<netproto::ClientLink> {
      return std::make_unique<nettest::RadioLink>(service.linkFactory()(s), radio);
    };
  }

  // Runs frames on every phone (or the ones given) until cond holds; false if it never did.
  bool until(const std::function<bool()>& cond, int maxFrames = 600, std::vector<World*> only = {}) {
    for (int i = 0; i < maxFrames; ++i) {
      if (cond()) return true;
      step(only);
    }
    return cond();
  }
  void frames(int n, std::vector<World*> only = {}) {
    for (int i = 0; i < n; ++i) step(only);
  }
  void step(const std::vector<World*>& only) {
    if (only.empty())
      for (auto& w : worlds) w->runFrame(dt);
    else
      for (World* w : only) w->runFrame(dt);
  }

  static net::Network& net(World& w) { return w.facility<net::Network>(); }
  static game::MainMenuManager& menu(World& w) { return *w.find("Lobby")->get<game::MainMenuManager>(); }
  static game::MainMenuComponents& ui(World& w) { return menu(w).components; }
  static game::PlayerNetwork* player(World& w) { return game::PlayerNetwork::Instance(w).get(); }

  // The screen the lobby shows now (a private field, read as game-sim reads it).
  static AnimationController* activeScreen(World& w) {
    auto& m = menu(w);
    const reflect::FieldInfo* f = m.typeInfo()->field("activeScreen");
    return static_cast<Ref<AnimationController>*>(f->at(&m))->get();
  }
  static bool shows(World& w, Ref<AnimationController> screen) {
    return w.find("Lobby") && activeScreen(w) == screen.get();
  }
  bool atMenu(World& w) { return shows(w, ui(w).menuScreenAnimator); }
  bool inRoomScreen(World& w) { return shows(w, ui(w).roomScreenAnimator); }

  static void type(Ref<InputField> field, const std::string& text) { field->text = text; }
  // The refusal the lobby shows now, or "" when none is shown.
  static std::string shownNotice(World& w) {
    auto* n = ui(w).notice.get();
    if (!n || !n->panel->activeInHierarchy()) return "";
    return n->label->text;
  }

  // Confirms a nickname and waits until the game screen shows.
  void play(World& w, const std::string& nickname) {
    type(ui(w).nicknameField, nickname);
    menu(w).OnClick_Play();
  }
  // From the lobby's first frame to a room of its own with the given score to win.
  void createRoom(World& w, const std::string& room, const std::string& score = "3", bool visible = true) {
    ASSERT_TRUE(until([&] { return atMenu(w); })) << "never reached the menu";
    play(w, "Host" + room);
    type(ui(w).roomNameCreateField, room);
    type(ui(w).roomScoreToWinField, score);
    ui(w).roomVisibleToggle->isOn = visible;
    menu(w).OnClick_CreateRoom();
    ASSERT_TRUE(until([&] { return inRoomScreen(w); })) << "never joined the room it made";
  }
  void joinByName(World& w, const std::string& nickname, const std::string& room) {
    ASSERT_TRUE(until([&] { return atMenu(w); })) << "never reached the menu";
    play(w, nickname);
    type(ui(w).roomNameJoinField, room);
    menu(w).OnClick_JoinToRoom();
    ASSERT_TRUE(until([&] { return inRoomScreen(w); })) << "never joined " << room;
  }

  static std::vector<std::string> entryTexts(const std::vector<Ref<SceneObject>>& entries) {
    std::vector<std::string> out;
    for (auto& e : entries)
      if (auto* o = e.get())
        if (auto* t = o->getInChildren<Text>(true)) out.push_back(t->text);
    return out;
  }

  static constexpr float dt = 1 / 60.0f;
  testing_support::TempAssets dir;
  server::LocalService service;
  std::vector<std::unique_ptr<World>> worlds;
};

}  // namespace lobby_test
