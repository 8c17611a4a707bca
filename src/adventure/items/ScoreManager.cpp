#include "adventure/items/ScoreManager.h"

#include <string>

#include "ui/widgets.h"

namespace game {
using namespace engine;

void ScoreManager::firstFrame() {
  // A counter of the previous scene is gone by now; a second one in this scene is not.
  auto& registered = world().instance<ScoreManager>();
  if (!registered) registered = Ref<ScoreManager>(this);
}

void ScoreManager::ChangeScore(int coinValue) {
  score += coinValue;
  text->text = std::to_string(score);
}

REFLECT(ScoreManager) {
  t.field("text", &ScoreManager::text).field("score", &ScoreManager::score);
  t.method("ChangeScore", &ScoreManager::ChangeScore);
}

}  // namespace game
