#pragma once
// A world for the adventure's behaviour tests: objects made in code, exact frame
// lengths, contacts handed to a behaviour as the physics would hand them, and the
// on-screen stick set directly.
#include <gtest/gtest.h>

#include <string>

#include "adventure/facilities.h"
#include "engine.h"

namespace game::testing {

using namespace engine;

class AdventureTest : public ::testing::Test {
 protected:
  World world{WorldOptions{GAME_ASSETS_DIR}};

  SceneObject& make(std::string name, std::string tag = "Untagged", Vec3 position = {0, 0, 0},
                    SceneObject* parent = nullptr) {
    SceneObject& o = world.createObject(std::move(name), parent);
    o.tag = std::move(tag);
    o.transform.localPosition = position;
    return o;
  }

  // A trigger area on an object, so that it can be handed to a contact hook.
  Collider2D& areaOf(SceneObject& o) {
    if (auto* c = o.get<Collider2D>()) return *c;
    auto& c = o.add<BoxCollider2D>();
    c.isTrigger = true;
    return c;
  }
  // The behaviour hears a trigger contact begin with other, as between frames.
  void touch(Behaviour& b, SceneObject& other) { b.triggerBegin(areaOf(other)); }

  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) world.runFrame(dt);
  }

  static int anim(SceneObject& o) {
    auto* a = o.getInChildren<AnimationController>();
    return a ? a->getInteger("Anim") : -1;
  }

  static void setStick(Joystick& j, Vec2 v) {
    const reflect::TypeInfo* t = reflect::findType("Joystick");
    const reflect::FieldInfo* f = t->field("input");
    f->codec->read(f->at(static_cast<void*>(&j)), json::array({v.x, v.y}), nullptr);
  }

  // Reads or writes a private field of a behaviour by its reflected name.
  template <class V, class B>
  static V& field(B& b, const char* name) {
    const reflect::FieldInfo* f = reflect::findType(typeid(B))->field(name);
    return *static_cast<V*>(f->at(static_cast<void*>(&b)));
  }
};

}  // namespace game::testing
