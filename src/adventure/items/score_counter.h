#pragma once
// What the four score counters share: a score, the label that shows it, and a registered
// instance per counter class, so that a coin feeds only the counter of its own kind.
// Each counter is its own class (ScoreManager, ScoreManager2, ...) deriving from this.
#include <string>

#include "engine.h"
#include "audio/sound_source.h"
#include "ui/widgets.h"

namespace game {

template <class Self>
class ScoreCounter : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> text;  // rich text label that shows the score
  int score = 0;
  engine::Ref<engine::SoundSource> sound;  // optional: plays when a coin is counted

  // A counter of the previous scene is gone by now; a second one in this scene is not.
  void firstFrame() override {
    auto& registered = world().template instance<Self>();
    if (!registered) registered = engine::Ref<Self>(static_cast<Self*>(this));
  }

  void ChangeScore(int coinValue) {
    score += coinValue;
    text->text = std::to_string(score);
    if (coinValue > 0 && sound) sound->play();
  }

  // The fields and the method, registered under the counter's own name.
  static void describe(engine::reflect::TypeBuilder<Self>& t) {
    t.field("text", static_cast<engine::Ref<engine::Text> Self::*>(&ScoreCounter::text))
        .field("score", static_cast<int Self::*>(&ScoreCounter::score))
        .field("sound", static_cast<engine::Ref<engine::SoundSource> Self::*>(&ScoreCounter::sound));
    t.method("ChangeScore", static_cast<void (Self::*)(int)>(&ScoreCounter::ChangeScore));
  }
};

}  // namespace game
