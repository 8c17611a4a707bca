#include "core/world.h"

#include <algorithm>

#include "core/world_internal.h"
#include "core/type_seam.h"

namespace engine {
namespace {
thread_local World* currentWorld = nullptr;
}  // namespace

CurrentWorld::CurrentWorld(World* w) : previous(currentWorld) { currentWorld = w; }
CurrentWorld::~CurrentWorld() { currentWorld = previous; }


World* World::current() { return currentWorld; }

std::size_t detail::nextTypeSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

World::World(WorldOptions options)
    : options_(std::move(options)), random_(options_.seed) {}

World::~World() {
  CurrentWorld scope(this);
  for (auto& slot : routines_)
    if (slot.handle) slot.handle.destroy();
  routines_.clear();
  scheduled_.clear();
  pendingLoad_.reset();
  for (auto& list : hookLists_) list = {};
  roots_.clear();
  facilities_.clear();
}

// One frame, in this order:
//  1. network messages are dispatched (unless a scene load holds them)
//  2. firstFrame() of behaviours that have not had it, in creation order
//  3. the physics steps that are due: physicsStep() of all, then the physics facility
//     pushes moved transforms, steps, pulls bodies back and delivers contacts
//  4. pointer events
//  5. frame() of all
//  6. routines and scheduled calls that are due
//  7. lateFrame() of all, then animation and sound
//  8. drawing
//  9. destroyed objects are removed; a scene load asked for takes effect
void World::runFrame(float dt) {
  CurrentWorld scope(this);
  time_.frame_ += 1;
  time_.frameDelta_ = dt;
  dt *= std::max(0.0f, time_.timeScale);
  time_.delta_ = dt;
  time_.now_ += dt;

  eachFacility(facilities_, [&](Facility& f) { f.beginFrame(*this); });
  eachFacility(facilities_, [&](Facility& f) { f.dispatchNetwork(*this); });
  runFirstFrames();
  runPhysics(dt);
  time_.delta_ = dt;
  eachFacility(facilities_, [&](Facility& f) { f.pointerEvents(*this); });
  runHook<FrameHook>("frame");
  runRoutinesAndCalls();
  runHook<LateFrameHook>("lateFrame");
  eachFacility(facilities_, [&](Facility& f) { f.afterLateFrame(*this); });
  eachFacility(facilities_, [&](Facility& f) { f.draw(*this); });
  removeDestroyed();
  applyPendingLoad();
  removeDestroyed();
  dropIdleEntries();
  eachFacility(facilities_, [&](Facility& f) { f.endFrame(*this); });
}

// ---- the per-frame hooks' lists ----
//
// A pass calls its list by position and looks at each entry as it comes to it, so that
// what the pass's own hooks change counts as it would walking every behaviour: one that
// stops running is skipped, one that starts running (an object switched on) is called
// if it comes after the one that switched it on. Objects made during the pass have not
// had their first frame, so they wait for the next frame.

namespace {
constexpr std::uintptr_t kIdle = 1;
}

template <World::Hook H>
void World::runHook(const char* name) {
  HookList& list = hookLists_[H];
  if (list.running) return;  // a hook that runs a frame of its own world gets no nested pass
  struct Running {
    HookList& l;
    ~Running() { l.running = false; }
  } running{list};
  list.running = true;
  for (list.cursor = 0; list.cursor < list.items.size(); ++list.cursor) {
    const std::uintptr_t e = list.items[list.cursor];
    if (e & kIdle) continue;
    Behaviour* b = reinterpret_cast<Behaviour*>(e);
    if (!b->enabled) continue;
    if constexpr (H == PhysicsStepHook) guard(*b, name, [b] { b->physicsStep(); });
    else if constexpr (H == FrameHook) guard(*b, name, [b] { b->frame(); });
    else guard(*b, name, [b] { b->lateFrame(); });
  }
}

void World::refreshHooks(Behaviour& b) {
  const SceneObject& o = *b.object_;
  const bool runs = b.order_ != 0 && b.life_.alive() && b.hadFirstFrame_ && o.live_ && o.activeInHierarchy_ &&
                    !o.destroyPending_;
  if (runs == b.listed_) return;
  b.listed_ = runs;
  for (unsigned h = 0; h < HookCount; ++h)
    if (b.hooks_ & (1u << h)) setListed(hookLists_[h], b, runs);
}

namespace {
// The creation order an entry stands for: its behaviour's, or the one kept in an idle place.
std::uint64_t orderOf(std::uintptr_t e) {
  return e & kIdle ? static_cast<std::uint64_t>(e >> 1) : reinterpret_cast<const Behaviour*>(e)->creationOrder();
}
std::uintptr_t idlePlace(std::uint64_t order) { return static_cast<std::uintptr_t>(order << 1) | kIdle; }
}  // namespace

void World::setListed(HookList& list, Behaviour& b, bool runs) {
  const auto self = reinterpret_cast<std::uintptr_t>(&b);
  // The newest behaviour goes at the end: most changes are these.
  if (runs && (list.items.empty() || orderOf(list.items.back()) < b.order_)) {
    list.items.push_back(self);
    return;
  }
  auto at = std::lower_bound(list.items.begin(), list.items.end(), b.order_,
                             [](std::uintptr_t e, std::uint64_t order) { return orderOf(e) < order; });
  const auto i = static_cast<std::size_t>(at - list.items.begin());
  if (at != list.items.end() && orderOf(*at) == b.order_) {
    const bool idle = *at & kIdle;
    if (runs && idle) {
      *at = self;
      --list.idle;
    } else if (!runs && !idle) {
      *at = idlePlace(b.order_);
      ++list.idle;
    }
    return;
  }
  if (!runs) return;
  list.items.insert(at, self);
  // In front of the running pass's place: it had its turn already.
  if (list.running && i <= list.cursor) ++list.cursor;
}

void World::hookMissing(Behaviour& b, Hook hook) {
  const unsigned bit = 1u << hook;
  missingHooks_[&typeid(b)] |= bit;
  if (!(b.hooks_ & bit)) return;
  b.hooks_ &= static_cast<unsigned char>(~bit);
  if (b.listed_) setListed(hookLists_[hook], b, false);
}

void World::dropIdleEntries() {
  for (HookList& list : hookLists_) {
    // Idle entries cost a skipped word each in a pass: let them be a quarter at most.
    if (list.running || list.idle < 64 || list.idle * 4 < list.items.size()) continue;
    std::erase_if(list.items, [](std::uintptr_t e) { return e & kIdle; });
    list.idle = 0;
  }
}

void World::runFirstFrames() {
  // The queue runs through the behaviours themselves, so that a big scene's landing asks
  // the heap for no list of them: those done leave it, those still inactive stay, and
  // those a firstFrame() makes are appended and wait for the next frame.
  Behaviour* const last = awaitingTail_;
  if (!last || runningFirstFrames_) return;
  runningFirstFrames_ = true;
  reserveHookPlaces();
  Behaviour* previous = nullptr;
  for (Behaviour* b = awaitingHead_; b;) {
    Behaviour* const next = b->nextAwaiting_;
    const bool wasLast = b == last;
    if (!b->isActiveAndEnabled()) {
      previous = b;
    } else {
      unlinkAwaiting(previous, *b);
      b->hadFirstFrame_ = true;
      refreshHooks(*b);
      guard(*b, "firstFrame", [&] { b->firstFrame(); });
    }
    if (wasLast) break;
    b = next;
  }
  runningFirstFrames_ = false;
}

void World::unlinkAwaiting(Behaviour* previous, Behaviour& b) {
  (previous ? previous->nextAwaiting_ : awaitingHead_) = b.nextAwaiting_;
  if (awaitingTail_ == &b) awaitingTail_ = previous;
  b.nextAwaiting_ = nullptr;
}

// A scene's worth of behaviours reaching their first frame together enter the hook lists
// together: room for all of them at once, rather than a list doubling its way up.
void World::reserveHookPlaces() {
  std::size_t wanted[HookCount] = {};
  for (Behaviour* b = awaitingHead_; b; b = b->nextAwaiting_)
    if (b->isActiveAndEnabled())
      for (unsigned h = 0; h < HookCount; ++h) wanted[h] += (b->hooks_ >> h) & 1u;
  for (unsigned h = 0; h < HookCount; ++h) {
    auto& items = hookLists_[h].items;
    if (items.size() + wanted[h] > items.capacity()) items.reserve(std::max(items.size() + wanted[h], 2 * items.capacity()));
  }
}

void World::runPhysics(float dt) {
  time_.physicsDebt_ += dt;
  const double step = time_.fixedStep;
  int steps = 0;
  // A small tolerance: frames of exactly one step must not drift into skipping one.
  while (time_.physicsDebt_ + 1e-9 >= step) {
    if (steps == time_.maxStepsPerFrame) {
      time_.physicsDebt_ = 0;  // a frame this long drops the rest rather than spiral
      break;
    }
    time_.physicsDebt_ -= step;
    ++steps;
    time_.delta_ = time_.fixedStep;
    runHook<PhysicsStepHook>("physicsStep");
    eachFacility(facilities_, [&](Facility& f) { f.stepPhysics(*this, time_.fixedStep); });
  }
  if (time_.physicsDebt_ < 0) time_.physicsDebt_ = 0;
}

// ---- errors ----

void World::reportHookError(Behaviour& b, const char* hook, const std::exception& e) {
  std::string key;
  std::string line;
  if (auto* missing = dynamic_cast<const MissingReference*>(&e)) {
    std::string field = typeSeam().fieldHolding ? typeSeam().fieldHolding(b, missing->ref()) : std::string();
    if (field.empty()) field = "(not a reflected field)";
    key = std::to_string(reinterpret_cast<std::uintptr_t>(&b)) + "|" + field;
    line = "Missing reference: object '" + b.object().path() + "', behaviour '" + b.typeName() + "', field '" +
           field + "' (in " + hook + ")";
  } else {
    key = std::to_string(reinterpret_cast<std::uintptr_t>(&b)) + "|" + hook + "|" + e.what();
    line = "Error in " + std::string(hook) + ": object '" + b.object().path() + "', behaviour '" + b.typeName() +
           "': " + e.what();
  }
  if (reportedErrors_.insert(key).second) log_.error(line);
}

// ---- objects ----

SceneObject& World::createObject(std::string name, SceneObject* parent) {
  auto o = std::make_unique<SceneObject>(*this, std::move(name));
  return adopt(std::move(o), parent);
}

SceneObject& World::adopt(std::unique_ptr<SceneObject> staged, SceneObject* parent) {
  SceneObject& o = *staged;
  o.parent_ = parent;
  (parent ? parent->childList() : roots_).push_back(std::move(staged));
  o.refreshActive(parent ? parent->activeInHierarchy_ : true);
  makeLive(o);
  runCreated(o);
  return o;
}

void World::makeLive(SceneObject& o) {
  o.live_ = true;
  for (auto& c : o.components_) componentAdded(*c);
  for (auto& ch : o.children()) makeLive(*ch);
}

void World::componentAdded(Component& c) {
  if (!c.type_ && typeSeam().find) c.type_ = typeSeam().find(std::type_index(typeid(c)));
  if (auto* b = c.asBehaviour()) {
    b->order_ = nextOrder_++;
    if (auto known = missingHooks_.find(&typeid(*b)); known != missingHooks_.end())
      b->hooks_ &= static_cast<unsigned char>(~known->second);
    ++behaviourCount_;
    (awaitingTail_ ? awaitingTail_->nextAwaiting_ : awaitingHead_) = b;
    awaitingTail_ = b;
  }
  eachFacility(facilities_, [&](Facility& f) { f.componentAdded(c); });
  // A component added by code to a live, active object is set up at once.
  if (auto* b = c.asBehaviour(); b && !b->created_ && c.object().live_ && c.object().activeInHierarchy() &&
                                              c.object().createdRun_) {
    b->created_ = true;
    guard(*b, "created", [&] { b->created(); });
  }
}

// created() runs for the active part of a tree, parents first, in component order.
// Objects that start inactive are set up when they first become active.
void World::runCreated(SceneObject& o) {
  if (!o.activeInHierarchy_) return;
  o.createdRun_ = true;
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    auto* b = o.components_[i]->asBehaviour();
    if (!b || b->created_) continue;
    b->created_ = true;
    guard(*b, "created", [&] { b->created(); });
    if (o.destroyPending_) return;
  }
  for (std::size_t i = 0; i < o.children().size(); ++i) runCreated(*o.children()[i]);
}

void World::notifyActiveChanged(SceneObject& o) {
  for (auto& c : o.components_)
    if (auto* b = c->asBehaviour()) refreshHooks(*b);
  if (o.activeInHierarchy_) runCreated(o);
  else stopRoutinesIn(o);
  eachFacility(facilities_, [&](Facility& f) { f.activeChanged(o); });
}

void World::notifyParentChanged(SceneObject& o) {
  eachFacility(facilities_, [&](Facility& f) { f.parentChanged(o); });
}

void World::destroy(SceneObject& o) {
  if (o.destroyPending_) return;
  // Reused: destroying a scene's objects one by one asks the heap for nothing each.
  std::vector<SceneObject*>& all = destroyScratch_;
  all.clear();
  collectRemoval(o, all);
  for (SceneObject* p : all) {
    p->destroyPending_ = true;
    for (auto& c : p->components_)
      if (auto* b = c->asBehaviour()) refreshHooks(*b);
  }
  destroyQueue_.push_back(&o);
}

void World::collectRemoval(SceneObject& o, std::vector<SceneObject*>& out) {
  out.push_back(&o);
  for (auto& ch : o.children()) collectRemoval(*ch, out);
}

void World::removeDestroyed() {
  while (!destroyQueue_.empty()) {
    std::vector<SceneObject*> queue;
    queue.swap(destroyQueue_);
    // The objects stay in their parents' lists until the whole batch has been through
    // removeObject, and then leave them in one pass per list: a scene of thousands of
    // objects goes in linear time, not one search and shift of the list per object.
    std::vector<SceneObject*> parents;
    bool fromRoots = false;
    for (SceneObject* o : queue) {
      if (o->removing_) continue;  // inside a tree removed earlier in this batch
      removeObject(*o);
      if (o->parent_) parents.push_back(o->parent_);
      else fromRoots = true;
    }
    for (Behaviour *b = awaitingHead_, *previous = nullptr; b;) {
      Behaviour* const next = b->nextAwaiting_;
      if (b->object().removing_) unlinkAwaiting(previous, *b);
      else previous = b;
      b = next;
    }
    for (auto& s : routines_)
      if (s.handle && !s.ownerLife->alive) {
        s.handle.destroy();
        s.handle = {};
      }
    // A parent that goes itself takes its list with it; the others are never freed here.
    std::erase_if(parents, [](SceneObject* p) { return p->removing_; });
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    auto leaving = [](const std::unique_ptr<SceneObject>& c) { return c->removing_; };
    for (SceneObject* p : parents) std::erase_if(p->childList(), leaving);
    if (fromRoots) std::erase_if(roots_, leaving);
  }
}

void World::removeObject(SceneObject& o) {
  // Reused, as in destroy(); a removal that a destroyed() hook sets off (one that builds
  // a scene now) takes a list of its own.
  std::vector<SceneObject*> own;
  const bool nested = removing_;
  std::vector<SceneObject*>& all = nested ? own : removeScratch_;
  struct Removing {
    bool& flag;
    bool was;
    ~Removing() { flag = was; }
  } removing{removing_, nested};
  removing_ = true;
  all.clear();
  collectRemoval(o, all);
  // Children removed earlier in this batch are still listed under o, but gone already.
  std::erase_if(all, [](SceneObject* p) { return p->removing_; });
  // destroyed() of every behaviour that was set up, children before parents' removal.
  for (SceneObject* p : all)
    for (auto& c : p->components_)
      if (auto* b = c->asBehaviour(); b && b->created_)
        guard(*b, "destroyed", [&] { b->destroyed(); });
  for (SceneObject* p : all) p->removing_ = true;
  for (SceneObject* p : all) {
    for (auto& c : p->components_) {
      eachFacility(facilities_, [&](Facility& f) { f.componentRemoved(*c); });
      c->life_.end();
      if (auto* b = c->asBehaviour()) {
        refreshHooks(*b);  // out of the lists before it is freed, whatever brought it here
        if (b->order_ != 0) --behaviourCount_;
      }
    }
    p->life_.end();
  }
}

void World::keepAcrossLoads(SceneObject& o) {
  if (o.parent_) o.setParent(nullptr, true);
  o.keepAcrossLoads_ = true;
}

SceneObject* World::walkTagged(std::string_view tag, std::vector<SceneObject*>* all) const {
  std::vector<const SceneObject*> stack;
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const SceneObject* o = stack.back();
    stack.pop_back();
    if (!o->activeInHierarchy_ || o->destroyPending_) continue;
    if (o->tag == tag) {
      if (!all) return const_cast<SceneObject*>(o);
      all->push_back(const_cast<SceneObject*>(o));
    }
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

SceneObject* World::findWithTag(std::string_view tag) const { return walkTagged(tag, nullptr); }

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  walkTagged(tag, &out);
  return out;
}

namespace {
SceneObject* findById(const std::vector<std::unique_ptr<SceneObject>>& list, std::string_view id) {
  for (auto& o : list) {
    if (o->fileId() == id) return o.get();
    if (auto* f = findById(o->children(), id)) return f;
  }
  return nullptr;
}
}  // namespace

SceneObject* World::find(std::string_view path) const {
  if (path.empty()) return nullptr;
  if (path[0] == '#') {
    auto slash = path.find('/');
    SceneObject* o = findById(roots_, path.substr(1, slash == std::string_view::npos ? path.npos : slash - 1));
    if (!o || slash == std::string_view::npos) return o;
    path = path.substr(slash + 1);
    SceneObject* cur = o;
    while (cur && !path.empty()) {
      auto s = path.find('/');
      cur = cur->findChild(path.substr(0, s));
      path = s == std::string_view::npos ? std::string_view{} : path.substr(s + 1);
    }
    return cur;
  }
  const std::vector<std::unique_ptr<SceneObject>>* level = &roots_;
  SceneObject* cur = nullptr;
  while (!path.empty()) {
    auto s = path.find('/');
    std::string_view part = path.substr(0, s);
    cur = nullptr;
    for (auto& o : *level)
      if (o->name == part && !o->destroyPending_) {
        cur = o.get();
        break;
      }
    if (!cur) return nullptr;
    level = &cur->children();
    path = s == std::string_view::npos ? std::string_view{} : path.substr(s + 1);
  }
  return cur;
}

Facility& World::addFacility(std::unique_ptr<Facility> f) {
  Facility& ref = *f;
  auto pos = std::upper_bound(facilities_.begin(), facilities_.end(), f->order(),
                              [](int o, const std::unique_ptr<Facility>& x) { return o < x->order(); });
  facilities_.insert(pos, std::move(f));
  // Components that are already live register with a facility that comes late.
  std::vector<SceneObject*> stack;
  for (auto& r : roots_) stack.push_back(r.get());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (auto& c : o->components_) ref.componentAdded(*c);
    for (auto& ch : o->children()) stack.push_back(ch.get());
  }
  return ref;
}

}  // namespace engine
