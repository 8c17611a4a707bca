// Two thumbs: every finger is a pointer of its own. A control keeps the finger that went
// down on it until that finger lifts, whatever the other finger does meanwhile, and a
// finger a control holds is not a tap on the world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "input/sdl_input.h"
#include "platform/input/sdl_events.h"
#include "ui/ui.h"

using namespace engine;

namespace {

enum class On { Stick, Button, World };
const char* name(On o) { return o == On::Stick ? "stick" : o == On::Button ? "button" : "world"; }

// A 1280 x 720 screen: the stick at the lower left (centre (200, 520)), a button at the
// lower right, and nothing in between (the world).
struct Thumbs {
  World w;
  Joystick* stick = nullptr;
  int clicks = 0;

  Thumbs() {
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    auto& cam = w.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.add<Camera>().orthographicSize = 3.6f;
    auto& canvas = w.createObject("Canvas");
    canvas.add<Canvas>();
    auto& bg = w.createObject("Stick", &canvas);
    auto& rt = bg.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.sizeDelta = {200, 200};
    rt.anchoredPosition = {200, 200};
    bg.add<Image>();
    stick = &bg.add<Joystick>();
    auto& b = w.createObject("Attack", &canvas);
    auto& brt = b.add<RectTransform>();
    brt.anchorMin = brt.anchorMax = {0, 0};
    brt.sizeDelta = {160, 160};
    brt.anchoredPosition = {1100, 200};  // centre at screen (1100, 520)
    b.add<Image>();
    b.add<Button>().addListener([this] { ++clicks; });
  }
  // Where finger `f` goes down on `on`, and where it moves to while held (the stick's
  // finger pushes to the right).
  static Vec2 downAt(On on, int f) {
    switch (on) {
      case On::Stick: return {200, 520};
      case On::Button: return {1100, 520};
      case On::World: return {640.0f + 40 * f, 200};
    }
    return {};
  }
  static Vec2 movedAt(On on, int f) { return on == On::Stick ? Vec2{290, 520} : downAt(on, f); }
};

struct Event {
  int finger;  // 0 or 1
  bool down;
};

// All orders of two fingers' down and up, each finger going down before it goes up.
std::vector<std::vector<Event>> allOrders() {
  std::vector<std::vector<Event>> out;
  std::vector<Event> e = {{0, true}, {0, false}, {1, true}, {1, false}};
  std::sort(e.begin(), e.end(), [](const Event& a, const Event& b) {
    return a.finger != b.finger ? a.finger < b.finger : a.down > b.down;
  });
  std::vector<int> idx = {0, 1, 2, 3};
  do {
    std::vector<Event> order;
    for (int i : idx) order.push_back(e[i]);
    bool ok = true;
    for (int f = 0; f < 2; ++f) {
      int d = -1, u = -1;
      for (int i = 0; i < 4; ++i)
        if (order[i].finger == f) (order[i].down ? d : u) = i;
      ok = ok && d < u;
    }
    if (ok) out.push_back(order);
  } while (std::next_permutation(idx.begin(), idx.end()));
  return out;
}

std::string describe(const std::vector<Event>& order, On a, On b) {
  std::string s = std::string("finger 0 on the ") + name(a) + ", finger 1 on the " + name(b) + ":";
  for (auto& e : order) s += std::string(" ") + (e.down ? "down" : "up") + std::to_string(e.finger);
  return s;
}

TEST(Fingers, EachControlKeepsItsFingerInEveryOrderOfDownAndUp) {
  const std::vector<std::pair<On, On>> places = {
      {On::Stick, On::Button}, {On::Button, On::Stick}, {On::Stick, On::World},
      {On::World, On::Stick},  {On::Button, On::World}, {On::World, On::World}};
  auto orders = allOrders();
  ASSERT_EQ(orders.size(), 6u);
  for (auto [a, b] : places)
    for (auto& order : orders) {
      SCOPED_TRACE(describe(order, a, b));
      Thumbs t;
      Input& in = input(t.w);
      On on[2] = {a, b};
      bool held[2] = {false, false};
      int worldTaps = 0, expectedClicks = 0, expectedTaps = 0;
      Vec2 lastWorld;
      for (auto& e : order) {
        int f = e.finger;
        if (e.down) {
          in.pointerDown(Thumbs::downAt(on[f], f), true, 10 + f);
        } else {
          in.pointerUp(Thumbs::movedAt(on[f], f), true, 10 + f);
          if (on[f] == On::Button) ++expectedClicks;
        }
        held[f] = e.down;
        if (e.down && on[f] == On::World) ++expectedTaps, lastWorld = Thumbs::downAt(on[f], f);
        t.w.runFrame(0.02f);
        worldTaps += in.worldTapWentDown();
        // The stick's finger pushes right while it is held, whatever the other does.
        for (int g = 0; g < 2; ++g)
          if (held[g] && on[g] == On::Stick) in.pointerMove(Thumbs::movedAt(on[g], g), true, 10 + g);
        t.w.runFrame(0.02f);
        bool stickHeld = (held[0] && on[0] == On::Stick) || (held[1] && on[1] == On::Stick);
        EXPECT_EQ(t.stick->horizontal(), stickHeld ? 0.9f : 0.0f) << "after " << (e.down ? "down" : "up") << f;
        if (expectedTaps) {
          EXPECT_EQ(in.worldPointerPosition(), lastWorld) << "the aim left the world finger";
        }
      }
      EXPECT_EQ(t.clicks, expectedClicks) << "button clicks";
      EXPECT_EQ(worldTaps, expectedTaps) << "taps on the world";
      EXPECT_FALSE(in.pointerHeld());
    }
}

// The same, with everything of one finger's gesture in the frame the other's begins or
// ends: per-finger order still holds within a frame.
TEST(Fingers, BothFingersWithinOneFrame) {
  Thumbs t;
  Input& in = input(t.w);
  in.pointerDown({200, 520}, true, 1);
  in.pointerDown({1100, 520}, true, 2);
  in.pointerMove({290, 520}, true, 1);
  in.pointerUp({1100, 520}, true, 2);
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.clicks, 1);
  EXPECT_FLOAT_EQ(t.stick->horizontal(), 0.9f);
  EXPECT_FALSE(in.worldTapWentDown()) << "the stick and the button are controls";
  in.pointerUp({290, 520}, true, 1);
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.stick->horizontal(), 0.0f);
}

TEST(Fingers, ASecondFingerOnAHeldControlDoesNotTakeIt) {
  Thumbs t;
  Input& in = input(t.w);
  in.pointerDown({290, 520}, true, 1);
  t.w.runFrame(0.02f);
  in.pointerDown({110, 520}, true, 2);  // the other thumb, on the stick's far side
  t.w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(t.stick->horizontal(), 0.9f) << "the second finger moved the stick";
  EXPECT_FALSE(in.worldTapWentDown());
  in.pointerUp({110, 520}, true, 2);
  t.w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(t.stick->horizontal(), 0.9f) << "the second finger's lift let the stick go";
  in.pointerUp({290, 520}, true, 1);
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.stick->horizontal(), 0.0f);
}

TEST(Fingers, TheMouseStillClicksAndAimsWhereItHovers) {
  Thumbs t;
  Input& in = input(t.w);
  in.pointerMove({700, 300});
  t.w.runFrame(0.02f);
  EXPECT_EQ(in.worldPointerPosition(), (Vec2{700, 300}));
  in.pointerDown({1100, 520});
  t.w.runFrame(0.02f);
  EXPECT_FALSE(in.worldTapWentDown()) << "a click on a button is not a shot";
  EXPECT_EQ(in.worldPointerPosition(), (Vec2{700, 300})) << "the aim follows a mouse held on a button";
  in.pointerUp({1100, 520});
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.clicks, 1);
  in.pointerDown({700, 200});
  in.pointerUp({700, 200});
  t.w.runFrame(0.02f);
  EXPECT_TRUE(in.worldTapWentDown());
  EXPECT_EQ(in.worldPointerPosition(), (Vec2{700, 200}));
}

TEST(Fingers, KeysPushTheStickWhileNoFingerHoldsIt) {
  struct Case {
    std::vector<Key> keys;
    Vec2 want;
  };
  const float d = std::sqrt(0.5f);
  const std::vector<Case> cases = {
      {{Key::Right}, {1, 0}},          {{Key::A}, {-1, 0}},         {{Key::W}, {0, 1}},
      {{Key::Space}, {0, 1}},          {{Key::Down}, {0, -1}},      {{Key::D, Key::Up}, {d, d}},
      {{Key::Left, Key::Right}, {0, 0}}, {{Key::S, Key::Space}, {0, 0}}, {{}, {0, 0}}};
  for (auto& c : cases) {
    Thumbs t;
    Input& in = input(t.w);
    for (Key k : c.keys) in.keyDown(k);
    t.w.runFrame(0.02f);
    t.w.runFrame(0.02f);
    EXPECT_NEAR(t.stick->horizontal(), c.want.x, 1e-5) << c.keys.size();
    EXPECT_NEAR(t.stick->vertical(), c.want.y, 1e-5) << c.keys.size();
    for (Key k : c.keys) in.keyUp(k);
    t.w.runFrame(0.02f);
    t.w.runFrame(0.02f);
    EXPECT_EQ(t.stick->direction(), (Vec2{0, 0})) << "the stick stays pushed after the keys lift";
  }
  // A finger on the stick wins over the keys; a field being edited takes the keys.
  Thumbs t;
  Input& in = input(t.w);
  in.keyDown(Key::Left);
  in.pointerDown({290, 520}, true, 1);
  t.w.runFrame(0.02f);
  t.w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(t.stick->horizontal(), 0.9f);
  in.pointerUp({290, 520}, true, 1);
  in.markTextEntry();  // as a focused field does at the end of each frame
  t.w.runFrame(0.02f);
  EXPECT_EQ(keyStick(in), (Vec2{0, 0})) << "typing a name moved the stick";
}

TEST(Fingers, SdlFingersAreTheirOwnPointers) {
  Thumbs t;
  test::SdlEvents sdl{input(t.w), 1280, 720};
  sdl.finger(SDL_FINGERDOWN, 7, {200, 520});
  t.w.runFrame(0.02f);
  sdl.finger(SDL_FINGERMOTION, 7, {290, 520});
  sdl.finger(SDL_FINGERDOWN, 8, {1100, 520});
  t.w.runFrame(0.02f);
  sdl.finger(SDL_FINGERUP, 8, {1100, 520});
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.clicks, 1) << "the second finger's tap on the button";
  EXPECT_NEAR(t.stick->horizontal(), 0.9f, 1e-4) << "the first finger still holds the stick";
  sdl.finger(SDL_FINGERUP, 7, {290, 520});
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.stick->horizontal(), 0.0f);
}

TEST(Fingers, ScriptedFingers) {
  Thumbs t;
  EXPECT_EQ(scriptInput(t.w, "finger 1 down 200 520"), "");
  EXPECT_EQ(scriptInput(t.w, "finger 2 down 1100 520"), "");
  EXPECT_EQ(scriptInput(t.w, "finger 1 move 290 520"), "");
  EXPECT_EQ(scriptInput(t.w, "finger 2 up 1100 520"), "");
  t.w.runFrame(0.02f);
  EXPECT_EQ(t.clicks, 1);
  EXPECT_FLOAT_EQ(t.stick->horizontal(), 0.9f);
  for (const char* bad : {"finger down 1 2", "finger x down 1 2", "finger -1 down 1 2", "finger 1 sideways 1 2",
                          "finger 1 up 1", "finger 1 up 1 2 3"})
    EXPECT_NE(scriptInput(t.w, bad), "") << bad;
}

}  // namespace
