#pragma once
// Builds object trees from parsed files, detached from the world: nothing is live and
// no hook runs until World::adopt takes the tree. A failure throws SceneError and
// leaves nothing behind.
#include <memory>
#include <vector>

#include "assets/scene_data.h"

namespace engine {

class World;
class SceneObject;

// Builds one object (and its children) of a file.
std::unique_ptr<SceneObject> buildObject(World& world, const ObjectData& data, const std::string& file);
// Builds all top objects of a scene.
std::vector<std::unique_ptr<SceneObject>> buildScene(World& world, const SceneData& scene);
// A scene built a few top objects at a time, over several frames, so that a big scene's
// switch does not stall one frame with all of it. Nothing is live until the world takes
// the whole; a failure throws SceneError from step().
class SceneBuild {
 public:
  SceneBuild(World& world, SceneData scene);
  ~SceneBuild();
  SceneBuild(const SceneBuild&) = delete;
  SceneBuild& operator=(const SceneBuild&) = delete;
  // Builds up to `roots` more top objects (with their children); true once all are built
  // and their fields set.
  bool step(std::size_t roots);
  bool done() const;
  const SceneData& scene() const;
  std::vector<std::unique_ptr<SceneObject>> take();
  // Once taken, frees what the build kept of the parsed file (its data, the file's ids)
  // for up to `roots` more top objects: a big scene's data goes over the frames after
  // its landing instead of in it. True once nothing is left.
  bool release(std::size_t roots);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Copies a live object tree (components and their fields; references inside the tree
// follow the copy, references outside stay).
std::unique_ptr<SceneObject> cloneObject(World& world, const SceneObject& original);

}  // namespace engine
