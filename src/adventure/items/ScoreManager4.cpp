#include "adventure/items/ScoreManager4.h"

#include <string>

#include "ui/widgets.h"

namespace game {
using namespace engine;

void ScoreManager4::firstFrame() {
  // A counter of the previous scene is gone by now; a second one in this scene is not.
  auto& registered = world().instance<ScoreManager4>();
  if (!registered) registered = Ref<ScoreManager4>(this);
}

void ScoreManager4::ChangeScore(int coinValue) {
  score += coinValue;
  text->text = std::to_string(score);
}

REFLECT(ScoreManager4) {
  t.field("text", &ScoreManager4::text).field("score", &ScoreManager4::score);
  t.method("ChangeScore", &ScoreManager4::ChangeScore);
}

}  // namespace game
