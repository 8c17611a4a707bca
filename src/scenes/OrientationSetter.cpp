/*
 * Maps the chosen orientation onto the world's screen settings: the fixed choices set one
 * orientation and leave the allow flags as they were, while the others end in Automatic and set
 * all four flags.
 */
#include "scenes/OrientationSetter.h"

#include "render/screen.h"

namespace game {

using namespace engine;

using SetterOrientation = OrientationSetter::Orientation;
REFLECT_ENUM(SetterOrientation, {"Any", 0}, {"Portrait", 1}, {"PortraitFixed", 2}, {"Landscape", 3},
             {"LandscapeFixed", 4});

REFLECT(OrientationSetter) { t.field("ScreenOrientation", &OrientationSetter::ScreenOrientation); }

namespace {

// Four bare bools are easy to swap at a call: false, false, true, true admits the two landscape
// directions only.
void allow(ScreenSettings& s, bool upsideDown, bool portrait, bool landscapeRight, bool landscapeLeft) {
  s.setAllowPortraitUpsideDown(upsideDown);
  s.setAllowPortrait(portrait);
  s.setAllowLandscapeRight(landscapeRight);
  s.setAllowLandscapeLeft(landscapeLeft);
}

}  // namespace

void OrientationSetter::firstFrame() {
  ScreenSettings& s = screen(world());
  switch (ScreenOrientation) {
    case Orientation::Any:
      s.setOrientation(engine::Orientation::Automatic);
      allow(s, true, true, true, true);
      break;
    case Orientation::Portrait:
      s.setOrientation(engine::Orientation::Portrait);
      // Automatic must come last, or the screen would stay fixed to the orientation set just
      // before.
      s.setOrientation(engine::Orientation::Automatic);
      allow(s, true, true, false, false);
      break;
    case Orientation::PortraitFixed:
      s.setOrientation(engine::Orientation::Portrait);
      break;
    case Orientation::Landscape:
      s.setOrientation(engine::Orientation::LandscapeLeft);
      s.setOrientation(engine::Orientation::Automatic);
      allow(s, false, false, true, true);
      break;
    case Orientation::LandscapeFixed:
      s.setOrientation(engine::Orientation::LandscapeLeft);
      break;
  }
  // The whole object goes, not just this behaviour, so nothing that must outlive the first frame
  // belongs on it.
  world().destroy(object());
}

}  // namespace game
