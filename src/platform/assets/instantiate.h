#pragma once
// Builds object trees from parsed files, detached from the world: nothing is live and
// no hook runs until World::adopt takes the tree. A failure throws SceneError and
// leaves nothing behind.
#include <memory>

#include "assets/scene_data.h"

namespace engine {

class World;
class SceneObject;

// Builds one object (and its children) of a file.
std::unique_ptr<SceneObject> buildObject(World& world, const ObjectData& data, const std::string& file);
// Builds all top objects of a scene.
std::vector<std::unique_ptr<SceneObject>> buildScene(World& world, const SceneData& scene);
// Copies a live object tree (components and their fields; references inside the tree
// follow the copy, references outside stay).
std::unique_ptr<SceneObject> cloneObject(World& world, const SceneObject& original);

}  // namespace engine
