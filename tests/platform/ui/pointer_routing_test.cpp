// Pointer routing: the topmost element under the pointer takes the press; drags, the
// release and the click follow the press; scene objects are reached through their
// colliders when no element is in the way.
#include <gtest/gtest.h>

#include "engine.h"
#include "physics/physics.h"
#include "ui/ui.h"

using namespace engine;

namespace {

// Writes every pointer event it gets into the world's log as "<event> <object>".
struct UiRecorder : Behaviour, PointerHandler {
  void note(const char* what, PointerEvent& e) { log(std::string(what) + " " + object().name); (void)e; }
  void onPointerDown(PointerEvent& e) override { note("down", e); }
  void onDrag(PointerEvent& e) override { note("drag", e); }
  void onPointerUp(PointerEvent& e) override { note("up", e); }
  void onPointerEnter(PointerEvent& e) override { note("enter", e); }
  void onPointerExit(PointerEvent& e) override { note("exit", e); }
  void onPointerClick(PointerEvent& e) override { note("click", e); }
};
REFLECT(UiRecorder) {}

// A target for bindings by name.
struct UiTree : Behaviour {
  void OnEnter() { log("tree enter"); }
  void OnExit() { log("tree exit"); }
  void OnClick() { log("tree click"); }
};
REFLECT(UiTree) { t.method("OnEnter", &UiTree::OnEnter).method("OnExit", &UiTree::OnExit).method("OnClick", &UiTree::OnClick); }

// A 1280 x 720 screen whose canvas unit is one pixel; y of the canvas runs up, of the
// screen down.
struct Routing : ::testing::Test {
  World w;
  Canvas* canvas = nullptr;

  void SetUp() override {
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    auto& cam = w.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.add<Camera>().orthographicSize = 3.6f;  // 100 pixels per unit
    canvas = &addCanvas("Canvas", 0);
  }
  Canvas& addCanvas(const char* name, int sortOrder) {
    auto& c = w.createObject(name).add<Canvas>();
    c.sortOrder = sortOrder;
    return c;
  }
  // An element with an image at a lower-left corner (canvas units) and a size.
  SceneObject& element(const char* name, SceneObject& parent, Vec2 at, Vec2 size, bool recorder = true) {
    auto& o = w.createObject(name, &parent);
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.sizeDelta = size;
    // Children are placed inside their parent's rectangle.
    if (auto* prt = parent.get<RectTransform>(); prt && !parent.get<Canvas>()) at = at - uiFrameOf(parent).origin;
    rt.anchoredPosition = at;
    o.add<Image>();
    if (recorder) o.add<UiRecorder>();
    return o;
  }
  // Screen pixels from canvas units (y flipped).
  static Vec2 px(float x, float y) { return {x, 720 - y}; }
  void tap(Vec2 p) {
    input(w).pointerDown(p);
    input(w).pointerUp(p);
    w.runFrame(0.02f);
  }
  std::vector<std::string> events() {
    auto l = w.log().lines();
    w.log().clear();
    return l;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Routing, ThePressGoesToTheTopmostElementUnderThePointer) {
  SceneObject& root = canvas->object();
  element("Back", root, {100, 100}, {400, 400});
  element("Front", root, {200, 200}, {100, 100});  // a later sibling lies on top
  SceneObject& over = addCanvas("Over", 5).object();
  element("Popup", over, {450, 450}, {100, 100});

  struct Case {
    Vec2 at;
    const char* expect;
  } cases[] = {
      {px(250, 250), "Front"},   // both Back and Front are there
      {px(150, 150), "Back"},    // only Back
      {px(480, 480), "Popup"},   // the higher canvas wins over Back
      {px(700, 700), nullptr},   // nothing
  };
  for (auto& c : cases) {
    tap(c.at);
    auto ev = events();
    if (!c.expect) {
      EXPECT_TRUE(ev.empty()) << ev.front();
      continue;
    }
    std::string n = c.expect;
    // The finger is a mouse here: it stays over the element after the release.
    EXPECT_EQ(ev, (Lines{"enter " + n, "down " + n, "up " + n, "click " + n})) << n;
    tap(px(1200, 20));  // move away again: leaves it
    EXPECT_EQ(events(), Lines{"exit " + n});
  }
}

TEST_F(Routing, ElementsThatDoNotTakeThePointerLetItThroughAndEventsBubbleToTheirHandler) {
  SceneObject& root = canvas->object();
  SceneObject& button = element("Button", root, {100, 100}, {300, 100});
  element("Icon", button, {110, 110}, {50, 50}, /*recorder=*/false);      // a plain child image
  element("Glass", root, {100, 100}, {300, 100}).get<Image>()->receivesPointer = false;
  tap(px(120, 120));  // on the icon, under the glass
  EXPECT_EQ(events(), (Lines{"enter Button", "down Button", "up Button", "click Button"}));
}

TEST_F(Routing, DragAndReleaseFollowThePressAndAClickNeedsTheReleaseOnTheSameObject) {
  SceneObject& root = canvas->object();
  element("A", root, {0, 0}, {200, 200});
  element("B", root, {400, 0}, {200, 200});
  auto& in = input(w);
  in.pointerDown(px(100, 100), true);
  w.runFrame(0.02f);
  in.pointerMove(px(300, 100), true);
  w.runFrame(0.02f);
  in.pointerMove(px(500, 100), true);
  in.pointerUp(px(500, 100), true);
  w.runFrame(0.02f);
  // A finger: over A while it presses, then over nothing, then B; lifting it leaves B.
  EXPECT_EQ(events(), (Lines{"enter A", "down A", "exit A", "drag A", "enter B", "drag A", "up A", "exit B"}));
}

TEST_F(Routing, AnElementSwitchedOffTakesNoMoreEvents) {
  SceneObject& a = element("A", canvas->object(), {0, 0}, {200, 200});
  a.setActive(false);
  tap(px(100, 100));
  EXPECT_TRUE(events().empty());
}

TEST_F(Routing, SceneObjectsUnderThePointerAreReachedThroughTheirCollidersAndBindings) {
  // A tree at scene (2, 0): 100 pixels per unit, so screen (840, 360).
  auto& tree = w.createObject("Tree");
  tree.transform.localPosition = {2, 0, 0};
  auto& box = tree.add<BoxCollider2D>();
  box.size = {1, 2};
  box.isTrigger = true;
  auto& t = tree.add<UiTree>();
  auto& pb = tree.add<PointerBindings>();
  pb.enter = {EventBinding{Ref<Component>(&t), "OnEnter", {}}};
  pb.exit = {EventBinding{Ref<Component>(&t), "OnExit", {}}};
  pb.click = {EventBinding{Ref<Component>(&t), "OnClick", {}}};
  // A panel in front of the tree's top half.
  element("Panel", canvas->object(), {800, 360}, {100, 100});

  auto& in = input(w);
  in.pointerMove({840, 400});  // the tree's lower half: scene y = -0.4
  w.runFrame(0.02f);
  EXPECT_EQ(events(), Lines{"tree enter"});
  tap({840, 400});
  EXPECT_EQ(events(), Lines{"tree click"});
  in.pointerMove({840, 330});  // its upper half lies under the panel, which takes the pointer
  w.runFrame(0.02f);
  EXPECT_EQ(events(), (Lines{"tree exit", "enter Panel"}));
  in.pointerMove({100, 100});
  w.runFrame(0.02f);
  EXPECT_EQ(events(), Lines{"exit Panel"});
}

// Keeps the cameras of the press it got.
struct UiCameraProbe : Behaviour, PointerHandler {
  int presses = 0;
  Camera* camera = nullptr;
  void onPointerDown(PointerEvent& e) override { ++presses, camera = e.pressCamera; }
};
REFLECT(UiCameraProbe) {}

TEST_F(Routing, ACanvasInTheSceneIsHitThroughTheMainCameraAndAScreenCanvasWithoutOne) {
  // A 100 x 20 bar at scene (-2, 1), scaled to scene units: screen (390..490, 250..270).
  auto& bar = w.createObject("Bar");
  bar.transform.localPosition = {-2, 1, 0};
  bar.transform.localScale = {0.01f, 0.01f, 1};
  bar.add<Canvas>().space = CanvasSpace::Scene;
  bar.add<RectTransform>().sizeDelta = {100, 20};
  auto& fill = w.createObject("Fill", &bar);
  fill.add<RectTransform>().sizeDelta = {100, 20};
  fill.add<Image>();
  auto& inScene = fill.add<UiCameraProbe>();
  auto& onScreen = element("Button", canvas->object(), {0, 0}, {100, 100}).add<UiCameraProbe>();

  tap({480, 262});
  EXPECT_EQ(inScene.presses, 1);
  EXPECT_EQ(inScene.camera, Camera::main(w));
  tap({50, 670});
  EXPECT_EQ(onScreen.presses, 1);
  EXPECT_EQ(onScreen.camera, nullptr);
  tap({500, 262});  // just past the bar's end
  EXPECT_EQ(inScene.presses, 1);
}

TEST_F(Routing, ASceneHitTestCanStandInForPhysics) {
  auto& thing = w.createObject("Thing");
  thing.add<UiRecorder>();
  Vec2 seen;
  w.facility<PointerRouter>().setSceneHitTest([&](World&, Vec2 p) {
    seen = p;
    return std::vector<SceneObject*>{&thing};
  });
  tap({740, 260});
  EXPECT_NEAR(seen.x, 1.0f, 1e-4);
  EXPECT_NEAR(seen.y, 1.0f, 1e-4);
  auto ev = events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[1], "down Thing");
}

TEST_F(Routing, AHandlerThatDestroysItsObjectOnPressGetsNothingMore) {
  SceneObject& a = element("A", canvas->object(), {0, 0}, {200, 200});
  auto& in = input(w);
  in.pointerDown(px(100, 100));
  w.runFrame(0.02f);
  w.destroy(a);
  w.runFrame(0.02f);
  in.pointerMove(px(150, 100));
  in.pointerUp(px(150, 100));
  w.runFrame(0.02f);
  EXPECT_EQ(events(), (Lines{"enter A", "down A"}));
}

}  // namespace
