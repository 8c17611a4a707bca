#pragma once
// A score gate on the third counter alone.
#include "adventure/items/ScoreManager3.h"
#include "engine.h"

namespace game {

class Change4 : public engine::Behaviour {
 public:
  engine::Ref<::game::ScoreManager3> ScoreManager3;
  float x = 0;
  float y = 0;

  void firstFrame() override;
  void frame() override;
};

}  // namespace game
