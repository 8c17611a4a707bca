/*
 * Turns a controller's JSON document into a ControllerData, checking it on the way; a mistake ends
 * parsing with a std::runtime_error that says where it is and what was expected. parseController()
 * reads parameters, clips, states and transitions in that order, because later sections name
 * earlier ones and those names become indices at once. The helpers above it each read one kind of
 * element and extend the where text for messages. AnimationController uses the resulting indices
 * and key lists without checking them again.
 */
#include "anim/controller_data.h"

#include <algorithm>

namespace engine {

using nlohmann::json;

// Gives -1 for an unknown name, which the parser and play() both test for.
int ControllerData::stateIndex(const std::string& name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

int ControllerData::paramIndex(const std::string& name) const {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// Marked noreturn so that callers need no return value or further branch after a failed check.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw std::runtime_error(where + ": " + what); }

std::string text(const json& o, const char* key, const std::string& where, bool required, std::string fallback = "") {
  // Tested first because operator[] on a const json object requires the key to exist.
  if (!o.contains(key)) {
    if (required) fail(where, std::string("'") + key + "' is missing");
    return fallback;
  }
  // A value of the wrong type is an error even for an optional key; the fallback covers only a
  // missing one.
  if (!o[key].is_string()) fail(where, std::string("'") + key + "' must be a string");
  return o[key].get<std::string>();
}

float number(const json& o, const char* key, const std::string& where, float fallback) {
  if (!o.contains(key)) return fallback;
  if (!o[key].is_number()) fail(where, std::string("'") + key + "' must be a number");
  return o[key].get<float>();
}

bool flag(const json& o, const char* key, const std::string& where, bool fallback) {
  if (!o.contains(key)) return fallback;
  if (!o[key].is_boolean()) fail(where, std::string("'") + key + "' must be true or false");
  return o[key].get<bool>();
}

// Colour letters share the numbers of the vector letters, so "tint.a" and "tint.w" both mean
// component 3.
int axisOf(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

// "position.x" -> ("position", 0); "tint" -> ("tint", -1).
std::string splitAxis(const std::string& name, int& axis, const std::string& where) {
  axis = -1;
  auto dot = name.find('.');
  if (dot == std::string::npos) return name;
  // Exactly one character must follow the first dot, and this is tested before that character is
  // read. In "tint.a" the dot is at 4 and the size is 6, giving axis 3; "tint.alpha" and "a.b.x"
  // fail.
  if (dot + 2 != name.size() || (axis = axisOf(name[dot + 1])) < 0)
    fail(where, "'" + name + "': after the dot comes one of x y z w or r g b a");
  return name.substr(0, dot);
}

// Reads one key's value. The first key settles the track's width and whether it holds text, and
// the later ones must match.
TrackValue readValue(const json& v, TrackData& t, const std::string& where, bool first) {
  TrackValue out;
  int width;
  bool isText = false;
  if (v.is_boolean()) {
    out.v[0] = v.get<bool>() ? 1.0f : 0.0f;
    width = 1;
    // True and false are stored as 1 and 0 with width 1, so they may be mixed with plain numbers.
    // A boolean first key turns blending off.
    if (first) t.linear = false;
  } else if (v.is_number()) {
    out.v[0] = v.get<float>();
    width = 1;
  } else if (v.is_array() && !v.empty() && v.size() <= 4) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) fail(where, "a key's list holds numbers only");
      out.v[i] = v[i].get<float>();
    }
    width = static_cast<int>(v.size());
  } else if (v.is_string()) {
    out.text = v.get<std::string>();
    width = 1;
    isText = true;
  } else {
    fail(where, "a key's value is a number, true or false, a list of up to 4 numbers, or a string");
  }
  if (first) {
    t.width = width;
    t.text = isText;
    if (isText) t.linear = false;
  } else if (width != t.width || isText != t.text) {
    fail(where, "every key of a track holds the same kind of value");
  }
  return out;
}

// A track names either a built-in property of the object or a field of a component; 'property'
// wins if both are present. Whether the target exists and fits is not known here and is left to
// load().
TrackData readTrack(const json& j, const std::string& where) {
  if (!j.is_object()) fail(where, "a track is an object");
  TrackData t;
  t.path = text(j, "path", where, false);
  if (j.contains("property")) {
    std::string p = splitAxis(text(j, "property", where, true), t.axis, where);
    if (p == "position") t.target = TrackData::Target::Position;
    else if (p == "rotation") t.target = TrackData::Target::Rotation;
    else if (p == "scale") t.target = TrackData::Target::Scale;
    else if (p == "active") t.target = TrackData::Target::Active;
    else fail(where, "'property' is one of position, rotation, scale, active");
  } else {
    t.target = TrackData::Target::Field;
    t.component = text(j, "component", where, true);
    t.field = splitAxis(text(j, "field", where, true), t.axis, where);
  }
  // The active flag is on or off, so its keys are held whatever form they have.
  if (t.target == TrackData::Target::Active) t.linear = false;
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) fail(where, "'keys' is a list of [time, value]");
  const json& keys = j["keys"];
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string kw = where + ": key " + std::to_string(i);
    const json& k = keys[i];
    if (!k.is_array() || k.size() != 2 || !k[0].is_number()) fail(kw, "a key is [time, value]");
    float time = k[0].get<float>();
    // Equal times pass, which lets two keys at one moment describe a jump. sample() searches the
    // times by halving, so they must not go backwards.
    if (!t.times.empty() && time < t.times.back()) fail(kw, "keys go in time order");
    t.times.push_back(time);
    t.values.push_back(readValue(k[1], t, kw, i == 0));
  }
  // Read after the keys because their type sets t.text and a default for t.linear, which an
  // explicit mode then overrides. Asking for "linear" on true or false keys of a field thus turns
  // blending back on.
  if (j.contains("interpolation")) {
    std::string mode = text(j, "interpolation", where, true);
    if (mode == "step") t.linear = false;
    else if (mode == "linear") {
      if (t.text || t.target == TrackData::Target::Active) fail(where, "only numbers can be blended");
      t.linear = true;
    } else fail(where, "'interpolation' is \"linear\" or \"step\"");
  }
  // Can only be checked now, since the width comes from the first key.
  if (t.axis >= 0 && t.width != 1) fail(where, "a track of one axis holds single numbers");
  return t;
}

// Reads a shared clip or one written inside a state. The name is optional here, as the two callers
// treat a missing one differently.
ClipData readClip(const json& j, const std::string& where) {
  if (!j.is_object()) fail(where, "a clip is an object");
  ClipData c;
  c.name = text(j, "name", where, false);
  c.loop = flag(j, "loop", where, false);
  float longest = 0;
  if (j.contains("frames")) {
    // Sprite frames: a held track of image names, one per 1/fps seconds.
    const json& f = j["frames"];
    std::string fw = where + ": frames";
    if (!f.is_object()) fail(fw, "'frames' is an object");
    TrackData t;
    t.path = text(f, "path", fw, false);
    t.component = text(f, "component", fw, false, "SpriteDrawer");
    t.field = text(f, "field", fw, false, "image");
    t.text = true;
    t.linear = false;
    float fps = number(f, "fps", fw, 10);
    // Also keeps the divisions by fps below from dividing by zero.
    if (fps <= 0) fail(fw, "'fps' must be above 0");
    if (!f.contains("images") || !f["images"].is_array() || f["images"].empty())
      fail(fw, "'images' is a list of image paths");
    for (std::size_t i = 0; i < f["images"].size(); ++i) {
      if (!f["images"][i].is_string()) fail(fw, "'images' holds strings");
      t.times.push_back(static_cast<float>(i) / fps);
      TrackValue v;
      v.text = f["images"][i].get<std::string>();
      t.values.push_back(std::move(v));
    }
    // One frame beyond the last key's time, so the last image gets its full turn. Three images at
    // 10 fps start at 0, 0.1 and 0.2, and the clip lasts 0.3 seconds.
    longest = static_cast<float>(t.values.size()) / fps;
    c.tracks.push_back(std::move(t));
  }
  if (j.contains("tracks")) {
    if (!j["tracks"].is_array()) fail(where, "'tracks' is a list");
    for (std::size_t i = 0; i < j["tracks"].size(); ++i) {
      c.tracks.push_back(readTrack(j["tracks"][i], where + ": track " + std::to_string(i)));
      // Keys are in time order, so the last one is the latest.
      longest = std::max(longest, c.tracks.back().times.back());
    }
  }
  if (j.contains("events")) {
    if (!j["events"].is_array()) fail(where, "'events' is a list");
    for (std::size_t i = 0; i < j["events"].size(); ++i) {
      const json& e = j["events"][i];
      std::string ew = where + ": event " + std::to_string(i);
      if (!e.is_object()) fail(ew, "an event is an object");
      ClipEvent ev;
      ev.time = number(e, "time", ew, 0);
      ev.path = text(e, "path", ew, false);
      ev.method = text(e, "method", ew, true);
      // Events may be listed in any order, so each one is compared.
      longest = std::max(longest, ev.time);
      c.events.push_back(std::move(ev));
    }
  }
  // By default the clip lasts until its latest key, frame or event. A given length replaces that,
  // even a shorter one that cuts keys off. 0 is allowed and comes about when everything sits at
  // time 0; applyClip() then neither wraps nor clamps.
  c.length = number(j, "length", where, longest);
  if (c.length < 0) fail(where, "'length' must not be negative");
  return c;
}

// Needs the parameters in d already, because the name is resolved to an index and the parameter's
// type decides which operators and values are allowed.
ConditionData readCondition(const json& j, const ControllerData& d, const std::string& where) {
  if (!j.is_object()) fail(where, "a condition is an object");
  ConditionData c;
  std::string name = text(j, "param", where, true);
  c.param = d.paramIndex(name);
  if (c.param < 0) fail(where, "no parameter '" + name + "'");
  const ParamData& p = d.params[c.param];
  std::string op = text(j, "op", where, false);
  if (p.type == ParamData::Type::Trigger) {
    if (!op.empty() || j.contains("value")) fail(where, "a trigger condition has only 'param'");
    // Stored as a plain test for true; consumeTriggers() clears the trigger once the transition is
    // taken.
    c.op = ConditionData::Op::IsTrue;
    return c;
  }
  if (p.type == ParamData::Type::Bool) {
    bool want = true;
    if (j.contains("value")) {
      if (!j["value"].is_boolean()) fail(where, "a bool parameter is compared with true or false");
      want = j["value"].get<bool>();
    }
    // Comparison and value fold into one test: "!=" with true becomes IsFalse, and "!=" with false
    // becomes IsTrue. Leaving both out asks for true.
    if (op == "!=") want = !want;
    else if (!op.empty() && op != "==") fail(where, "a bool parameter is compared with == or !=");
    c.op = want ? ConditionData::Op::IsTrue : ConditionData::Op::IsFalse;
    return c;
  }
  if (!j.contains("value") || !j["value"].is_number()) fail(where, "'value' must be a number");
  c.value = j["value"].get<float>();
  // A missing operator means equality, as it does for bools.
  if (op == "==" || op.empty()) c.op = ConditionData::Op::Eq;
  else if (op == "!=") c.op = ConditionData::Op::Ne;
  else if (op == ">") c.op = ConditionData::Op::Gt;
  else if (op == "<") c.op = ConditionData::Op::Lt;
  else if (op == ">=") c.op = ConditionData::Op::Ge;
  else if (op == "<=") c.op = ConditionData::Op::Le;
  else fail(where, "'op' is one of == != > < >= <=");
  return c;
}

}  // namespace

// Only 'states' is required; the other sections may be left out. Nothing is returned unless the
// whole document passes, since a failed check throws.
ControllerData parseController(const json& doc) {
  if (!doc.is_object()) fail("controller", "the file holds one object");
  ControllerData d;
  if (doc.contains("parameters")) {
    if (!doc["parameters"].is_array()) fail("parameters", "a list");
    for (std::size_t i = 0; i < doc["parameters"].size(); ++i) {
      const json& p = doc["parameters"][i];
      std::string where = "parameter " + std::to_string(i);
      if (!p.is_object()) fail(where, "a parameter is an object");
      ParamData pd;
      pd.name = text(p, "name", where, true);
      std::string type = text(p, "type", where, true);
      if (type == "int") pd.type = ParamData::Type::Int;
      else if (type == "float") pd.type = ParamData::Type::Float;
      else if (type == "bool") pd.type = ParamData::Type::Bool;
      else if (type == "trigger") pd.type = ParamData::Type::Trigger;
      else fail(where, "'type' is one of int, float, bool, trigger");
      if (p.contains("default")) {
        const json& v = p["default"];
        // Defaults are kept as a float for every type, with true as 1 and false as 0; load()
        // derives the other forms from it.
        if (v.is_boolean()) pd.value = v.get<bool>() ? 1.0f : 0.0f;
        else if (v.is_number()) pd.value = v.get<float>();
        else fail(where, "'default' is a number or true or false");
      }
      // Checked before the push, or the parameter would find itself.
      if (d.paramIndex(pd.name) >= 0) fail(where, "parameter '" + pd.name + "' appears twice");
      d.params.push_back(std::move(pd));
    }
  }
  if (doc.contains("clips")) {
    if (!doc["clips"].is_array()) fail("clips", "a list");
    for (std::size_t i = 0; i < doc["clips"].size(); ++i) {
      ClipData c = readClip(doc["clips"][i], "clip " + std::to_string(i));
      // States refer to these clips by name, so one without a name could not be used.
      if (c.name.empty()) fail("clip " + std::to_string(i), "a shared clip needs a 'name'");
      d.clips.push_back(std::move(c));
    }
  }
  if (!doc.contains("states") || !doc["states"].is_array() || doc["states"].empty())
    fail("states", "a controller has a list of states");
  for (std::size_t i = 0; i < doc["states"].size(); ++i) {
    const json& s = doc["states"][i];
    std::string where = "state " + std::to_string(i);
    if (!s.is_object()) fail(where, "a state is an object");
    StateData sd;
    sd.name = text(s, "name", where, true);
    where += " '" + sd.name + "'";
    sd.speed = number(s, "speed", where, 1);
    if (s.contains("clip")) {
      const json& c = s["clip"];
      if (c.is_string()) {
        std::string name = c.get<std::string>();
        // The search covers every clip so far, including those written inside earlier states. If a
        // name occurs more than once, the last one wins.
        for (std::size_t k = 0; k < d.clips.size(); ++k)
          if (d.clips[k].name == name) sd.clip = static_cast<int>(k);
        if (sd.clip < 0) fail(where, "no clip '" + name + "'");
      } else {
        ClipData inl = readClip(c, where + ": clip");
        // The clip borrows the state's name for log messages, and later states may refer to it: an
        // unnamed clip inside "Run" can be reused as "Run".
        if (inl.name.empty()) inl.name = sd.name;
        d.clips.push_back(std::move(inl));
        sd.clip = static_cast<int>(d.clips.size() - 1);
      }
    }
    if (d.stateIndex(sd.name) >= 0) fail(where, "state '" + sd.name + "' appears twice");
    d.states.push_back(std::move(sd));
  }
  // Without 'defaultState' the first listed state is used; the list was checked above not to be
  // empty.
  std::string def = text(doc, "defaultState", "controller", false, d.states[0].name);
  d.defaultState = d.stateIndex(def);
  if (d.defaultState < 0) fail("defaultState", "no state '" + def + "'");
  if (doc.contains("transitions")) {
    if (!doc["transitions"].is_array()) fail("transitions", "a list");
    for (std::size_t i = 0; i < doc["transitions"].size(); ++i) {
      const json& t = doc["transitions"][i];
      std::string where = "transition " + std::to_string(i);
      if (!t.is_object()) fail(where, "a transition is an object");
      TransitionData td;
      std::string from = text(t, "from", where, true);
      // "*" is handled before the lookup because it uses -1, the same number stateIndex() gives
      // for an unknown name. evaluate() takes -1 to mean any state.
      if (from == "*") td.from = -1;
      else if ((td.from = d.stateIndex(from)) < 0) fail(where, "no state '" + from + "'");
      std::string to = text(t, "to", where, true);
      if ((td.to = d.stateIndex(to)) < 0) fail(where, "no state '" + to + "'");
      if (t.contains("conditions")) {
        if (!t["conditions"].is_array()) fail(where, "'conditions' is a list");
        for (std::size_t k = 0; k < t["conditions"].size(); ++k)
          td.conditions.push_back(readCondition(t["conditions"][k], d, where + ": condition " + std::to_string(k)));
      }
      if (t.contains("exitTime")) {
        // Kept as a separate flag, so an exit time of 0 still counts as given.
        td.hasExitTime = true;
        td.exitTime = number(t, "exitTime", where, 1);
      }
      td.toSelf = flag(t, "canTransitionToSelf", where, false);
      // With neither, the transition would hold at every evaluation and the state would be left as
      // soon as it was looked at.
      if (td.conditions.empty() && !td.hasExitTime) fail(where, "a transition needs conditions or an exitTime");
      d.transitions.push_back(std::move(td));
    }
  }
  return d;
}

}  // namespace engine
