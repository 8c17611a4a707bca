// Contacts: solid collisions as Box2D reports them, trigger contacts found by the
// facility itself, and their delivery to the behaviours of both sides.
#include <algorithm>
#include <iterator>

#include "core/world.h"
#include "physics/physics_impl.h"

namespace engine {
using namespace physics_internal;

// -- Box2D callbacks --
// Triggers are found by the facility itself (see sensorPass), so that kinematic and
// fixed trigger areas meet; Box2D only solves solid contacts.
bool Physics2D::Impl::ShouldCollide(b2Fixture* a, b2Fixture* b) { return !a->IsSensor() && !b->IsSensor(); }

void Physics2D::Impl::BeginContact(b2Contact* contact) {
  Collider2D* a = colliderOf(contact->GetFixtureA());
  Collider2D* b = colliderOf(contact->GetFixtureB());
  if (!a || !b) return;
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  Solid s;
  s.a = a;
  s.b = b;
  auto vel = [](b2Fixture* f) {
    b2Vec2 v = f->GetBody()->GetLinearVelocity();
    return Vec2(v.x, v.y);
  };
  s.velocityA = vel(contact->GetFixtureA());
  s.velocityB = vel(contact->GetFixtureB());
  s.count = contact->GetManifold()->pointCount;
  for (int i = 0; i < s.count && i < 2; ++i)
    s.points[i] = ContactPoint2D{{wm.points[i].x, wm.points[i].y}, {wm.normal.x, wm.normal.y}, wm.separations[i]};
  if (a->serial_ > b->serial_) {
    std::swap(s.a, s.b);
    std::swap(s.velocityA, s.velocityB);
    for (auto& p : s.points) p.normal = -p.normal;
  }
  solids.push_back(s);
}

// Trigger contacts, compared with the pairs of the step before. Only what moved can
// have come into a zone or left it: a pair of two colliders that stayed put is kept as it
// was, and each collider that moved (on a body awake in this step, teleported, or built
// anew) looks for what it overlaps now. A step in which little moves costs little,
// however many zones the level has; one in which much moves asks each zone instead.
bool Physics2D::Impl::moved(const Collider2D& c) const {
  if (c.movedAt_ == stepNo) return true;
  const Body2D* b = c.body2D_;
  return b && (b->movedAt_ == stepNo || b->awakeBefore_ || (b->body_ && b->body_->IsAwake()));
}

void Physics2D::Impl::sensorPass() {
  current.clear();
  // Whichever side is fewer looks: the zones, when more things moved than there are
  // zones (a pile of falling boxes), else the things that moved.
  std::size_t movers = 0;
  zoneList.clear();
  movableList.clear();
  for (Collider2D* c : colliders)
    if (c->fixture_) {
      if (c->fixture_->IsSensor()) zoneList.push_back(c);
      if (movable(*c)) movableList.push_back(c);
      movers += moved(*c) ? 1 : 0;
    }
  const std::size_t zones = zoneList.size();
  const bool fromZones = zones <= movers;
  if (!fromZones)
    for (const Pair& p : pairs)
      if (p.a->fixture_ && p.b->fixture_ && !moved(*p.a) && !moved(*p.b)) current.push_back(p);
  for (Collider2D* c : colliders) {
    if (!c->fixture_ || !(fromZones ? c->fixture_->IsSensor() : moved(*c))) continue;
    b2Fixture* fa = c->fixture_;
    found.clear();
    // A solid side meets only zones, a fixed one only what can move: when those are few,
    // each is looked at directly, rather than the tree handing over every floor tile
    // under the collider. The margin keeps every pair that Box2D's overlap test below
    // would take.
    const std::vector<Collider2D*>* few = nullptr;
    if (!fa->IsSensor()) few = &zoneList;
    if (!movable(*c) && (!few || movableList.size() < few->size())) few = &movableList;
    if (few && few->size() <= kLookedAtDirectly) {
      b2AABB box = fa->GetAABB(0);
      box.lowerBound -= b2Vec2(kOverlapMargin, kOverlapMargin);
      box.upperBound += b2Vec2(kOverlapMargin, kOverlapMargin);
      for (Collider2D* o : *few)
        if (b2TestOverlap(box, o->fixture_->GetAABB(0))) found.push_back(o->fixture_);
    } else {
      b2.QueryAABB(this, fa->GetAABB(0));
    }
    for (b2Fixture* fb : found) {
      if (fb == fa || fb->GetBody() == fa->GetBody()) continue;
      if (!fa->IsSensor() && !fb->IsSensor()) continue;
      Collider2D* o = colliderOf(fb);
      if (!o) continue;
      if (!movable(*c) && !movable(*o)) continue;
      if (!b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, fa->GetBody()->GetTransform(),
                         fb->GetBody()->GetTransform()))
        continue;
      if (c->serial_ < o->serial_) current.push_back(Pair{c->serial_, o->serial_, c, o});
      else current.push_back(Pair{o->serial_, c->serial_, o, c});
    }
  }
  std::sort(current.begin(), current.end());
  current.erase(std::unique(current.begin(), current.end()), current.end());
  begins.clear();
  ends.clear();
  std::set_difference(current.begin(), current.end(), pairs.begin(), pairs.end(), std::back_inserter(begins));
  std::set_difference(pairs.begin(), pairs.end(), current.begin(), current.end(), std::back_inserter(ends));
  // A side on its way out (destroyed, switched off) has left: its contacts end like any
  // other, and only the side still there hears it.
  pairs.swap(current);
  ++stepNo;
}

template <class F>
void Physics2D::Impl::tell(SceneObject& receiver, const char* hook, F&& call) {
  if (!canReceive(receiver)) return;
  for (std::size_t i = 0; i < receiver.components().size(); ++i) {
    Behaviour* b = receiver.components()[i]->asBehaviour();
    if (!b || !b->isActiveAndEnabled()) continue;
    world->guard(*b, hook, [&] { call(*b); });
    if (!canReceive(receiver)) return;
  }
}

void Physics2D::Impl::deliver() {
  std::stable_sort(solids.begin(), solids.end(), [](const Solid& x, const Solid& y) {
    return x.a->serial_ != y.a->serial_ ? x.a->serial_ < y.a->serial_ : x.b->serial_ < y.b->serial_;
  });
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const Solid s = solids[i];
    Collision2D ca;
    ca.collider = s.b;
    ca.ownCollider = s.a;
    ca.relativeVelocity = s.velocityB - s.velocityA;
    ca.contactCount = s.count;
    ca.contacts = s.points;
    tell(s.a->object(), "collisionBegin", [&](Behaviour& b) { b.collisionBegin(ca); });
    Collision2D cb = ca;
    cb.collider = s.a;
    cb.ownCollider = s.b;
    cb.relativeVelocity = -ca.relativeVelocity;
    for (auto& p : cb.contacts) p.normal = -p.normal;
    tell(s.b->object(), "collisionBegin", [&](Behaviour& b) { b.collisionBegin(cb); });
  }
  for (std::size_t i = 0; i < begins.size(); ++i) {
    Pair p = begins[i];
    tell(p.a->object(), "triggerBegin", [&](Behaviour& b) { b.triggerBegin(*p.b); });
    tell(p.b->object(), "triggerBegin", [&](Behaviour& b) { b.triggerBegin(*p.a); });
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    Pair p = ends[i];
    tell(p.a->object(), "triggerEnd", [&](Behaviour& b) { b.triggerEnd(*p.b); });
    tell(p.b->object(), "triggerEnd", [&](Behaviour& b) { b.triggerEnd(*p.a); });
  }
  solids.clear();
  begins.clear();
  ends.clear();
}

void Physics2D::Impl::endContactsOf(Collider2D& c) {
  if (pairs.empty()) return;
  std::vector<Pair> leaving;
  for (const Pair& p : pairs)
    if (p.a == &c || p.b == &c) leaving.push_back(p);
  if (leaving.empty()) return;
  std::erase_if(pairs, [&c](const Pair& p) { return p.a == &c || p.b == &c; });
  for (const Pair& p : leaving) {
    Collider2D& other = p.a == &c ? *p.b : *p.a;
    if (other.removed()) continue;
    tell(other.object(), "triggerEnd", [&](Behaviour& b) { b.triggerEnd(c); });
  }
}

}  // namespace engine
