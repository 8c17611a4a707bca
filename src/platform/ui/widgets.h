#pragma once
// The user-interface elements: Image, Text, Button, InputField, Toggle, Slider and the
// pointer bindings of scene objects. Each draws inside its object's RectTransform.
#include <functional>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/math.h"
#include "core/ref.h"
#include "ui/binding.h"
#include "reflect/reflect.h"
#include "ui/pointer.h"

namespace engine {

class RectTransform;

enum class FillMethod { None, Horizontal, Vertical };

// An image (a sprite file, or a plain rectangle in its colour). A filled image shows
// the fraction fillAmount of itself, from the left or bottom (fillFromEnd: right or top).
class Image : public Behaviour {
 public:
  std::string sprite;   // "sprites/knob.svg"; empty: a plain rectangle
  Color color{1, 1, 1, 1};
  FillMethod fillMethod = FillMethod::None;
  bool fillFromEnd = false;
  bool receivesPointer = true;  // whether it can be hit by the pointer

  float fillAmount() const;  // always within [0, 1]
  void setFillAmount(float v);  // clamps into [0, 1]

  // The press and hover tint that a Button lays over the colour while drawing.
  Color stateTint{1, 1, 1, 1};

 private:
  REFLECT_FRIEND(Image)
  float fillAmount_ = 1;
};

enum class TextAlign { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// A text label. With richText, <b>..</b>, <i>..</i>, <color=#rrggbb[aa]>..</color>
// (or a colour name) and <size=N>..</size> style parts of it; other tags show as typed.
class Text : public Behaviour {
 public:
  std::string text;
  int fontSize = 24;  // in canvas units
  Color color{0.1f, 0.1f, 0.1f, 1};
  TextAlign alignment = TextAlign::TopLeft;
  bool richText = true;
  bool wrap = true;  // break lines at the rect's width
  // Text that would run past the rect's bottom is drawn smaller, down to minFontSize,
  // until it fits.
  bool bestFit = false;
  int minFontSize = 10;
  bool receivesPointer = false;

  // For bindings in scene files: a button can write a label.
  void setText(std::string t) { text = std::move(t); }
};

// A button: a click (press and release on it) calls its bindings, then its listeners.
class Button : public Behaviour, public PointerHandler {
 public:
  bool interactable = true;
  std::vector<EventBinding> onClick;
  Color pressedTint{0.78f, 0.78f, 0.78f, 1};
  Color hoverTint{0.96f, 0.96f, 0.96f, 1};

  void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void removeAllListeners() { listeners_.clear(); }
  // What a click does, for code and the headless runner.
  void click();

  void onPointerDown(PointerEvent&) override;
  void onPointerUp(PointerEvent&) override;
  void onPointerEnter(PointerEvent&) override;
  void onPointerExit(PointerEvent&) override;
  void onPointerClick(PointerEvent&) override;
  void lateFrame() override;

 private:
  std::vector<std::function<void()>> listeners_;
  bool down_ = false, over_ = false;
};

// A one-line text entry. A click focuses it; typed text and Backspace edit it, Return
// (or a press elsewhere) ends the edit. While it is focused it marks the frame's text
// entry, which opens a phone's keyboard. textComponent shows the text; the placeholder
// label is enabled while the text is empty and the field is not being edited.
class InputField : public Behaviour, public PointerHandler {
 public:
  std::string text;
  Ref<Text> textComponent;
  Ref<Text> placeholder;
  int characterLimit = 0;  // 0: no limit
  bool interactable = true;
  std::vector<EventBinding> onEndEdit;

  bool isFocused() const { return focused_; }
  void focus();
  void endEdit();

  void onPointerClick(PointerEvent&) override;
  void frame() override;
  void lateFrame() override;

 private:
  REFLECT_FRIEND(InputField)
  bool focused_ = false;
  bool focusedThisFrame_ = false;
};

// The input field that a tap at a screen point would focus (interactable, and what the
// pointer reaches there), or null.
InputField* inputFieldAt(World& world, Vec2 screen);
// The input field being edited, or null.
InputField* focusedInputField(World& world);

// An on/off switch: a click flips isOn; the graphic image is enabled while it is on.
class Toggle : public Behaviour, public PointerHandler {
 public:
  bool isOn = true;
  bool interactable = true;
  Ref<Image> graphic;
  std::vector<EventBinding> onValueChanged;

  void setIsOn(bool on);
  void flip() { setIsOn(!isOn); }
  void onPointerClick(PointerEvent&) override;
  void lateFrame() override;
};

// A value between minValue and maxValue; a press or drag on it sets the value from the
// pointer's place along its width. fillRect stretches to the value, handleRect sits at it.
class Slider : public Behaviour, public PointerHandler {
 public:
  float value = 0;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  std::vector<EventBinding> onValueChanged;

  void setValue(float v);  // clamps into [minValue, maxValue]
  float normalizedValue() const;

  void onPointerDown(PointerEvent&) override;
  void onDrag(PointerEvent&) override;
  void lateFrame() override;

 private:
  void fromPointer(PointerEvent& e);
};

// Pointer events of an object bound to methods by name in the scene file.
class PointerBindings : public Behaviour, public PointerHandler {
 public:
  std::vector<EventBinding> down, up, enter, exit, click, drag;

  void onPointerDown(PointerEvent&) override;
  void onDrag(PointerEvent&) override;
  void onPointerUp(PointerEvent&) override;
  void onPointerEnter(PointerEvent&) override;
  void onPointerExit(PointerEvent&) override;
  void onPointerClick(PointerEvent&) override;
};

}  // namespace engine
