#pragma once
// What the battle screens tell a player beyond the score: whether an attack press can do
// anything yet (nothing happens until a weapon is picked up), where the opponent is when
// it is off the screen (a marker on the edge, pointing at it), and who took a round, over
// the first moments of the next one (the fighters are back on their start points at once).
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class Notice;

class BattleHud : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> hint;
  std::string armedHint = "Tap anywhere to attack";
  std::string unarmedHint = "Pick up a weapon";
  // The hint's colour for a moment after a press that could not attack.
  engine::Color refusedColor{1, 0.85f, 0.3f, 1};
  float refusedSeconds = 0.6f;

  // On the screen's edge towards the opponent: a rect under a full-screen parent, with
  // a text label that gets an arrow and the opponent's name.
  engine::Ref<engine::SceneObject> marker;
  engine::Ref<engine::Text> markerText;
  float markerMargin = 56;  // canvas units between the marker's centre and a side edge
  // Canvas units kept clear at the top (score, buttons) and the bottom (hint, stick).
  float markerTop = 140;
  float markerBottom = 90;
  engine::Color firstColor{0.23f, 0.49f, 0.85f, 1};
  engine::Color secondColor{0.85f, 0.26f, 0.23f, 1};

  engine::Ref<Notice> roundNotice;

  void firstFrame() override;
  void frame() override;
  void lateFrame() override;

 private:
  REFLECT_FRIEND(BattleHud)
  void findFighters();
  void placeMarker();

  engine::Ref<engine::SceneObject> own_;
  engine::Ref<engine::SceneObject> opponent_;
  int searchIn_ = 0;  // frames until the next look for fighters not found yet
  int firstScore_ = 0, secondScore_ = 0;
  engine::Color hintColor_{1, 1, 1, 1};
  float refusedLeft_ = 0;
  int markerKey_ = -1;  // the side and the opponent the marker's text was made for
};

}  // namespace game
