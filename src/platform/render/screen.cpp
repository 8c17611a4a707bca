/*
 * Holds the screen state of a world and logs orientation and rotation permission calls as text.
 * The setters append to changes_ on every call, even when the value stays the same, so the log
 * shows call order rather than differences. setSize is not logged.
 */
#include "render/screen.h"

#include <utility>

#include "core/world.h"

namespace engine {

const char* orientationName(Orientation o) {
  switch (o) {
    case Orientation::Portrait: return "Portrait";
    case Orientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case Orientation::LandscapeLeft: return "LandscapeLeft";
    case Orientation::LandscapeRight: return "LandscapeRight";
    case Orientation::Automatic: return "Automatic";
  }
  return "?";
}

// A size with a zero or negative side is ignored as a whole, and the previous one stays.
void ScreenSettings::setSize(int w, int h) {
  if (w > 0 && h > 0) width_ = w, height_ = h;
}

void ScreenSettings::setOrientation(Orientation o) {
  orientation_ = o;
  changes_.push_back(std::string("orientation ") + orientationName(o));
  bool portrait = o == Orientation::Portrait || o == Orientation::PortraitUpsideDown;
  bool landscape = o == Orientation::LandscapeLeft || o == Orientation::LandscapeRight;
  // Swaps only when the shape disagrees with the orientation: 1280 x 720 becomes 720 x 1280 for
  // Portrait, and a second portrait call changes nothing. Square screens and Automatic keep their
  // size.
  if ((portrait && width_ > height_) || (landscape && height_ > width_)) std::swap(width_, height_);
}

namespace {
void note(std::vector<std::string>& c, const char* what, bool v) {
  c.push_back(std::string(what) + (v ? " true" : " false"));
}
}  // namespace

void ScreenSettings::setAllowPortrait(bool v) { allowPortrait_ = v; note(changes_, "allowPortrait", v); }
void ScreenSettings::setAllowPortraitUpsideDown(bool v) {
  allowPortraitUpsideDown_ = v;
  note(changes_, "allowPortraitUpsideDown", v);
}
void ScreenSettings::setAllowLandscapeLeft(bool v) { allowLandscapeLeft_ = v; note(changes_, "allowLandscapeLeft", v); }
void ScreenSettings::setAllowLandscapeRight(bool v) {
  allowLandscapeRight_ = v;
  note(changes_, "allowLandscapeRight", v);
}

ScreenSettings& screen(World& world) { return world.shared<ScreenSettings>(); }

}  // namespace engine
