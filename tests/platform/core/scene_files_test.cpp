// Scene and template files: what they build, what a bad one says, and scene loads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine.h"
#include "support/temp_assets.h"

using namespace engine;
using testing_support::TempAssets;

namespace {

// Loads scenes and templates from JSON and checks the objects built, the errors reported and the
// moment a load takes effect. The reflected types at the top give the loader fields of many kinds
// to fill, nested record and references included. Tests either parse text and call replaceScene(),
// which throws SceneError on bad input, or write files to a temporary folder and use loadScene(),
// which puts failures in the world's log. A load asked for by name or number switches scenes only
// at the end of a frame, so those tests run frames before they look.
enum class Mood { Calm = 0, Angry = 3 };
REFLECT_ENUM(Mood, {"Calm", 0}, {"Angry", 3});

struct SfSettings {
  float speed = 0;
  Ref<SceneObject> target;
};
REFLECT_RECORD(SfSettings) { t.field("speed", &SfSettings::speed).field("target", &SfSettings::target); }

struct SfLabel : Behaviour {
  std::string text;
};
REFLECT(SfLabel) { t.field("text", &SfLabel::text); }

struct SfEverything : Behaviour {
  float f = 0;
  int i = 0;
  bool b = false;
  std::string s;
  Vec2 v2;
  Vec3 v3;
  Color c;
  Mood mood = Mood::Calm;
  Ref<SceneObject> obj;
  Ref<SfLabel> label;
  std::vector<Ref<SceneObject>> list;
  SfSettings settings;
  // Not registered as a field, so no file can set it; it shows only whether created() ran.
  std::string made;
  void created() override { made = "created"; }
};
REFLECT(SfEverything) {
  t.field("f", &SfEverything::f)
      .field("i", &SfEverything::i)
      .field("b", &SfEverything::b)
      .field("s", &SfEverything::s)
      .field("v2", &SfEverything::v2)
      .field("v3", &SfEverything::v3)
      .field("c", &SfEverything::c)
      .field("mood", &SfEverything::mood)
      .field("obj", &SfEverything::obj)
      .field("label", &SfEverything::label)
      .field("list", &SfEverything::list)
      .field("settings", &SfEverything::settings);
}

// The file name given here is what error messages begin with, so tests of bad input pass their
// own.
SceneData parse(const std::string& text, const std::string& file = "scenes/T.json") {
  return parseScene(nlohmann::json::parse(text), file, "T");
}

}  // namespace

TEST(SceneFiles, EveryKindOfFieldIsRead) {
  World w;
  // Object a refers to "@b", which comes later in the list, so references can be resolved only
  // after the objects exist. The two-number position and scale also check the defaults for z: 0
  // for a position and 1 for a scale.
  w.replaceScene(parse(R"({"objects": [
    {"id": "a", "name": "A", "tag": "Player", "position": [1, 2], "rotation": 30, "scale": [-1, 1],
     "components": [{"type": "SfEverything", "f": 2.5, "i": 3, "b": true, "s": "hi", "v2": [1, 2],
                     "v3": {"x": 1, "y": 2, "z": 3}, "c": "#ff000080", "mood": "Angry", "obj": "@b",
                     "label": "@b", "list": ["@a", "@b", null], "settings": {"speed": 4, "target": "@b"},
                     "enabled": false}]},
    {"id": "b", "name": "B", "active": false, "components": [{"type": "SfLabel", "text": "x"}],
     "children": [{"name": "Kid"}]}
  ]})"));
  SceneObject* a = w.find("A");
  ASSERT_NE(a, nullptr);
  auto* e = a->get<SfEverything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(a->tag, "Player");
  EXPECT_EQ(a->transform.position(), (Vec3{1, 2, 0}));
  EXPECT_EQ(a->transform.localScale, (Vec3{-1, 1, 1}));
  EXPECT_FLOAT_EQ(e->f, 2.5f);
  EXPECT_EQ(e->i, 3);
  EXPECT_TRUE(e->b);
  EXPECT_EQ(e->s, "hi");
  EXPECT_EQ(e->v3, (Vec3{1, 2, 3}));
  // The last two hex digits are the alpha: 0x80 is 128, so 128 / 255, about 0.502.
  EXPECT_NEAR(e->c.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(e->mood, Mood::Angry);
  SceneObject* b = w.find("B");
  EXPECT_EQ(e->obj.get(), b);
  // The same "@b" fills an object reference with the object itself and a component reference with
  // the component of the field's type on that object.
  EXPECT_EQ(e->label.get(), b->get<SfLabel>());
  ASSERT_EQ(e->list.size(), 3u);
  EXPECT_EQ(e->list[0].get(), a);
  // A null in the list keeps its place as an empty reference, which is why the size is 3.
  EXPECT_FALSE(e->list[2]);
  EXPECT_FLOAT_EQ(e->settings.speed, 4);
  EXPECT_EQ(e->settings.target.get(), b);
  EXPECT_FALSE(e->enabled);
  // created() ran although the file has "enabled": false; being disabled does not hold it back.
  EXPECT_EQ(e->made, "created");
  EXPECT_FALSE(b->activeSelf());
  // A path may begin with "#" and a file id instead of a name. It finds the child even though b is
  // inactive.
  EXPECT_EQ(w.find("#b/Kid"), b->child(0));
}

struct BadCase {
  const char* what;
  const char* text;
  const char* message;  // the part of the error that matters
};

class BadSceneFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSceneFiles, FailWithOneClearMessageAndLeaveTheOldSceneWhole) {
  World w;
  // Gives the world something to lose: a failed load has to leave this object and its component in
  // place.
  w.replaceScene(parse(R"({"objects": [{"name": "Old", "components": [{"type": "SfLabel"}]}]})"));
  const BadCase& c = GetParam();
  try {
    w.replaceScene(parse(c.text, "scenes/Bad.json"));
    // Reached only if no exception came, as a bad scene that loads quietly is a failure too.
    FAIL() << "loaded a bad scene: " << c.what;
  } catch (const SceneError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    // rfind with position 0 can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(std::string(e.what()).rfind("scenes/Bad.json", 0), 0u) << "names the file first: " << e.what();
  }
  // Both the count and the name are checked, so neither an emptied world nor a half-built new
  // scene would pass.
  ASSERT_EQ(w.roots().size(), 1u);
  EXPECT_EQ(w.roots()[0]->name, "Old");
  EXPECT_TRUE(w.roots()[0]->get<SfLabel>());
}

// Each row needs only part of the message, so wording around it can change. Numeric rows use
// values that JSON can hold but the field cannot: 1e39 fits a double yet is beyond a float's
// 3.4e38, and 3000000000 is beyond an int's 2147483647 and would wrap to -1294967296 in 32 bits.
// The row with the wrong component refers to an object that does exist, so its message names what
// X lacks and not a missing id.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSceneFiles,
    ::testing::Values(
        BadCase{"unknown type", R"({"objects": [{"name": "H", "components": [{"type": "Nope"}]}]})",
                "object 'H': component 'Nope': unknown type"},
        BadCase{"unknown field", R"({"objects": [{"name": "H", "components": [{"type": "SfLabel", "txt": 1}]}]})",
                "component 'SfLabel': unknown field 'txt'"},
        BadCase{"wrong value type",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "f": "fast"}]}]})",
                "object 'H': component 'SfEverything': field 'f': expected a number, got \"fast\""},
        BadCase{"int given a fraction",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "i": 2.5}]}]})",
                "field 'i': expected an integer"},
        BadCase{"missing reference id",
                R"({"objects": [{"name": "H", "id": "h", "components": [{"type": "SfEverything", "obj": "@ghost"}]}]})",
                "object 'H' (#h): component 'SfEverything': field 'obj': expected a reference \"@id\" to an object, "
                "but no object has the id 'ghost'"},
        BadCase{"reference to the wrong component",
                R"({"objects": [{"id": "x", "name": "X"}, {"name": "H", "components": [{"type": "SfEverything", "label": "@x"}]}]})",
                "field 'label': object 'X' has no component of type 'SfLabel'"},
        BadCase{"bad nested record",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "settings": {"sped": 1}}]}]})",
                "field 'settings': record 'SfSettings' has no field 'sped'"},
        BadCase{"bad enum", R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "mood": "Sad"}]}]})",
                "field 'mood': expected one of \"Calm\" \"Angry\""},
        BadCase{"unknown object key", R"({"objects": [{"name": "H", "colour": 1}]})", "unknown field 'colour'"},
        BadCase{"bad position", R"({"objects": [{"name": "H", "position": [1]}]})", "field 'position'"},
        BadCase{"duplicate id", R"({"objects": [{"id": "a", "name": "A"}, {"id": "a", "name": "B"}]})",
                "the id 'a' is used twice"},
        BadCase{"missing template", R"({"objects": [{"template": "Prefabs/None"}]})",
                "templates/Prefabs/None.json: cannot be read"},
        BadCase{"template path leaving the folder", R"({"objects": [{"template": "../scenes/list"}]})",
                "not a path inside templates/"},
        BadCase{"not a scene", R"([1, 2])", "expected { \"objects\": [ ... ] }"},
        // Numbers a field cannot hold: a float would become infinity, an int would wrap.
        BadCase{"position beyond float range", R"({"objects": [{"name": "H", "position": [1e39, 0]}]})",
                "object 'H': field 'position': expected a point [x, y, z] from -3.402823466e+38 to "
                "3.402823466e+38, got 1e+39"},
        BadCase{"scale beyond float range", R"({"objects": [{"name": "H", "scale": {"x": 1, "y": -1e300}}]})",
                "object 'H': field 'scale': expected a point [x, y, z] from"},
        BadCase{"rotation beyond float range", R"({"objects": [{"name": "H", "rotation": 5e38}]})",
                "object 'H': field 'rotation' (degrees): expected a number from"},
        BadCase{"int beyond int range",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "i": 3000000000}]}]})",
                "field 'i': expected an integer from -2147483648 to 2147483647, got 3000000000"},
        BadCase{"whole float beyond int range",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "i": -1e20}]}]})",
                "field 'i': expected an integer from -2147483648 to 2147483647, got -1e+20"},
        BadCase{"enum number beyond its type",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "mood": 99999999999}]}]})",
                "field 'mood': expected one of \"Calm\" \"Angry\" (or its number) from"},
        BadCase{"point in a component",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "v2": [0, -4e38]}]}]})",
                "field 'v2': expected a point [x, y] from"},
        BadCase{"number in a nested record",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "settings": {"speed": 1e39}}]}]})",
                "field 'settings': speed: expected a number from"},
        BadCase{"colour beyond float range",
                R"({"objects": [{"name": "H", "components": [{"type": "SfEverything", "c": [1, 1, 1e39]}]}]})",
                "field 'c': expected a colour"}));

TEST(Templates, ANumberBeyondRangeNamesTheTemplateFileAndObject) {
  TempAssets dir;
  dir.write("templates/Far.json", R"({"object": {"name": "Far", "position": [0, 0, 1e39]}})");
  World w(WorldOptions{.assetsDir = dir.root()});
  try {
    // The scene text itself is valid; the bad number is in the template, so the message has to
    // lead to that file and not to the scene.
    w.replaceScene(parse(R"({"objects": [{"template": "Far"}]})"));
    FAIL() << "loaded a template at 1e39";
  } catch (const SceneError& e) {
    EXPECT_NE(std::string(e.what()).find("templates/Far.json: object 'Far': field 'position': expected a point"),
              std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(w.roots().empty());
}

TEST(SceneFiles, BadJsonNamesTheFile) {
  // Bad syntax, and a number beyond a double, which the JSON parser refuses differently.
  for (const char* text : {"{ \"objects\": [ ", "{\"objects\": [{\"name\": \"H\", \"rotation\": 1e400}]}"}) {
    SCOPED_TRACE(text);
    TempAssets dir;
    dir.write("scenes/Broken.json", text);
    World w(WorldOptions{.assetsDir = dir.root()});
    w.loadScene("Broken");
    // loadScene() only asks for the load. The file's failure turns up in the log by the end of
    // this frame and does not throw out of runFrame(), whereas readJsonFile() below throws
    // directly.
    w.runFrame(0.1f);
    ASSERT_FALSE(w.log().lines().empty());
    EXPECT_EQ(w.log().lines()[0].rfind("scenes/Broken.json: not valid JSON", 0), 0u) << w.log().lines()[0];
    EXPECT_THROW(readJsonFile(dir.root() + "/scenes/Broken.json", "scenes/Broken.json"), SceneError);
  }
}

TEST(Templates, CopiesAtAPointOrUnderAParentWithOverridesAndInnerReferences) {
  TempAssets dir;
  dir.write("templates/Prefabs/Thing.json", R"({"object": {"id": "root", "name": "Thing", "tag": "mob",
    "components": [{"type": "SfEverything", "f": 1, "obj": "@eye"}],
    "children": [{"id": "eye", "name": "Eye", "position": [0, 1]}]}})");
  // The override names the component's type and changes f from 1 to 9. What it does not mention,
  // the tag and the reference to the eye, must still come from the template.
  dir.write("scenes/S.json", R"({"objects": [
    {"id": "t", "template": "Prefabs/Thing", "name": "Renamed", "position": [5, 0],
     "components": [{"type": "SfEverything", "f": 9}]}]})");
  World w(WorldOptions{.assetsDir = dir.root()});
  w.loadScene("S");
  w.runFrame(0.1f);
  SceneObject* placed = w.find("Renamed");
  ASSERT_NE(placed, nullptr) << (w.log().lines().empty() ? "" : w.log().lines()[0]);
  auto* e = placed->get<SfEverything>();
  EXPECT_FLOAT_EQ(e->f, 9);  // override
  EXPECT_EQ(e->obj.get(), placed->child(0));
  EXPECT_EQ(placed->tag, "mob");

  Ref<SceneObject> copy = w.copy("Prefabs/Thing", {1, 2, 0}, 90);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->transform.position(), (Vec3{1, 2, 0}));
  EXPECT_FLOAT_EQ(copy->transform.rotation(), 90);
  // The copy's reference must lead to its own eye; with several copies of one template in the
  // world, the id "eye" alone would not tell them apart.
  EXPECT_EQ(copy->get<SfEverything>()->obj.get(), copy->child(0));
  EXPECT_EQ(copy->get<SfEverything>()->made, "created");

  Ref<SceneObject> under = w.copy(w.assets().templ("Prefabs/Thing"), *placed);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->parent(), placed);
  // The template's root has no position of its own, so the copy sits at its parent's origin, which
  // the scene placed at (5, 0).
  EXPECT_EQ(under->transform.position(), (Vec3{5, 0, 0}));

  // A missing template gives an empty reference and a log line, not an exception, so callers have
  // to test the result.
  EXPECT_FALSE(w.copy("Prefabs/Missing", {0, 0, 0}));
  EXPECT_TRUE(w.log().contains("templates/Prefabs/Missing.json: cannot be read"));
}

TEST(Templates, CopyOfALiveObjectRemapsInnerReferencesAndKeepsOuterOnes) {
  World w;
  auto& outside = w.createObject("Outside");
  auto& orig = w.createObject("Orig");
  auto& inner = w.createObject("Inner", &orig);
  auto& e = orig.add<SfEverything>();
  e.obj = Ref<SceneObject>(inner);
  e.settings.target = Ref<SceneObject>(outside);
  e.f = 3;
  Ref<SceneObject> c = w.copy(orig, {0, 0, 0});
  auto* ce = c->get<SfEverything>();
  EXPECT_FLOAT_EQ(ce->f, 3);
  // The original's reference pointed inside the copied tree, so the copy's points to the matching
  // child of the copy. The target in the nested record points outside the tree and stays the same
  // object.
  EXPECT_EQ(ce->obj.get(), c->child(0));
  EXPECT_EQ(ce->settings.target.get(), &outside);
}

TEST(SceneLoads, ByNumberAtTheEndOfTheFrameKeepingMarkedObjects) {
  TempAssets dir;
  dir.write("scenes/list.json", R"(["First", "Second"])");
  dir.write("scenes/First.json", R"({"objects": [{"name": "A"}, {"name": "Keep"}]})");
  dir.write("scenes/Second.json", R"({"objects": [{"name": "B"}]})");
  World w(WorldOptions{.assetsDir = dir.root()});
  std::vector<std::string> loaded;
  auto& listener = w.createObject("Listener").add<SfLabel>();
  // Without this the first load would remove the listener with the rest of the old objects, and
  // the second load would go unrecorded.
  w.keepAcrossLoads(listener.object());
  w.onSceneLoaded(listener, [&](const std::string& n) { loaded.push_back(n); });
  // Numbers are positions in scenes/list.json counted from 0, so this is "First" and 1 is
  // "Second".
  w.loadScene(0);
  w.runFrame(0.1f);
  ASSERT_NE(w.find("Keep"), nullptr);
  // The mark belongs to this one object and has to be set again for anything a new scene brings
  // in; A comes from the same file, is not marked, and goes.
  w.keepAcrossLoads(*w.find("Keep"));
  Ref<SceneObject> a(w.find("A"));
  w.loadScene(1);
  EXPECT_TRUE(a) << "nothing changes before the frame ends";
  w.runFrame(0.1f);
  EXPECT_FALSE(a);
  EXPECT_NE(w.find("Keep"), nullptr);
  EXPECT_NE(w.find("B"), nullptr);
  EXPECT_NE(w.find("Listener"), nullptr);
  EXPECT_EQ(w.sceneName(), "Second");
  EXPECT_EQ(loaded, (std::vector<std::string>{"First", "Second"}));
}

TEST(SceneLoads, InTheBackgroundWithProgressPerFrame) {
  TempAssets dir;
  std::string big = R"({"objects": [)";
  // Puts a comma before every entry but the first. The names run from O0 to O199, so finding O199
  // later shows that the whole list was built.
  for (int i = 0; i < 200; ++i) big += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
  big += "]}";
  dir.write("scenes/Big.json", big);
  // Lockstep ties progress to frames and not to a thread's speed, which is what makes the exact
  // values below possible.
  World w(WorldOptions{.assetsDir = dir.root(), .lockstepLoads = true});
  w.createObject("Old");
  auto load = w.loadSceneInBackground("Big");
  ASSERT_TRUE(load);
  std::vector<float> seen;
  // The limit of 20 frames ends the loop if the load never finishes; the check after it then fails
  // instead of hanging.
  for (int i = 0; i < 20 && !load->isDone(); ++i) {
    seen.push_back(load->progress());
    EXPECT_NE(w.find("Old"), nullptr) << "the old scene stays until the switch";
    w.runFrame(1 / 60.0f);
  }
  ASSERT_TRUE(load->isDone());
  // 0 in the asking frame, then nine reads of a tenth each, then the switch.
  ASSERT_EQ(seen.size(), 9u);
  // The values noted before each frame are 0, 0.1 and so on up to 0.8. The ninth frame brings the
  // last read and the switch, so 0.9 is never seen here.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_NEAR(seen[i], 0.1f * i, 1e-5) << i;
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(w.find("Old"), nullptr);
  EXPECT_NE(w.find("O199"), nullptr);
}

TEST(SceneLoads, BackgroundLoadFreeRunningFinishes) {
  TempAssets dir;
  dir.write("scenes/Small.json", R"({"objects": [{"name": "S"}]})");
  World w(WorldOptions{.assetsDir = dir.root()});
  auto load = w.loadSceneInBackground("Small");
  float last = 0;
  // The worker runs on its own; a busy machine may take a while to schedule it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!load->isDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The worker may move on between any two reads, so only the direction and the limit can be
    // checked. Progress stays at 0.9 or below because the switch happens inside runFrame(), on
    // this thread, and not while the loop is looking.
    EXPECT_GE(load->progress(), last);
    EXPECT_LE(load->progress(), 0.9f);
    last = load->progress();
    w.runFrame(0.001f);
  }
  EXPECT_TRUE(load->isDone());
  EXPECT_NE(w.find("S"), nullptr);
}

TEST(SceneLoads, UnknownSceneNamesAreRefused) {
  TempAssets dir;
  World w(WorldOptions{.assetsDir = dir.root()});
  // A scene name may not contain a path, so nothing outside the scenes folder is opened. The
  // caller gets a null pointer and the reason goes to the log.
  EXPECT_EQ(w.loadSceneInBackground("../etc/passwd"), nullptr);
  EXPECT_TRUE(w.log().contains("is not a plain name"));
  // No frame is run before the log is read, so an unknown number is refused at once and not at the
  // end of a frame.
  w.loadScene(7);
  EXPECT_TRUE(w.log().contains("Scene 7 is not in the scene list"));
}
