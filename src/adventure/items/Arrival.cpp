/*
 * Watches its own object for a jump away from where it started, announces it once, then steers an
 * edge arrow toward it. frame passes through waiting, arrived and pointing; point runs only in the
 * last stage and ends it once the object has been in view long enough.
 */
#include "adventure/items/Arrival.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_source.h"
#include "render/screen.h"

namespace game {
using namespace engine;

REFLECT(Arrival) {
  t.field("message", &Arrival::message).field("notice", &Arrival::notice).field("sound", &Arrival::sound);
  t.field("arrow", &Arrival::arrow).field("arrowImage", &Arrival::arrowImage);
  t.field("seenSeconds", &Arrival::seenSeconds);
  t.field("arrived", &Arrival::arrived_).field("pointing", &Arrival::pointing_);
}

void Arrival::firstFrame() {
  start_ = transform().position();
  if (!notice) notice = Ref<Notice>(world().findComponent<Notice>());
  if (Camera* c = Camera::main(world())) camera_ = Ref<Camera>(*c);
  for (int i = 0; i < 8; ++i) images_[i] = arrowImage + "_" + std::to_string(i) + ".svg";
  if (arrow) arrow->object().setActive(false);
}

void Arrival::frame() {
  if (!arrived_) {
    // Compares squares: 0.25 is half a unit squared, so a move of 0.5 or more counts.
    Vec3 d = transform().position() - start_;
    // A gate sets its object's place outright; anything beyond a small drift is the move.
    if (d.x * d.x + d.y * d.y < 0.25f) return;
    arrived_ = true;
    if (!message.empty() && notice) notice->Show(message);
    if (sound) sound->play();
    // Without an arrow or a main camera this stage is skipped, so point uses both unchecked.
    pointing_ = arrow && camera_;
  }
  if (pointing_) point();
}

void Arrival::point() {
  const Vec2 size = screen(world()).size();
  const Vec2 at = camera_->worldToScreen(transform().position());
  // In view with a margin: the player can see it, the arrow steps aside.
  const float margin = 0.08f * std::min(size.x, size.y);
  const bool inView = at.x > margin && at.x < size.x - margin && at.y > margin && at.y < size.y - margin;
  SceneObject& a = arrow->object();
  if (inView) {
    if (a.activeSelf()) a.setActive(false);
    // Time in view adds up over separate visits; leaving the view does not reset it.
    seen_ += time().frameDelta();
    if (seen_ >= seenSeconds) pointing_ = false;
    return;
  }
  auto* rt = a.get<RectTransform>();
  auto* area = a.parent() ? a.parent()->get<RectTransform>() : nullptr;
  if (!rt || !area) return;
  Vec2 local;
  if (!area->screenPointToLocal(at, nullptr, local)) return;
  // Along the line from the screen's middle toward the object, stopped inside the edge.
  const Rect r = area->rect();
  const Vec2 mid = r.center();
  const float halfW = r.size().x / 2 - rt->sizeDelta.x * 0.6f;
  const float halfH = r.size().y / 2 - rt->sizeDelta.y * 0.6f;
  const float dx = local.x - mid.x, dy = local.y - mid.y;
  // The tighter axis sets the scale: half sizes 400 and 200 with an offset of (800, 100) give
  // min(0.5, 2) = 0.5 and place the arrow at (400, 50). The 1e-3 floor prevents division by zero.
  const float k = std::min(halfW / std::max(std::fabs(dx), 1e-3f), halfH / std::max(std::fabs(dy), 1e-3f));
  rt->anchoredPosition = {dx * std::min(k, 1.0f), dy * std::min(k, 1.0f)};
  const float angle = std::atan2(dy, dx);
  // Rounds to the nearest 45 degree step; -90 degrees gives -2, which wraps to 6.
  int dir = int(std::lround(angle / 0.7853982f));
  dir = ((dir % 8) + 8) % 8;
  if (dir != direction_) {
    direction_ = dir;
    arrow->sprite = images_[dir];
  }
  if (!a.activeSelf()) a.setActive(true);
}

}  // namespace game
