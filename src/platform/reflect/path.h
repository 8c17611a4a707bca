#pragma once
// Fields reached by path, for the headless runner and tests:
//
//   Hero/Play.t              object path / component type . field
//   Hero/Play.components.scoreToWin   a field inside a nested record
//   Hero/Transform.position.x         the transform: position, localPosition, rotation,
//                                     localRotation, scale (local)
//   Hero/Object.tag                   the object itself: name, tag, active
//   #hero/Play.t             an object by its file id
//
// Values are JSON; references are written "@id" or "@Object/Path".
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class World;
class SceneObject;
class Component;

class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Property {
  std::function<nlohmann::json()> get;
  std::function<void(const nlohmann::json&)> set;
};

// Splits "Obj/Path/Type.rest" into the object, the type name and the rest.
struct ParsedPath {
  std::string object, type, rest;
};
ParsedPath splitPath(std::string_view path);

SceneObject& findObject(World& w, std::string_view objectPath);
Component& findComponent(World& w, const ParsedPath& p);
Property resolveProperty(World& w, std::string_view path);

}  // namespace engine
