#include "scenes/ShowSound.h"

#include "audio/sound_source.h"

namespace game {
using namespace engine;

REFLECT(ShowSound) {
  t.field("watched", &ShowSound::watched).field("sound", &ShowSound::sound).field("plays", &ShowSound::plays_);
}

// What the scene starts with in view is no news.
void ShowSound::firstFrame() { shown_ = watched->activeInHierarchy(); }

void ShowSound::frame() {
  const bool now = watched->activeInHierarchy();
  if (now && !shown_) {
    sound->play();
    ++plays_;
  }
  shown_ = now;
}

}  // namespace game
