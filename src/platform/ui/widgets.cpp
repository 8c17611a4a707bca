/*
 * Turns pointer events and typed text into widget state, and state changes into calls on other
 * objects. Handlers and setters change the state and fire the bindings at once, while lateFrame
 * copies the resulting state into the images, labels and rects that show it. Bindings name a
 * component and a method, called through reflection under the world's guard. InputField also
 * depends on the router, which tells it whether a press landed on itself or elsewhere.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "audio/sound_source.h"
#include "core/world.h"
#include "input/input.h"
#include "reflect/reflect.h"
#include "ui/rect_transform.h"

namespace engine {

REFLECT_RECORD(EventBinding) {
  t.field("target", &EventBinding::target).field("method", &EventBinding::method).field("args", &EventBinding::args);
}

// The numbers follow the declaration order of the enum in the header; a value inserted there has
// to be matched here.
REFLECT_ENUM(FillMethod, {"None", 0}, {"Horizontal", 1}, {"Vertical", 2});
REFLECT_ENUM(TextAlign, {"TopLeft", 0}, {"Top", 1}, {"TopRight", 2}, {"Left", 3}, {"Center", 4}, {"Right", 5},
             {"BottomLeft", 6}, {"Bottom", 7}, {"BottomRight", 8});

// fillAmount is bound to the raw member, so a value written through reflection skips the setter's
// clamp; the getter clamps again for that reason.
REFLECT(Image) {
  t.field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("fillMethod", &Image::fillMethod)
      .field("fillFromEnd", &Image::fillFromEnd)
      .field("fillAmount", &Image::fillAmount_)
      .field("receivesPointer", &Image::receivesPointer);
}

REFLECT(Text) {
  t.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("richText", &Text::richText)
      .field("wrap", &Text::wrap)
      .field("bestFit", &Text::bestFit)
      .field("minFontSize", &Text::minFontSize)
      .field("receivesPointer", &Text::receivesPointer);
  t.method("setText", &Text::setText);
}

REFLECT(Button) {
  t.field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .field("pressedTint", &Button::pressedTint)
      .field("hoverTint", &Button::hoverTint);
  t.method("click", &Button::click);
}

// Writing focused through reflection sets only the flag: it neither checks interactable nor fires
// onEndEdit, as the focus and endEdit methods do.
REFLECT(InputField) {
  t.field("text", &InputField::text)
      .field("textComponent", &InputField::textComponent)
      .field("placeholder", &InputField::placeholder)
      .field("characterLimit", &InputField::characterLimit)
      .field("interactable", &InputField::interactable)
      .field("onEndEdit", &InputField::onEndEdit)
      .field("focused", &InputField::focused_);
  t.method("focus", &InputField::focus).method("endEdit", &InputField::endEdit);
}

REFLECT(Toggle) {
  t.field("isOn", &Toggle::isOn)
      .field("interactable", &Toggle::interactable)
      .field("graphic", &Toggle::graphic)
      .field("onValueChanged", &Toggle::onValueChanged);
  t.method("setIsOn", &Toggle::setIsOn).method("flip", &Toggle::flip);
}

REFLECT(Slider) {
  t.field("value", &Slider::value)
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("wholeNumbers", &Slider::wholeNumbers)
      .field("interactable", &Slider::interactable)
      .field("fillRect", &Slider::fillRect)
      .field("handleRect", &Slider::handleRect)
      .field("onValueChanged", &Slider::onValueChanged);
  t.method("setValue", &Slider::setValue);
}

REFLECT(PointerBindings) {
  t.field("down", &PointerBindings::down)
      .field("up", &PointerBindings::up)
      .field("enter", &PointerBindings::enter)
      .field("exit", &PointerBindings::exit)
      .field("click", &PointerBindings::click)
      .field("drag", &PointerBindings::drag);
}

// ---- bindings ----

void fireBindings(Behaviour& owner, const char* event, const std::vector<EventBinding>& bindings,
                  const std::vector<std::function<void()>>& listeners) {
  World& w = owner.world();
  for (auto& b : bindings) {
    // Each binding has a guard of its own, so a failure the guard absorbs in one leaves the later
    // ones to run.
    w.guard(owner, event, [&] {
      Component& target = *b.target;  // an absent target is the scene's fault: logged
      json args = json::array();
      for (auto& a : b.args) args.push_back(a);
      reflect::invoke(target, b.method, args);
    });
  }
  // A listener may add or clear listeners; run the ones that were there.
  auto copy = listeners;
  for (auto& fn : copy) w.guard(owner, event, fn);
}

// ---- Image ----

float Image::fillAmount() const { return std::clamp(std::isnan(fillAmount_) ? 0.0f : fillAmount_, 0.0f, 1.0f); }
// NaN is replaced first because std::clamp would hand it back unchanged.
void Image::setFillAmount(float v) { fillAmount_ = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f); }

// ---- Button ----

void Button::click() {
  // Checked here as well as in the pointer handler, since code and bindings can call click
  // directly. Such calls play no click sound.
  if (!interactable) return;
  fireBindings(*this, "onClick", onClick, listeners_);
}
// The flags follow the pointer even while the button is not interactable, so the tint is right as
// soon as it becomes so.
void Button::onPointerDown(PointerEvent&) { down_ = true; }
void Button::onPointerUp(PointerEvent&) { down_ = false; }
void Button::onPointerEnter(PointerEvent&) { over_ = true; }
void Button::onPointerExit(PointerEvent&) { over_ = false; }
void Button::onPointerClick(PointerEvent&) {
  if (interactable) {
    auto& audio = world().facility<Audio>();
    if (!audio.clickClip.empty()) audio.playClip(world(), audio.clickClip);
  }
  click();
}
void Button::lateFrame() {
  // The first match wins: not interactable, then pressed, then hovered. The tint is assigned
  // afresh each time, leaving the image's own colour untouched.
  if (auto* img = get<Image>())
    img->stateTint = !interactable ? Color{0.6f, 0.6f, 0.6f, 0.8f} : down_ ? pressedTint : over_ ? hoverTint : Color{};
}

// ---- InputField ----

void InputField::focus() {
  if (!interactable) return;
  focused_ = true;
  // Spares the field the press test in its next frame(), so a press in the same frame as the focus
  // does not end the edit.
  focusedThisFrame_ = true;
}

void InputField::endEdit() {
  // Makes a second call harmless, so one edit fires onEndEdit once. The flag is cleared before the
  // bindings run, so a binding may call endEdit without recursing, or focus the field again.
  if (!focused_) return;
  focused_ = false;
  fireBindings(*this, "onEndEdit", onEndEdit);
}

void InputField::onPointerClick(PointerEvent&) { focus(); }

namespace {
// Erases one whole character, not one byte: for "é" (C3 A9) it drops the continuation byte A9,
// goes on to the lead byte C3 and stops. Empty text stays empty.
void popUtf8(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;  // stop after the first byte of a character
  }
}
// Counts the bytes that are not continuation bytes, so "aé" is 2 although it takes 3 bytes.
std::size_t utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

void InputField::frame() {
  if (!focused_) return;
  auto* inp = world().findFacility<Input>();
  if (!inp) return;
  // A press anywhere else ends the edit (the click that focused us arrives after it).
  if (inp->pointerWentDown() && !focusedThisFrame_) {
    auto* router = world().findFacility<PointerRouter>();
    // Without a router the press counts as elsewhere. Ending here also leaves out the text typed
    // in this frame.
    if (!router || router->pressed() != &object()) {
      endEdit();
      return;
    }
  }
  focusedThisFrame_ = false;
  for (std::size_t i = 0; i < inp->typedText().size();) {
    unsigned char c = static_cast<unsigned char>(inp->typedText()[i]);
    // The lead byte gives the length: C3 means 2 bytes, E2 means 3, F0 means 4. Any other byte
    // counts as 1, so the loop always advances, and substr cuts a sequence that runs past the end.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    std::string_view ch = std::string_view(inp->typedText()).substr(i, len);
    i += len;
    // Erases are applied in typing order: with a limit of 3 and the text "abc", typing an erase
    // and then "d" gives "abd".
    if (ch == "\b") {
      popUtf8(text);
      continue;
    }
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) continue;  // one line only
    // Over the limit a character is dropped; an erase after it still counts.
    if (characterLimit > 0 && int(utf8Length(text)) >= characterLimit) continue;
    text += ch;
  }
  if (inp->keyWentDown(Key::Backspace)) popUtf8(text);
  // Tested last, so that onEndEdit sees the characters typed in the same frame.
  if (inp->keyWentDown(Key::Return)) endEdit();
}

void InputField::lateFrame() {
  if (focused_) {
    if (auto* inp = world().findFacility<Input>()) inp->markTextEntry();
  }
  if (auto* t = textComponent.get()) {
    // The caret shows while the field is being edited.
    t->text = focused_ ? text + "|" : text;
    // Typed tags such as <b> must show as they are. The caret, too, is added only to the label and
    // never enters text.
    t->richText = false;
  }
  // The label is switched, not its object: the object may carry more than the label.
  if (auto* p = placeholder.get()) p->enabled = text.empty() && !focused_;
}

InputField* inputFieldAt(World& world, Vec2 screen) {
  auto* router = world.findFacility<PointerRouter>();
  // target gives the object that handles the press, not the one hit, so a tap on a child label
  // without a handler still finds the field.
  SceneObject* o = router ? router->target(world, screen) : nullptr;
  auto* field = o ? o->get<InputField>() : nullptr;
  return field && field->interactable && field->isActiveAndEnabled() ? field : nullptr;
}

InputField* focusedInputField(World& world) {
  std::vector<InputField*> all;
  for (auto& r : world.roots()) r->getAllInChildren<InputField>(all);
  // If several fields are flagged as focused, the first in root order wins; inactive or disabled
  // ones are passed over.
  for (auto* f : all)
    if (f->isFocused() && f->isActiveAndEnabled()) return f;
  return nullptr;
}

// ---- Toggle ----

void Toggle::setIsOn(bool on) {
  // Setting the same state fires nothing, which also ends a loop of toggles that set each other.
  // Only the click checks interactable; code can switch the toggle regardless.
  if (on == isOn) return;
  isOn = on;
  fireBindings(*this, "onValueChanged", onValueChanged);
}
void Toggle::onPointerClick(PointerEvent&) {
  if (interactable) setIsOn(!isOn);
}
void Toggle::lateFrame() {
  // The image is switched, not its object, which may be the toggle's own.
  if (auto* g = graphic.get()) g->enabled = isOn;
}

// ---- Slider ----

void Slider::setValue(float v) {
  // The limits may be given in reverse: minValue 10 and maxValue 0 still clamp into 0 to 10.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  // Compared after rounding, so dragging a whole-number slider from 2.1 to 2.3 stays at 2 and
  // fires nothing.
  if (v == value) return;
  value = v;
  fireBindings(*this, "onValueChanged", onValueChanged);
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  // Reversed limits work here too: from 10 to 0, the value 2.5 gives -7.5 / -10 = 0.75. Equal
  // limits would divide by zero, hence the test above.
  return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::fromPointer(PointerEvent& e) {
  if (!interactable) return;
  auto* rt = get<RectTransform>();
  Vec2 p;
  // Uses the camera of the press, so a drag is measured in the same view from beginning to end
  // even when the pointer leaves the slider.
  if (!rt || !rt->screenPointToLocal(e.position, e.pressCamera, p)) return;
  Rect r = rt->rect();
  if (r.width <= 0) return;
  // With r.x = -100, width 200 and p.x = 50, t is 0.75; limits 0 and 10 then give 7.5. A pointer
  // past either end holds the value at that limit.
  float t = std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f);
  setValue(minValue + (maxValue - minValue) * t);
}
void Slider::onPointerDown(PointerEvent& e) { fromPointer(e); }
void Slider::onDrag(PointerEvent& e) { fromPointer(e); }

void Slider::lateFrame() {
  float t = normalizedValue();
  if (auto* f = fillRect.get()) {
    // Only the x anchors are driven; y keeps its layout. The fill spans 0 to t of its parent,
    // while both handle anchors sit at t, so the handle's width comes from its sizeDelta alone.
    f->anchorMin = {0, f->anchorMin.y};
    f->anchorMax = {t, f->anchorMax.y};
  }
  if (auto* h = handleRect.get()) {
    h->anchorMin = {t, h->anchorMin.y};
    h->anchorMax = {t, h->anchorMax.y};
  }
}

// ---- PointerBindings ----

void PointerBindings::onPointerDown(PointerEvent&) { fireBindings(*this, "down", down); }
// The event itself is not passed on: a bound method receives just the args stored in its binding.
void PointerBindings::onDrag(PointerEvent&) { fireBindings(*this, "drag", drag); }
void PointerBindings::onPointerUp(PointerEvent&) { fireBindings(*this, "up", up); }
void PointerBindings::onPointerEnter(PointerEvent&) { fireBindings(*this, "enter", enter); }
void PointerBindings::onPointerExit(PointerEvent&) { fireBindings(*this, "exit", exit); }
void PointerBindings::onPointerClick(PointerEvent&) { fireBindings(*this, "click", click); }

}  // namespace engine
