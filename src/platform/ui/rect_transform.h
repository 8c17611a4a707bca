#pragma once
// RectTransform: where a user-interface element sits inside its parent's rectangle.
//
// The anchors are fractions of the parent's rectangle; the element's size is the
// anchors' span plus sizeDelta, and anchoredPosition moves its pivot away from the
// anchors' reference point. The element's local space has its origin at its pivot, x to
// the right and y up, in canvas units; its rect runs from -pivot * size to
// (1 - pivot) * size. The object's own Transform adds its local position (an offset)
// and its local scale on top, so animations that move or scale a panel work as well.
// An object under a canvas without a RectTransform fills its parent.
#include "core/component.h"
#include "core/math.h"

namespace engine {

class Camera;
class Canvas;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the lower-left corner
  Vec2 min() const { return {x, y}; }
  Vec2 max() const { return {x + width, y + height}; }
  Vec2 size() const { return {width, height}; }
  Vec2 center() const { return {x + width / 2, y + height / 2}; }
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

// An element's placement on its canvas: canvas point = origin + scale * local point.
struct UiFrame {
  Vec2 origin;
  Vec2 scale{1, 1};
  Rect local;  // the element's rect in its own local space
  Canvas* canvas = nullptr;
  Vec2 toCanvas(Vec2 local) const { return {origin.x + scale.x * local.x, origin.y + scale.y * local.y}; }
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec2 anchoredPosition{0, 0};

  // The rect in local space (origin at the pivot). Needs the parent's size when the
  // anchors are apart; an element outside any canvas uses sizeDelta alone.
  Rect rect() const;
  Vec2 size() const { return rect().size(); }

  // A screen point (pixels, top-left origin) in this element's local space. camera is
  // the one that sees a canvas in the scene; a screen canvas needs none. False when the
  // point cannot be converted: no canvas, a scene canvas without a camera, a zero scale.
  bool screenPointToLocal(Vec2 screenPoint, const Camera* camera, Vec2& out) const;
  // Whether a screen point falls inside the rect.
  bool containsScreenPoint(Vec2 screenPoint, const Camera* camera) const;
};

// Placement of any object under a canvas (nullopt-like: frame.canvas is null when the
// object is under none).
UiFrame uiFrameOf(const SceneObject& object);

}  // namespace engine
