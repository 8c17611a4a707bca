// Coins and their counters: only a solid collision with the hero counts, each coin
// reaches only its own counter class, and a newly loaded scene's counter takes over.
#include <gtest/gtest.h>

#include "adventure/items/Coin.h"
#include "adventure/items/Coin1.h"
#include "adventure/items/Coin3.h"
#include "adventure/items/ScoreManager.h"
#include "adventure/items/ScoreManager2.h"
#include "adventure/items/ScoreManager3.h"
#include "adventure/items/ScoreManager4.h"
#include "adventure/items/coin2.h"
#include "engine.h"
#include "physics/physics.h"
#include "ui/widgets.h"

using namespace engine;
using namespace game;

namespace {

// A level in miniature: four counters with labels, and bodies that can touch coins.
struct MiniLevel {
  MiniLevel() {
    w.facility<Physics2D>().gravity = {0, 0};
    one = &counter<ScoreManager>("Score");
    two = &counter<ScoreManager2>("Score2");
    three = &counter<ScoreManager3>("Score3");
    four = &counter<ScoreManager4>("Score4");
    w.runFrame(0.02f);  // the counters register on their first frame
  }

  template <class Counter>
  Counter& counter(const char* name) {
    auto& o = w.createObject(name);
    auto& label = o.add<Text>();
    label.text = "-";
    auto& c = o.add<Counter>();
    c.text = Ref<Text>(label);
    return c;
  }

  // A moving body with one box collider, at x, tagged.
  SceneObject& mover(const char* tag, float x, bool trigger = false) {
    auto& o = w.createObject(tag);
    o.tag = tag;
    o.transform.setPosition({x, 0, 0});
    auto& b = o.add<Body2D>();
    b.gravityScale = 0;
    auto& c = o.add<BoxCollider2D>();
    c.isTrigger = trigger;
    return o;
  }

  template <class CoinT>
  SceneObject& coin(float x, int value = 1) {
    auto& o = w.createObject("Coin");
    o.transform.setPosition({x, 0, 0});
    o.add<BoxCollider2D>();
    o.add<CoinT>().coinValue = value;
    return o;
  }

  std::vector<int> scores() const { return {one->score, two->score, three->score, four->score}; }
  std::string label(const Behaviour& c) const { return c.get<Text>()->text; }

  World w;
  ScoreManager* one = nullptr;
  ScoreManager2* two = nullptr;
  ScoreManager3* three = nullptr;
  ScoreManager4* four = nullptr;
};

class CoinsTest : public ::testing::Test, public MiniLevel {};

TEST_F(CoinsTest, HeroTakesADefaultCoin) {
  Ref<SceneObject> c(coin<Coin>(0.5f));
  mover("Player", 0);
  w.runFrame(0.02f);
  EXPECT_EQ(one->score, 1);
  EXPECT_EQ(label(*one), "1");
  EXPECT_FALSE(c.alive());
  EXPECT_TRUE(w.log().lines().empty());
}

TEST_F(CoinsTest, CoinValueIsAddedAndANegativeScoreShowsItsSign) {
  coin<Coin>(0.5f, 5);
  mover("Player", 0);
  w.runFrame(0.02f);
  EXPECT_EQ(one->score, 5);
  EXPECT_EQ(label(*one), "5");
  coin<Coin>(-0.5f, -8);
  w.runFrame(0.02f);
  EXPECT_EQ(label(*one), "-3");
}

TEST_F(CoinsTest, EachCoinFeedsOnlyItsOwnCounter) {
  // Each case runs in a level of its own.
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}}};
  for (auto& [kind, expected] : cases) {
    MiniLevel t;
    switch (kind) {
      case 0: t.coin<Coin>(0.5f); break;
      case 1: t.coin<Coin1>(0.5f); break;
      case 2: t.coin<coin2>(0.5f); break;
      case 3: t.coin<Coin3>(0.5f); break;
    }
    t.mover("Player", 0);
    t.w.runFrame(0.02f);
    EXPECT_EQ(t.scores(), expected) << "coin kind " << kind;
    // The labels of the other counters keep the scene's text.
    std::vector<std::string> labels = {t.label(*t.one), t.label(*t.two), t.label(*t.three), t.label(*t.four)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i], i == kind ? "1" : "-") << "coin kind " << kind;
  }
}

TEST_F(CoinsTest, OthersAndTriggerContactsCountNothing) {
  Ref<SceneObject> a(coin<Coin>(0.5f));
  Ref<SceneObject> b(coin<Coin1>(10.5f));
  Ref<SceneObject> c(coin<coin2>(20.5f));
  mover("mob", 0);                  // a creature bumps into it
  mover("Weapon", 10);              // a thrown object
  mover("Player", 20, /*trigger*/ true);  // the hero's trigger area alone is no collision
  for (int i = 0; i < 5; ++i) w.runFrame(0.02f);
  EXPECT_EQ(scores(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(a.alive());
  EXPECT_TRUE(b.alive());
  EXPECT_TRUE(c.alive());
}

TEST_F(CoinsTest, ASecondCounterOfTheSameClassIsIgnored) {
  auto& extra = counter<ScoreManager>("Another score");
  w.runFrame(0.02f);
  EXPECT_EQ(w.instance<ScoreManager>().get(), one);
  coin<Coin>(0.5f);
  mover("Player", 0);
  w.runFrame(0.02f);
  EXPECT_EQ(one->score, 1);
  EXPECT_EQ(extra.score, 0);
  EXPECT_EQ(label(extra), "-");
}

TEST_F(CoinsTest, ACoinWithoutItsCounterIsReportedAndStays) {
  w.destroy(four->object());
  w.runFrame(0.02f);
  Ref<SceneObject> c(coin<Coin3>(0.5f));
  mover("Player", 0);
  w.runFrame(0.02f);
  EXPECT_TRUE(c.alive());
  ASSERT_FALSE(w.log().lines().empty());
  EXPECT_NE(w.log().lines()[0].find("Coin3"), std::string::npos) << w.log().lines()[0];
}

// The same counter class in two scenes, loaded one after the other.
TEST(CoinScenes, TheNewScenesCounterRegistersAndTakesTheCoins) {
  auto scene = [](const std::string& start) {
    return parseScene(nlohmann::json::parse(R"({"objects": [
      {"id": "label", "name": "Label", "components": [{"type": "Text", "text": ")" + start + R"("}]},
      {"name": "Counter", "components": [{"type": "ScoreManager2", "text": "@label", "score": )" + start + R"(}]},
      {"name": "Hero", "tag": "Player", "position": [0, 0],
       "components": [{"type": "Body2D", "gravityScale": 0}, {"type": "BoxCollider2D"}]},
      {"name": "Coin", "position": [0.5, 0], "components": [{"type": "BoxCollider2D"}, {"type": "Coin1"}]}
    ]})"),
                      "test.json", "Test");
  };
  World w;
  w.replaceScene(scene("10"));
  w.runFrame(0.02f);
  auto* first = w.findComponent<ScoreManager2>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->score, 11);

  w.replaceScene(scene("20"));
  EXPECT_FALSE(w.instance<ScoreManager2>().alive());  // the old counter went with its scene
  w.runFrame(0.02f);
  auto* second = w.findComponent<ScoreManager2>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(w.instance<ScoreManager2>().get(), second);
  EXPECT_EQ(second->score, 21);
  EXPECT_EQ(w.find("Label")->get<Text>()->text, "21");
  EXPECT_TRUE(w.log().lines().empty());
}

}  // namespace
