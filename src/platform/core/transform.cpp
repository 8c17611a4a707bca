/*
 * Turns the local position, rotation and scale of a scene object into scene values and back.
 * Points go through a 2D matrix built from those fields and multiplied up the parent chain on each
 * call, so a change to an ancestor shows in the next query. Rotation and scale are instead
 * gathered separately, by summing degrees and multiplying factors. Setters convert scene values
 * back through the parents and write only local fields.
 */
#include "core/transform.h"

#include <cmath>

#include "core/scene_object.h"

namespace engine {
namespace {

// A 2D affine placement: x' = a*x + c*y + tx, y' = b*x + d*y + ty; depth adds up.
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, tz = 0;
  Vec3 apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, p.z + tz}; }
  Affine then(const Affine& inner) const {  // this ∘ inner
    Affine r;
    r.a = a * inner.a + c * inner.b;
    r.b = b * inner.a + d * inner.b;
    r.c = a * inner.c + c * inner.d;
    r.d = b * inner.c + d * inner.d;
    r.tx = a * inner.tx + c * inner.ty + tx;
    r.ty = b * inner.tx + d * inner.ty + ty;
    r.tz = inner.tz + tz;
    return r;
  }
  Vec3 invert(Vec3 p) const {
    float det = a * d - b * c;
    // A zero scale on either axis flattens the plane and leaves no inverse, so only the offset is
    // undone, which avoids dividing by zero.
    if (det == 0) return {p.x - tx, p.y - ty, p.z - tz};
    float x = p.x - tx, y = p.y - ty;
    return {(d * x - c * y) / det, (-b * x + a * y) / det, p.z - tz};
  }
};

// Scales first, then rotates, then moves: at 90 degrees with scale (2, 1), the point (1, 0) lands
// at (0, 2) plus the position.
Affine local(const Transform& t) {
  float r = t.localRotation * kDegToRad;
  float cs = std::cos(r), sn = std::sin(r);
  Affine m;
  m.a = cs * t.localScale.x;
  m.b = sn * t.localScale.x;
  m.c = -sn * t.localScale.y;
  m.d = cs * t.localScale.y;
  m.tx = t.localPosition.x;
  m.ty = t.localPosition.y;
  m.tz = t.localPosition.z;
  return m;
}

Affine toScene(const Transform& t) {
  Affine m = local(t);
  // Each parent goes on the outside, since its placement applies after the child's; swapping the
  // operands would change the result.
  for (SceneObject* p = t.object().parent(); p; p = p->parent()) m = local(p->transform).then(m);
  return m;
}

Affine parentToScene(const Transform& t) {
  SceneObject* p = t.object().parent();
  return p ? toScene(p->transform) : Affine{};
}

}  // namespace

Vec3 Transform::position() const { return parentToScene(*this).apply(localPosition); }

void Transform::setPosition(Vec3 p) {
  if (!owner_.parent()) {
    localPosition = p;
    return;
  }
  localPosition = parentToScene(*this).invert(p);
}

// The sum is not wrapped: 350 under a parent at 20 gives 370.
float Transform::rotation() const {
  float r = localRotation;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) r += p->transform.localRotation;
  return r;
}

void Transform::setRotation(float degrees) {
  float parents = 0;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) parents += p->transform.localRotation;
  localRotation = degrees - parents;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale;
  for (SceneObject* p = owner_.parent(); p; p = p->parent()) {
    s.x *= p->transform.localScale.x;
    s.y *= p->transform.localScale.y;
    s.z *= p->transform.localScale.z;
  }
  return s;
}

Vec3 Transform::right() const {
  float r = rotation() * kDegToRad;
  return {std::cos(r), std::sin(r), 0};
}

Vec3 Transform::up() const {
  float r = rotation() * kDegToRad;
  return {-std::sin(r), std::cos(r), 0};
}

void Transform::translate(Vec3 offset) {
  float r = rotation() * kDegToRad;
  float cs = std::cos(r), sn = std::sin(r);
  Vec3 world{cs * offset.x - sn * offset.y, sn * offset.x + cs * offset.y, offset.z};
  setPosition(position() + world);
}

Vec3 Transform::toWorld(Vec3 p) const { return toScene(*this).apply(p); }
Vec3 Transform::toLocal(Vec3 p) const { return toScene(*this).invert(p); }

}  // namespace engine
