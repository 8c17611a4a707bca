/*
 * Collects pointer, key and text events and turns them into a steady picture of the input for one
 * frame. Events only join a queue when they arrive; beginFrame() clears what belonged to the last
 * frame, then replays the queue in order into pointer states, key flags, typed text and a list of
 * pointer actions. Pointers are the world's until marked as owned, and the last place seen on the
 * world is remembered for aiming. Script lines are parsed into the same queue.
 */
#include "input/input.h"

#include <array>
#include <charconv>
#include <sstream>

#include "compat/charconv.h"
#include "core/world.h"

namespace engine {

namespace {
// Indexed by the value of Key, so the order must match the enum. Too many names do not compile,
// but too few leave null entries at the end, which keyFromName() would compare.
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
  // Saved before the next line clears it, so this frame can still tell whether text entry was on
  // in the last.
  textEntryBefore_ = textEntry_;
  wentDown_ = wentUp_ = textEntry_ = worldTap_ = false;
  actions_.clear();
  typed_.clear();
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    keysDown_[i] = false;
    // A press from a script lasts one frame.
    if (releaseAfterFrame_[i]) keysHeld_[i] = releaseAfterFrame_[i] = false;
  }
  // Fingers lifted last frame are gone; the mouse stays, hovering.
  for (std::size_t i = 0; i < pointers_.size();) {
    PointerState& p = pointers_[i];
    if (p.held || !p.id.touch) {
      // A mouse released on a control is the world's again.
      if (!p.held) p.owned = false;
      ++i;
      continue;
    }
    // The finger's entry is about to go, so its last place on the world is kept for
    // worldPointerPosition(). lastSeen grows with the events, so the greater one is the later.
    if (!p.owned && p.lastSeen > lastWorldSeen_) lastWorldPosition_ = p.position, lastWorldSeen_ = p.lastSeen;
    pointers_.erase(pointers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<Queued> q;
  q.swap(queue_);
  for (auto& e : q) {
    switch (e.kind) {
      case Queued::PDown: {
        PointerState& p = stateOf(e.pointer);
        // Where it was on the world stays the aim should a control take this press.
        if (!p.owned && p.lastSeen > lastWorldSeen_) lastWorldPosition_ = p.position, lastWorldSeen_ = p.lastSeen;
        // A second press without a release in between is the same finger again.
        if (p.held) actions_.push_back({PointerAction::Up, p.position, e.pointer});
        p.held = true;
        // A new press belongs to the world until setOwned() says otherwise.
        p.owned = false;
        p.position = e.position;
        p.lastSeen = ++eventCount_;
        known_ = wentDown_ = true;
        touch_ = e.pointer.touch;
        position_ = e.position;
        actions_.push_back({PointerAction::Down, e.position, e.pointer});
        break;
      }
      case Queued::PMove: {
        PointerState& p = stateOf(e.pointer);
        // A finger that is not on the glass has nothing to move.
        if (e.pointer.touch && !p.held) break;
        p.position = e.position;
        p.lastSeen = ++eventCount_;
        known_ = true;
        touch_ = e.pointer.touch;
        position_ = e.position;
        // Many motion events of one pointer in a row make one move.
        if (!actions_.empty() && actions_.back().kind == PointerAction::Move && actions_.back().pointer == e.pointer)
          actions_.back().position = e.position;
        else
          actions_.push_back({PointerAction::Move, e.position, e.pointer});
        break;
      }
      case Queued::PUp: {
        // Searched for here because stateOf() would create a state, and a lift without a press
        // must be ignored.
        PointerState* p = nullptr;
        for (auto& s : pointers_)
          if (s.id == e.pointer) p = &s;
        if (!p || !p->held) break;
        // A lift is no new place to aim at: the aim stays with a finger still down.
        p->held = false;
        wentUp_ = known_ = true;
        touch_ = e.pointer.touch;
        // A lift somewhere new adds a move first, so whoever follows the actions sees the last
        // stretch: pressed at (10, 10) and lifted at (30, 10) gives Move, then Up, both at (30,
        // 10).
        if (!(e.position == p->position)) actions_.push_back({PointerAction::Move, e.position, e.pointer});
        p->position = position_ = e.position;
        actions_.push_back({PointerAction::Up, e.position, e.pointer});
        break;
      }
      case Queued::KDown: {
        int i = static_cast<int>(e.key);
        // A repeated down while the key is held does not count as going down again. An up leaves
        // keysDown_ alone, so a tap within one frame is still seen.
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

PointerState& Input::stateOf(PointerId id) {
  for (auto& p : pointers_)
    if (p.id == id) return p;
  // A new entry may move the others, so a reference from here must not be kept past the next call.
  pointers_.push_back({id, {}, false, false, 0});
  return pointers_.back();
}

bool Input::pointerHeld() const {
  for (auto& p : pointers_)
    if (p.held) return true;
  return false;
}

const PointerState* Input::pointer(PointerId id) const {
  for (auto& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

void Input::setOwned(PointerId id, bool owned) {
  for (auto& p : pointers_)
    if (p.id == id) p.owned = owned;
  // beginFrame() clears this, so the call must come after it in the frame that is to see the tap.
  if (!owned) worldTap_ = true;
}

Vec2 Input::worldPointerPosition() const {
  Vec2 at = lastWorldPosition_;
  long long seen = lastWorldSeen_;
  // The latest place wins: with 5 remembered, an owned finger at 9 and a free mouse at 7, the
  // mouse's position is returned.
  for (auto& p : pointers_)
    if (!p.owned && p.lastSeen > seen) at = p.position, seen = p.lastSeen;
  return at;
}

void Input::push(Queued::Kind kind, Vec2 at, PointerId pointer, Key key, std::string text) {
  Queued q;
  q.kind = kind;
  q.position = at;
  q.pointer = pointer;
  q.key = key;
  q.text = std::move(text);
  queue_.push_back(std::move(q));
}
// The mouse has the single id {false, 0}, whatever finger is passed.
void Input::pointerDown(Vec2 s, bool touch, long long finger) { push(Queued::PDown, s, {touch, touch ? finger : 0}); }
void Input::pointerMove(Vec2 s, bool touch, long long finger) { push(Queued::PMove, s, {touch, touch ? finger : 0}); }
void Input::pointerUp(Vec2 s, bool touch, long long finger) { push(Queued::PUp, s, {touch, touch ? finger : 0}); }
void Input::keyDown(Key k) { push(Queued::KDown, {}, {}, k); }
void Input::keyUp(Key k) { push(Queued::KUp, {}, {}, k); }
void Input::keyPress(Key k) { push(Queued::KPress, {}, {}, k); }
void Input::typeText(std::string utf8) { push(Queued::Text, {}, {}, Key::Escape, std::move(utf8)); }

Vec2 keyStick(const Input& in, bool spaceIsUp) {
  if (in.editingText()) return {};
  auto held = [&](Key a, Key b) { return in.keyHeld(a) || in.keyHeld(b); };
  Vec2 d{float(held(Key::Right, Key::D)) - float(held(Key::Left, Key::A)),
         float(held(Key::Up, Key::W) || (spaceIsUp && in.keyHeld(Key::Space))) - float(held(Key::Down, Key::S))};
  // Only a longer stick is cut back: right and up give (1, 1), 1.41 long, returned as about (0.71,
  // 0.71), so diagonals are no faster. Opposite keys have already cancelled to zero.
  float len = d.length();
  return len > 1 ? d / len : d;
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
  // The whole word must be a finite number: 12px is refused, and so are infinity and NaN.
  auto [p, ec] = compat::fromChars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && p == w.data() + w.size() && std::isfinite(out);
}
}  // namespace

// Returns an empty string when the line was queued, otherwise the message to show. The checks come
// before the event is pushed, so a bad line queues nothing.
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
  if (word == "finger") {
    std::string id, what;
    float x, y;
    long long finger = 0;
    in >> id >> what;
    auto [p, ec] = std::from_chars(id.data(), id.data() + id.size(), finger);
    if (id.empty() || ec != std::errc() || p != id.data() + id.size() || finger < 0)
      return "finger: expected a finger number, not '" + id + "'";
    if (!readFloat(in, x) || !readFloat(in, y)) return "finger: expected " + id + " " + what + " X Y in screen pixels";
    std::string extra;
    if (in >> extra) return "finger: unexpected '" + extra + "'";
    if (what == "down") inp.pointerDown({x, y}, true, finger);
    else if (what == "move") inp.pointerMove({x, y}, true, finger);
    else if (what == "up") inp.pointerUp({x, y}, true, finger);
    else return "finger: expected down, move or up, not '" + what + "'";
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
  // The 5 skips the word and one space, so "type hello" types hello. The min() lets a bare "type"
  // give empty text where substr() would throw for a start past the end.
  if (word == "type") {
    // The rest of the line, after one space, is typed as it stands.
    std::string rest(line.substr(std::min(line.size(), line.find("type") + 5)));
    inp.typeText(rest);
    return "";
  }
  return "expected pointer, finger, key or type";
}

}  // namespace engine
