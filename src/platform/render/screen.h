#pragma once
// The screen of one world: its size in pixels, the orientation, the four automatic
// rotation permissions and the request to quit. The game sets them; the window (or the
// headless runner) reads them back and turns, resizes or closes to match.
#include <string>
#include <vector>

#include "core/math.h"

namespace engine {

class World;

enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, Automatic };
const char* orientationName(Orientation o);

class ScreenSettings {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  Vec2 size() const { return {float(width_), float(height_)}; }
  // The window's size changed (the window calls this; tests may too).
  void setSize(int w, int h);

  Orientation orientation() const { return orientation_; }
  // Turning between portrait and landscape swaps the screen's width and height;
  // Automatic leaves the screen as it is and lets it rotate among the allowed ones.
  void setOrientation(Orientation o);

  bool allowPortrait() const { return allowPortrait_; }
  bool allowPortraitUpsideDown() const { return allowPortraitUpsideDown_; }
  bool allowLandscapeLeft() const { return allowLandscapeLeft_; }
  bool allowLandscapeRight() const { return allowLandscapeRight_; }
  void setAllowPortrait(bool v);
  void setAllowPortraitUpsideDown(bool v);
  void setAllowLandscapeLeft(bool v);
  void setAllowLandscapeRight(bool v);

  // Every setting as it was made, in order ("orientation Portrait", "allowPortrait false"),
  // so a test can check the order in which the game set them.
  const std::vector<std::string>& changes() const { return changes_; }

  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

 private:
  int width_ = 1280, height_ = 720;
  Orientation orientation_ = Orientation::LandscapeLeft;
  bool allowPortrait_ = true, allowPortraitUpsideDown_ = true;
  bool allowLandscapeLeft_ = true, allowLandscapeRight_ = true;
  bool quitRequested_ = false;
  std::vector<std::string> changes_;
};

ScreenSettings& screen(World& world);

}  // namespace engine
