#pragma once
// Input: the pointers (the mouse and every finger on the glass, each on its own) and the
// keys of one world, as the frame sees them. Sources push raw events at any time (the window's event pump, a script, a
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

// Which pointer: the mouse (touch false, finger 0) or one finger by the id its source
// gives it for as long as it stays on the glass.
struct PointerId {
  bool touch = false;
  long long finger = 0;
  bool operator==(const PointerId& o) const { return touch == o.touch && finger == o.finger; }
  bool operator!=(const PointerId& o) const { return !(*this == o); }
};

// One thing a pointer did, in the order it happened within a frame.
struct PointerAction {
  enum Kind { Down, Move, Up } kind;
  Vec2 position;
  PointerId pointer{};
};

// A pointer the frame knows: held, lifted in this frame, or the mouse hovering.
struct PointerState {
  PointerId id;
  Vec2 position;
  bool held = false;
  // A control (a button, a stick, a field, a panel) took its press: it is that control's
  // until it lifts, and not a tap on the world.
  bool owned = false;
  long long lastSeen = 0;  // order of its last event, across frames
};

class Input : public Facility {
 public:
  // Before everything else in the frame, so behaviours and pointer routing see the
  // same sample.
  int order() const override { return -1000; }
  void beginFrame(World&) override;

  // ---- what the frame reads ----
  // Any pointer: the primary button or a finger, whichever went down or up this frame,
  // or is held now.
  bool pointerWentDown() const { return wentDown_; }
  bool pointerWentUp() const { return wentUp_; }
  bool pointerHeld() const;
  // Where the latest pointer event happened, whichever pointer it was.
  Vec2 pointerPosition() const { return position_; }
  // False until the pointer has been anywhere (a touch screen before the first touch).
  bool pointerKnown() const { return known_; }
  // The pointer on the world rather than on a control: a press this frame that no
  // control took, and where the latest such pointer is (a finger on the stick does not
  // move it; the mouse hovering does). Known once routing has run in the frame.
  bool worldTapWentDown() const { return worldTap_; }
  Vec2 worldPointerPosition() const;
  // Every pointer held, lifted this frame, or hovering (the mouse).
  const std::vector<PointerState>& pointers() const { return pointers_; }
  const PointerState* pointer(PointerId id) const;
  // Routing's word on a press: whether a control took it.
  void setOwned(PointerId id, bool owned);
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
  // A field is being edited: it was at the end of the last frame, or is marked already.
  bool editingText() const { return textEntry_ || textEntryBefore_; }
  // Everything the pointer did this frame, in order (routing replays it).
  const std::vector<PointerAction>& pointerActions() const { return actions_; }
  // A finger rather than a mouse, for the latest pointer event: lifting a finger also
  // leaves whatever it was over.
  bool pointerIsTouch() const { return touch_; }

  // ---- what sources feed (taken at the next beginFrame) ----
  // finger tells the fingers apart (a touch source's own ids); the mouse is touch false.
  void pointerDown(Vec2 screen, bool touch = false, long long finger = 0);
  void pointerMove(Vec2 screen, bool touch = false, long long finger = 0);
  void pointerUp(Vec2 screen, bool touch = false, long long finger = 0);
  void keyDown(Key k);
  void keyUp(Key k);
  // A key that goes down and comes up again within the next frame (a script's "key F").
  void keyPress(Key k);
  void typeText(std::string utf8);

 private:
  struct Queued {
    enum Kind { PDown, PMove, PUp, KDown, KUp, KPress, Text } kind = PDown;
    Vec2 position;
    PointerId pointer{};
    Key key = Key::Escape;
    std::string text;
  };
  PointerState& stateOf(PointerId id);
  void push(Queued::Kind kind, Vec2 at, PointerId pointer, Key key = Key::Escape, std::string text = {});
  std::vector<Queued> queue_;
  std::vector<PointerAction> actions_;
  std::vector<PointerState> pointers_;
  bool wentDown_ = false, wentUp_ = false, known_ = false, touch_ = false;
  bool worldTap_ = false;
  bool textEntry_ = false, textEntryBefore_ = false;
  Vec2 position_;
  // Where the last world pointer was when it lifted (a finger gone from the glass still
  // leaves the aim where it was).
  Vec2 lastWorldPosition_;
  long long lastWorldSeen_ = -1;
  long long eventCount_ = 0;
  bool keysDown_[static_cast<int>(Key::Count)] = {};
  bool keysHeld_[static_cast<int>(Key::Count)] = {};
  bool releaseAfterFrame_[static_cast<int>(Key::Count)] = {};
  std::string typed_;
};

// The keyboard's stick: the arrow keys or W A S D (and Space as up, the jump, when
// spaceIsUp), as a direction of length at most 1 (x to the right, y up). Zero while a
// text field is being edited, so typing a name moves nothing.
Vec2 keyStick(const Input& input, bool spaceIsUp = true);

// The input facility of a world, made on first use together with the pointer routing
// (install it before the first frame).
Input& input(World& world);

// Input and pointer routing for a world (the window and the headless runner call it).
// The routing is the user interface's (ui/pointer.cpp defines this); it is declared
// here, where input is, so that input never needs the user interface's headers.
void installPointerInput(World& world);

// A scripted source: one line of a script, "pointer down 120 340", "pointer move X Y",
// "pointer up X Y" (the mouse), "finger 2 down X Y" (finger 2 of a touch screen; move and
// up alike), or "key Escape". Returns an error message, or "" when it was taken.
std::string scriptInput(World& world, std::string_view line);

}  // namespace engine
