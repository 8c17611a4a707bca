#include "input/input.h"

#include <array>
#include <charconv>
#include <sstream>

#include "compat/charconv.h"
#include "core/world.h"

namespace engine {

namespace {
constexpr std::array<const char*, static_cast<int>(Key::Count)> kKeyNames = {
    "Escape", "F", "Space", "Return", "Backspace", "Tab", "Left", "Right", "Up", "Down",
    "A", "B", "C", "D", "E", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
}

std::optional<Key> keyFromName(std::string_view name) {
  for (int i = 0; i < static_cast<int>(Key::Count); ++i)
    if (name == kKeyNames[i]) return static_cast<Key>(i);
  if (name == "Enter") return Key::Return;
  if (name == "Esc") return Key::Escape;
  return std::nullopt;
}

const char* keyName(Key k) {
  int i = static_cast<int>(k);
  return i >= 0 && i < static_cast<int>(Key::Count) ? kKeyNames[i] : "?";
}

void Input::beginFrame(World&) {
  wentDown_ = wentUp_ = textEntry_ = false;
  actions_.clear();
  typed_.clear();
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    keysDown_[i] = false;
    // A press from a script lasts one frame.
    if (releaseAfterFrame_[i]) keysHeld_[i] = releaseAfterFrame_[i] = false;
  }
  std::vector<Queued> q;
  q.swap(queue_);
  for (auto& e : q) {
    switch (e.kind) {
      case Queued::PDown:
        // A second press without a release in between is the same finger again.
        if (held_) actions_.push_back({PointerAction::Up, position_});
        held_ = known_ = wentDown_ = true;
        touch_ = e.touch;
        position_ = e.position;
        actions_.push_back({PointerAction::Down, e.position});
        break;
      case Queued::PMove:
        known_ = true;
        touch_ = e.touch;
        position_ = e.position;
        // Many motion events of one frame make one move.
        if (!actions_.empty() && actions_.back().kind == PointerAction::Move)
          actions_.back().position = e.position;
        else
          actions_.push_back({PointerAction::Move, e.position});
        break;
      case Queued::PUp:
        if (!held_) break;
        held_ = false;
        wentUp_ = known_ = true;
        touch_ = e.touch;
        if (!(e.position == position_)) actions_.push_back({PointerAction::Move, e.position});
        position_ = e.position;
        actions_.push_back({PointerAction::Up, e.position});
        break;
      case Queued::KDown: {
        int i = static_cast<int>(e.key);
        if (!keysHeld_[i]) keysDown_[i] = true;
        keysHeld_[i] = true;
        break;
      }
      case Queued::KUp:
        keysHeld_[static_cast<int>(e.key)] = false;
        break;
      case Queued::KPress: {
        int i = static_cast<int>(e.key);
        keysDown_[i] = keysHeld_[i] = releaseAfterFrame_[i] = true;
        break;
      }
      case Queued::Text:
        typed_ += e.text;
        break;
    }
  }
}

void Input::pointerDown(Vec2 s, bool touch) { queue_.push_back({Queued::PDown, s, touch}); }
void Input::pointerMove(Vec2 s, bool touch) { queue_.push_back({Queued::PMove, s, touch}); }
void Input::pointerUp(Vec2 s, bool touch) { queue_.push_back({Queued::PUp, s, touch}); }
void Input::keyDown(Key k) { queue_.push_back({Queued::KDown, {}, false, k}); }
void Input::keyUp(Key k) { queue_.push_back({Queued::KUp, {}, false, k}); }
void Input::keyPress(Key k) { queue_.push_back({Queued::KPress, {}, false, k}); }
void Input::typeText(std::string utf8) {
  Queued q{Queued::Text};
  q.text = std::move(utf8);
  queue_.push_back(std::move(q));
}

Input& input(World& world) {
  if (auto* in = world.findFacility<Input>()) return *in;
  // Input without routing would leave buttons dead: the two come together.
  installPointerInput(world);
  return *world.findFacility<Input>();
}

namespace {
bool readFloat(std::istream& in, float& out) {
  std::string w;
  if (!(in >> w)) return false;
  auto [p, ec] = compat::fromChars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && p == w.data() + w.size() && std::isfinite(out);
}
}  // namespace

std::string scriptInput(World& world, std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string word;
  in >> word;
  Input& inp = input(world);
  if (word == "pointer") {
    std::string what;
    float x, y;
    in >> what;
    if (!readFloat(in, x) || !readFloat(in, y)) return "pointer: expected " + what + " X Y in screen pixels";
    std::string extra;
    if (in >> extra) return "pointer: unexpected '" + extra + "'";
    if (what == "down") inp.pointerDown({x, y});
    else if (what == "move") inp.pointerMove({x, y});
    else if (what == "up") inp.pointerUp({x, y});
    else return "pointer: expected down, move or up, not '" + what + "'";
    return "";
  }
  if (word == "key") {
    std::string name, extra;
    if (!(in >> name)) return "key: expected a key name";
    if (in >> extra) return "key: unexpected '" + extra + "'";
    auto k = keyFromName(name);
    if (!k) return "key: unknown key '" + name + "'";
    inp.keyPress(*k);
    return "";
  }
  if (word == "type") {
    // The rest of the line, after one space, is typed as it stands.
    std::string rest(line.substr(std::min(line.size(), line.find("type") + 5)));
    inp.typeText(rest);
    return "";
  }
  return "expected pointer, key or type";
}

}  // namespace engine
