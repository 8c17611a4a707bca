/*
 * Builds a scene description as JSON, has the engine parse it into a world, and then reads the
 * running match back by object name. The parts are tied by strings: a manager's "@id" fields point
 * at object ids, while MatchView looks objects up by name or path, so an id or name changed in one
 * place must change in the others. The order is matchScene, then load, then MatchView.
 */
#pragma once
// A small battle scene built in code: the match object with its three behaviours, the
// screens, and three start points. Tests add fighters and read the screens.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "battle/match/GameManager.h"
#include "battle/match/GameNetworkManager.h"
#include "battle/match/GameUIManager.h"
#include "engine.h"
#include "ui/widgets.h"

namespace battle_test {

// With a label the screen gets one child whose id is the screen's id plus "Text": "loaded" gives
// "loadedText", which the manager's "@loadedText" refers to. Without a label there is no children
// key at all.
inline nlohmann::json screen(const char* id, const char* name, bool active, const char* label = nullptr) {
  nlohmann::json o = {{"id", id}, {"name", name}, {"active", active}};
  if (label)
    o["children"] = {{{"id", std::string(id) + "Text"},
                      {"name", "Text"},
                      {"components", {{{"type", "Text"}, {"text", label}}}}}};
  return o;
}

// The scene's objects; extra objects (fighters, pickups) go into extra.
inline nlohmann::json matchScene(int scoreToWin, nlohmann::json extra = nlohmann::json::array()) {
  using nlohmann::json;
  json objects = json::array();
  // The match object stays first and its NetworkView the first component: the two-phone fixture
  // changes the view ID through objects[0] and components[0].
  objects.push_back({{"id", "match"},
                     {"name", "Match"},
                     {"components",
                      {{{"type", "NetworkView"}, {"viewID", 1}},
                       {{"type", "GameManager"}, {"components", {{"scoreToWin", scoreToWin}}}},
                       {{"type", "GameNetworkManager"},
                        {"components",
                         {{"firstPlayerStartPosition", "@start1"},
                          {"secondPlayerStartPosition", "@start2"},
                          {"thirdPlayerStartPosition", "@start3"}}}},
                       {{"type", "GameUIManager"},
                        {"components",
                         {{"mobileUI", "@mobile"},
                          {"loadedScreen", "@loaded"},
                          {"pauseScreen", "@pause"},
                          {"gameScreen", "@game"},
                          {"endScreen", "@end"},
                          {"loadedScreenText", "@loadedText"},
                          {"scoreText", "@gameText"},
                          {"winnerText", "@endText"}}},
                        {"waitingScreen", "@waiting"}}}}});
  objects.push_back(screen("mobile", "Mobile", false));
  objects.push_back(screen("loaded", "Loaded", true, "3"));
  objects.push_back(screen("pause", "Pause", false));
  objects.push_back(screen("game", "Game", false, "score"));
  objects.push_back(screen("end", "End", false, "winner"));
  objects.push_back(screen("waiting", "Waiting", false, "waiting for the other player\u2026"));
  objects.push_back({{"id", "start1"}, {"name", "Start1"}, {"position", {-5, 1, 0}}});
  objects.push_back({{"id", "start2"}, {"name", "Start2"}, {"position", {5, 1, 0}}});
  objects.push_back({{"id", "start3"}, {"name", "Start3"}, {"position", {0, 8, 0}}});
  // Appended last, so extras don't shift the fixed objects' indexes. extra must be an array, as
  // its elements are added one by one.
  for (auto& e : extra) objects.push_back(e);
  return {{"objects", objects}};
}

inline void load(engine::World& w, const nlohmann::json& doc) {
  w.replaceScene(engine::parseScene(doc, "test scene", "GameScene"));
}

// Holds only a reference, so the world must outlive it. Each accessor looks its object up anew and
// dereferences it unchecked, so the match must already be loaded.
struct MatchView {
  engine::World& w;
  game::GameManager& gm() const { return *game::GameManager::Instance(w); }
  game::GameNetworkManager& net() const { return *w.find("Match")->get<game::GameNetworkManager>(); }
  game::GameUIManager& ui() const { return *w.find("Match")->get<game::GameUIManager>(); }
  // The label under a screen ("Loaded", "Game", "End").
  std::string label(const char* screenName) const {
    return w.find(std::string(screenName) + "/Text")->get<engine::Text>()->text;
  }
  // Throws on an unknown name, so a misspelt screen can't pass for a hidden one.
  bool shown(const char* name) const {
    auto* o = w.find(name);
    if (!o) throw std::runtime_error(std::string("no object ") + name);
    return o->activeSelf();
  }
};

}  // namespace battle_test
