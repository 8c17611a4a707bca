#pragma once
// Goal: the level's goal and the progress toward it on the screen ("Silver coins 3/12").
// It reads a number field of any behaviour by name (a counter's score, a collector's
// count) and writes the line only when the number changes; at the target it shows the
// done text instead.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class Goal : public engine::Behaviour {
 public:
  engine::Ref<engine::Behaviour> source;
  std::string field = "score";
  int target = 12;
  std::string what = "Silver coins";
  std::string done = "";  // empty: the count stays
  engine::Ref<engine::Text> label;

  int progress() const;  // the source's number, whole
  void frame() override;

 private:
  REFLECT_FRIEND(Goal)
  int shown_ = -1;
};

}  // namespace game
