/*
 * Provides AnimationController and Animations without any playback: parameters can be set and read
 * back, but no controller file is loaded, no state is entered and no object is touched. Setters
 * store into params_ and getters read from it, while the per-frame hooks do nothing.
 */
#include "anim/animation_controller.h"

#include "core/world.h"

namespace engine {

// Left empty, but BoundTrack must be a complete type where the constructor and destructor handle
// the vectors that hold it.
struct ControllerData {};
struct BoundTrack {};

REFLECT(AnimationController) {
  t.field("controller", &AnimationController::controller).field("speed", &AnimationController::speed);
  t.method("setInteger", &AnimationController::setInteger)
      .method("setBool", &AnimationController::setBool)
      .method("setFloat", &AnimationController::setFloat)
      .method("setTrigger", &AnimationController::setTrigger)
      .method("resetTrigger", &AnimationController::resetTrigger)
      .method("play", &AnimationController::play);
}

AnimationController::AnimationController() = default;
AnimationController::~AnimationController() = default;
void AnimationController::created() { world().facility<Animations>(); }

// Finds or adds the entry; an existing one keeps its first type. The pointer lasts only until
// another parameter is added.
AnimationController::Param* AnimationController::param(const std::string& name, ParamType type) {
  for (auto& p : params_)
    if (p.name == name) return &p;
  params_.push_back(Param{name, type});
  return &params_.back();
}
const AnimationController::Param* AnimationController::findParam(const std::string& name) const {
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
// Each setter fills only its own form of the value, so after setInteger("n", 3) getInteger gives 3
// but getFloat gives 0.
void AnimationController::setInteger(const std::string& n, int v) { param(n, ParamType::Int)->i = v; }
int AnimationController::getInteger(const std::string& n) const { auto* p = findParam(n); return p ? p->i : 0; }
void AnimationController::setFloat(const std::string& n, float v) { param(n, ParamType::Float)->f = v; }
float AnimationController::getFloat(const std::string& n) const { auto* p = findParam(n); return p ? p->f : 0; }
void AnimationController::setBool(const std::string& n, bool v) { param(n, ParamType::Bool)->b = v; }
bool AnimationController::getBool(const std::string& n) const { auto* p = findParam(n); return p && p->b; }
// Bools and triggers share b, so getBool() also sees a set trigger.
void AnimationController::setTrigger(const std::string& n) { param(n, ParamType::Trigger)->b = true; }
void AnimationController::resetTrigger(const std::string& n) { param(n, ParamType::Trigger)->b = false; }
bool AnimationController::getTrigger(const std::string& n) const { auto* p = findParam(n); return p && p->b; }
// state_ stays at -1, so currentState() keeps returning the empty name.
void AnimationController::play(const std::string&) {}
float AnimationController::normalizedTime() const { return 0; }
void AnimationController::evaluate(float) {}
const std::string& AnimationController::stateName(int) const { return noState(); }
const std::string& AnimationController::noState() {
  static const std::string none;
  return none;
}

// controllers_ is not filled here, so there is nothing to run.
void Animations::afterLateFrame(World&) {}
void Animations::componentAdded(Component&) {}
void Animations::componentRemoved(Component&) {}

}  // namespace engine
