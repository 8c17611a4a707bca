#include "battle/match/BattleBot.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "battle/fighter/PlayerCombat.h"
#include "battle/match/GameManager.h"
#include "battle/match/InputManager.h"
#include "battle/match/VirtualJoystick.h"
#include "net/network_view.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(BattleBot) {
  t.field("skill", &BattleBot::skill).field("own", &BattleBot::own_).field("opponent", &BattleBot::opponent_);
}

BattleBot::Skill BattleBot::of(std::int32_t skill) {
  if (skill <= 0) return Skill{0.6f, 1.1f, 1.2f, 0.6f, 0.9f};
  return Skill{1.0f, 0.4f, 1.5f, 0.1f, 1.2f};
}

namespace {
// The pickups after which an attack press strikes.
constexpr std::string_view kArming[] = {tags::Weapon, tags::Weapon4, tags::we1, tags::we2, tags::we4};
// The weapon is held a little in front of the body: stand that far beside the target.
constexpr float kStandOff = 0.8f;
// What hurts or poisons a fighter, the portals that carry it off the arena, and the two
// pickups that only take away a special weapon (after them an attack press does nothing).
constexpr std::string_view kAvoid[] = {tags::danger, tags::mob, tags::arrow, tags::arrow3, tags::daje,
                                       tags::Dark,   tags::Dark3, tags::we3, tags::we5};
// Farther than this from every weapon's spot, a fighter has been carried off the arena.
constexpr float kOffArena = 30.f;

Vec2 xy(Vec3 v) { return {v.x, v.y}; }
}  // namespace

void BattleBot::findObstacles() {
  hazards_.clear();
  radii_.clear();
  for (std::string_view tag : kAvoid)
    for (SceneObject* o : world().findAllWithTag(tag)) {
      auto* c = o->get<Collider2D>();
      const Vec2 size = c ? c->bounds().size() : Vec2{1, 1};
      hazards_.emplace_back(o);
      radii_.push_back(std::max(size.x, size.y) / 2);
    }
}

void BattleBot::placeObstacles() {
  obstacles_.clear();
  for (std::size_t i = 0; i < hazards_.size(); ++i)
    if (SceneObject* o = hazards_[i].get(); o && o->activeInHierarchy())
      obstacles_.push_back(BotObstacle{xy(o->transform.position()), radii_[i]});
}

SceneObject* BattleBot::wayBack(Vec3 at) {
  for (std::string_view tag : kArming)
    for (SceneObject* o : world().findAllWithTag(tag))
      if ((xy(o->transform.position()) - xy(at)).length() < kOffArena) return nullptr;
  SceneObject* best = nullptr;
  float bestD = 1e30f;
  for (SceneObject* o : world().findAllWithTag(tags::Dark2)) {
    const float d = (xy(o->transform.position()) - xy(at)).length();
    if (d < bestD) bestD = d, best = o;
  }
  return best;
}

void BattleBot::findFighters() {
  if (own_ && opponent_) return;
  lookIn_ -= time().frameDelta();
  if (lookIn_ > 0) return;
  lookIn_ = 0.25f;
  for (SceneObject* o : world().findAllWithTag(tags::Player)) {
    auto* view = o->get<net::NetworkView>();
    if (!view || !o->get<PlayerCombat>()) continue;
    if (view->isMine()) own_ = o;
    else if (!opponent_) opponent_ = o;
  }
}

void BattleBot::steer(Vec3 dir, float strength) {
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
  // The joystick's x is across, its z up the screen.
  if (len < 0.15f) VirtualJoystick::joystickMoveDir(world()) = Vec3{0, 0, 0};
  else VirtualJoystick::joystickMoveDir(world()) = Vec3{dir.x / len * strength, 0, dir.y / len * strength};
}

void BattleBot::frame() {
  auto* gm = GameManager::Instance(world()).get();
  if (!gm || !gm->isGame) {
    VirtualJoystick::joystickMoveDir(world()) = Vec3{0, 0, 0};
    return;
  }
  findFighters();
  SceneObject* me = own_.get();
  if (!me) return;
  const Skill s = of(skill);
  const float dt = time().delta();
  const Vec3 at = me->transform.position();
  auto* combat = me->get<PlayerCombat>();
  const bool armed = combat && combat->CanAttack();
  SceneObject* foe = opponent_.get();

  thinkIn_ -= dt;
  if (thinkIn_ <= 0) {
    thinkIn_ = s.thinkEvery;
    findObstacles();
    placeObstacles();
    if (SceneObject* back = wayBack(at)) {
      goal_ = back->transform.position();
    } else if (!armed) {
      // The nearest weapon that arms the attack and lies clear of every hazard.
      float best = 1e30f;
      for (std::string_view tag : kArming)
        for (SceneObject* o : world().findAllWithTag(tag)) {
          const Vec3 p = o->transform.position();
          if (botBlocked(xy(p), obstacles_, s.clearance)) continue;
          const float d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
          if (d < best) best = d, goal_ = p;
        }
    } else if (foe) {
      const Vec3 p = foe->transform.position();
      goal_ = Vec3{p.x + (at.x <= p.x ? -kStandOff : kStandOff), p.y, 0};
    }
  }
  placeObstacles();
  const Vec2 way = botSteer(xy(at), xy(goal_), obstacles_, s.clearance);
  steer(Vec3{way.x, way.y, 0} * (goal_ - at).length(), s.stick);
  // Face the other fighter once beside it, so the weapon is on its side.
  if (armed && foe) {
    const Vec3 p = foe->transform.position();
    const float dx = p.x - at.x, dy = p.y - at.y;
    auto& dir = VirtualJoystick::joystickMoveDir(world());
    if (dir.x == 0 && dir.z == 0 && std::abs(dx) > 0.05f) dir = Vec3{dx > 0 ? 0.05f : -0.05f, 0, 0};
    strikeIn_ -= dt;
    if (strikeIn_ <= 0 && dx * dx + dy * dy <= s.reach * s.reach) {
      InputManager::PressAttack(world());
      strikeIn_ = s.strikeEvery;
    }
  }
}

}  // namespace game
