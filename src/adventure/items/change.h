#pragma once
// The bought object: a control calls Buy, which puts the object at its fixed point.
// It carries the first two counters but charges nothing.
#include "adventure/items/ScoreManager.h"
#include "adventure/items/ScoreManager2.h"
#include "engine.h"

namespace game {

class change : public engine::Behaviour {
 public:
  engine::Ref<::game::ScoreManager> ScoreManager;    // not read
  engine::Ref<::game::ScoreManager2> ScoreManager2;  // not read
  float x = 0;
  float y = 0;

  void firstFrame() override;
  void Buy();
};

}  // namespace game
