#include "adventure/items/ScoreManager2.h"

#include <string>

#include "ui/widgets.h"

namespace game {
using namespace engine;

void ScoreManager2::firstFrame() {
  // A counter of the previous scene is gone by now; a second one in this scene is not.
  auto& registered = world().instance<ScoreManager2>();
  if (!registered) registered = Ref<ScoreManager2>(this);
}

void ScoreManager2::ChangeScore(int coinValue) {
  score += coinValue;
  text->text = std::to_string(score);
}

REFLECT(ScoreManager2) {
  t.field("text", &ScoreManager2::text).field("score", &ScoreManager2::score);
  t.method("ChangeScore", &ScoreManager2::ChangeScore);
}

}  // namespace game
