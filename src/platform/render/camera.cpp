/*
 * Converts points between screen pixels and the scene plane, and picks cameras from a list kept
 * per world. Both conversions take their scale from unitsPerPixel and their centre from the
 * transform, so with a positive scale they undo each other in x and y. created() enters a camera
 * in the shared CameraList; main() and all() walk it through eachLive.
 */
#include "render/camera.h"

#include <algorithm>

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

// A size of 5 on a screen 720 pixels high gives 10 / 720, about 0.0139. The 0 for a screen without
// height is what worldToScreen tests before it divides.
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

namespace {
// Every camera that has been set up, in creation order. Each one comes with its life
// token, so one that is gone is dropped here without needing a hook of its own.
struct CameraList {
  struct Entry {
    Camera* camera;
    LifeToken life;
  };
  std::vector<Entry> entries;

  template <class Fn>
  void eachLive(Fn&& fn) {
    // Dead entries must go first, because the loop below dereferences the camera pointers. fn
    // returns false to stop the walk, and must not add a camera, since that would change entries
    // during the loop.
    std::erase_if(entries, [](const Entry& e) { return !e.life->alive; });
    for (const Entry& e : entries) {
      Camera* c = e.camera;
      if (c->isActiveAndEnabled() && !c->object().destroyPending() && !fn(c)) return;
    }
  }
};
}  // namespace

void Camera::created() {
  auto& list = world().shared<CameraList>().entries;
  // The token is compared as well as the address, since a new camera may reuse the memory of a
  // dead one.
  for (const auto& e : list)
    if (e.camera == this && e.life == life()) return;
  auto at = std::find_if(list.begin(), list.end(), [this](const CameraList::Entry& e) {
    return e.life->alive && e.camera->creationOrder() > creationOrder();
  });
  list.insert(at, CameraList::Entry{this, life()});
}

Camera* Camera::main(World& world) {
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  world.shared<CameraList>().eachLive([&](Camera* c) {
    if (!first) first = c;
    if (c->object().tag == "MainCamera") {
      tagged = c;
      return false;
    }
    return true;
  });
  return tagged ? tagged : first;
}

void Camera::all(World& world, std::vector<Camera*>& out) {
  out.clear();
  world.shared<CameraList>().eachLive([&](Camera* c) {
    out.push_back(c);
    return true;
  });
}

}  // namespace engine
