/*
 * Shifts the creature right on each frame, then lets one of three modes move it again from that
 * shifted place. The distances to the hero and to the marker point pick the mode, and the flags
 * carry it over to the next frame. The scene must set point; player is looked up at the start.
 */
#include "adventure/creatures/mob2.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(mob2) {
  t.field("animator", &mob2::animator).field("sprite", &mob2::sprite).field("player", &mob2::player);
  t.field("direction", &mob2::direction).field("speed", &mob2::speed);
  t.field("positionOfPatrol", &mob2::positionOfPatrol).field("point", &mob2::point);
  t.field("moveingRight", &mob2::moveingRight).field("stoppingDistance", &mob2::stoppingDistance);
  t.field("chill", &mob2::chill).field("angry", &mob2::angry).field("goBack", &mob2::goBack);
}

// The hero is whatever carries "Player" when the creature starts, whatever the scene set.
void mob2::firstFrame() {
  // The lookup runs once and frame() uses player from then on, so the tagged object has to exist
  // by now.
  player = world().findWithTag(tags::Player);
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void mob2::frame() {
  const float dt = time().delta();
  const float P = static_cast<float>(positionOfPatrol);

  setAnim(animator, 1);

  Vec3 p = transform().position();
  transform().setPosition({p.x + speed * dt, p.y, 0});

  // angry is still the previous frame's here, so the frame in which the hero gets out of range
  // walks back, and patrol can resume on the next one.
  if (distance2D(transform().position(), point->transform.position()) < P && !angry) chill = true;

  const float d = distance2D(transform().position(), player->transform.position());
  if (d < stoppingDistance) {
    chill = false;
    angry = true;
    goBack = false;
  }
  if (d > stoppingDistance) {
    angry = false;
    goBack = true;
  }

  // goBack is also true during a patrol with the hero far away, so it must be tested after chill
  // or the patrol would never run.
  if (chill) Chill();
  else if (angry) Angry();
  else if (goBack) GoBack();
}

// Against the drift to the right this patrol moves at twice the speed one way and
// stands the other.
void mob2::Chill() {
  patrolStep(transform(), point->transform.position().x, static_cast<float>(positionOfPatrol), moveingRight,
             speed * time().delta());
}

void mob2::Angry() {
  transform().setPosition(moveTowards2D(transform().position(), player->transform.position(), speed * time().delta()));
}

// With positionOfPatrol 4 the return ends once the creature is less than 4 units from the marker,
// where chill takes over.
void mob2::GoBack() {
  transform().setPosition(moveTowards2D(transform().position(), point->transform.position(), speed * time().delta()));
}

void mob2::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::door) setAnim(animator, 1);
}

}  // namespace game
