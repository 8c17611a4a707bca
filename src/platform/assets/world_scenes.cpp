// The world's members that stand on scene and template files: its assets, copies of
// templates and of live objects, and scene loads (asked for during a frame, read now or
// parsed in the background, switched to at the end of the frame, step 9, the old
// scene's objects going first). They live here, above the object model, so that core/
// never includes assets/.
#include <algorithm>

#include "assets/assets.h"
#include "assets/instantiate.h"
#include "assets/scene_load.h"
#include "core/world_internal.h"

namespace engine {

Assets& World::assets() {
  if (!assets_) assets_ = std::make_shared<Assets>(options_.assetsDir);
  return *assets_;
}

const Template& World::templ(std::string_view path) { return assets().templ(path); }

Ref<SceneObject> World::copy(const Template& t, Vec3 position, float rotation) {
  try {
    auto staged = buildObject(*this, t.root(), t.file());
    staged->transform.localPosition = position;
    staged->transform.localRotation = rotation;
    return Ref<SceneObject>(adopt(std::move(staged), nullptr));
  } catch (const SceneError& e) {
    log_.error(e.what());
    return {};
  }
}

Ref<SceneObject> World::copy(const Template& t, SceneObject& parent) {
  try {
    auto staged = buildObject(*this, t.root(), t.file());
    return Ref<SceneObject>(adopt(std::move(staged), &parent));
  } catch (const SceneError& e) {
    log_.error(e.what());
    return {};
  }
}

Ref<SceneObject> World::copy(std::string_view templatePath, Vec3 position, float rotation) {
  try {
    return copy(assets().templ(templatePath), position, rotation);
  } catch (const SceneError& e) {
    log_.error(e.what());
    return {};
  }
}

Ref<SceneObject> World::copy(const SceneObject& original, Vec3 position, float rotation) {
  auto staged = cloneObject(*this, original);
  staged->transform.localPosition = position;
  staged->transform.localRotation = rotation;
  return Ref<SceneObject>(adopt(std::move(staged), nullptr));
}

Ref<SceneObject> World::copy(const SceneObject& original, SceneObject& parent) {
  auto staged = cloneObject(*this, original);
  return Ref<SceneObject>(adopt(std::move(staged), &parent));
}

// One walk for both: scene order, active objects not being destroyed; stops at the
// first when no list is asked for.
void World::loadScene(int index) {
  auto name = assets().sceneName(index);
  if (!name) {
    log_.error("Scene " + std::to_string(index) + " is not in the scene list");
    return;
  }
  loadScene(*name);
}

void World::loadScene(std::string_view name) {
  pendingLoad_ = std::make_unique<PendingLoad>();
  pendingLoad_->name = std::string(name);
  eachFacility(facilities_, [&](Facility& f) { f.sceneLoadStarted(*this); });
}

void World::loadSceneFile(const std::string& path) {
  pendingLoad_ = std::make_unique<PendingLoad>();
  pendingLoad_->path = path;
  eachFacility(facilities_, [&](Facility& f) { f.sceneLoadStarted(*this); });
}

std::shared_ptr<const SceneLoad> World::loadSceneInBackground(std::string_view name) {
  std::string n(name);
  std::string path;
  try {
    path = assets().scenePath(n);
  } catch (const SceneError& e) {
    log_.error(e.what());
    return nullptr;
  }
  pendingLoad_ = std::make_unique<PendingLoad>();
  pendingLoad_->name = n;
  pendingLoad_->background = std::make_shared<SceneLoad>(n, path, "scenes/" + n + ".json", options_.lockstepLoads);
  eachFacility(facilities_, [&](Facility& f) { f.sceneLoadStarted(*this); });
  return pendingLoad_->background;
}

bool World::loadPending() const { return pendingLoad_ != nullptr; }

void World::onSceneLoaded(const Component& owner, std::function<void(const std::string&)> fn) {
  loadListeners_.push_back(LoadListener{owner.life(), std::move(fn)});
}

namespace {
// Top objects built per frame once a background scene is parsed: a slice of a big scene
// costs about a millisecond, and a scene this small or smaller lands in the frame its
// parse ends, as it always has. Counted, not timed, so a lockstep replay lands in the
// same frame every time.
constexpr std::size_t kRootsPerSlice = 1000;
}  // namespace

void World::releaseSpentBuild() {
  if (spentBuild_ && spentBuild_->release(kRootsPerSlice)) spentBuild_.reset();
}

void World::applyPendingLoad() {
  releaseSpentBuild();
  if (!pendingLoad_) return;
  SceneData scene;
  try {
    if (auto& bg = pendingLoad_->background) {
      if (!pendingLoad_->build) {
        bg->advance();
        if (!bg->parsed()) return;  // keeps loading in later frames
        pendingLoad_->build = std::make_shared<SceneBuild>(*this, bg->takeScene());
        // All of a small scene is built now and lands at once.
        if (!pendingLoad_->build->step(kRootsPerSlice)) return;
      } else if (!pendingLoad_->build->done()) {
        // The last slice lands in the next frame, which does nothing else of the load.
        pendingLoad_->build->step(kRootsPerSlice);
        return;
      }
      bg->finish();
      auto build = std::move(pendingLoad_->build);
      pendingLoad_.reset();
      switchTo(build->scene().name, build->take());
      spentBuild_ = std::move(build);
      return;
    } else if (!pendingLoad_->name.empty()) {
      std::string file = "scenes/" + pendingLoad_->name + ".json";
      scene = parseScene(readJsonFile(assets().scenePath(pendingLoad_->name), file), file, pendingLoad_->name);
    } else {
      scene = parseScene(readJsonFile(pendingLoad_->path, pendingLoad_->path), pendingLoad_->path,
                         pendingLoad_->path);
    }
  } catch (const SceneError& e) {
    log_.error(e.what());
    pendingLoad_.reset();
    eachFacility(facilities_, [&](Facility& f) { f.sceneLoaded(*this); });
    return;
  }
  pendingLoad_.reset();
  try {
    switchScene(scene);
  } catch (const SceneError& e) {
    log_.error(e.what());
    eachFacility(facilities_, [&](Facility& f) { f.sceneLoaded(*this); });
  }
}

void World::replaceScene(const SceneData& scene) {
  CurrentWorld scope(this);
  switchScene(scene);
  removeDestroyed();
  dropIdleEntries();
}

void World::switchScene(const SceneData& scene) {
  // Built first and detached: a bad scene throws here and the old one stays whole.
  switchTo(scene.name, buildScene(*this, scene));
}

void World::switchTo(const std::string& name, std::vector<std::unique_ptr<SceneObject>> built) {
  for (auto& r : roots_)
    if (!r->keepAcrossLoads_) destroy(*r);
  removeDestroyed();
  sceneName_ = name;
  std::vector<SceneObject*> added;
  for (auto& b : built) {
    SceneObject& o = *b;
    o.parent_ = nullptr;
    roots_.push_back(std::move(b));
    o.refreshActive(true);
    makeLive(o);
    added.push_back(&o);
  }
  for (SceneObject* o : added)
    if (!o->destroyPending_) runCreated(*o);
  eachFacility(facilities_, [&](Facility& f) { f.sceneLoaded(*this); });
  std::erase_if(loadListeners_, [](const LoadListener& l) { return !l.ownerLife->alive; });
  const std::size_t n = loadListeners_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (loadListeners_[i].ownerLife->alive) {
      try {
        loadListeners_[i].fn(name);
      } catch (const std::exception& e) {
        log_.error(std::string("Error in a scene-loaded listener: ") + e.what());
      }
    }
}

}  // namespace engine
