#pragma once
// Placement of a scene object: local position, rotation about the depth axis (degrees)
// and scale, relative to the parent. World values are composed through the parents on
// demand; scene trees are shallow, so nothing is cached.
#include "core/math.h"

namespace engine {

class SceneObject;

class Transform {
  // First: the object's flags use the spare bytes after the fields (see SceneObject).
  SceneObject& owner_;

 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  Vec3 localPosition{0, 0, 0};
  float localRotation = 0;  // degrees about the depth axis
  Vec3 localScale{1, 1, 1};

  Vec3 position() const;  // in the scene
  void setPosition(Vec3 p);
  float rotation() const;  // in the scene, degrees
  void setRotation(float degrees);
  Vec3 lossyScale() const;

  // A move by an offset along the object's own axes: its rotation applies, its scale
  // (mirroring included) does not.
  void translate(Vec3 offset);
  // A move in the scene's axes.
  void translateWorld(Vec3 offset) { setPosition(position() + offset); }
  Vec3 right() const;  // the object's own x axis in the scene
  Vec3 up() const;

  // Scene point to and from this object's local space (position, rotation and scale).
  Vec3 toWorld(Vec3 local) const;
  Vec3 toLocal(Vec3 world) const;

  SceneObject& object() const { return owner_; }
};

}  // namespace engine
