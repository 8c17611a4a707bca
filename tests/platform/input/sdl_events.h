#pragma once
// SDL's own events as a phone's fingers and a desk mouse make them, fed to an Input the
// way the game's event loop does, on a window of a given size; positions in pixels.
#include <SDL2/SDL.h>

#include "engine.h"
#include "input/sdl_input.h"

namespace engine::test {

struct SdlEvents {
  Input& in;
  int width, height;

  void finger(Uint32 type, SDL_FingerID id, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    // SDL gives a finger's place as fractions of the window.
    e.tfinger.x = at.x / static_cast<float>(width);
    e.tfinger.y = at.y / static_cast<float>(height);
    feedSdlEvent(in, e, width, height);
  }

  // `which` is SDL_TOUCH_MOUSEID for the copy SDL makes of a finger.
  void mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.which = which;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    feedSdlEvent(in, e, width, height);
  }
};

}  // namespace engine::test
