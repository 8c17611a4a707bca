/*
 * Runs a state machine that plays keyframed clips on a controller's object and the objects below
 * it. Animations calls evaluate() on its active controllers once per frame; the first evaluate()
 * or play() goes through load(), which fetches the parsed data, ties tracks to live objects and
 * records start values. evaluate() then advances the state's time, samples its clip, calls event
 * methods and takes at most one transition. bound_ is indexed like the clips in data_, and each
 * bound track's property number indexes defaults_ and used_, so these are built together and must
 * stay in step.
 */
#include "anim/animation_controller.h"

#include <algorithm>
#include <cmath>

#include "anim/controller_data.h"
#include "assets/assets.h"
#include "assets/scene_data.h"
#include "core/scene_object.h"
#include "core/world.h"

namespace engine {

REFLECT(AnimationController) {
  t.field("controller", &AnimationController::controller).field("speed", &AnimationController::speed);
  t.method("setInteger", &AnimationController::setInteger)
      .method("setBool", &AnimationController::setBool)
      .method("setFloat", &AnimationController::setFloat)
      .method("setTrigger", &AnimationController::setTrigger)
      .method("resetTrigger", &AnimationController::resetTrigger)
      .method("play", &AnimationController::play);
}

// One track tied to the property it writes on this controller's objects.
struct BoundTrack {
  // The C++ type behind field. None covers tracks on the transform or active flag, and field types
  // that load() turns away.
  enum class Kind { None, Float, Int, Bool, Vec2, Vec3, Color, String };
  // Points into the clips owned by data_, so it is valid only while the controller holds that
  // data.
  const TrackData* track = nullptr;
  int property = -1;  // its entry in the controller's start values
  Ref<SceneObject> object;
  Ref<Component> component;
  // Points inside component, so check alive() before reading or writing through it.
  void* field = nullptr;
  Kind kind = Kind::None;
  TrackValue start;  // start values only: the value before the controller wrote it

  bool alive() const { return object.alive() && (track->target != TrackData::Target::Field || component.alive()); }
  // The axis must match exactly: "position" and "position.x" count as two properties, each with
  // its own start value.
  bool sameProperty(const BoundTrack& o) const {
    return object.get() == o.object.get() && track->target == o.track->target && field == o.field &&
           track->axis == o.track->axis;
  }
};

namespace {

// Walks one child per path segment from root: "Body/Arm" finds Body, then Arm below it. An empty
// path gives root itself, empty and "." segments are skipped, and a missing child ends the walk
// with null.
SceneObject* below(SceneObject& root, const std::string& path) {
  SceneObject* cur = &root;
  std::string_view rest = path;
  while (cur && !rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    cur = cur->findChild(part);
  }
  return cur;
}

// Codecs are compared by address, which relies on codecFor() returning the same object for a type
// each time.
BoundTrack::Kind kindOf(const reflect::Codec* c) {
  using K = BoundTrack::Kind;
  if (c == &reflect::codecFor<float>()) return K::Float;
  if (c == &reflect::codecFor<int>()) return K::Int;
  if (c == &reflect::codecFor<bool>()) return K::Bool;
  if (c == &reflect::codecFor<Vec2>()) return K::Vec2;
  if (c == &reflect::codecFor<Vec3>()) return K::Vec3;
  if (c == &reflect::codecFor<Color>()) return K::Color;
  if (c == &reflect::codecFor<std::string>()) return K::String;
  return K::None;
}

// Returns the first float of the property and how many follow it. Callers index from that address,
// so the members must lie next to each other in x, y, z or r, g, b, a order. Int, bool and string
// fields give null and a count of 0; write() and read() handle those before coming here.
float* components(BoundTrack& b, int& count) {
  using K = BoundTrack::Kind;
  SceneObject& o = *b.object.get();
  switch (b.track->target) {
    case TrackData::Target::Position: count = 3; return &o.transform.localPosition.x;
    case TrackData::Target::Scale: count = 3; return &o.transform.localScale.x;
    case TrackData::Target::Rotation: count = 1; return &o.transform.localRotation;
    default: break;
  }
  switch (b.kind) {
    case K::Float: count = 1; return static_cast<float*>(b.field);
    case K::Vec2: count = 2; return &static_cast<Vec2*>(b.field)->x;
    case K::Vec3: count = 3; return &static_cast<Vec3*>(b.field)->x;
    case K::Color: count = 4; return &static_cast<Color*>(b.field)->r;
    default: count = 0; return nullptr;
  }
}

// Writes key value v (or the blend of a and b) into the property.
void write(BoundTrack& b, const TrackValue& a, const TrackValue* bv, float alpha) {
  using K = BoundTrack::Kind;
  const TrackData& t = *b.track;
  // With a next key this blends towards it: from 2 to 6 at alpha 0.25 gives 2 + 4 * 0.25 = 3.
  // Without one the key's value is held.
  auto value = [&](int i) { return bv ? a.v[i] + (bv->v[i] - a.v[i]) * alpha : a.v[i]; };
  if (t.target == TrackData::Target::Active) {
    b.object->setActive(a.v[0] != 0);
    return;
  }
  // The kind check matters because a string key aimed at position, rotation or scale has no field
  // pointer to write through.
  if (t.text) {
    if (b.kind == K::String) {
      auto& s = *static_cast<std::string*>(b.field);
      if (s != a.text) s = a.text;
    }
    return;
  }
  if (t.target == TrackData::Target::Field) {
    // Blended values are rounded to the nearest whole number, halves away from zero: halfway from
    // 1 to 2 gives 1.5, stored as 2.
    if (b.kind == K::Int) {
      *static_cast<int*>(b.field) = static_cast<int>(std::lround(value(0)));
      return;
    }
    // Only the earlier key counts, so a bool holds its value until the next key is reached, even
    // on a linear track.
    if (b.kind == K::Bool) {
      *static_cast<bool*>(b.field) = a.v[0] != 0;
      return;
    }
  }
  int count = 0;
  float* dst = components(b, count);
  if (!dst) return;
  // A track of one axis keeps its number in slot 0 and touches one float. An axis the property
  // does not have, such as w on a position, is ignored.
  if (t.axis >= 0) {
    if (t.axis < count) dst[t.axis] = value(0);
    return;
  }
  // The shorter of key and property decides, so a key of two numbers on a position leaves z alone.
  for (int i = 0; i < count && i < t.width; ++i) dst[i] = value(i);
}

// Reads the current value in the layout write() takes, with a single axis in slot 0, so the result
// can be handed back to write() with the same track.
TrackValue read(BoundTrack& b) {
  using K = BoundTrack::Kind;
  TrackValue v;
  const TrackData& t = *b.track;
  if (t.target == TrackData::Target::Active) {
    v.v[0] = b.object->activeSelf() ? 1.0f : 0.0f;
    return v;
  }
  if (t.target == TrackData::Target::Field) {
    if (b.kind == K::String) {
      v.text = *static_cast<std::string*>(b.field);
      return v;
    }
    if (b.kind == K::Int) {
      v.v[0] = static_cast<float>(*static_cast<int*>(b.field));
      return v;
    }
    if (b.kind == K::Bool) {
      v.v[0] = *static_cast<bool*>(b.field) ? 1.0f : 0.0f;
      return v;
    }
  }
  int count = 0;
  float* src = components(b, count);
  if (!src) return v;
  if (t.axis >= 0) {
    if (t.axis < count) v.v[0] = src[t.axis];
    return v;
  }
  for (int i = 0; i < count && i < 4; ++i) v.v[i] = src[i];
  return v;
}

// Needs at least one key and times in ascending order, which parseController() enforces. With keys
// at 0, 0.5 and 1 and time 0.75, upper_bound stops at the third key, so i is 1 and alpha is 0.25 /
// 0.5 = 0.5.
void sample(BoundTrack& b, float time) {
  const TrackData& t = *b.track;
  const std::size_t n = t.times.size();
  auto it = std::upper_bound(t.times.begin(), t.times.end(), time);
  // Before the first key its value already applies.
  if (it == t.times.begin()) return write(b, t.values[0], nullptr, 0);
  // The last key at or before time. When several keys share a time, the last of them wins, which
  // allows a sudden jump in a linear track.
  std::size_t i = static_cast<std::size_t>(it - t.times.begin()) - 1;
  if (i + 1 >= n || !t.linear) return write(b, t.values[i], nullptr, 0);
  float span = t.times[i + 1] - t.times[i];
  float alpha = span > 0 ? (time - t.times[i]) / span : 1;
  write(b, t.values[i], &t.values[i + 1], alpha);
}

}  // namespace

AnimationController::AnimationController() = default;
AnimationController::~AnimationController() = default;

// The result is discarded; the call matters only for having the world provide the facility that
// runs evaluate().
void AnimationController::created() { world().facility<Animations>(); }

const std::string& AnimationController::noState() {
  // Static, because callers receive a reference that must outlive this call.
  static const std::string none;
  return none;
}

const std::string& AnimationController::stateName(int s) const {
  return data_ && s >= 0 && s < static_cast<int>(data_->states.size()) ? data_->states[s].name : noState();
}

// ---- parameters ----
// A value set under a name the file does not declare is kept all the same, so code and
// tests can read back what they set on a controller without a file.

AnimationController::Param* AnimationController::param(const std::string& name, ParamType type) {
  // A known name keeps the type it was first given; the type argument counts only for a new entry.
  for (auto& p : params_)
    if (p.name == name) return &p;
  params_.push_back(Param{name, type});
  // Adding another parameter may move the vector's storage, so use the pointer at once and do not
  // keep it.
  return &params_.back();
}

const AnimationController::Param* AnimationController::findParam(const std::string& name) const {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

// Every setter fills all forms of the value, so a parameter set as the wrong type still
// reads sensibly.
void AnimationController::setInteger(const std::string& n, int v) {
  Param* p = param(n, ParamType::Int);
  p->i = v;
  p->f = static_cast<float>(v);
  p->b = v != 0;
}
int AnimationController::getInteger(const std::string& n) const {
  auto* p = findParam(n);
  return p ? p->i : 0;
}
void AnimationController::setFloat(const std::string& n, float v) {
  Param* p = param(n, ParamType::Float);
  p->f = v;
  // The fraction is cut off while b looks at the full value: 0.4 gives i = 0 but b = true.
  p->i = static_cast<int>(v);
  p->b = v != 0;
}
float AnimationController::getFloat(const std::string& n) const {
  auto* p = findParam(n);
  return p ? p->f : 0;
}
void AnimationController::setBool(const std::string& n, bool v) {
  Param* p = param(n, ParamType::Bool);
  p->b = v;
  p->i = v ? 1 : 0;
  p->f = v ? 1.0f : 0.0f;
}
bool AnimationController::getBool(const std::string& n) const {
  auto* p = findParam(n);
  return p && p->b;
}
// Only b is touched, which is enough because a trigger condition tests b alone.
void AnimationController::setTrigger(const std::string& n) { param(n, ParamType::Trigger)->b = true; }
void AnimationController::resetTrigger(const std::string& n) { param(n, ParamType::Trigger)->b = false; }
bool AnimationController::getTrigger(const std::string& n) const {
  auto* p = findParam(n);
  return p && p->b;
}

// ---- the file and its bindings ----

void AnimationController::load() {
  // Set before anything can fail, so a missing or broken file is reported once and not tried again
  // every frame.
  loaded_ = true;
  if (controller.empty()) return;
  std::string error;
  data_ = world().facility<Animations>().controllerFile(world(), controller, error);
  if (!data_) {
    log("Animation controller '" + controller + "' on '" + object().path() + "': " + error);
    return;
  }
  // Declared parameters take their defaults unless code set them already.
  for (const ParamData& pd : data_->params) {
    if (findParam(pd.name)) continue;
    ParamType t = pd.type == ParamData::Type::Int     ? ParamType::Int
                  : pd.type == ParamData::Type::Float ? ParamType::Float
                  : pd.type == ParamData::Type::Bool  ? ParamType::Bool
                                                      : ParamType::Trigger;
    Param p{pd.name, t};
    p.f = pd.value;
    p.i = static_cast<int>(pd.value);
    // A trigger whose default is true or nonzero therefore starts out set.
    p.b = pd.value != 0;
    params_.push_back(std::move(p));
  }
  // Tracks are tied to their objects once; a missing target is reported and skipped.
  bound_.assign(data_->clips.size(), {});
  // Every clip keeps its slot in bound_, even if all its tracks are skipped, because clip numbers
  // index bound_ directly.
  for (std::size_t c = 0; c < data_->clips.size(); ++c) {
    for (const TrackData& t : data_->clips[c].tracks) {
      BoundTrack b;
      b.track = &t;
      SceneObject* o = below(object(), t.path);
      std::string what = "clip '" + data_->clips[c].name + "': ";
      if (!o) {
        log("Animation controller '" + controller + "' on '" + object().path() + "': " + what + "no object '" +
            t.path + "'");
        continue;
      }
      b.object = Ref<SceneObject>(o);
      if (t.target == TrackData::Target::Field) {
        Component* comp = o->getByTypeName(t.component);
        const reflect::TypeInfo* owner = nullptr;
        const reflect::FieldInfo* f = comp ? comp->typeInfo()->field(t.field, &owner) : nullptr;
        if (!f) {
          log("Animation controller '" + controller + "' on '" + object().path() + "': " + what + "no field '" +
              t.component + "." + t.field + "' on '" + o->path() + "'");
          continue;
        }
        b.component = Ref<Component>(comp);
        // field() reports through owner which type the field belongs to, and the address is worked
        // out from the component as seen by that type.
        b.field = f->at(owner->selfOf(comp));
        b.kind = kindOf(f->codec);
        // String keys need a string field and number keys any other supported kind.
        bool fits = b.kind != BoundTrack::Kind::None && (t.text == (b.kind == BoundTrack::Kind::String));
        // A single axis makes sense only on a field with several components, so "speed.x" on a
        // float is refused.
        if (fits && t.axis >= 0)
          fits = b.kind == BoundTrack::Kind::Vec2 || b.kind == BoundTrack::Kind::Vec3 || b.kind == BoundTrack::Kind::Color;
        if (!fits) {
          log("Animation controller '" + controller + "' on '" + object().path() + "': " + what + "field '" +
              t.component + "." + t.field + "' cannot take these keys");
          continue;
        }
      }
      // One start value per property, shared by every clip that writes it.
      for (std::size_t i = 0; i < defaults_.size(); ++i)
        if (defaults_[i].sameProperty(b)) b.property = static_cast<int>(i);
      // The first track to name a property reads its value here, before any clip has written to
      // it. Later tracks for the same property only take over its number.
      if (b.property < 0) {
        BoundTrack d = b;
        d.start = read(d);
        b.property = static_cast<int>(defaults_.size());
        defaults_.push_back(std::move(d));
      }
      bound_[c].push_back(std::move(b));
    }
  }
  // One flag per property, sized once defaults_ is complete.
  used_.assign(defaults_.size(), 0);
}

// Marks the properties the clip writes and puts the others back to their start values. With three
// properties and a clip that writes 0 and 2, only 1 is restored; a clip of -1 restores them all.
void AnimationController::writeDefaults(int clip) {
  if (defaults_.empty()) return;
  std::fill(used_.begin(), used_.end(), 0);
  if (clip >= 0)
    for (const BoundTrack& b : bound_[clip]) used_[b.property] = 1;
  for (std::size_t i = 0; i < defaults_.size(); ++i)
    if (!used_[i] && defaults_[i].alive()) write(defaults_[i], defaults_[i].start, nullptr, 0);
}

// Needs loaded data and a valid state index. Only the start values are written here; the clip
// itself waits for applyClip().
void AnimationController::enter(int state) {
  state_ = state;
  stateTime_ = 0;
  freshState_ = true;
  writeDefaults(data_->states[state].clip);
}

void AnimationController::play(const std::string& state) {
  // Loading here lets play() come before the first evaluate(), which then finds a state already
  // set and does not enter the default one.
  if (!loaded_) load();
  int s = data_ ? data_->stateIndex(state) : -1;
  if (s < 0) {
    log("Animation controller on '" + object().path() + "' has no state '" + state + "'");
    return;
  }
  enter(s);
}

// Neither wrapped nor clamped: 2.5 seconds into a looping 1 second clip gives 2.5, so an exit time
// of 2 waits for two rounds. Without a clip, or with one of length 0, the result is 1 and an exit
// time of up to 1 passes at once.
float AnimationController::normalizedTime() const {
  if (!data_ || state_ < 0) return 0;
  int clip = data_->states[state_].clip;
  float length = clip >= 0 ? data_->clips[clip].length : 0;
  return length > 0 ? stateTime_ / length : 1;
}

// Poses the objects at time to, then calls the events passed since from. A from of -1 means the
// state was just entered.
void AnimationController::applyClip(int clip, float from, float to) {
  if (clip < 0) return;
  const ClipData& c = data_->clips[clip];
  float t = to;
  // A looping clip wraps, so 2.5 in a clip of length 1 samples 0.5; any other clip holds its end.
  if (c.length > 0) t = c.loop ? std::fmod(to, c.length) : std::min(to, c.length);
  for (BoundTrack& b : bound_[clip])
    if (b.alive()) sample(b, t);
  if (c.events.empty()) return;
  // Events whose time was passed in (from, to]; a fresh state passes its time 0 too.
  for (const ClipEvent& e : c.events) {
    bool due;
    if (from < 0) {
      due = e.time <= to;
    } else if (c.loop && c.length > 0) {
      float a = std::fmod(from, c.length), z = std::fmod(to, c.length);
      // When the step crosses the loop's end, both sides of the seam count. With length 2, a step
      // from 1.8 to 2.3 gives a = 1.8 and z = 0.3, so events after 1.8 or up to 0.3 are due. A
      // step of a whole length or more makes every event due, but only once.
      due = to - from >= c.length || (a <= z ? (e.time > a && e.time <= z) : (e.time > a || e.time <= z));
    } else {
      // These times are not clamped to the length, so as time runs on past the end an event is not
      // due again.
      due = e.time > from && e.time <= to;
    }
    if (!due) continue;
    // Looked up at each call and not bound in load(), so an object added later is found; a missing
    // one is skipped silently.
    SceneObject* target = below(object(), e.path);
    if (!target) continue;
    // Goes by index and rereads the size each round, because the called method may change the
    // component list.
    for (std::size_t i = 0; i < target->components().size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(target->components()[i].get());
      if (!b || !b->isActiveAndEnabled() || !b->typeInfo() || !b->typeInfo()->method(e.method)) continue;
      // The argument list is empty, so an event suits methods that take no arguments.
      world().guard(*b, "animation event", [&] { reflect::invoke(*b, e.method, json::array()); });
    }
  }
}

// All conditions must hold. An empty list holds too, which lets a transition depend on its exit
// time alone.
bool AnimationController::conditionsHold(int ti) const {
  const TransitionData& t = data_->transitions[ti];
  for (const ConditionData& c : t.conditions) {
    const Param* p = findParam(data_->params[c.param].name);
    float v = 0;
    bool b = false;
    if (p) {
      // The type declared in the file picks the form: an int parameter that code set to 2.7 with
      // setFloat() is compared as 2.
      v = data_->params[c.param].type == ParamData::Type::Float ? p->f : static_cast<float>(p->i);
      b = p->b;
    }
    bool ok = false;
    switch (c.op) {
      case ConditionData::Op::IsTrue: ok = b; break;
      case ConditionData::Op::IsFalse: ok = !b; break;
      case ConditionData::Op::Eq: ok = v == c.value; break;
      case ConditionData::Op::Ne: ok = v != c.value; break;
      case ConditionData::Op::Gt: ok = v > c.value; break;
      case ConditionData::Op::Lt: ok = v < c.value; break;
      case ConditionData::Op::Ge: ok = v >= c.value; break;
      case ConditionData::Op::Le: ok = v <= c.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Clears only the triggers the taken transition tests; others stay set for later frames. The
// const_cast only undoes the const added by findParam(), as params_ itself is not const.
void AnimationController::consumeTriggers(int ti) {
  for (const ConditionData& c : data_->transitions[ti].conditions)
    if (data_->params[c.param].type == ParamData::Type::Trigger)
      if (Param* p = const_cast<Param*>(findParam(data_->params[c.param].name))) p->b = false;
}

// At most one transition is taken per call, so a chain from A through B to C needs two frames.
void AnimationController::evaluate(float dt) {
  if (!loaded_) load();
  if (!data_) return;
  if (state_ < 0) enter(data_->defaultState);
  int clip = data_->states[state_].clip;
  if (freshState_) {
    // Cleared before the clip runs: an event method may call play(), and the flag that sets must
    // survive to the next evaluation.
    freshState_ = false;
    applyClip(clip, -1, 0);
  } else {
    float before = stateTime_;
    // The controller's and the state's speeds multiply: dt 0.02 with speeds 2 and 0.5 advances
    // 0.02 seconds.
    stateTime_ += dt * speed * data_->states[state_].speed;
    applyClip(clip, before, stateTime_);
  }
  // Transitions from any state come first, then the current state's, each in file order.
  int taken = -1;
  for (int pass = 0; pass < 2 && taken < 0; ++pass) {
    for (std::size_t i = 0; i < data_->transitions.size(); ++i) {
      const TransitionData& t = data_->transitions[i];
      // state_ is read afresh here, so if an event just called play(), the new state's transitions
      // are the ones considered.
      if (pass == 0 ? t.from != -1 : t.from != state_) continue;
      // Without this, a condition that stays true would restart the current state every frame.
      if (t.from == -1 && t.to == state_ && !t.toSelf) continue;
      if (t.hasExitTime && normalizedTime() < t.exitTime) continue;
      if (!conditionsHold(static_cast<int>(i))) continue;
      taken = static_cast<int>(i);
      break;
    }
  }
  if (taken < 0) return;
  // Done before the new clip's events run, so a trigger set by one of them is kept.
  consumeTriggers(taken);
  enter(data_->transitions[taken].to);
  // The new state is shown at time 0 in this same frame, so the next evaluation must advance it.
  // The flag is cleared before applyClip() for the same reason as above.
  freshState_ = false;
  applyClip(data_->states[state_].clip, -1, 0);
}

// ---- the facility ----

void Animations::afterLateFrame(World& world) {
  // Emptied slots are dropped only here, before the loop, so indices do not shift while
  // controllers run.
  if (removed_) {
    std::erase(controllers_, nullptr);
    removed_ = false;
  }
  const float dt = world.time().frameDelta();
  const std::size_t n = controllers_.size();  // a controller made by an event waits a frame
  for (std::size_t i = 0; i < n; ++i) {
    AnimationController* c = controllers_[i];
    if (!c || !c->isActiveAndEnabled()) continue;
    world.guard(*c, "animation", [&] { c->evaluate(dt); });
  }
}

void Animations::componentAdded(Component& c) {
  if (auto* a = dynamic_cast<AnimationController*>(&c)) controllers_.push_back(a);
}

void Animations::componentRemoved(Component& c) {
  if (auto* a = dynamic_cast<AnimationController*>(&c)) {
    // The slot is emptied and not erased, because an event may remove a controller while
    // afterLateFrame() is walking the list.
    std::replace(controllers_.begin(), controllers_.end(), a, static_cast<AnimationController*>(nullptr));
    removed_ = true;
  }
}

std::shared_ptr<const ControllerData> Animations::controllerFile(World& world, const std::string& path,
                                                                 std::string& error) {
  // The cache goes by the path exactly as given, so "Hero" and "controllers/Hero.json" are
  // separate entries. Failures are kept as null, and later callers get the short message.
  for (auto& [p, data] : files_)
    if (p == path) {
      if (!data) error = "the file did not load (see above)";
      return data;
    }
  std::shared_ptr<const ControllerData> data;
  std::string relative = path;
  // The length test comes first because size() - 5 would wrap around for a shorter name. "Hero"
  // becomes "controllers/Hero.json"; a path ending in .json is used as it stands.
  if (relative.size() < 5 || relative.compare(relative.size() - 5, 5, ".json") != 0)
    relative = "controllers/" + relative + ".json";
  if (auto file = world.assets().resolve(relative)) {
    try {
      data = std::make_shared<const ControllerData>(parseController(readJsonFile(*file, relative)));
    } catch (const std::exception& e) {
      error = relative + ": " + e.what();
    }
  } else {
    error = "no file '" + relative + "'";
  }
  // Stored on failure too, so a bad file is not read again for each controller that names it.
  files_.emplace_back(path, data);
  return data;
}

}  // namespace engine
