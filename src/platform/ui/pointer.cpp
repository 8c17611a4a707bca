#include "ui/pointer.h"

#include <algorithm>

#include "core/world.h"
#include "input/input.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/sprite_drawer.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

namespace engine {

void installPointerInput(World& world) {
  world.facility<Input>();
  world.facility<PointerRouter>();
}

void forEachPointerHandler(SceneObject& o, const std::function<void(PointerHandler&)>& fn) {
  // Handlers may add or remove components; take the list first.
  std::vector<Behaviour*> list;
  for (auto& c : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && dynamic_cast<PointerHandler*>(b)) list.push_back(b);
  std::vector<LifeToken> lives;
  for (auto* b : list) lives.push_back(b->life());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!lives[i]->alive || !list[i]->isActiveAndEnabled()) continue;
    Behaviour* b = list[i];
    b->world().guard(*b, "pointer event", [&] { fn(*dynamic_cast<PointerHandler*>(b)); });
  }
}

namespace {

bool live(const SceneObject& o) { return o.activeInHierarchy() && !o.destroyPending(); }

bool hasHandler(const SceneObject& o) {
  for (auto& c : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->enabled && dynamic_cast<PointerHandler*>(b)) return true;
  return false;
}

// The nearest object from o up through its parents that handles the pointer.
SceneObject* handlerOf(SceneObject* o) {
  for (; o; o = o->parent())
    if (hasHandler(*o)) return o;
  return nullptr;
}

bool takesPointer(const SceneObject& o) {
  if (auto* img = o.get<Image>(); img && img->enabled && img->receivesPointer) return true;
  if (auto* t = o.get<Text>(); t && t->enabled && t->receivesPointer) return true;
  return false;
}

// The elements of a canvas in drawing order (parents before children, later siblings
// over earlier ones).
void collect(SceneObject& o, std::vector<SceneObject*>& out) {
  if (!live(o)) return;
  out.push_back(&o);
  for (auto& ch : o.children()) collect(*ch, out);
}

struct CanvasEntry {
  Canvas* canvas;
  std::size_t sceneIndex;
};

std::vector<CanvasEntry> liveCanvases(World& w) {
  std::vector<Canvas*> all;
  for (auto& r : w.roots()) r->getAllInChildren<Canvas>(all);
  std::vector<CanvasEntry> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    Canvas* c = all[i];
    if (!c->isActiveAndEnabled() || c->object().destroyPending()) continue;
    // A canvas inside another is one of its elements.
    bool nested = false;
    for (SceneObject* p = c->object().parent(); p; p = p->parent())
      if (p->get<Canvas>()) nested = true;
    if (!nested) out.push_back({c, i});
  }
  return out;
}

SceneObject* hitCanvas(Canvas& c, Vec2 screen, const Camera* cam) {
  std::vector<SceneObject*> elems;
  collect(c.object(), elems);
  for (auto it = elems.rbegin(); it != elems.rend(); ++it) {
    SceneObject* e = *it;
    if (!takesPointer(*e)) continue;
    // An element without a rectangle of its own is a group, never hit itself.
    RectTransform* rt = e->get<RectTransform>();
    Vec2 l;
    if (rt && rt->screenPointToLocal(screen, cam, l) && rt->rect().contains(l)) return e;
  }
  return nullptr;
}

int drawOrderOf(const SceneObject& o) {
  for (const SceneObject* p = &o; p; p = p->parent())
    if (auto* d = p->get<SpriteDrawer>()) return d->order;
  return 0;
}

}  // namespace

SceneObject* PointerRouter::hit(World& w, Vec2 screen, Camera** cameraOut) {
  return hitAt(w, screen, cameraOut, nullptr);
}

SceneObject* PointerRouter::hitAt(World& w, Vec2 screen, Camera** cameraOut, bool* onCanvas) {
  if (cameraOut) *cameraOut = nullptr;
  if (onCanvas) *onCanvas = false;
  auto canvases = liveCanvases(w);
  std::vector<CanvasEntry> onScreen, inScene;
  for (auto& e : canvases) (e.canvas->space == CanvasSpace::Screen ? onScreen : inScene).push_back(e);
  // Higher sort order first; for equal orders the later canvas lies on top.
  std::stable_sort(onScreen.begin(), onScreen.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
    if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder > b.canvas->sortOrder;
    return a.sceneIndex > b.sceneIndex;
  });
  for (auto& e : onScreen)
    if (SceneObject* o = hitCanvas(*e.canvas, screen, nullptr)) {
      if (onCanvas) *onCanvas = true;
      return o;
    }

  Camera* cam = Camera::main(w);
  if (!cam) return nullptr;
  std::reverse(inScene.begin(), inScene.end());
  for (auto& e : inScene)
    if (SceneObject* o = hitCanvas(*e.canvas, screen, cam)) {
      if (cameraOut) *cameraOut = cam;
      if (onCanvas) *onCanvas = true;
      return o;
    }

  Vec3 p = cam->screenToWorld(screen);
  std::vector<SceneObject*> found;
  if (hitTest_) {
    found = hitTest_(w, p.xy());
  } else if (auto* physics = w.findFacility<Physics2D>()) {
    for (Collider2D* c : physics->overlapPoint(p.xy()))
      if (c->isActiveAndEnabled()) found.push_back(&c->object());
  }
  SceneObject* best = nullptr;
  int bestOrder = 0;
  for (SceneObject* o : found) {
    if (!o || !live(*o)) continue;
    int order = drawOrderOf(*o);
    // The one drawn on top takes the pointer; among equals, the later one.
    if (!best || order >= bestOrder) best = o, bestOrder = order;
  }
  if (best && cameraOut) *cameraOut = cam;
  return best;
}

SceneObject* PointerRouter::target(World& w, Vec2 screen, Camera** cameraOut) {
  return handlerOf(hit(w, screen, cameraOut));
}

SceneObject* PointerRouter::pressed() const { return lastPressed_.get(); }

SceneObject* PointerRouter::hovered() const {
  for (auto& t : tracks_)
    if (t.id == lastMoved_) return t.hovered.get();
  return nullptr;
}

bool PointerRouter::isPressing(const SceneObject* o) const {
  for (auto& t : tracks_)
    if (o && t.pressed.get() == o) return true;
  return false;
}

PointerRouter::Track& PointerRouter::track(PointerId id) {
  for (auto& t : tracks_)
    if (t.id == id) return t;
  tracks_.push_back(Track{});
  tracks_.back().id = id;
  return tracks_.back();
}

int PointerRouter::hoverCount(const SceneObject* o) const {
  int n = 0;
  for (auto& t : tracks_)
    if (o && t.hovered.get() == o) ++n;
  return n;
}

void PointerRouter::hover(World& w, Track& t, SceneObject* target, Camera* cam, Vec2 p) {
  (void)w;
  if (target == t.hovered.get()) return;
  PointerEvent e;
  e.position = p;
  e.pressPosition = t.pressPosition;
  // Handlers may press, move or add pointers: keep what this pointer needs by value.
  PointerId id = t.id;
  if (SceneObject* old = t.hovered.get()) {
    e.camera = t.hoverCamera.get();
    e.pressCamera = t.pressCamera.get();
    e.target = old;
    t.hovered.reset();
    if (hoverCount(old) == 0) forEachPointerHandler(*old, [&](PointerHandler& h) { h.onPointerExit(e); });
  }
  Track& again = track(id);
  bool first = target && hoverCount(target) == 0;
  again.hovered = Ref<SceneObject>(target);
  again.hoverCamera = Ref<Camera>(cam);
  if (first) {
    e.camera = cam;
    e.pressCamera = again.pressCamera.get();
    e.target = target;
    forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerEnter(e); });
  }
}

void PointerRouter::press(World& w, Track& t, Vec2 p) {
  Camera* cam = nullptr;
  bool onCanvas = false;
  SceneObject* target = handlerOf(hitAt(w, p, &cam, &onCanvas));
  PointerId id = t.id;
  if (auto* in = w.findFacility<Input>()) in->setOwned(id, target && onCanvas);
  // A control keeps the finger that took it: another finger landing on it is ignored
  // (a second thumb on the stick does not snatch it), and is not a tap on the world.
  if (target && isPressing(target)) target = nullptr;
  hover(w, t, target, cam, p);
  Track& tr = track(id);
  tr.pressPosition = tr.lastPosition = p;
  tr.pressed = Ref<SceneObject>(target);
  tr.pressCamera = Ref<Camera>(cam);
  tr.down = true;
  lastPressed_ = Ref<SceneObject>(target);
  if (!target) return;
  PointerEvent e;
  e.position = e.pressPosition = p;
  e.camera = e.pressCamera = cam;
  e.target = target;
  forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerDown(e); });
}

void PointerRouter::move(World& w, Track& t, Vec2 p) {
  Camera* cam = nullptr;
  PointerId id = t.id;
  SceneObject* over = target(w, p, &cam);
  hover(w, t, over, cam, p);
  Track& tr = track(id);
  Vec2 delta = p - tr.lastPosition;
  tr.lastPosition = p;
  SceneObject* target = tr.pressed.get();
  if (!target) return;
  PointerEvent e;
  e.position = p;
  e.pressPosition = tr.pressPosition;
  e.delta = delta;
  e.camera = e.pressCamera = tr.pressCamera.get();
  e.target = target;
  forEachPointerHandler(*target, [&](PointerHandler& h) { h.onDrag(e); });
}

void PointerRouter::release(World& w, Track& t, Vec2 p) {
  SceneObject* target = t.pressed.get();
  Camera* cam = nullptr;
  SceneObject* over = PointerRouter::target(w, p, &cam);
  PointerEvent e;
  e.position = p;
  e.pressPosition = t.pressPosition;
  e.delta = p - t.lastPosition;
  e.camera = e.pressCamera = t.pressCamera.get();
  e.target = target;
  t.pressed.reset();
  t.pressCamera.reset();
  t.lastPosition = p;
  t.down = false;
  if (!target) return;
  forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerUp(e); });
  // The release may have removed or switched off what was pressed.
  if (over == target && live(*target)) forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerClick(e); });
}

void PointerRouter::pointerEvents(World& w) {
  auto* in = w.findFacility<Input>();
  if (!in) return;
  // Handlers may load scenes or switch objects: each action looks its pointer up anew.
  for (const PointerAction& a : in->pointerActions()) {
    Track& t = track(a.pointer);
    switch (a.kind) {
      case PointerAction::Down:
        lastMoved_ = a.pointer;
        press(w, t, a.position);
        break;
      case PointerAction::Move:
        lastMoved_ = a.pointer;
        if (t.pressed.get() || !(a.position == t.lastPosition)) move(w, t, a.position);
        break;
      case PointerAction::Up:
        release(w, t, a.position);
        break;
    }
  }
  // What lies under a still pointer can change (objects move, panels open): refresh the
  // hover once a frame. A lifted finger is over nothing, and is forgotten.
  for (std::size_t i = 0; i < tracks_.size();) {
    PointerId id = tracks_[i].id;
    const PointerState* s = in->pointer(id);
    if (!s || (id.touch && !s->held)) {
      hover(w, tracks_[i], nullptr, nullptr, s ? s->position : Vec2{});
      // The exit handler may have added tracks: find this one again.
      for (std::size_t j = 0; j < tracks_.size(); ++j)
        if (tracks_[j].id == id && !tracks_[j].down) {
          tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(j));
          break;
        }
      if (i < tracks_.size() && tracks_[i].id == id) ++i;
      continue;
    }
    Camera* cam = nullptr;
    SceneObject* over = target(w, s->position, &cam);
    hover(w, tracks_[i], over, cam, s->position);
    ++i;
  }
}

void PointerRouter::sceneLoadStarted(World&) {
  tracks_.clear();
  lastPressed_.reset();
}

}  // namespace engine
