#include <map>
#include <vector>

#include "assets/assets.h"
#include "assets/instantiate.h"
#include "net/network_impl.h"
#include "net/network_view.h"
#include "reflect/reflect.h"

// Objects across phones: views and their ids, spawns, remote calls and the owned views'
// state streams, both ways. Room traffic goes out only while the phone is in its room.
namespace engine::net {

void Network::dropRoomObjects() {
  // Objects of the room do not outlive it here; scene views stay with their scene.
  if (!world_) return;
  std::vector<SceneObject*> doomed;
  for (auto& [id, v] : impl_->views)
    if (v->spawned_) {
      SceneObject* o = &v->object();
      while (o->parent()) o = o->parent();
      doomed.push_back(o);
    }
  for (SceneObject* o : doomed) world_->destroy(*o);
}
namespace {
std::vector<NetworkView*> viewsIn(SceneObject& root) {
  std::vector<NetworkView*> out;
  root.getAllInChildren<NetworkView>(out, true);
  return out;
}
}  // namespace

Ref<SceneObject> Network::spawn(std::string_view templatePath, Vec3 position, float rotation, int group, Value data) {
  World* w = world_ ? world_ : World::current();
  if (!w) return {};
  std::string path(templatePath);
  if (!np::isSafeTemplatePath(path) || !w->assets().isTemplatePath(path)) {
    w->log().write("Spawn: '" + path + "' is not a template path");
    return {};
  }
  if (!data.is_array()) data = Value::array({data});
  std::unique_ptr<SceneObject> staged;
  try {
    staged = buildObject(*w, w->assets().templ(path).root(), w->assets().templ(path).file());
  } catch (const std::exception& e) {
    w->log().write(e.what());
    return {};
  }
  staged->transform.localPosition = position;
  staged->transform.localRotation = rotation;
  auto views = viewsIn(*staged);
  // A block of free ids in this actor's range; offline phones use a range the service
  // never hands out.
  int base = localActor_ > 0 ? localActor_ * np::kViewsPerActor : np::kMaxActor * np::kViewsPerActor;
  int count = static_cast<int>(views.size());
  int first = 0;
  for (int tries = 0; tries < np::kViewsPerActor && count > 0; ++tries) {
    int start = impl_->nextView;
    if (start + count > np::kViewsPerActor) start = 1;
    impl_->nextView = start + count;
    bool free = true;
    for (int i = 0; i < count; ++i) free = free && !impl_->views.count(base + start + i);
    if (free) {
      first = base + start;
      break;
    }
  }
  if (count > 0 && first == 0) {
    w->log().write("Spawn: no free view ids for '" + path + "'");
    return {};
  }
  for (int i = 0; i < count; ++i) {
    NetworkView* v = views[i];
    v->viewID = first + i;
    v->spawned_ = true;
    v->owner_ = localActor_;
    v->group_ = group;
    v->spawnData_ = data;
    v->templatePath_ = path;
  }
  if (room_ && roomState_ == RoomState::In) {
    np::Spawn s{path, first == 0 ? base + 1 : first, count, position.x, position.y, position.z, rotation, group,
                toRaw(data)};
    queue(s);
  }
  return Ref<SceneObject>(w->adopt(std::move(staged), nullptr));
}

void Network::announceOwnObjects() {
  // Back in the room: a spawn sent just before the link died, or made while away (when
  // nothing goes out), never reached the service. Each own object is told again as it
  // stands now; the service keeps the ones it has and takes the rest, and the others'
  // phones skip what they show already.
  std::map<SceneObject*, std::vector<NetworkView*>> byRoot;
  for (auto& [id, v] : impl_->views)
    if (v->spawned_ && v->owner_ == localActor_) {
      SceneObject* o = &v->object();
      while (o->parent()) o = o->parent();
      if (!o->destroyPending()) byRoot[o].push_back(v);
    }
  std::map<int, np::Spawn> spawns;  // by first id, so that they go out in one order
  for (auto& [root, views] : byRoot) {
    NetworkView* first = views.front();  // the views map is ordered: the lowest id
    const Vec3 at = root->transform.localPosition;
    spawns.emplace(first->viewID, np::Spawn{first->templatePath_, first->viewID, static_cast<int>(views.size()), at.x,
                                            at.y, at.z, root->transform.localRotation, first->group_,
                                            toRaw(first->spawnData_)});
  }
  for (auto& [id, s] : spawns) queue(s);
}

void Network::spawnFromService(const np::SpawnFrom& m) {
  World& w = *world_;
  const np::Spawn& s = m.spawn;
  if (!np::isSafeTemplatePath(s.path) || !w.assets().isTemplatePath(s.path)) {
    w.log().write("Spawn from actor " + std::to_string(m.owner) + ": '" + s.path + "' is not a template path");
    return;
  }
  Value data;
  if (!fromRaw(s.data, data) || !(data.is_array() || data.is_null())) {
    ++counters_.malformed;
    return;
  }
  std::unique_ptr<SceneObject> staged;
  try {
    staged = buildObject(w, w.assets().templ(s.path).root(), w.assets().templ(s.path).file());
  } catch (const std::exception& e) {
    w.log().write(e.what());
    return;
  }
  auto views = viewsIn(*staged);
  if (static_cast<int>(views.size()) != s.viewCount) {
    w.log().write("Spawn from actor " + std::to_string(m.owner) + ": '" + s.path + "' has " +
                  std::to_string(views.size()) + " views here, " + std::to_string(s.viewCount) + " there");
    return;
  }
  // After a rejoin the service tells again what this phone has had all along.
  if (NetworkView* v = findView(s.firstViewId); v && v->spawned_ && v->owner_ == m.owner) return;
  for (int i = 0; i < s.viewCount; ++i)
    if (impl_->views.count(s.firstViewId + i)) {
      w.log().write("Spawn from actor " + std::to_string(m.owner) + ": view " + std::to_string(s.firstViewId + i) +
                    " exists already");
      return;
    }
  staged->transform.localPosition = Vec3(s.x, s.y, s.z);
  staged->transform.localRotation = s.rotation;
  for (int i = 0; i < s.viewCount; ++i) {
    NetworkView* v = views[i];
    v->viewID = s.firstViewId + i;
    v->spawned_ = true;
    v->owner_ = m.owner;
    v->group_ = s.group;
    v->spawnData_ = data.is_null() ? Value::array() : data;
    v->templatePath_ = s.path;
  }
  w.adopt(std::move(staged), nullptr);
}

void Network::callFromService(const np::CallFrom& m) {
  NetworkView* v = findView(m.viewId);
  Value args;
  if (!fromRaw(m.args, args) || !args.is_array()) {
    ++counters_.malformed;
    return;
  }
  if (!v) {
    ++counters_.callsDropped;
    world_->log().write("Remote call '" + m.method + "' for view " + std::to_string(m.viewId) +
                        ", which is not here, dropped");
    return;
  }
  runCall(*v, m.method, args, m.sender);
}

void Network::stateFromService(const np::StateFrom& m) {
  NetworkView* v = findView(m.viewId);
  Value values;
  if (!v || v->ownerActor() != m.sender || !fromRaw(m.values, values) || !values.is_array()) {
    ++counters_.statesDropped;
    return;
  }
  StateStream s(std::move(values));
  for (StreamObserver* o : v->observers()) {
    auto read = [&] { o->readState(s); };
    if (auto* b = dynamic_cast<Behaviour*>(o)) world_->guard(*b, "readState", read);
    else read();
  }
}

NetworkView* Network::findView(int viewId) const {
  auto it = impl_->views.find(viewId);
  return it == impl_->views.end() ? nullptr : it->second;
}

void Network::removeObjectsOf(int actor) {
  std::vector<SceneObject*> doomed;
  for (auto& [id, v] : impl_->views)
    if (v->spawned_ && v->owner_ == actor) {
      // The spawned root: the view's topmost ancestor.
      SceneObject* o = &v->object();
      while (o->parent()) o = o->parent();
      doomed.push_back(o);
    }
  for (SceneObject* o : doomed) world_->destroy(*o);
}

void Network::sendCall(NetworkView& view, std::string_view method, Target target, const Value& args) {
  bool runHere = target == Target::All || (target == Target::MasterClient && (isRoomMaster() || !room_));
  // Away from the service, a call would reach it ahead of the rejoin, outside any room:
  // the match is set straight once the phone is back.
  bool sendOut = room_ && roomState_ == RoomState::In && !(target == Target::MasterClient && isRoomMaster());
  if (sendOut) {
    Bytes b = np::encode(np::ClientMessage{
        np::Call{view.viewID, static_cast<np::CallTarget>(target), std::string(method), toRaw(args)}});
    if (view.viewID <= 0) {
      if (world_) world_->log().write("Remote call '" + std::string(method) + "': the view has no id");
    } else {
      impl_->outReliable.push_back(std::move(b));
    }
  }
  if (runHere) runCall(view, method, args, localActor_);
}

void Network::runCall(NetworkView& view, std::string_view method, const Value& args, int sender) {
  World& w = view.world();
  SceneObject& o = view.object();
  bool found = false;
  // Calls may nest (a call that sends a call to all runs it at once).
  struct SenderScope {
    int& slot;
    int saved;
    ~SenderScope() { slot = saved; }
  } scope{callSender_, std::exchange(callSender_, sender)};
  for (std::size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    const reflect::TypeInfo* t = c->typeInfo();
    const reflect::TypeInfo* owner = nullptr;
    const reflect::MethodInfo* m = t ? t->rpc(method, &owner) : nullptr;
    if (!m) continue;
    found = true;
    auto run = [&] {
      try {
        reflect::invoke(*c, *m, *owner, args);
      } catch (const reflect::ArgumentError& e) {
        ++counters_.callsDropped;
        w.log().write("Remote call '" + std::string(method) + "' on '" + o.path() + "' dropped: " + e.what());
      }
    };
    if (auto* b = dynamic_cast<Behaviour*>(c)) w.guard(*b, "remote call", run);
    else run();
  }
  if (!found) {
    ++counters_.callsDropped;
    w.log().write("Remote call '" + std::string(method) + "' is not registered on '" + o.path() + "'");
  }
}
void Network::writeStates() {
  World& w = *world_;
  for (auto& [id, v] : impl_->views) {
    if (!v->isMine() || !v->object().activeInHierarchy() || v->object().destroyPending()) continue;
    auto observers = v->observers();
    if (observers.empty()) continue;
    StateStream s;
    for (StreamObserver* o : observers) {
      auto write = [&] { o->writeState(s); };
      if (auto* b = dynamic_cast<Behaviour*>(o)) w.guard(*b, "writeState", write);
      else write();
    }
    if (s.values().empty()) continue;
    impl_->outStates.push_back(np::encode(np::ClientMessage{np::State{id, toRaw(s.values())}}));
  }
}

int NetworkView::ownerActor() const {
  if (spawned_) return owner_;
  const Network* n = object().world().findFacility<Network>();
  const Room* r = n ? n->currentRoom() : nullptr;
  return r ? r->roomMasterActor() : 0;
}

bool NetworkView::isMine() const {
  const Network* n = object().world().findFacility<Network>();
  if (!n || !n->inRoom()) return true;
  return ownerActor() == n->localActor();
}

void NetworkView::callWith(std::string_view method, Target target, const Value& args) {
  Network::of(world()).sendCall(*this, method, target, args);
}

std::vector<StreamObserver*> NetworkView::observers() const {
  std::vector<StreamObserver*> out;
  if (!observed.empty()) {
    for (auto& r : observed)
      if (auto* o = dynamic_cast<StreamObserver*>(r.get())) out.push_back(o);
    return out;
  }
  for (auto& c : object().components())
    if (auto* o = dynamic_cast<StreamObserver*>(c.get())) out.push_back(o);
  return out;
}


}  // namespace engine::net
