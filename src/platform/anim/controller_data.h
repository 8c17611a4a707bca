#pragma once
// A controller file, parsed: parameters, states, clips and transitions. Shared by every
// AnimationController of a world that names the same file; never changed after parsing.
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// A value a track holds at a key: up to four numbers (a bool is 0 or 1), or a string.
struct TrackValue {
  std::array<float, 4> v{};
  std::string text;
};

struct TrackData {
  enum class Target { Position, Rotation, Scale, Active, Field };
  std::string path;  // object below the controller's, "" for its own
  Target target = Target::Field;
  std::string component;  // registered type name, for Field
  std::string field;      // reflected field name, for Field
  int axis = -1;          // ".x" / ".r" = 0 ... ".w" / ".a" = 3; -1 for the whole value
  int width = 1;          // numbers per key
  bool text = false;      // keys are strings
  bool linear = true;     // numbers between keys are blended, otherwise held
  std::vector<float> times;
  std::vector<TrackValue> values;
};

struct ClipEvent {
  float time = 0;
  std::string path;
  std::string method;  // a registered method without arguments, on the target object
};

struct ClipData {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<TrackData> tracks;
  std::vector<ClipEvent> events;
};

struct ConditionData {
  enum class Op { Eq, Ne, Gt, Lt, Ge, Le, IsTrue, IsFalse };
  int param = 0;
  Op op = Op::IsTrue;
  float value = 0;
};

struct TransitionData {
  int from = -1;  // -1: from any state
  int to = 0;
  std::vector<ConditionData> conditions;
  bool hasExitTime = false;
  float exitTime = 0;  // in clip lengths
  bool toSelf = false;  // a transition from any state may enter the state it leaves
};

struct ParamData {
  enum class Type { Int, Float, Bool, Trigger };
  std::string name;
  Type type = Type::Int;
  float value = 0;
};

struct StateData {
  std::string name;
  int clip = -1;
  float speed = 1;
};

struct ControllerData {
  std::vector<ParamData> params;
  std::vector<StateData> states;
  std::vector<ClipData> clips;
  std::vector<TransitionData> transitions;
  int defaultState = -1;

  int stateIndex(const std::string& name) const;
  int paramIndex(const std::string& name) const;
};

// Throws std::runtime_error naming the place and what was expected.
ControllerData parseController(const nlohmann::json& doc);

}  // namespace engine
