#pragma once
// Scene and template files, parsed and checked but not yet built into objects.
//
// A file is JSON: { "objects": [ ... ] } for a scene, { "object": { ... } } for a
// template. An object has "id", "name", "tag", "active", "position", "rotation"
// (degrees about depth), "scale", "children" and "components"; or "template" naming a
// stored template to copy, with any of those as overrides.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math.h"

namespace engine {

// One clear message for a bad file: file, object, field and what was expected.
class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ComponentData {
  std::string type;
  nlohmann::json fields;  // an object: field name to value
};

struct ObjectData {
  std::string id;
  std::string name;
  std::optional<std::string> tag;
  std::optional<bool> active;
  std::optional<Vec3> position;
  std::optional<float> rotation;
  std::optional<Vec3> scale;
  std::string templatePath;  // a copy of this template, with the values above on top
  std::vector<ComponentData> components;
  std::vector<ObjectData> children;
};

struct SceneData {
  std::string file;  // as shown in messages ("scenes/Lobby.json")
  std::string name;  // the scene's name ("Lobby")
  std::vector<ObjectData> roots;
};

// file is the name used in messages; throws SceneError.
SceneData parseScene(const nlohmann::json& doc, const std::string& file, const std::string& name);
ObjectData parseTemplate(const nlohmann::json& doc, const std::string& file);
nlohmann::json readJsonFile(const std::string& path, const std::string& file);

// A stored object tree from which copies are made; loaded once per world.
class Template {
 public:
  Template(std::string path, std::string file, ObjectData root)
      : path_(std::move(path)), file_(std::move(file)), root_(std::move(root)) {}
  const std::string& path() const { return path_; }  // "Prefabs/Player/Player P1"
  const std::string& file() const { return file_; }
  const ObjectData& root() const { return root_; }

 private:
  std::string path_, file_;
  ObjectData root_;
};

}  // namespace engine
