/*
 * Turns the tag of each touched object into weapon flags; swords are also destroyed, and their
 * flags s and s2 stay set for the later we44 check.
 */
#include "adventure/weapons/targ.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(targ) {
  t.field("t6", &targ::t6).field("t3", &targ::t3).field("s", &targ::s).field("s2", &targ::s2).field("t4", &targ::t4);
}

// Every matching row acts, in order; the two "Weapon4" rows together leave t6 1 and
// both ranged flags 0.
void targ::triggerBegin(Collider2D& other) {
  SceneObject& o = other.object();
  const std::string& tag = o.tag;
  if (tag == tags::Weapon4) {
    t4 = 0;
    t6 = 1;
    t3 = 0;
  }
  if (tag == tags::Weapon3) {
    t4 = 0;
    t3 = 1;
  }
  if (tag == tags::Weapon) {
    t4 = 0;
    t3 = 0;
  }
  if (tag == tags::Weapon4) {
    t4 = 0;
    t3 = 0;
  }
  if (tag == tags::Weapon5) {
    t4 = 0;
    t3 = 0;
  }
  // Each ranged row clears the other's flag: after a Weapon3, touching a we5 changes t3 from 1 to
  // 0 and t4 from 0 to 1.
  if (tag == tags::we5) {
    t4 = 1;
    t3 = 0;
  }
  if (tag == tags::sword) {
    t4 = 0;
    t3 = 0;
    s = 1;
    world().destroy(o);
  }
  if (tag == tags::sword2) {
    t3 = 0;
    s2 = 1;
    t4 = 0;
    world().destroy(o);
  }
  if (tag == tags::we44 && s == 1 && s2 == 1) o.tag = std::string(tags::we4);
}

}  // namespace game
