#pragma once
// A fighter as the templates build it, written out in code for behaviour tests: the root
// with its view, health, movement and combat, a sprite child with the animation
// controller, the weapon area, a health bar and three sounds.
#include <string>

#include <nlohmann/json.hpp>

#include "anim/animation_controller.h"
#include "audio/sound_source.h"
#include "battle/fighter/PlayerCombat.h"
#include "battle/fighter/PlayerController.h"
#include "battle/fighter/PlayerData.h"
#include "engine.h"
#include "ui/widgets.h"

namespace battle_test {

struct FighterSpec {
  std::string id = "p1";
  int playerID = 0;
  int viewID = 0;  // 0: no view id of its own (a spawned copy gets one)
  engine::Vec3 position{0, 0, 0};
  float hp = 100;
  float damageMin = 10, damageMax = 10;
};

inline nlohmann::json fighterObject(const FighterSpec& f) {
  using nlohmann::json;
  const std::string& p = f.id;
  json view = {{"type", "NetworkView"}};
  if (f.viewID) view["viewID"] = f.viewID;
  return {
      {"id", p},
      {"name", "Fighter " + p},
      {"tag", "Player"},
      {"position", {f.position.x, f.position.y, f.position.z}},
      {"components",
       {view,
        {{"type", "Body2D"}, {"bodyType", "Kinematic"}},
        {{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {1, 2}}},
        {{"type", "PlayerData"},
         {"playerID", f.playerID},
         {"HP", f.hp},
         {"hitDamageMin", f.damageMin},
         {"hitDamageMax", f.damageMax},
         {"components", {{"hpBar", "@" + p + "Bar"}}}},
        {{"type", "PlayerController"}, {"speedMove", 5}, {"playerSprite", "@" + p + "Sprite"}},
        {{"type", "PlayerCombat"},
         {"arrows", "@" + p + "Arrows"},
         {"swords", "@" + p + "Take"},
         {"Take", "@" + p + "Take"},
         {"Hitm", "@" + p + "Hitm"}}}},
      {"children",
       {{{"id", p + "Sprite"}, {"name", "Sprite"}, {"components", {{{"type", "AnimationController"}}}}},
        {{"id", p + "Weapon"},
         {"name", "Weapon"},
         {"position", {0.8, 0, 0}},
         {"components",
          // Off, as between attacks: the attack states switch it on.
          {{{"type", "BoxCollider2D"}, {"isTrigger", true}, {"size", {0.6, 0.6}}, {"enabled", false}},
           {{"type", "PlayerCombatTrigger"}}}}},
        {{"id", p + "Bar"}, {"name", "HealthBar"}, {"components", {{{"type", "Image"}, {"fillMethod", "Horizontal"}}}}},
        {{"id", p + "Take"}, {"name", "Take"}, {"components", {{{"type", "SoundSource"}, {"clip", "sounds/take.wav"}}}}},
        {{"id", p + "Arrows"}, {"name", "Arrows"}, {"components", {{{"type", "SoundSource"}, {"clip", "sounds/arrow.wav"}}}}},
        {{"id", p + "Hitm"}, {"name", "Hitm"}, {"components", {{{"type", "SoundSource"}, {"clip", "sounds/hurt.wav"}}}}}}}};
}

// An object that a fighter can touch: a pickup, a hazard, a portal.
inline nlohmann::json thing(const std::string& name, const std::string& tag, engine::Vec3 at = {50, 50, 0}) {
  return {{"name", name},
          {"tag", tag},
          {"position", {at.x, at.y, at.z}},
          {"components", {{{"type", "BoxCollider2D"}, {"isTrigger", true}}}}};
}

struct FighterView {
  engine::SceneObject& root;
  game::PlayerData& data() const { return *root.get<game::PlayerData>(); }
  game::PlayerController& move() const { return *root.get<game::PlayerController>(); }
  game::PlayerCombat& combat() const { return *root.get<game::PlayerCombat>(); }
  engine::AnimationController& anim() const { return *root.findChild("Sprite")->get<engine::AnimationController>(); }
  float bar() const { return root.findChild("HealthBar")->get<engine::Image>()->fillAmount(); }
  engine::Vec3 position() const { return root.transform.position(); }
  // The trigger contact of the fighter's body with another object, as physics reports it.
  void touch(engine::SceneObject& other) const {
    auto* c = other.get<engine::Collider2D>();
    for (auto& comp : root.components())
      if (auto* b = dynamic_cast<engine::Behaviour*>(comp.get())) b->triggerBegin(*c);
  }
};

}  // namespace battle_test
