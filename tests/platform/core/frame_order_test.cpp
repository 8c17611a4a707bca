// The order of one frame, the physics steps it runs, and routine and call timing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine.h"

using namespace engine;

namespace {

// Runs worlds through frames of chosen length and compares what their hooks did with exact
// expected results. Behaviour hooks and facility calls append to one event list shared by the
// world, so both kinds show up interleaved in the order they ran. take() empties that list, so a
// comparison covers only what happened since the take before it. Tests that need no order across
// objects count in fields of their own behaviours instead. Frame lengths are chosen against the
// 0.02 s physics step: a frame of 0.005 s is too short to owe a step by itself, which keeps
// physics out of lists that are about other hooks.
struct Trace {
  std::vector<std::string> events;
};

class Recorder : public Behaviour {
 public:
  std::string label = "r";
  void created() override { rec("created"); }
  void firstFrame() override { rec("firstFrame"); }
  void physicsStep() override { rec("physicsStep"); }
  void frame() override { rec("frame"); }
  void lateFrame() override { rec("lateFrame"); }
  void destroyed() override { rec("destroyed"); }
  // The label is read when the event happens, not when the list is compared. created() runs inside
  // add(), before a test can set the label, so that one event carries the default "r" on an active
  // object.
  void rec(const std::string& what) { world().shared<Trace>().events.push_back(label + "." + what); }
};

class FacilityRecorder : public Facility {
 public:
  explicit FacilityRecorder(World& w) : w_(w) {}
  void dispatchNetwork(World&) override { rec("network"); }
  // std::to_string gives six decimals, "0.020000" for 0.02f; the first four characters leave
  // "0.02", so float noise in later digits cannot break a comparison.
  void stepPhysics(World&, float step) override { rec("physics " + std::to_string(step).substr(0, 4)); }
  void pointerEvents(World&) override { rec("pointer"); }
  void afterLateFrame(World&) override { rec("afterLate"); }
  void draw(World&) override { rec("draw"); }

 private:
  void rec(const std::string& s) { w_.shared<Trace>().events.push_back(s); }
  World& w_;
};

std::vector<std::string> take(World& w) {
  auto out = std::move(w.shared<Trace>().events);
  // A moved-from vector is valid but its contents are unspecified, so it is cleared to make sure
  // that the next take starts from nothing.
  w.shared<Trace>().events.clear();
  return out;
}

}  // namespace

TEST(FrameOrder, HooksAcrossFramesWithZeroOneAndSeveralPhysicsSteps) {
  World w;
  w.time().fixedStep = 0.02f;
  w.addFacility(std::make_unique<FacilityRecorder>(w));
  auto& o = w.createObject("A");
  auto& a = o.add<Recorder>();
  a.label = "a";
  EXPECT_EQ(take(w), (std::vector<std::string>{"r.created"}));  // created() runs as it is added

  // Frame 1: shorter than a step, so no physics at all.
  w.runFrame(0.01f);
  EXPECT_EQ(take(w), (std::vector<std::string>{"network", "a.firstFrame", "pointer", "a.frame", "a.lateFrame",
                                               "afterLate", "draw"}));
  // Frame 2: the debt reaches one step.
  w.runFrame(0.01f);
  // 0.01 + 0.01 reaches 0.02, and doubling a float is exact, so rounding cannot leave the debt
  // just short of a step. firstFrame is absent because it ran in frame 1 and comes once.
  EXPECT_EQ(take(w), (std::vector<std::string>{"network", "a.physicsStep", "physics 0.02", "pointer", "a.frame",
                                               "a.lateFrame", "afterLate", "draw"}));
  // Frame 3: three steps in one frame, each with the behaviours first.
  w.runFrame(0.06f);
  EXPECT_EQ(take(w), (std::vector<std::string>{"network", "a.physicsStep", "physics 0.02", "a.physicsStep",
                                               "physics 0.02", "a.physicsStep", "physics 0.02", "pointer", "a.frame",
                                               "a.lateFrame", "afterLate", "draw"}));
}

TEST(FrameOrder, DeltaIsTheStepInsidePhysicsAndTheFrameOutside) {
  struct Probe : Behaviour {
    std::vector<float> seen;
    void physicsStep() override { seen.push_back(time().delta()); }
    void frame() override { seen.push_back(time().delta()); }
  };
  World w;
  auto& p = w.createObject("P").add<Probe>();
  w.runFrame(0.05f);  // two steps of 0.02, 0.01 carried over
  // The two entries from physicsStep() come first and show the step length; the last, from
  // frame(), shows that delta is back to the whole frame's 0.05 once physics is done.
  EXPECT_EQ(p.seen, (std::vector<float>{0.02f, 0.02f, 0.05f}));
}

TEST(FrameOrder, LongFrameRunsAtMostTheStepLimit) {
  struct Count : Behaviour {
    int steps = 0;
    void physicsStep() override { ++steps; }
  };
  World w;
  w.time().maxStepsPerFrame = 5;
  auto& c = w.createObject("C").add<Count>();
  // At 0.02 s a step, 3.5 s owes about 175 steps, of which 5 run. Were the rest carried over, the
  // next frame would hit the limit again and bring the count to 10 instead of 6.
  w.runFrame(3.5f);
  EXPECT_EQ(c.steps, 5);
  w.runFrame(0.02f);  // the dropped debt does not come back
  EXPECT_EQ(c.steps, 6);
}

TEST(FrameOrder, ObjectsMadeDuringAFrameStartOnTheNext) {
  struct Spawner : Behaviour {
    void frame() override {
      // created() runs within add(), before the label is assigned, so the first list holds
      // "r.created" while the next frame's events say "late". The frame count check makes it spawn
      // just once.
      if (time().frameCount() == 1) world().createObject("late").add<Recorder>().label = "late";
    }
  };
  World w;
  w.createObject("S").add<Spawner>();
  w.runFrame(0.005f);
  EXPECT_EQ(take(w), (std::vector<std::string>{"r.created"}));  // no frame() or lateFrame() yet
  w.runFrame(0.005f);
  EXPECT_EQ(take(w), (std::vector<std::string>{"late.firstFrame", "late.frame", "late.lateFrame"}));
}

TEST(FrameOrder, InactiveObjectsAndDisabledBehavioursGetNoHooks) {
  World w;
  auto& o = w.createObject("O");
  auto& r = o.add<Recorder>();
  // Throws away the "r.created" event from add(), so that the empty checks below are about frames
  // only.
  take(w);
  r.enabled = false;
  w.runFrame(0.01f);
  EXPECT_TRUE(take(w).empty());
  r.enabled = true;
  o.setActive(false);
  w.runFrame(0.01f);
  EXPECT_TRUE(take(w).empty());
  o.setActive(true);
  w.runFrame(0.01f);
  // firstFrame was held back, not lost, while the behaviour was disabled or its object inactive.
  // There is no physicsStep: the debt reached 0.02 in the second frame, while the object was still
  // inactive, and stands at 0.01 in this one.
  EXPECT_EQ(take(w), (std::vector<std::string>{"r.firstFrame", "r.frame", "r.lateFrame"}));
}

TEST(FrameOrder, ObjectMadeInactiveIsSetUpWhenFirstActivated) {
  World w;
  auto& parent = w.createObject("Parent");
  parent.setActive(false);
  auto& child = w.createObject("Child", &parent);
  // The child's own active flag is on, but its parent is off, so created() waits. That is why the
  // label set here is already in use when the event is finally recorded as "c.created".
  child.add<Recorder>().label = "c";
  EXPECT_TRUE(take(w).empty());
  parent.setActive(true);
  EXPECT_EQ(take(w), (std::vector<std::string>{"c.created"}));
}

// ---- routines and scheduled calls ----

namespace {
class Waiter : public Behaviour {
 public:
  std::vector<std::int64_t> steps;  // frame numbers at which the routine ran a step
  // Read when run() reaches its first wait, so a test has to change it before it starts the
  // routine.
  float wait = 4.5f;
  Routine run() {
    steps.push_back(time().frameCount());
    co_await seconds(wait);
    steps.push_back(time().frameCount());
    co_await nextFrame();
    steps.push_back(time().frameCount());
  }
};
}  // namespace

TEST(Routines, SecondsWaitResumesOnTheFrameItsTimeRunsOut) {
  World w;
  auto& b = w.createObject("W").add<Waiter>();
  w.runFrame(0.25f);  // frame 1
  b.startRoutine(b.run());
  ASSERT_EQ(b.steps, (std::vector<std::int64_t>{1}));  // runs at once to its first wait
  // 4.5 s at 0.25 s a frame is 18 frames. After 17 of them 4.25 s have passed, so the routine must
  // still be waiting; the 18th takes it to frame 1 + 18 = 19. A quarter is exact in binary, so the
  // sum has no rounding error to shift the frame.
  for (int i = 0; i < 17; ++i) w.runFrame(0.25f);
  EXPECT_EQ(b.steps.size(), 1u) << "resumed before 4.5 s had passed";
  w.runFrame(0.25f);  // the 18th frame after it began
  EXPECT_EQ(b.steps, (std::vector<std::int64_t>{1, 19}));
  w.runFrame(0.25f);
  EXPECT_EQ(b.steps, (std::vector<std::int64_t>{1, 19, 20}));
  // The routine ran off its end on frame 20, and a finished routine must leave the running count.
  EXPECT_EQ(w.runningRoutines(), 0u);
}

TEST(Routines, StartedDuringAFrameRunsItsFirstStepAtOnceAndWaitsAFrame) {
  struct Starter : Behaviour {
    std::vector<std::string> seen;
    Routine r() {
      seen.push_back("step1@" + std::to_string(time().frameCount()));
      co_await nextFrame();
      seen.push_back("step2@" + std::to_string(time().frameCount()));
    }
    void frame() override {
      if (time().frameCount() == 2) {
        startRoutine(r());
        // Recorded after "step1@2" because startRoutine() returns only when the routine has
        // reached its first wait. The rest of frame 2 must not resume it, so "step2" carries frame
        // 3.
        seen.push_back("after start");
      }
    }
  };
  World w;
  auto& s = w.createObject("S").add<Starter>();
  w.runFrame(0.1f);
  w.runFrame(0.1f);
  EXPECT_EQ(s.seen, (std::vector<std::string>{"step1@2", "after start"}));
  w.runFrame(0.1f);
  EXPECT_EQ(s.seen, (std::vector<std::string>{"step1@2", "after start", "step2@3"}));
}

TEST(Routines, StopWithTheirBehaviourOrItsObjectDeactivated) {
  World w;
  auto& o1 = w.createObject("A");
  auto& a = o1.add<Waiter>();
  a.wait = 1;
  auto& o2 = w.createObject("B");
  auto& b = o2.add<Waiter>();
  b.wait = 1;
  a.startRoutine(a.run());
  b.startRoutine(b.run());
  o1.setActive(false);
  w.destroy(o2);
  // Ten frames make 2.5 s, well past both 1 s waits, so a routine that had survived would have
  // added a second step. Only a is read afterwards: b went away with its object at the end of the
  // first of these frames.
  for (int i = 0; i < 10; ++i) w.runFrame(0.25f);
  EXPECT_EQ(a.steps.size(), 1u);
  EXPECT_EQ(w.runningRoutines(), 0u);
}

TEST(Routines, ExceptionInsideARoutineIsLoggedAndStopsOnlyIt) {
  struct Thrower : Behaviour {
    int after = 0;
    Routine r() {
      co_await nextFrame();
      throw std::runtime_error("broken step");
    }
    void frame() override { ++after; }
  };
  World w;
  auto& t = w.createObject("T").add<Thrower>();
  t.startRoutine(t.r());
  w.runFrame(0.1f);
  w.runFrame(0.1f);
  EXPECT_TRUE(w.log().contains("broken step"));
  // frame() ran in both frames, so the exception thrown in the routine cost its own behaviour no
  // hook.
  EXPECT_EQ(t.after, 2);
  EXPECT_EQ(w.runningRoutines(), 0u);
}

TEST(Scheduled, CallsRunAfterTheirDelayAndNotForADestroyedOwner) {
  struct Owner : Behaviour {
    int calls = 0;
  };
  World w;
  auto& o = w.createObject("O");
  auto& a = o.add<Owner>();
  auto& gone = w.createObject("G").add<Owner>();
  a.schedule(0.5f, [&] { ++a.calls; });
  gone.schedule(0.5f, [&] { ++gone.calls; });
  // The object is only marked here and goes at the end of the first frame, at 0.25 s, before its
  // call is due at 0.5 s. The callback refers to the behaviour directly, so it must not run once
  // that is gone.
  w.destroy(gone.object());
  w.runFrame(0.25f);
  EXPECT_EQ(a.calls, 0);
  w.runFrame(0.25f);
  EXPECT_EQ(a.calls, 1);
  // A third frame after the call was due shows that a scheduled call runs once and does not
  // repeat.
  w.runFrame(0.25f);
  EXPECT_EQ(a.calls, 1);
}

namespace {
struct Named : Behaviour {
  int hits = 0;
  void Hit() { ++hits; }
};
// Registers the method under the text that schedule() is given below; the name is looked up at run
// time, so the two strings must match.
REFLECT(Named) { t.method("Hit", &Named::Hit); }
}  // namespace

TEST(Scheduled, ByMethodName) {
  World w;
  auto& n = w.createObject("N").add<Named>();
  n.schedule(0.1f, "Hit");
  // A delay equal to the frame's length counts as run out in that same frame.
  w.runFrame(0.1f);
  EXPECT_EQ(n.hits, 1);
}

// ---- which behaviours a pass calls, as the pass's own hooks change them ----

namespace {
// Does one thing to the others in its frame() of the second frame.
struct Switcher : Behaviour {
  std::function<void()> act;
  void frame() override {
    // Calling an empty std::function throws, so a Switcher that was given no action does nothing.
    if (time().frameCount() == 2 && act) act();
  }
};

struct PassCase {
  const char* name;
  bool startInactive;  // both others inactive from the end of the first frame
  // A plain function pointer, so the lambdas in the table cannot capture anything; they reach the
  // world and the objects through the two recorders.
  void (*act)(Recorder& before, Recorder& after);
  std::vector<std::string> expected;  // the second frame's hooks of the two
};

class ChangesDuringAPass : public ::testing::TestWithParam<PassCase> {};
}  // namespace

// Creation order is call order, so Switch acts when Before has had its frame() and After has not.
// A change therefore shows on Before from lateFrame on, and on After from frame on. The two frames
// add up to 0.01 s, less than a step, so no physics events appear.
TEST_P(ChangesDuringAPass, CountFromTheNextBehaviourOn) {
  const PassCase& c = GetParam();
  World w;
  auto& before = w.createObject("Before").add<Recorder>();
  before.label = "before";
  auto& s = w.createObject("Switch").add<Switcher>();
  auto& after = w.createObject("After").add<Recorder>();
  after.label = "after";
  s.act = [&] { c.act(before, after); };
  w.runFrame(0.005f);
  if (c.startInactive) {
    before.object().setActive(false);
    after.object().setActive(false);
  }
  // Drops the set-up and first-frame events. Both recorders have had firstFrame by now, even where
  // they start the second frame inactive, so no expected list contains it.
  take(w);
  w.runFrame(0.005f);
  EXPECT_EQ(take(w), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FrameOrder, ChangesDuringAPass,
    ::testing::Values(
        PassCase{"Deactivated", false,
                 [](Recorder& b, Recorder& a) {
                   // Before has already recorded its frame() and now loses only lateFrame; After
                   // loses both.
                   b.object().setActive(false);
                   a.object().setActive(false);
                 },
                 {"before.frame"}},
        PassCase{"Activated", true,
                 [](Recorder& b, Recorder& a) {
                   // Before's turn in the frame pass is over and is not made up for, so it joins
                   // at lateFrame. After is still to come and gets both hooks.
                   b.object().setActive(true);
                   a.object().setActive(true);
                 },
                 {"after.frame", "before.lateFrame", "after.lateFrame"}},
        PassCase{"Disabled", false,
                 [](Recorder& b, Recorder& a) {
                   b.enabled = false;
                   a.enabled = false;
                 },
                 {"before.frame"}},
        PassCase{"Destroyed", false,
                 [](Recorder& b, Recorder& a) {
                   // Marked objects get no more frame or lateFrame hooks, but stay in memory until
                   // the frame ends, when destroyed() runs. That is why both destroyed events come
                   // last.
                   b.world().destroy(b.object());
                   b.world().destroy(a.object());
                 },
                 {"before.frame", "before.destroyed", "after.destroyed"}},
        PassCase{"MovedUnderAnInactiveParent", false,
                 [](Recorder& b, Recorder& a) {
                   auto& hidden = b.world().createObject("Hidden");
                   hidden.setActive(false);
                   // After's own active flag stays on; the inactive parent alone silences it.
                   // Before is not moved and keeps its lateFrame.
                   a.object().setParent(&hidden);
                 },
                 {"before.frame", "before.lateFrame"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameOrder, ObjectsSwitchedOffAndOnKeepTheirPlaceInCreationOrder) {
  World w;
  std::vector<Recorder*> all;
  for (int i = 0; i < 100; ++i) {
    all.push_back(&w.createObject("O").add<Recorder>());
    all.back()->label = std::to_string(i);
  }
  w.runFrame(0.005f);
  // Most of them off for a frame, and some gone for good.
  for (int i = 0; i < 100; ++i)
    if (i % 10 != 0) all[i]->object().setActive(false);
  // Destroys 0, 20, 40, 60 and 80, which were left active above. Their pointers dangle after the
  // next frame; the loop that switches objects back on skips multiples of ten and so never touches
  // them.
  for (int i = 0; i < 100; i += 20) w.destroy(all[i]->object());
  w.runFrame(0.005f);
  // Back on in the reverse order, with one made since.
  for (int i = 99; i >= 0; --i)
    if (i % 10 != 0) all[i]->object().setActive(true);
  w.createObject("New").add<Recorder>().label = "new";
  w.runFrame(0.005f);
  // Drops the frame in which the objects came back, leaving one steady frame to compare.
  take(w);
  w.runFrame(0.005f);
  std::vector<std::string> expected;
  // The survivors are the 95 numbers that are not multiples of 20, in rising order although they
  // were switched on from 99 down. The new object comes after all of them.
  for (int i = 0; i < 100; ++i)
    if (i % 20 != 0) expected.push_back(std::to_string(i) + ".frame");
  expected.push_back("new.frame");
  std::vector<std::string> frames;
  // Keeps frame() events only. The match is case-sensitive and includes the dot, so "5.lateFrame"
  // does not pass; the filter also drops the physics step that becomes due as the four frames add
  // up to 0.02 s.
  for (auto& e : take(w))
    if (e.ends_with(".frame")) frames.push_back(e);
  EXPECT_EQ(frames, expected);
}

namespace {
struct Counted : Behaviour {
  int frames = 0;
  void frame() override { ++frames; }
};
// Declares no hook itself, so looking only at a type's own declarations would miss the one it
// inherits.
struct Inherits : Counted {};  // its base's frame()
struct Extends : Counted {
  int own = 0;
  void frame() override {
    // Calls the base's hook by hand, since an override replaces it. Both counters must end at 5: a
    // count of 10 in frames would mean the engine had called the base's version as well.
    Counted::frame();
    ++own;
  }
};
struct LateOnly : Behaviour {
  int late = 0;
  void lateFrame() override { ++late; }
};
}  // namespace

TEST(FrameOrder, EachKindGetsTheHooksItOrItsBasesHave) {
  World w;
  auto& counted = w.createObject("C").add<Counted>();
  auto& inherits = w.createObject("I").add<Inherits>();
  auto& extends = w.createObject("E").add<Extends>();
  auto& late = w.createObject("L").add<LateOnly>();
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  // Made after their kinds were seen without some hooks: the hooks they have still run.
  auto& lateToo = w.createObject("L2").add<LateOnly>();
  auto& inheritsToo = w.createObject("I2").add<Inherits>();
  for (int i = 0; i < 2; ++i) w.runFrame(0.02f);
  EXPECT_EQ(counted.frames, 5);
  EXPECT_EQ(inherits.frames, 5);
  EXPECT_EQ(extends.frames, 5);
  EXPECT_EQ(extends.own, 5);
  EXPECT_EQ(late.late, 5);
  EXPECT_EQ(lateToo.late, 2);
  EXPECT_EQ(inheritsToo.frames, 2);
}

namespace {
// Hooks the type's own declarations hide from the engine: each must still run.
struct PrivateHooks : Behaviour {
  int steps = 0, frames = 0, late = 0;

 private:
  void physicsStep() override { ++steps; }
  void frame() override { ++frames; }
  void lateFrame() override { ++late; }
};
struct ProtectedBase : Behaviour {
  int frames = 0;

 protected:
  void frame() override { ++frames; }
};
struct FromProtected : ProtectedBase {};
}  // namespace

TEST(FrameOrder, HooksDeclaredPrivateOrProtectedStillRun) {
  World w;
  auto& hidden = w.createObject("P").add<PrivateHooks>();
  auto& derived = w.createObject("D").add<FromProtected>();
  // Each frame is exactly one physics step long, so steps rises together with the other two
  // counters.
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  EXPECT_EQ(hidden.steps, 3);
  EXPECT_EQ(hidden.frames, 3);
  EXPECT_EQ(hidden.late, 3);
  EXPECT_EQ(derived.frames, 3);
}

TEST(FrameOrder, ChildMovedUnderADestroyedParentIsRemovedWithIt) {
  World w;
  auto& parent = w.createObject("P");
  auto& child = w.createObject("K").add<Recorder>();
  child.label = "k";
  w.runFrame(0.005f);
  w.destroy(parent);
  child.object().setParent(&parent);  // not marked itself, but goes with its parent
  take(w);
  w.runFrame(0.005f);
  // The child still gets its frame hooks, unlike an object that is itself marked, and then goes
  // once with its parent. The frame after checks that no second destroyed event follows.
  EXPECT_EQ(take(w), (std::vector<std::string>{"k.frame", "k.lateFrame", "k.destroyed"}));
  w.runFrame(0.005f);
  EXPECT_TRUE(take(w).empty());
  EXPECT_TRUE(w.roots().empty());
}
