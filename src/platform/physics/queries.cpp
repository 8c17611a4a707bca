// Queries: rays and points against the colliders in the simulation, brought up to date
// with the scene first.
#include <algorithm>

#include "physics/physics_impl.h"

namespace engine {
using namespace physics_internal;

bool Physics2D::Impl::ReportFixture(b2Fixture* f) {
  found.push_back(f);
  return true;
}

float Physics2D::Impl::ClosestRay::ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) {
  Collider2D* c = colliderOf(f);
  if (!c || (f->IsSensor() && !hitTriggers)) return -1;
  // Equal distances go to the collider made first, so the answer does not depend on
  // the tree's layout.
  if (best && frac == fraction && colliderOf(best)->serial_ < c->serial_) return fraction;
  best = f;
  point = p;
  normal = n;
  fraction = frac;
  return frac;
}


RaycastHit2D Physics2D::raycast(Vec2 origin, Vec2 direction, float distance) {
  impl_->sync();
  RaycastHit2D hit;
  float len = direction.length();
  if (len <= 0 || !(distance >= 0) || !usable(origin) || !usable(direction)) return hit;
  Vec2 dir = direction / len;
  if (!std::isfinite(distance)) distance = kFarAway;
  // Nothing lies farther out than the limit and a shape of the limit's size: a longer ray
  // meets the same colliders.
  distance = std::min(distance, 4 * kLimit);

  if (queriesStartInColliders) {
    // Box2D's ray ignores shapes that hold its start; this option reports them.
    Collider2D* inside = nullptr;
    impl_->found.clear();
    b2AABB box;
    box.lowerBound.Set(origin.x - 0.001f, origin.y - 0.001f);
    box.upperBound.Set(origin.x + 0.001f, origin.y + 0.001f);
    impl_->b2.QueryAABB(impl_.get(), box);
    for (b2Fixture* f : impl_->found) {
      Collider2D* c = colliderOf(f);
      if (!c || (f->IsSensor() && !queriesHitTriggers) || !f->TestPoint(b2Vec2(origin.x, origin.y))) continue;
      if (!inside || c->serial_ < inside->serial_) inside = c;
    }
    if (inside) {
      hit.collider = Ref<Collider2D>(inside);
      hit.object = Ref<SceneObject>(inside->object());
      hit.point = origin;
      hit.normal = -dir;
      return hit;
    }
  }
  if (distance <= 0) return hit;
  Impl::ClosestRay cb;
  cb.hitTriggers = queriesHitTriggers;
  Vec2 end = origin + dir * distance;
  impl_->b2.RayCast(&cb, b2Vec2(origin.x, origin.y), b2Vec2(end.x, end.y));
  if (!cb.best) return hit;
  Collider2D* c = colliderOf(cb.best);
  hit.collider = Ref<Collider2D>(c);
  hit.object = Ref<SceneObject>(c->object());
  hit.point = {cb.point.x, cb.point.y};
  hit.normal = {cb.normal.x, cb.normal.y};
  hit.fraction = cb.fraction;
  hit.distance = cb.fraction * distance;
  return hit;
}

std::vector<Collider2D*> Physics2D::overlapPoint(Vec2 point) {
  std::vector<Collider2D*> out;
  overlapPoint(point, out);
  return out;
}

void Physics2D::overlapPoint(Vec2 point, std::vector<Collider2D*>& out) {
  out.clear();
  impl_->sync();
  if (!usable(point)) return;
  impl_->found.clear();
  b2AABB box;
  box.lowerBound.Set(point.x - 0.001f, point.y - 0.001f);
  box.upperBound.Set(point.x + 0.001f, point.y + 0.001f);
  impl_->b2.QueryAABB(impl_.get(), box);
  for (b2Fixture* f : impl_->found) {
    Collider2D* c = colliderOf(f);
    if (!c || (f->IsSensor() && !queriesHitTriggers) || !f->TestPoint(b2Vec2(point.x, point.y))) continue;
    out.push_back(c);
  }
  std::sort(out.begin(), out.end(), [](Collider2D* a, Collider2D* b) { return a->serial_ < b->serial_; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace engine
