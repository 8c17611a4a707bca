#pragma once
// Arrival: tells the player that a gated object has come into place (the quest's portal,
// the exit flag, a gift platform). The object waits out of sight; on the first frame
// that finds it moved, the screen shows a notice and a sound plays, and while the
// object is off the screen an arrow at the screen's edge points the way to it, until
// the player has had it in view for a moment.
#include <array>
#include <string>

#include "engine.h"
#include "render/camera.h"
#include "scenes/Notice.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

namespace engine {
class SoundSource;
}

namespace game {

class Arrival : public engine::Behaviour {
 public:
  std::string message;                 // empty: no notice
  engine::Ref<Notice> notice;          // left empty: the scene's first notice (the hero's screen has one)
  engine::Ref<engine::SoundSource> sound;  // optional
  engine::Ref<engine::Image> arrow;    // optional: a screen image under a stretched area of the level's screen
  std::string arrowImage;              // the arrow's images are this plus _0.svg to _7.svg, 45 degrees apart from east
  float seenSeconds = 1.0f;            // in view this long, the arrow is no longer needed

  bool arrived() const { return arrived_; }
  bool pointing() const { return pointing_; }

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(Arrival)
  void point();
  engine::Vec3 start_{0, 0, 0};
  bool arrived_ = false;
  bool pointing_ = false;
  float seen_ = 0;
  int direction_ = -1;
  engine::Ref<engine::Camera> camera_;
  std::array<std::string, 8> images_;
};

}  // namespace game
