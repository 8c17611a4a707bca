#include "render/camera.h"

#include "core/world.h"
#include "reflect/reflect.h"
#include "render/screen.h"
#include "render/sprite_drawer.h"

namespace engine {

REFLECT(Camera) {
  t.field("orthographicSize", &Camera::orthographicSize)
      .field("background", &Camera::background)
      .field("clear", &Camera::clear);
}

REFLECT(SpriteDrawer) {
  t.field("image", &SpriteDrawer::image)
      .field("tint", &SpriteDrawer::tint)
      .field("flipX", &SpriteDrawer::flipX)
      .field("flipY", &SpriteDrawer::flipY)
      .field("order", &SpriteDrawer::order)
      .field("size", &SpriteDrawer::size)
      .field("pixelsPerUnit", &SpriteDrawer::pixelsPerUnit);
}

float Camera::depth() const { return transform().position().z; }

float Camera::unitsPerPixel() const {
  auto& s = screen(world());
  return s.height() > 0 ? 2 * orthographicSize / float(s.height()) : 0;
}

Vec3 Camera::screenToWorld(Vec2 p) const {
  auto& s = screen(world());
  float k = unitsPerPixel();
  Vec3 c = transform().position();
  return {c.x + (p.x - s.width() / 2.0f) * k, c.y - (p.y - s.height() / 2.0f) * k, 0};
}

Vec2 Camera::worldToScreen(Vec3 w) const {
  auto& s = screen(world());
  float k = unitsPerPixel();
  if (k <= 0) return {0, 0};
  Vec3 c = transform().position();
  return {s.width() / 2.0f + (w.x - c.x) / k, s.height() / 2.0f - (w.y - c.y) / k};
}

Camera* Camera::main(World& world) {
  Camera* first = nullptr;
  std::vector<Camera*> all;
  for (auto& r : world.roots()) r->getAllInChildren<Camera>(all);
  for (Camera* c : all) {
    if (!c->isActiveAndEnabled() || c->object().destroyPending()) continue;
    if (c->object().tag == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

}  // namespace engine
