// The walkers and the animals keep their names and every field by name, though the
// fields live in a shared base: scene files, copies and the headless runner reach them
// through the base chain.
#include "adventure/adventure_fixture.h"
#include "adventure/creatures/animal.h"
#include "adventure/creatures/enemy.h"

namespace game::testing {
namespace {

TEST(WanderingNames, EachCreatureReachesItsFieldsAndTheSharedBasesCannotBePlaced) {
  struct Case {
    const char* type;
    bool hasT3;
  };
  for (Case c : {Case{"enemy", false}, Case{"enemy2", false}, Case{"enemy3", false}, Case{"animal", true},
                 Case{"animal2", true}}) {
    SCOPED_TRACE(c.type);
    const reflect::TypeInfo* t = reflect::findType(c.type);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->make);
    EXPECT_TRUE(t->isA(typeid(Behaviour)));
    for (const char* f : {"enabled", "speed", "direction", "sprite", "t", "t2", "animator"})
      EXPECT_NE(t->field(f), nullptr) << f;
    EXPECT_EQ(t->field("t3") != nullptr, c.hasT3);
  }
  for (const char* base : {"Wanderer", "AnimalWanderer"}) {
    const reflect::TypeInfo* t = reflect::findType(base);
    ASSERT_NE(t, nullptr) << base;
    EXPECT_FALSE(t->make) << base;
  }
}

class WanderingCopy : public AdventureTest {};

// A copy carries the fields of every level: the creature's own, the shared base's and
// the switch of every behaviour.
TEST_F(WanderingCopy, ACopyKeepsTheFieldsOfEveryLevel) {
  SceneObject& o = make("Animal");
  o.add<SpriteDrawer>();
  animal& a = o.add<animal>();
  a.speed = 2.5f;
  a.direction = {0, 3};
  a.enabled = false;
  field<float>(a, "t") = 4;
  field<float>(a, "t2") = 1.5f;
  field<float>(a, "t3") = 3.25f;

  Ref<SceneObject> copy = world.copy(o, {1, 0, 0});
  ASSERT_TRUE(copy);
  animal* b = copy->get<animal>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->speed, 2.5f);
  EXPECT_EQ(b->direction.y, 3);
  EXPECT_FALSE(b->enabled);
  EXPECT_EQ(field<float>(*b, "t"), 4);
  EXPECT_EQ(field<float>(*b, "t2"), 1.5f);
  EXPECT_EQ(field<float>(*b, "t3"), 3.25f);
}

}  // namespace
}  // namespace game::testing
