// Input: what a source queues between frames is what the next frame sees, once.
#include <gtest/gtest.h>

#include "engine.h"
#include "input/input.h"

using namespace engine;

namespace {

TEST(Input, APressIsSeenInTheNextFrameOnly) {
  World w;
  Input& in = input(w);
  in.pointerDown({10, 20});
  EXPECT_FALSE(in.pointerWentDown()) << "not before the frame begins";
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerHeld());
  EXPECT_EQ(in.pointerPosition(), (Vec2{10, 20}));
  w.runFrame(0.02f);
  EXPECT_FALSE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerHeld());
  // A tap within one frame: went down and up, not held.
  in.pointerUp({10, 20});
  in.pointerDown({30, 40});
  in.pointerUp({30, 40});
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerWentUp());
  EXPECT_FALSE(in.pointerHeld());
  EXPECT_EQ(in.pointerActions().size(), 3u);  // up, down, up
}

TEST(Input, ScriptLinesAndTheirErrors) {
  World w;
  Input& in = input(w);
  EXPECT_EQ(scriptInput(w, "pointer down 120 340"), "");
  EXPECT_EQ(scriptInput(w, "key Escape"), "");
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_EQ(in.pointerPosition(), (Vec2{120, 340}));
  EXPECT_TRUE(in.keyWentDown(Key::Escape));
  EXPECT_FALSE(in.keyWentDown(Key::F));
  w.runFrame(0.02f);
  EXPECT_FALSE(in.keyWentDown(Key::Escape)) << "a scripted key goes down in one frame";
  EXPECT_FALSE(in.keyHeld(Key::Escape));

  for (const char* bad : {"pointer down 1", "pointer sideways 1 2", "pointer down x 2", "pointer up 1 2 3",
                          "pointer move nan 2", "key", "key Escapee", "key F G", "jump"})
    EXPECT_NE(scriptInput(w, bad), "") << bad;
}

TEST(Input, AHeldKeyGoesDownOnce) {
  World w;
  Input& in = input(w);
  in.keyDown(Key::F);
  w.runFrame(0.02f);
  EXPECT_TRUE(in.keyWentDown(Key::F));
  in.keyDown(Key::F);  // a repeat while held
  w.runFrame(0.02f);
  EXPECT_FALSE(in.keyWentDown(Key::F));
  EXPECT_TRUE(in.keyHeld(Key::F));
  in.keyUp(Key::F);
  w.runFrame(0.02f);
  EXPECT_FALSE(in.keyHeld(Key::F));
}

TEST(Input, KeyNames) {
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    Key k = static_cast<Key>(i);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
}

}  // namespace

#include <SDL2/SDL.h>

#include "input/sdl_input.h"
#include "platform/input/sdl_events.h"

namespace {

TEST(SdlInput, EachFingerIsAPointerAndEmulatedMouseEventsAreDropped) {
  World w;
  Input& in = input(w);
  test::SdlEvents sdl{in, 800, 400};
  sdl.finger(SDL_FINGERDOWN, 7, {400, 100});
  sdl.mouse(SDL_MOUSEBUTTONDOWN, 400, 100, SDL_TOUCH_MOUSEID);  // SDL's copy
  sdl.finger(SDL_FINGERDOWN, 8, {720, 360});                     // a second finger
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_TRUE(in.pointerIsTouch());
  ASSERT_EQ(in.pointerActions().size(), 2u) << "two fingers, no mouse";
  EXPECT_EQ(in.pointerActions()[0].pointer, (PointerId{true, 7}));
  EXPECT_EQ(in.pointerActions()[1].pointer, (PointerId{true, 8}));
  EXPECT_EQ(in.pointerActions()[1].position, (Vec2{720, 360}));

  sdl.finger(SDL_FINGERUP, 8, {720, 360});  // the other finger leaves
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentUp());
  EXPECT_TRUE(in.pointerHeld()) << "the first finger is still down";
  ASSERT_NE(in.pointer({true, 7}), nullptr);
  EXPECT_TRUE(in.pointer({true, 7})->held);
  sdl.finger(SDL_FINGERUP, 7, {400, 200});
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentUp());
  EXPECT_FALSE(in.pointerHeld());
  EXPECT_EQ(in.pointerPosition(), (Vec2{400, 200}));
  w.runFrame(0.02f);
  EXPECT_EQ(in.pointer({true, 7}), nullptr) << "a lifted finger is forgotten after its frame";

  // The mouse works as a finger too.
  sdl.mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
  w.runFrame(0.02f);
  EXPECT_TRUE(in.pointerWentDown());
  EXPECT_FALSE(in.pointerIsTouch());
}

}  // namespace

namespace {

// A desk keyboard types at all times: text input stays on whatever the fields do, so a
// letter typed right after the click that focuses a field reaches it.
TEST(SdlInput, ADeskKeyboardKeepsTextInputOnThroughEveryEdit) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_FALSE(SDL_HasScreenKeyboardSupport()) << "the dummy display has no on-screen keyboard";
  SDL_StopTextInput();  // as a window may start
  for (bool editing : {false, true, false, false, true}) {
    setSdlTextEntry(editing);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "text input off after " << (editing ? "an edit began" : "an edit ended");
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
