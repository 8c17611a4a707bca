#pragma once
// EventBinding: a method called by name on a component when a control fires, as scene
// files write it:
//   { "target": "@menu/MainMenuManager", "method": "OnClick_ChangeScreen", "args": ["Room"] }
// "args" is empty (no argument) or holds one string; the method must be registered on
// the target's type (t.method) and take what is given.
#include <functional>
#include <string>
#include <vector>

#include "core/component.h"
#include "core/ref.h"

namespace engine {

struct EventBinding {
  Ref<Component> target;
  std::string method;
  std::vector<std::string> args;
};

// Calls each binding in order, then each listener, under the frame's error rule on
// behalf of owner: a missing target or a method that does not fit is logged and the
// rest still run.
void fireBindings(Behaviour& owner, const char* event, const std::vector<EventBinding>& bindings,
                  const std::vector<std::function<void()>>& listeners = {});

// Binds the pointer events of an object (a tree in the scene, a panel) to methods by
// name, for objects whose behaviours implement no pointer interface of their own.
//   { "type": "PointerBindings", "enter": [ {"target": "@tree/tree", "method": "OnEnter"} ],
//     "exit": [...], "click": [...], "down": [...], "up": [...], "drag": [...] }
class PointerBindings;

}  // namespace engine
