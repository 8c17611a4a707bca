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
  if (cameraOut) *cameraOut = nullptr;
  auto canvases = liveCanvases(w);
  std::vector<CanvasEntry> onScreen, inScene;
  for (auto& e : canvases) (e.canvas->space == CanvasSpace::Screen ? onScreen : inScene).push_back(e);
  // Higher sort order first; for equal orders the later canvas lies on top.
  std::stable_sort(onScreen.begin(), onScreen.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
    if (a.canvas->sortOrder != b.canvas->sortOrder) return a.canvas->sortOrder > b.canvas->sortOrder;
    return a.sceneIndex > b.sceneIndex;
  });
  for (auto& e : onScreen)
    if (SceneObject* o = hitCanvas(*e.canvas, screen, nullptr)) return o;

  Camera* cam = Camera::main(w);
  if (!cam) return nullptr;
  std::reverse(inScene.begin(), inScene.end());
  for (auto& e : inScene)
    if (SceneObject* o = hitCanvas(*e.canvas, screen, cam)) {
      if (cameraOut) *cameraOut = cam;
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

void PointerRouter::hover(World& w, SceneObject* target, Camera* cam, Vec2 p) {
  if (target == hovered_.get()) return;
  PointerEvent e;
  e.position = p;
  e.pressPosition = pressPosition_;
  if (SceneObject* old = hovered_.get()) {
    e.camera = hoverCamera_.get();
    e.pressCamera = pressCamera_.get();
    e.target = old;
    hovered_.reset();
    forEachPointerHandler(*old, [&](PointerHandler& h) { h.onPointerExit(e); });
  }
  hovered_ = Ref<SceneObject>(target);
  hoverCamera_ = Ref<Camera>(cam);
  if (target) {
    e.camera = cam;
    e.pressCamera = pressCamera_.get();
    e.target = target;
    forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerEnter(e); });
  }
}

void PointerRouter::press(World& w, Vec2 p) {
  Camera* cam = nullptr;
  SceneObject* target = PointerRouter::target(w, p, &cam);
  hover(w, target, cam, p);
  pressPosition_ = lastPosition_ = p;
  pressed_ = Ref<SceneObject>(target);
  pressCamera_ = Ref<Camera>(cam);
  if (!target) return;
  PointerEvent e;
  e.position = e.pressPosition = p;
  e.camera = e.pressCamera = cam;
  e.target = target;
  forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerDown(e); });
}

void PointerRouter::move(World& w, Vec2 p) {
  Camera* cam = nullptr;
  SceneObject* over = target(w, p, &cam);
  hover(w, over, cam, p);
  Vec2 delta = p - lastPosition_;
  lastPosition_ = p;
  SceneObject* target = pressed_.get();
  if (!target) return;
  PointerEvent e;
  e.position = p;
  e.pressPosition = pressPosition_;
  e.delta = delta;
  e.camera = e.pressCamera = pressCamera_.get();
  e.target = target;
  forEachPointerHandler(*target, [&](PointerHandler& h) { h.onDrag(e); });
}

void PointerRouter::release(World& w, Vec2 p) {
  SceneObject* target = pressed_.get();
  Camera* cam = nullptr;
  SceneObject* over = PointerRouter::target(w, p, &cam);
  pressed_.reset();
  if (target) {
    PointerEvent e;
    e.position = p;
    e.pressPosition = pressPosition_;
    e.delta = p - lastPosition_;
    e.camera = e.pressCamera = pressCamera_.get();
    e.target = target;
    forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerUp(e); });
    // The release may have removed or switched off what was pressed.
    if (over == target && live(*target)) forEachPointerHandler(*target, [&](PointerHandler& h) { h.onPointerClick(e); });
  }
  lastPosition_ = p;
  pressCamera_.reset();
}

void PointerRouter::pointerEvents(World& w) {
  auto* in = w.findFacility<Input>();
  if (!in) return;
  for (const PointerAction& a : in->pointerActions()) {
    switch (a.kind) {
      case PointerAction::Down: press(w, a.position); break;
      case PointerAction::Move:
        if (pressed_.get() || !(a.position == lastPosition_)) move(w, a.position);
        break;
      case PointerAction::Up:
        release(w, a.position);
        break;
    }
  }
  // What lies under a still pointer can change (objects move, panels open): refresh the
  // hover once a frame. A lifted finger is over nothing.
  if (!in->pointerKnown()) return;
  if (in->pointerIsTouch() && !in->pointerHeld()) {
    hover(w, nullptr, nullptr, in->pointerPosition());
    return;
  }
  Camera* cam = nullptr;
  SceneObject* over = target(w, in->pointerPosition(), &cam);
  hover(w, over, cam, in->pointerPosition());
}

void PointerRouter::sceneLoadStarted(World&) {
  pressed_.reset();
  hovered_.reset();
  pressCamera_.reset();
  hoverCamera_.reset();
}

}  // namespace engine
