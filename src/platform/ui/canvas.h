#pragma once
// Canvas: the root of a tree of user-interface elements.
//
// A screen canvas covers the screen. Its unit is set by referenceResolution: the canvas
// is scaled so that the reference resolution fits the screen, by width, by height or in
// between (matchWidthOrHeight 0, 1, or a mix). A scene canvas lives on the scene plane:
// its RectTransform gives its size in canvas units and its Transform places and scales
// it (a health bar that follows a fighter, scaled by 0.01 to scene units).
#include "core/component.h"
#include "core/math.h"

namespace engine {

class ScreenSettings;

enum class CanvasSpace { Screen, Scene };

class Canvas : public Behaviour {
 public:
  CanvasSpace space = CanvasSpace::Screen;
  Vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;
  int sortOrder = 0;  // screen canvases: a higher order draws over and takes the pointer first
  // Screen canvases: never scale up past either ratio, so the whole reference resolution
  // stays on screen and corner panels cannot meet on a narrow (portrait) screen.
  bool fitInside = false;

  // Screen pixels per canvas unit (screen canvases; 1 for a scene canvas).
  float scaleFactor() const;
  // The size of a screen canvas in canvas units.
  Vec2 canvasSize() const;
};

}  // namespace engine
