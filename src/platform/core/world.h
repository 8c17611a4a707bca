#pragma once
// World: one phone's game. It owns every scene object, runs the frame loop, the
// routines and scheduled calls, the scene loads, and holds the per-world state that
// the game calls class-wide (registered instances, shared values).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/component.h"
#include "core/facility.h"
#include "core/log.h"
#include "core/random.h"
#include "core/routine.h"
#include "core/scene_object.h"
#include "core/time.h"

namespace engine {

namespace detail {
std::size_t nextTypeSlot();
// A small number for each type, the same in every world, so that what a world keeps per
// type sits in a plain vector instead of a table hashed by type name.
template <class T>
std::size_t typeSlot() {
  static const std::size_t slot = nextTypeSlot();
  return slot;
}
}  // namespace detail

class Assets;
class Template;
struct ObjectData;
struct SceneData;
class SceneLoad;
class SceneBuild;

struct WorldOptions {
  std::string assetsDir = "assets";
  std::uint32_t seed = 12345;
  // Background loads advance one chunk per frame instead of free-running, so that a
  // replay sees the same progress in the same frames (tests, the headless runner).
  bool lockstepLoads = false;
  // The phone's name in logs of several phones. Braced, like the rest have a default, so
  // that a designated initializer may leave it out without a warning.
  std::string name{};
};

class World {
 public:
  explicit World(WorldOptions options = {});
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World();

  // The world whose frame is running on this thread (set by runFrame), or nullptr.
  static World* current();

  const WorldOptions& options() const { return options_; }
  Time& time() { return time_; }
  Random& random() { return random_; }
  Log& log() { return log_; }
  // The scene list, scene and template files of options().assetsDir (made when first asked).
  Assets& assets();
  // A template by resource path, loaded once; throws SceneError when it does not load.
  const Template& templ(std::string_view path);

  // ---- the frame ----
  void runFrame(float dt);
  // Runs one hook of one behaviour under the missing-reference rule: an engine error
  // is logged once (object, behaviour, field) and the frame goes on.
  template <class F>
  void guard(Behaviour& b, const char* hook, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      reportHookError(b, hook, e);
    }
  }

  // ---- objects ----
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  // Copies of a template or of a live object, at a point and rotation (degrees), or
  // under a parent. Returns an absent Ref (and logs why) when the template is bad.
  Ref<SceneObject> copy(const Template& t, Vec3 position, float rotation = 0);
  Ref<SceneObject> copy(const Template& t, SceneObject& parent);
  Ref<SceneObject> copy(std::string_view templatePath, Vec3 position, float rotation = 0);
  Ref<SceneObject> copy(const SceneObject& original, Vec3 position, float rotation = 0);
  Ref<SceneObject> copy(const SceneObject& original, SceneObject& parent);
  // Marks an object (and its children) for removal at the end of the frame.
  void destroy(SceneObject& object);
  void keepAcrossLoads(SceneObject& object);

  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
  // The first active object with this tag, or nullptr; all of them in scene order.
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  // By path of names from the top ("Canvas/Menu/Title"), or "#id" for a file id.
  SceneObject* find(std::string_view path) const;
  template <class T>
  T* findComponent() const;  // the first live one, depth first

  // ---- scenes ----
  // Loads at the end of this frame.
  void loadScene(int index);
  void loadScene(std::string_view name);
  void loadSceneFile(const std::string& path);
  // Loads by name in the background; the switch happens at the end of the frame in
  // which the file is parsed.
  std::shared_ptr<const SceneLoad> loadSceneInBackground(std::string_view name);
  bool loadPending() const;
  const std::string& sceneName() const { return sceneName_; }
  // Runs after each scene load, once the new scene's objects exist, while owner lives.
  void onSceneLoaded(const Component& owner, std::function<void(const std::string& scene)> fn);
  // Builds a scene now, outside the frame (tests, the runner's first scene). Throws
  // SceneError on a bad scene and leaves the world as it was.
  void replaceScene(const SceneData& scene);

  // ---- per-world state that the game calls class-wide ----
  template <class T>
  T& shared() {
    const std::size_t i = detail::typeSlot<T>();
    if (i >= shared_.size()) shared_.resize(i + 1);
    auto& slot = shared_[i];
    if (!slot) slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }
  // The registered instance of a class: Ref<T>& that tests absent once destroyed.
  template <class T>
  Ref<T>& instance() { return shared<InstanceSlot<T>>().ref; }

  // ---- facilities ----
  template <class F>
  F& facility() {
    if (F* f = findFacility<F>()) return *f;
    return static_cast<F&>(addFacility(std::make_unique<F>()));
  }
  // Asked many times a frame (a sound, a camera's screen): the answer is kept per kind
  // and looked for again only when a facility has been added since.
  template <class F>
  F* findFacility() const {
    const std::size_t i = detail::typeSlot<F>();
    if (i < facilityCache_.size() && facilityCache_[i].facilities == facilities_.size())
      return static_cast<F*>(facilityCache_[i].found);
    F* found = nullptr;
    for (auto& f : facilities_)
      if (auto* p = dynamic_cast<F*>(f.get())) {
        found = p;
        break;
      }
    if (i >= facilityCache_.size()) facilityCache_.resize(i + 1);
    facilityCache_[i] = FacilityCacheEntry{found, facilities_.size()};
    return found;
  }
  Facility& addFacility(std::unique_ptr<Facility> f);

  // ---- routines and scheduled calls (used through Behaviour) ----
  TaskId startRoutine(Behaviour& owner, Routine routine);
  void stopRoutine(TaskId id);
  void stopRoutines(const Behaviour& owner);
  TaskId schedule(Behaviour& owner, float delay, std::function<void()> fn);
  void cancel(TaskId id);
  std::size_t runningRoutines() const;

  // ---- engine internals used by facilities and the loader ----
  // Takes a staged (not yet live) object tree: registers its components and runs
  // created() of the active ones, in creation order.
  SceneObject& adopt(std::unique_ptr<SceneObject> staged, SceneObject* parent);
  // How many behaviours are live in the world.
  std::size_t behaviourCount() const { return behaviourCount_; }
  // The per-frame hooks, each with its list of the behaviours that run it.
  enum Hook : unsigned { PhysicsStepHook, FrameHook, LateFrameHook, HookCount };
  // b's kind has no such hook (its empty form was reached): no behaviour of the kind
  // is called for it again.
  void hookMissing(Behaviour& b, Hook hook);
  void notifyActiveChanged(SceneObject& object);
  void notifyParentChanged(SceneObject& object);
  void componentAdded(Component& c);
  void reportHookError(Behaviour& b, const char* hook, const std::exception& e);

 private:
  friend class SceneObject;
  template <class T>
  struct InstanceSlot {
    Ref<T> ref;
  };
  struct RoutineSlot {
    Routine::Handle handle;
    Behaviour* owner;
    LifeToken ownerLife;
    TaskId id;
    std::int64_t waitFrame;  // the frame in which it began its wait
    double dueTime;
  };
  struct Scheduled {
    Behaviour* owner;
    LifeToken ownerLife;
    TaskId id;
    std::int64_t frame;
    double dueTime;
    std::function<void()> fn;
  };
  struct LoadListener {
    LifeToken ownerLife;
    std::function<void(const std::string&)> fn;
  };
  struct PendingLoad;
  // The behaviours that run one per-frame hook, in creation order: those whose object
  // is active and not being destroyed and that have had their first frame; whether
  // each is enabled is asked as it is called (the flag is a plain field, set from
  // anywhere). An entry is a Behaviour*, or, with its low bit set, an idle place: the
  // creation order of a behaviour that stopped running or is gone (it is never touched
  // through its entry), shifted up a bit. Idle entries are dropped between frames once
  // there are many. Entries are found by creation order, so an object switched off and
  // on keeps its place.
  struct HookList {
    std::vector<std::uintptr_t> items;
    std::size_t idle = 0;
    std::size_t cursor = 0;  // the entry being called, while running
    bool running = false;
  };

  template <Hook H>
  void runHook(const char* name);
  // Puts b in its hook lists or takes it out, as its state now says.
  void refreshHooks(Behaviour& b);
  void setListed(HookList& list, Behaviour& b, bool runs);
  void dropIdleEntries();
  void runFirstFrames();
  void unlinkAwaiting(Behaviour* previous, Behaviour& b);
  void reserveHookPlaces();
  void runPhysics(float dt);
  void runRoutinesAndCalls();
  void resumeRoutine(RoutineSlot& slot);
  void removeDestroyed();
  void applyPendingLoad();
  void releaseSpentBuild();
  void switchScene(const SceneData& scene);
  void switchTo(const std::string& name, std::vector<std::unique_ptr<SceneObject>> built);
  void removeObject(SceneObject& o);
  void collectRemoval(SceneObject& o, std::vector<SceneObject*>& out);
  void makeLive(SceneObject& o);
  void runCreated(SceneObject& o);
  void stopRoutinesIn(SceneObject& o);
  SceneObject* walkTagged(std::string_view tag, std::vector<SceneObject*>* all) const;

  WorldOptions options_;
  Time time_;
  Random random_;
  Log log_;
  std::shared_ptr<Assets> assets_;  // shared: destroyed here without its type being known
  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::size_t behaviourCount_ = 0;
  HookList hookLists_[HookCount];
  // By kind, Hook bits. Keyed by the type's record itself, which is one per type here: a
  // scene of ten thousand behaviours looks each up as it becomes live, and hashing the
  // type's name each time showed in the landing frame of a big switch.
  std::unordered_map<const std::type_info*, unsigned> missingHooks_;
  std::uint64_t nextOrder_ = 1;
  // Behaviours waiting for their first frame, in creation order, linked through
  // Behaviour::nextAwaiting_.
  Behaviour* awaitingHead_ = nullptr;
  Behaviour* awaitingTail_ = nullptr;
  bool runningFirstFrames_ = false;
  std::vector<SceneObject*> destroyQueue_;
  std::vector<SceneObject*> destroyScratch_, removeScratch_;
  bool removing_ = false;  // inside removeObject
  std::vector<RoutineSlot> routines_;
  std::vector<Scheduled> scheduled_;
  std::vector<LoadListener> loadListeners_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  std::vector<std::shared_ptr<void>> shared_;  // by detail::typeSlot
  struct FacilityCacheEntry {
    void* found;
    std::size_t facilities;  // how many there were when it was looked for
  };
  mutable std::vector<FacilityCacheEntry> facilityCache_;  // by detail::typeSlot
  std::unordered_set<std::string> reportedErrors_;
  std::unique_ptr<PendingLoad> pendingLoad_;
  // A landed background scene's parsed data, freed a slice a frame after the landing.
  std::shared_ptr<SceneBuild> spentBuild_;  // shared: dropped here without its type being known
  std::string sceneName_;
  TaskId nextTask_ = 1;
};

template <class T>
T* World::findComponent() const {
  for (auto& r : roots_)
    if (auto* t = r->getInChildren<T>(true)) return t;
  return nullptr;
}

}  // namespace engine
