#pragma once
// A score counter that coins of one kind feed. Each counter class has its own
// registered instance: the first live one of the scene, taken on its first frame.
#include "engine.h"

namespace engine {
class Text;
}

namespace game {

class ScoreManager : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> text;  // rich text label that shows the score
  int score = 0;

  void firstFrame() override;
  void ChangeScore(int coinValue);
};

}  // namespace game
