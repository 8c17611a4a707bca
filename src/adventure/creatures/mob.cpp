/*
 * Chooses between patrol and chase on each frame from two distances, to the marker point and to
 * the hero, and keeps the choice in chill and angry between frames. Contacts start the touch clock
 * t2 and read the hero's attack state through playerr. The class never assigns point, player or
 * playerr, so the scene must set them.
 */
#include "adventure/creatures/mob.h"

#include "adventure/creatures/motion.h"
#include "adventure/hero/Play.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(mob) {
  t.field("speed", &mob::speed).field("positionOfPatrol", &mob::positionOfPatrol).field("point", &mob::point);
  t.field("moveingRight", &mob::moveingRight).field("direction", &mob::direction).field("player", &mob::player);
  t.field("stoppingDistance", &mob::stoppingDistance).field("sprite", &mob::sprite).field("chill", &mob::chill);
  t.field("angry", &mob::angry).field("goBack", &mob::goBack).field("playerr", &mob::playerr);
  t.field("animator", &mob::animator).field("t2", &mob::t2);
}

void mob::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void mob::frame() {
  const float dt = time().delta();
  const float P = static_cast<float>(positionOfPatrol);
  const float x = transform().position().x;
  const float px = point->transform.position().x;

  setAnim(animator, angry ? 0 : 2);

  if (x < px + P) moveingRight = false;
  else if (x > px - P) moveingRight = true;
  sprite->flipX = moveingRight ? direction.x < 1 : direction.x > 0;

  if (t2 >= 1) t2 += dt;
  if (t2 > 3) setAnim(animator, 0);

  // Has to run before the hero test, which clears chill again: a creature near both the marker and
  // the hero chases in this same frame.
  if (distance2D(transform().position(), point->transform.position()) < P && !angry) chill = true;

  const float d = distance2D(transform().position(), player->transform.position());
  if (d < stoppingDistance) {
    chill = false;
    angry = true;
    goBack = true;
  }
  // At exactly stoppingDistance neither branch runs and the previous mode holds. The 2 set here is
  // the last of the frame, so it replaces the 0 of the touch clock while the hero is farther off.
  if (d > stoppingDistance) {
    setAnim(animator, 2);
    angry = false;
    goBack = false;
  }

  if (chill) Chill();
  else if (angry) Angry();
}

// The edge tests run against the flag the facing step has just written; a true flag
// walks toward smaller x.
void mob::Chill() {
  patrolStep(transform(), point->transform.position().x, static_cast<float>(positionOfPatrol), moveingRight,
             -(speed * time().delta()));
}

// At speed 3 a frame of 0.02 s covers up to 0.06 units; from 0.05 away the creature lands on the
// hero.
void mob::Angry() {
  transform().setPosition(moveTowards2D(transform().position(), player->transform.position(), speed * time().delta()));
}

void mob::GoBack() {}

// The hero's own drain from this touch happens on its side, also when this creature
// dies of it.
void mob::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
    // Play::Hit raises t4 for weapon kinds 1 and 2, and Play::frame clears it once the attack
    // count reaches 0.85.
    if (playerr->t4 == 1) world().destroy(object());
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

}  // namespace game
