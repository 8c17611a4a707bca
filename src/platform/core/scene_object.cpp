/*
 * Keeps the scene tree consistent as objects are switched, moved and given components. Activity is
 * cached: an object stores its own switch beside the result combined with its ancestors, and
 * setActive() and setParent() push changes down through refreshActive(). The World is notified
 * only about live objects, so trees still being built stay silent.
 */
#include "core/scene_object.h"

#include <algorithm>

#include "core/world.h"
#include "core/type_seam.h"

namespace engine {

namespace {
const std::string& noFileId() {
  static const std::string& none = intern("");
  return none;
}
}  // namespace

SceneObject::SceneObject(World& world, std::string n) : name(std::move(n)), world_(&world), fileId_(&noFileId()) {}

// Ended before the members go, so Refs already test absent while children and components are torn
// down.
SceneObject::~SceneObject() { life_.end(); }

void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::refreshActive(bool parentActive) {
  bool now = parentActive && active_;
  bool changed = now != activeInHierarchy_;
  activeInHierarchy_ = now;
  // Children settle first, so their notices precede this object's; their own switches stay
  // untouched and take effect again when the parent returns.
  for (auto& ch : children()) ch->refreshActive(now);
  if (changed && live_) world_->notifyActiveChanged(*this);
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorld) {
  if (newParent == parent_) return;
  for (SceneObject* p = newParent; p; p = p->parent_)
    if (p == this) return;  // never under itself
  // Read before the move, while the values still reflect the old parent.
  Vec3 pos = transform.position();
  float rot = transform.rotation();
  Vec3 scale = transform.lossyScale();

  std::unique_ptr<SceneObject> self;
  auto& from = parent_ ? parent_->childList() : world_->roots_;
  for (auto it = from.begin(); it != from.end(); ++it)
    if (it->get() == this) {
      // Holds ownership between the two lists; erasing the entry would otherwise destroy the
      // object.
      self = std::move(*it);
      from.erase(it);
      break;
    }
  if (!self) return;  // staged objects are moved by their builder
  parent_ = newParent;
  (newParent ? newParent->childList() : world_->roots_).push_back(std::move(self));
  if (keepWorld) {
    transform.setPosition(pos);
    transform.setRotation(rot);
    // A scale of 6 under a parent scaled 2 becomes a local 3; an axis where the parent is 0 keeps
    // 6 instead of dividing.
    Vec3 ps = newParent ? newParent->transform.lossyScale() : Vec3{1, 1, 1};
    transform.localScale = {ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                            ps.z != 0 ? scale.z / ps.z : scale.z};
  }
  if (live_) world_->notifyParentChanged(*this);
  refreshActive(newParent ? newParent->activeInHierarchy_ : true);
}

SceneObject* SceneObject::findChild(std::string_view childName) const {
  for (auto& ch : children())
    if (ch->name == childName) return ch.get();
  return nullptr;
}

Component& SceneObject::addComponent(std::unique_ptr<Component> c) {
  c->object_ = this;
  Component& ref = *c;
  if (!ref.type_ && typeSeam().find) ref.type_ = typeSeam().find(std::type_index(typeid(ref)));
  components_.push_back(std::move(c));
  if (live_) world_->componentAdded(ref);
  return ref;
}

Component* SceneObject::getByTypeName(std::string_view typeName) const {
  const TypeSeam& seam = typeSeam();
  if (!seam.name || !seam.base) return nullptr;
  // Walks up the base types, so a base's name also finds a derived component.
  for (auto& c : components_)
    for (const reflect::TypeInfo* t = c->typeInfo(); t; t = seam.base(*t))
      if (*seam.name(*t) == typeName) return c.get();
  return nullptr;
}

std::string SceneObject::path() const {
  return parent_ ? parent_->path() + "/" + name : name;
}

}  // namespace engine
