#pragma once
// ScoreLine: the level's counters in one line ("Gold 7 · Silver 12"), for the end box, so
// that a finished level says what the player gathered. It sits on the box, which runs it
// only while it shows, and writes the line when a count differs from the one shown.
#include <string>
#include <vector>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class ScoreLine : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Text>> counters;  // the counters' own labels
  std::vector<std::string> names;                   // one a counter: "Gold"
  engine::Ref<engine::Text> label;

  void frame() override;

 private:
  REFLECT_FRIEND(ScoreLine)
  std::vector<std::string> shown_;
};

}  // namespace game
