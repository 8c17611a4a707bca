/*
 * Works out where an element lies by walking the object tree on each call, keeping no stored
 * result. The outermost canvas above the object is found first; a recursion then runs from that
 * canvas down to the object, turning each level's anchors, offsets and scale into a frame in
 * canvas units. Screen points take the opposite path: into canvas units, then through the inverse
 * of that frame into the element's own space.
 */
#include "ui/rect_transform.h"

#include <cmath>

#include "core/scene_object.h"
#include "core/world.h"
#include "reflect/reflect.h"
#include "render/camera.h"
#include "render/screen.h"
#include "ui/canvas.h"

namespace engine {

REFLECT(RectTransform) {
  t.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .field("anchoredPosition", &RectTransform::anchoredPosition);
}

namespace {

// The outermost canvas above (or on) an object: nested canvases are plain elements.
Canvas* rootCanvas(const SceneObject& o) {
  Canvas* found = nullptr;
  for (const SceneObject* p = &o; p; p = p->parent())
    if (auto* c = p->get<Canvas>()) found = c;
  return found;
}

Rect pivotRect(Vec2 size, Vec2 pivot) { return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}; }

// The recursion climbs until it meets the object that holds canvas, so o must be that object or
// lie below it; otherwise the parent would run out and be dereferenced as null.
UiFrame frameOf(const SceneObject& o, Canvas* canvas) {
  const RectTransform* rt = o.get<RectTransform>();
  if (o.get<Canvas>() == canvas) {
    UiFrame f;
    f.canvas = canvas;
    if (canvas->space == CanvasSpace::Screen) {
      // A screen canvas covers the screen, with its origin at the lower-left corner.
      Vec2 size = canvas->canvasSize();
      f.local = {0, 0, size.x, size.y};
    } else {
      Vec2 size = rt ? rt->sizeDelta : Vec2{100, 100};
      f.local = pivotRect(size, rt ? rt->pivot : Vec2{0.5f, 0.5f});
    }
    return f;
  }
  UiFrame parent = frameOf(*o.parent(), canvas);
  Vec2 amin = rt ? rt->anchorMin : Vec2{0, 0};
  Vec2 amax = rt ? rt->anchorMax : Vec2{1, 1};
  Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
  Vec2 delta = rt ? rt->sizeDelta : Vec2{0, 0};
  Vec2 anchored = rt ? rt->anchoredPosition : Vec2{0, 0};
  const Rect& P = parent.local;
  // With a parent 800 wide and pivot 0.5, P.x is -400; anchors 0.25 and 0.75 give -200 and 200, a
  // span of 400. A sizeDelta of 20 makes the width 420, and pivot 0.5 puts the reference point at
  // 0.
  Vec2 a0{P.x + P.width * amin.x, P.y + P.height * amin.y};
  Vec2 a1{P.x + P.width * amax.x, P.y + P.height * amax.y};
  Vec2 span = a1 - a0;
  Vec2 size = span + delta;
  Vec2 at{a0.x + span.x * pivot.x, a0.y + span.y * pivot.y};
  at += anchored + o.transform.localPosition.xy();
  UiFrame f;
  f.canvas = canvas;
  // The parent's scale moves this pivot; the object's own scale does not, and acts only on points
  // inside it and on its children.
  f.origin = parent.toCanvas(at);
  f.scale = {parent.scale.x * o.transform.localScale.x, parent.scale.y * o.transform.localScale.y};
  f.local = pivotRect(size, pivot);
  return f;
}

}  // namespace

UiFrame uiFrameOf(const SceneObject& object) {
  Canvas* c = rootCanvas(object);
  if (!c) {
    UiFrame f;
    if (auto* rt = object.get<RectTransform>()) f.local = pivotRect(rt->sizeDelta, rt->pivot);
    return f;
  }
  return frameOf(object, c);
}

Rect RectTransform::rect() const { return uiFrameOf(object()).local; }

bool RectTransform::screenPointToLocal(Vec2 sp, const Camera* camera, Vec2& out) const {
  UiFrame f = uiFrameOf(object());
  if (!f.canvas) return false;
  // The last step divides by both scales, so an element flattened to nothing has no inverse.
  if (std::fabs(f.scale.x) < 1e-12f || std::fabs(f.scale.y) < 1e-12f) return false;
  Vec2 cp;
  if (f.canvas->space == CanvasSpace::Screen) {
    float k = f.canvas->scaleFactor();
    if (k <= 0) return false;
    // Pixels count down from the top, canvas units up from the bottom: on a screen 1080 high with
    // k = 2, sp.y = 80 becomes (1080 - 80) / 2 = 500.
    cp = {sp.x / k, (float(screen(world()).height()) - sp.y) / k};
  } else {
    if (!camera) return false;
    Vec3 w = camera->screenToWorld(sp);
    Vec3 l = f.canvas->transform().toLocal(w);
    if (!std::isfinite(l.x) || !std::isfinite(l.y)) return false;
    cp = l.xy();
  }
  out = {(cp.x - f.origin.x) / f.scale.x, (cp.y - f.origin.y) / f.scale.y};
  return true;
}

bool RectTransform::containsScreenPoint(Vec2 sp, const Camera* camera) const {
  Vec2 l;
  return screenPointToLocal(sp, camera, l) && rect().contains(l);
}

}  // namespace engine
