#pragma once
// SceneObject: a named, tagged node of a scene with a transform, components and children.
// It owns its components and its children; the World owns the roots.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/component.h"
#include "core/interned.h"
#include "core/ref.h"
#include "core/tag.h"
#include "core/transform.h"

namespace engine {

class World;

class SceneObject {
 public:
  SceneObject(World& world, std::string name);
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  std::string name;
  Tag tag;
  // May overlap: the object's flags sit in its spare bytes.
  [[no_unique_address]] Transform transform{*this};

  World& world() const { return *world_; }
  // The token Refs to it share (made when first asked for).
  const LifeToken& life() const { return life_.token(); }
  // False once the object has been removed from the world (Refs to it test absent).
  bool alive() const { return life_.alive(); }
  // The id the object had in its scene or template file ("" for objects made in code).
  const std::string& fileId() const { return *fileId_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  // True from destroy() until the object is removed at the end of the frame.
  bool destroyPending() const { return destroyPending_; }

  SceneObject* parent() const { return parent_; }
  // Moves this object under newParent (nullptr: to the scene's top). With keepWorld the
  // object stays where it is in the scene.
  void setParent(SceneObject* newParent, bool keepWorld = true);
  const std::vector<std::unique_ptr<SceneObject>>& children() const {
    static const std::vector<std::unique_ptr<SceneObject>> none;
    return children_ ? *children_ : none;
  }
  SceneObject* child(std::size_t i) const { return i < children().size() ? children()[i].get() : nullptr; }
  SceneObject* findChild(std::string_view childName) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Adds a component. On a live object it is set up at once (its created() runs now
  // when the object is active).
  template <class T>
  T& add() {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>();
    if constexpr (std::is_base_of_v<Behaviour, T>) Behaviour::narrowHooks(*c);
    return static_cast<T&>(addComponent(std::move(c)));
  }
  Component& addComponent(std::unique_ptr<Component> c);

  // The first component of type T (or derived from it) on this object, or nullptr.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // On this object or its children, depth first; inactive children only if asked.
  template <class T>
  T* getInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = get<T>()) return t;
    for (auto& ch : children())
      if (includeInactive || ch->activeSelf())
        if (auto* t = ch->getInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void getAllInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeSelf()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children()) ch->getAllInChildren<T>(out, includeInactive);
  }
  // The component registered under typeName ("Text", "mob"), or nullptr.
  Component* getByTypeName(std::string_view typeName) const;

  // The path of names from the scene's top, joined by '/'.
  std::string path() const;

 private:
  friend class World;
  friend class Component;
  friend struct StagedAccess;
  void refreshActive(bool parentActive);
  std::vector<std::unique_ptr<SceneObject>>& childList() {
    if (!children_) children_ = std::make_unique<std::vector<std::unique_ptr<SceneObject>>>();
    return *children_;
  }

  // Flags first, in the transform's spare bytes; then the words.
  bool active_ : 1 = true;
  bool activeInHierarchy_ : 1 = true;
  bool destroyPending_ : 1 = false;
  bool live_ : 1 = false;          // adopted by the world (staged objects of a load are not yet)
  bool createdRun_ : 1 = false;    // the world has run created() over this object
  bool removing_ : 1 = false;      // being removed at the end of this frame
  bool keepAcrossLoads_ : 1 = false;
  World* world_;
  LifeMark life_;
  const std::string* fileId_;  // interned: copies of one template share their ids' text
  SceneObject* parent_ = nullptr;
  // Made with the first child: most objects have none.
  std::unique_ptr<std::vector<std::unique_ptr<SceneObject>>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// For the loader, which builds trees that are not live yet.
struct StagedAccess {
  static void setFileId(SceneObject& o, std::string_view id) { o.fileId_ = &intern(id); }
  static void addChild(SceneObject& parent, std::unique_ptr<SceneObject> child) {
    child->parent_ = &parent;
    child->refreshActive(parent.activeInHierarchy_);
    parent.childList().push_back(std::move(child));
  }
};

template <class T>
T* Component::get() const {
  return object_->get<T>();
}

// Asked of every collider each physics step and of each behaviour going into a hook.
inline bool Behaviour::isActiveAndEnabled() const {
  return enabled && object().activeInHierarchy() && !object().destroyPending();
}

}  // namespace engine
