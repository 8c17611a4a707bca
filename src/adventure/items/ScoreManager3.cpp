#include "adventure/items/ScoreManager3.h"

#include <string>

#include "ui/widgets.h"

namespace game {
using namespace engine;

void ScoreManager3::firstFrame() {
  // A counter of the previous scene is gone by now; a second one in this scene is not.
  auto& registered = world().instance<ScoreManager3>();
  if (!registered) registered = Ref<ScoreManager3>(this);
}

void ScoreManager3::ChangeScore(int coinValue) {
  score += coinValue;
  text->text = std::to_string(score);
}

REFLECT(ScoreManager3) {
  t.field("text", &ScoreManager3::text).field("score", &ScoreManager3::score);
  t.method("ChangeScore", &ScoreManager3::ChangeScore);
}

}  // namespace game
