#pragma once
// ShowSound: plays a sound each time an object comes into view (a dialog box opening, the
// death screen, the level's end box), so that what opens on the screen is heard too. It
// sits on an object that stays active and watches the one that is shown and hidden.
#include "engine.h"

namespace engine {
class SoundSource;
}

namespace game {

class ShowSound : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> watched;
  engine::Ref<engine::SoundSource> sound;

  int plays() const { return plays_; }
  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(ShowSound)
  bool shown_ = false;
  int plays_ = 0;
};

}  // namespace game
