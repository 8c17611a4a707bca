// The controls: an image's fill stays within [0, 1]; buttons call methods by name from
// scene files; toggles, sliders, input fields and the on-screen stick.
#include <gtest/gtest.h>

#include <cmath>

#include "engine.h"
#include "ui/ui.h"

using namespace engine;

namespace {

struct UiMenu : Behaviour {
  void OnClick_Play() { log("play"); }
  void OnClick_ChangeScreen(std::string screen) { log("screen " + screen); }
};
REFLECT(UiMenu) {
  t.method("OnClick_Play", &UiMenu::OnClick_Play).method("OnClick_ChangeScreen", &UiMenu::OnClick_ChangeScreen);
}

TEST(ImageFill, IsKeptWithinZeroAndOne) {
  World w;
  auto& img = w.createObject("Bar").add<Image>();
  struct Case {
    float set, shown;
  } cases[] = {{0.3f, 0.3f}, {0, 0}, {1, 1}, {-0.5f, 0}, {1.7f, 1}, {NAN, 0}, {INFINITY, 1}};
  for (auto& c : cases) {
    img.setFillAmount(c.set);
    EXPECT_FLOAT_EQ(img.fillAmount(), c.shown) << c.set;
  }
}

TEST(ImageFill, AValueFromTheSceneFileIsClampedToo) {
  World w;
  w.replaceScene(parseScene(json::parse(R"({"objects": [
      {"name": "Bar", "components": [{"type": "Image", "fillMethod": "Horizontal", "fillAmount": 2.5}]}]})"),
                            "t.json", "t"));
  EXPECT_FLOAT_EQ(w.find("Bar")->get<Image>()->fillAmount(), 1);
}

// A button of a scene file, clicked through the pointer.
struct Buttons : ::testing::Test {
  World w;
  void load(const char* onClick) {
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    std::string doc = R"({"objects": [
      {"id": "menu", "name": "Menu", "components": [{"type": "UiMenu"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"id": "b", "name": "Play", "components": [
          {"type": "RectTransform", "sizeDelta": [200, 80]},
          {"type": "Image"},
          {"type": "Button", "onClick": )" + std::string(onClick) + R"(}]}]}]})";
    w.replaceScene(parseScene(json::parse(doc), "t.json", "t"));
  }
  void tapCentre() {
    input(w).pointerDown({640, 360});
    input(w).pointerUp({640, 360});
    w.runFrame(0.02f);
  }
};

TEST_F(Buttons, CallBoundMethodsByNameWithNoArgumentOrOneString) {
  load(R"([{"target": "@menu/UiMenu", "method": "OnClick_Play"},
           {"target": "@menu/UiMenu", "method": "OnClick_ChangeScreen", "args": ["Room"]}])");
  Button* b = w.find("Canvas/Play")->get<Button>();
  int listened = 0;
  b->addListener([&] { ++listened; });
  tapCentre();
  EXPECT_EQ(w.log().lines(), (std::vector<std::string>{"play", "screen Room"}));
  EXPECT_EQ(listened, 1);

  // Not interactable: no click.
  w.log().clear();
  b->interactable = false;
  tapCentre();
  EXPECT_TRUE(w.log().lines().empty());
  EXPECT_EQ(listened, 1);
}

TEST_F(Buttons, ABindingThatDoesNotFitIsLoggedAndTheOthersStillRun) {
  load(R"([{"target": "@menu/UiMenu", "method": "OnClick_ChangeScreen"},
           {"target": "@menu/UiMenu", "method": "NoSuchMethod"},
           {"target": "@menu/UiMenu", "method": "OnClick_Play", "args": ["extra"]},
           {"target": "@menu/UiMenu", "method": "OnClick_ChangeScreen", "args": ["Menu"]}])");
  tapCentre();
  auto& lines = w.log().lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("OnClick_ChangeScreen takes 1 argument"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("NoSuchMethod"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("OnClick_Play takes 0 argument"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "screen Menu");
}

TEST_F(Buttons, AMissingTargetIsReportedNotFatal) {
  load(R"([{"target": "@menu/UiMenu", "method": "OnClick_Play"}])");
  w.destroy(*w.find("Menu"));
  w.runFrame(0.02f);
  tapCentre();
  ASSERT_EQ(w.log().lines().size(), 1u);
  EXPECT_NE(w.log().lines()[0], "play");
}

TEST(Bindings, AreCheckedWhenTheSceneLoads) {
  World w;
  EXPECT_THROW(w.replaceScene(parseScene(json::parse(R"({"objects": [
      {"name": "B", "components": [{"type": "Button", "onClick": [{"target": "@nobody", "method": "X"}]}]}]})"),
                                        "t.json", "t")),
               SceneError);
}

TEST(Controls, ToggleSliderAndInputField) {
  World w;
  installPointerInput(w);
  auto& toggle = w.createObject("T").add<Toggle>();
  toggle.flip();
  EXPECT_FALSE(toggle.isOn);

  auto& slider = w.createObject("S").add<Slider>();
  slider.minValue = 0;
  slider.maxValue = 1;
  for (auto [set, got] : {std::pair{0.5f, 0.5f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {1.0f / 0.9f * 0.45f, 0.5f}}) {
    slider.setValue(set);
    EXPECT_NEAR(slider.value, got, 1e-6) << set;
  }

  auto& fieldObj = w.createObject("Field");
  auto& field = fieldObj.add<InputField>();
  auto& label = w.createObject("Label", &fieldObj).add<Text>();
  auto& hint = w.createObject("Hint", &fieldObj).add<Text>();
  field.textComponent = &label;
  field.placeholder = &hint;
  field.characterLimit = 5;
  w.runFrame(0.02f);
  EXPECT_TRUE(hint.enabled);
  field.focus();
  input(w).typeText("héllo!\n");
  w.runFrame(0.02f);
  EXPECT_EQ(field.text, "héllo") << "five characters, the limit";
  input(w).keyPress(Key::Backspace);
  w.runFrame(0.02f);
  EXPECT_EQ(field.text, "héll");
  EXPECT_EQ(label.text, "héll|");
  EXPECT_FALSE(hint.enabled);
  input(w).keyPress(Key::Return);
  w.runFrame(0.02f);
  EXPECT_FALSE(field.isFocused());
  EXPECT_EQ(label.text, "héll");
  field.text.clear();
  w.runFrame(0.02f);
  EXPECT_TRUE(hint.enabled);
}

// What a phone's keyboard needs from a field: the page asks, inside the touch, whether a
// tap lands on one; the frame tells whether one is being edited; the keyboard's edits
// come as text with erases in between, in order.
TEST(Controls, InputFieldFromAPhoneKeyboard) {
  World w;
  installPointerInput(w);
  screen(w).setSize(1280, 720);
  auto& canvas = w.createObject("Canvas");
  canvas.add<Canvas>();
  auto place = [&](const char* name, Vec2 at) -> InputField& {
    auto& o = w.createObject(name, &canvas);
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.sizeDelta = {200, 60};
    rt.anchoredPosition = at;
    o.add<Image>();
    return o.add<InputField>();
  };
  InputField& name = place("Name", {300, 600});  // centre at screen (300, 120)
  InputField& room = place("Room", {300, 400});  // (300, 320)
  name.characterLimit = 4;
  w.runFrame(0.02f);

  EXPECT_EQ(inputFieldAt(w, {300, 120}), &name);
  EXPECT_EQ(inputFieldAt(w, {300, 320}), &room);
  EXPECT_EQ(inputFieldAt(w, {900, 120}), nullptr);
  room.interactable = false;
  EXPECT_EQ(inputFieldAt(w, {300, 320}), nullptr) << "a field that takes no edits opens no keyboard";
  room.interactable = true;
  EXPECT_FALSE(input(w).textEntryActive());
  EXPECT_EQ(focusedInputField(w), nullptr);

  // A tap within one frame (down and up before it) focuses the field in that frame.
  input(w).pointerDown({300, 120}, true);
  input(w).pointerUp({300, 120}, true);
  w.runFrame(0.02f);
  EXPECT_TRUE(input(w).textEntryActive());
  EXPECT_EQ(focusedInputField(w), &name);

  struct Case {
    const char* typed;
    const char* after;
  } cases[] = {
      {"ab\bc", "ac"},          // an erase between letters keeps its place
      {"\b\b\bxé", "xé"},      // more erases than characters stop at empty
      {"yzw\b\bq", "xéq"},      // over the limit "w" is dropped; the erases after it count
      {"\n\t", "xéq"},          // no line breaks or tabs in one line
  };
  for (auto& c : cases) {
    input(w).typeText(c.typed);
    w.runFrame(0.02f);
    EXPECT_EQ(name.text, c.after) << c.typed;
    EXPECT_TRUE(input(w).textEntryActive());
  }

  // A tap on the other field moves the edit there.
  input(w).pointerDown({300, 320}, true);
  input(w).pointerUp({300, 320}, true);
  w.runFrame(0.02f);
  EXPECT_FALSE(name.isFocused());
  EXPECT_EQ(focusedInputField(w), &room);
  EXPECT_TRUE(input(w).textEntryActive());

  // Return ends it, and so does the field going away while it is edited.
  input(w).keyPress(Key::Return);
  w.runFrame(0.02f);
  EXPECT_FALSE(input(w).textEntryActive());
  room.focus();
  w.runFrame(0.02f);
  EXPECT_TRUE(input(w).textEntryActive());
  room.object().setActive(false);
  w.runFrame(0.02f);
  EXPECT_FALSE(input(w).textEntryActive());
  EXPECT_EQ(focusedInputField(w), nullptr);
}

struct Stick : ::testing::Test {
  World w;
  Joystick* stick = nullptr;
  RectTransform* knob = nullptr;
  void SetUp() override {
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    auto& canvas = w.createObject("Canvas");
    canvas.add<Canvas>();
    auto& bg = w.createObject("Stick", &canvas);
    auto& rt = bg.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.sizeDelta = {200, 200};
    rt.anchoredPosition = {200, 200};  // centre at screen (200, 520)
    bg.add<Image>();
    stick = &bg.add<Joystick>();
    auto& k = w.createObject("Knob", &bg);
    knob = &k.add<RectTransform>();
    knob->sizeDelta = {80, 80};
    k.add<Image>();
    stick->handle = knob;
  }
};

TEST_F(Stick, FollowsTheFingerWithinReachAndSnapsPerAxis) {
  auto& in = input(w);
  in.pointerDown({250, 520});  // half way to the right edge
  w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(stick->horizontal(), 0.5f);
  EXPECT_FLOAT_EQ(stick->vertical(), 0);
  EXPECT_EQ(knob->anchoredPosition, (Vec2{50, 0}));

  in.pointerMove({600, 120});  // far off up and right: length 1, the knob at the edge
  w.runFrame(0.02f);
  EXPECT_NEAR(stick->direction().length(), 1, 1e-5);
  EXPECT_NEAR(stick->horizontal(), std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(stick->vertical(), std::sqrt(0.5f), 1e-5);

  stick->snapX = stick->snapY = true;
  EXPECT_EQ(stick->direction(), (Vec2{1, 1}));
  in.pointerMove({300, 510});  // mostly right, a little up: the snapped vertical reads 0
  w.runFrame(0.02f);
  EXPECT_EQ(stick->direction(), (Vec2{1, 0}));

  in.pointerUp({300, 510});
  w.runFrame(0.02f);
  EXPECT_EQ(stick->direction(), (Vec2{0, 0}));
  EXPECT_EQ(knob->anchoredPosition, (Vec2{0, 0}));
}

TEST_F(Stick, ReadsZeroInsideTheDeadZone) {
  stick->deadZone = 0.2f;
  input(w).pointerDown({210, 520});
  w.runFrame(0.02f);
  EXPECT_EQ(stick->direction(), (Vec2{0, 0}));
}

}  // namespace
