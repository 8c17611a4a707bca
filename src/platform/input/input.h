#pragma once
// Input: the pointer (mouse or the first finger) and the keys of one world, as the frame
// sees them. Sources push raw events at any time (the window's event pump, a script, a
// test); beginFrame takes everything queued so far into the frame that starts, so a
// press queued between two frames "went down" in exactly the next one.
//
// Screen pixels: origin at the top-left corner of the screen, x to the right, y down
// (the way screenshots and the window count them).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/facility.h"
#include "core/math.h"

namespace engine {

class World;

enum class Key {
  Escape, F, Space, Return, Backspace, Tab, Left, Right, Up, Down,
  A, B, C, D, E, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  Count
};
// "Escape", "F", "Space", "Return", "A".."Z", "0".."9"; nullopt for a name we do not know.
std::optional<Key> keyFromName(std::string_view name);
const char* keyName(Key k);

// One thing the pointer did, in the order it happened within a frame.
struct PointerAction {
  enum Kind { Down, Move, Up } kind;
  Vec2 position;
};

class Input : public Facility {
 public:
  // Before everything else in the frame, so behaviours and pointer routing see the
  // same sample.
  int order() const override { return -1000; }
  void beginFrame(World&) override;

  // ---- what the frame reads ----
  bool pointerWentDown() const { return wentDown_; }  // primary button or touch, this frame
  bool pointerWentUp() const { return wentUp_; }
  bool pointerHeld() const { return held_; }
  Vec2 pointerPosition() const { return position_; }
  // False until the pointer has been anywhere (a touch screen before the first touch).
  bool pointerKnown() const { return known_; }
  bool keyWentDown(Key k) const { return keysDown_[static_cast<int>(k)]; }
  bool keyHeld(Key k) const { return keysHeld_[static_cast<int>(k)]; }
  // Text typed this frame (UTF-8), for the focused input field. A backspace character
  // ('\b') in it erases the character before it, so that a phone keyboard's corrections
  // (a word replaced by its suggestion) keep their order within the frame.
  const std::string& typedText() const { return typed_; }
  // Whether a text field was being edited when the frame ended: the window shows the
  // on-screen keyboard while one is. The field marks it in its late frame.
  bool textEntryActive() const { return textEntry_; }
  void markTextEntry() { textEntry_ = true; }
  // Everything the pointer did this frame, in order (routing replays it).
  const std::vector<PointerAction>& pointerActions() const { return actions_; }
  // A finger rather than a mouse: lifting it also leaves whatever it was over.
  bool pointerIsTouch() const { return touch_; }

  // ---- what sources feed (taken at the next beginFrame) ----
  void pointerDown(Vec2 screen, bool touch = false);
  void pointerMove(Vec2 screen, bool touch = false);
  void pointerUp(Vec2 screen, bool touch = false);
  void keyDown(Key k);
  void keyUp(Key k);
  // A key that goes down and comes up again within the next frame (a script's "key F").
  void keyPress(Key k);
  void typeText(std::string utf8);

  // The SDL source's bookkeeping: the finger that is the pointer (-1: none), so that a
  // second finger on the glass does not move it.
  long long activeFinger = -1;

 private:
  struct Queued {
    enum Kind { PDown, PMove, PUp, KDown, KUp, KPress, Text } kind;
    Vec2 position;
    bool touch = false;
    Key key = Key::Escape;
    std::string text;
  };
  std::vector<Queued> queue_;
  std::vector<PointerAction> actions_;
  bool wentDown_ = false, wentUp_ = false, held_ = false, known_ = false, touch_ = false;
  bool textEntry_ = false;
  Vec2 position_;
  bool keysDown_[static_cast<int>(Key::Count)] = {};
  bool keysHeld_[static_cast<int>(Key::Count)] = {};
  bool releaseAfterFrame_[static_cast<int>(Key::Count)] = {};
  std::string typed_;
};

// The input facility of a world, made on first use together with the pointer routing
// (install it before the first frame).
Input& input(World& world);

// Input and pointer routing for a world (the window and the headless runner call it).
// The routing is the user interface's (ui/pointer.cpp defines this); it is declared
// here, where input is, so that input never needs the user interface's headers.
void installPointerInput(World& world);

// A scripted source: one line of a script, "pointer down 120 340", "pointer move X Y",
// "pointer up X Y", or "key Escape". Returns an error message, or "" when it was taken.
std::string scriptInput(World& world, std::string_view line);

}  // namespace engine
