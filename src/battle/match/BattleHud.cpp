/*
 * Keeps a player informed during a battle: a hint on what an attack press does now, a notice
 * naming who took a round, and a marker at the screen's edge pointing to an opponent out of view.
 * Each frame() looks for the two fighters until both are known, then sets the hint and compares
 * the match's scores with the last ones seen. lateFrame() places the marker, using the opponent
 * that search found.
 */
#include "battle/match/BattleHud.h"

#include <algorithm>
#include <cmath>

#include "battle/fighter/PlayerCombat.h"
#include "battle/fighter/PlayerData.h"
#include "scenes/Notice.h"
#include "battle/match/GameManager.h"
#include "battle/match/InputManager.h"
#include "net/network_view.h"
#include "render/camera.h"
#include "render/screen.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "world/vocabulary.h"

namespace game {

using namespace engine;

REFLECT(BattleHud) {
  t.field("hint", &BattleHud::hint)
      .field("armedHint", &BattleHud::armedHint)
      .field("unarmedHint", &BattleHud::unarmedHint)
      .field("refusedColor", &BattleHud::refusedColor)
      .field("refusedSeconds", &BattleHud::refusedSeconds)
      .field("marker", &BattleHud::marker)
      .field("markerText", &BattleHud::markerText)
      .field("markerMargin", &BattleHud::markerMargin)
      .field("markerTop", &BattleHud::markerTop)
      .field("markerBottom", &BattleHud::markerBottom)
      .field("firstColor", &BattleHud::firstColor)
      .field("secondColor", &BattleHud::secondColor)
      .field("roundNotice", &BattleHud::roundNotice)
      .field("own", &BattleHud::own_)
      .field("opponent", &BattleHud::opponent_);
}

void BattleHud::firstFrame() {
  // Kept so that the hint can return to its own colour after a refused press has tinted it.
  hintColor_ = hint->color;
  marker->setActive(false);
}

// The fighters appear when the countdown ends, each phone's own and the others' copies
// at different moments; until both are known, look a few times a second.
void BattleHud::findFighters() {
  if (own_ && opponent_) return;
  // Counts calls, not seconds: after a search sets 10, ten calls return here and the eleventh
  // searches again.
  if (searchIn_-- > 0) return;
  searchIn_ = 10;
  for (SceneObject* o : world().findAllWithTag(tags::Player)) {
    auto* view = o->get<net::NetworkView>();
    if (!view || !o->get<PlayerCombat>()) continue;
    if (view->isMine()) {
      if (!own_) own_ = o;
    } else if (!opponent_) {
      opponent_ = o;
    }
  }
}

void BattleHud::frame() {
  findFighters();
  auto* gm = GameManager::Instance(world()).get();

  // The hint says what a press does now.
  auto* combat = own_ ? own_->get<PlayerCombat>() : nullptr;
  const bool armed = combat && combat->CanAttack();
  const std::string& want = armed ? armedHint : unarmedHint;
  if (hint->text != want) hint->text = want;
  // Each further press while unarmed starts the refusal time afresh.
  if (!armed && InputManager::Attack(world())) refusedLeft_ = refusedSeconds;
  if (refusedLeft_ > 0) {
    refusedLeft_ -= time().delta();
    // The frame that uses up the time also puts the old colour back; later frames leave the colour
    // alone.
    hint->color = refusedLeft_ > 0 ? refusedColor : hintColor_;
  }

  // A round that did not end the match: who took it, shown over the new round.
  if (!gm) return;
  const auto& c = gm->components;
  if (c.firstPlayerScore != firstScore_ || c.secondPlayerScore != secondScore_) {
    const bool firstTook = c.firstPlayerScore > firstScore_;
    // Stored before the last-round test, so a change is handled once even when no notice is shown.
    firstScore_ = c.firstPlayerScore;
    secondScore_ = c.secondPlayerScore;
    if (!gm->IsRoundLast())
      if (auto* n = roundNotice.get())
        n->Show(std::string(firstTook ? "P1" : "P2") + " takes the round   " + gm->GetScore());
  }
}

void BattleHud::lateFrame() { placeMarker(); }

void BattleHud::placeMarker() {
  auto* gm = GameManager::Instance(world()).get();
  Camera* cam = Camera::main(world());
  SceneObject* target = opponent_.get();
  auto* rect = marker->get<RectTransform>();
  UiFrame frame = uiFrameOf(*marker);
  const float k = frame.canvas ? frame.canvas->scaleFactor() : 0;
  // The scale is a divisor further down, so a marker without a usable canvas is hidden here.
  if (!gm || !gm->isGame || !cam || !target || !rect || k <= 0) {
    if (marker->activeSelf()) marker->setActive(false);
    return;
  }
  auto& screen = engine::screen(world());
  const float w = float(screen.width()), h = float(screen.height());
  Vec2 p = cam->worldToScreen(target->transform.position());
  if (p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h) {
    if (marker->activeSelf()) marker->setActive(false);
    return;
  }
  // Pinned to the edge it is beyond; the farther overshoot decides the arrow.
  const float m = std::min(markerMargin * k, std::min(w, h) / 2);
  // How far the target lies beyond the screen, zero on an axis where it is inside: with w = 800, x
  // = -50 gives 50 and x = 900 gives 100.
  const float over_x = p.x < 0 ? -p.x : std::max(0.0f, p.x - w);
  const float over_y = p.y < 0 ? -p.y : std::max(0.0f, p.y - h);
  // 0 left, 1 right, 2 up, 3 down: the text is made again only when it changes.
  const int side = over_x >= over_y ? (p.x < 0 ? 0 : 1) : (p.y < 0 ? 2 : 3);
  auto* data = target->get<PlayerData>();
  const bool first = data && data->playerID == 0;
  // Packs side and player into one number: right (1) with the second player gives 1 * 2 + 1 = 3.
  const int key = side * 2 + (first ? 0 : 1);
  if (key != markerKey_) {
    static const char* const arrows[] = {"\u25C0", "\u25B6", "\u25B2", "\u25BC"};
    const char* name = first ? "P1" : "P2";
    // The arrow stands on the outer side of the name, so only the right-hand one comes after it.
    markerText->text = side == 1 ? std::string(name) + " " + arrows[side] : std::string(arrows[side]) + " " + name;
    markerText->color = first ? firstColor : secondColor;
    markerKey_ = key;
  }
  // On a low screen the margins could cross; bottom is held at or below top's place because
  // std::clamp needs its bounds in order.
  const float top = std::min(markerTop * k, h / 2), bottom = std::max(h - markerBottom * k, top);
  const float x = std::clamp(p.x, m, w - m), y = std::clamp(p.y, top, bottom);
  rect->anchorMin = rect->anchorMax = Vec2{0, 0};
  // From pixels counted down from the top to canvas units counted up from the bottom-left anchor:
  // with k = 2 and h = 600, (40, 100) becomes (20, 250).
  rect->anchoredPosition = Vec2{x / k, (h - y) / k};
  if (!marker->activeSelf()) marker->setActive(true);
}

}  // namespace game
