#pragma once
// AnimationController: a small state machine, read from a controller file, that plays
// clips on its object and the objects below it.
//
// Parameters (integer, float, bool, trigger) are set by code at any time; the
// controller looks at them once per frame, after all lateFrame() calls, so when code
// sets a value several times in a frame the last one counts. Each evaluation advances
// the current state's clip, applies it, and then takes the first transition whose
// conditions hold (transitions from any state first, then the current state's, in file
// order). A trigger stays set until a transition takes it or code resets it.
//
// A clip is a set of tracks, each of which writes one property over time: an object's
// position, rotation, scale or active flag, or any reflected field of a component
// (a sprite's image, a colour or its alpha, a collider's enabled flag). A property that
// some clip of the controller animates and the entered state's clip does not goes back
// to the value it had when the controller started, so a state can switch a collider on
// "for its duration". A clip may also call a registered method of a behaviour at a time
// (an event). The file format is described in assets/controllers/README.md.
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/facility.h"
#include "core/ref.h"
#include "reflect/reflect.h"

namespace engine {

struct ControllerData;
struct BoundTrack;

class AnimationController : public Behaviour {
 public:
  // Resource path of the controller file: "controllers/Hero.json", or "Hero" for that.
  std::string controller;
  float speed = 1;  // multiplies every state's speed

  void setInteger(const std::string& name, int value);
  int getInteger(const std::string& name) const;
  void setFloat(const std::string& name, float value);
  float getFloat(const std::string& name) const;
  void setBool(const std::string& name, bool value);
  bool getBool(const std::string& name) const;
  void setTrigger(const std::string& name);
  void resetTrigger(const std::string& name);
  bool getTrigger(const std::string& name) const;

  // Enters the state now, at its start; its clip is applied at this frame's evaluation.
  // An unknown name is logged and changes nothing.
  void play(const std::string& state);
  // "" before the controller has a state.
  const std::string& currentState() const { return state_ < 0 ? noState() : stateName(state_); }
  // Seconds in the current state, and that time over the clip's length.
  float stateTime() const { return stateTime_; }
  float normalizedTime() const;

  AnimationController();
  ~AnimationController() override;
  void created() override;

  // One evaluation (the facility runs this once per frame).
  void evaluate(float dt);

 private:
  REFLECT_FRIEND(AnimationController)
  enum class ParamType { Int, Float, Bool, Trigger };
  struct Param {
    std::string name;
    ParamType type = ParamType::Int;
    int i = 0;
    float f = 0;
    bool b = false;  // bools and triggers
  };
  Param* param(const std::string& name, ParamType type);
  const Param* findParam(const std::string& name) const;
  void load();
  void enter(int state);
  void applyClip(int clip, float from, float to);
  void writeDefaults(int clip);
  bool conditionsHold(int transition) const;
  void consumeTriggers(int transition);
  const std::string& stateName(int s) const;
  static const std::string& noState();

  std::vector<Param> params_;
  std::shared_ptr<const ControllerData> data_;
  bool loaded_ = false;
  int state_ = -1;
  float stateTime_ = 0;
  bool freshState_ = false;  // entered since the last evaluation: apply at time 0
  // Per clip, its tracks bound to this controller's objects; per property, its start value.
  std::vector<std::vector<BoundTrack>> bound_;
  std::vector<BoundTrack> defaults_;
  std::vector<char> used_;  // scratch: the start values the entered clip writes itself
};

// Runs the controllers of one world once per frame, after lateFrame().
class Animations : public Facility {
 public:
  void afterLateFrame(World& world) override;
  void componentAdded(Component& c) override;
  void componentRemoved(Component& c) override;
  // Controller files, parsed once per world.
  std::shared_ptr<const ControllerData> controllerFile(World& world, const std::string& resourcePath,
                                                       std::string& error);

 private:
  std::vector<AnimationController*> controllers_;
  bool removed_ = false;
  std::vector<std::pair<std::string, std::shared_ptr<const ControllerData>>> files_;
};

}  // namespace engine
