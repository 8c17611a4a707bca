/*
 * Turns one SDL event at a time into calls on Input's source methods, which queue it for the next
 * frame. Mouse and finger events become pointer calls in window pixels, key events first pass
 * through a table of the engine's keys, and text goes over as SDL delivers it. Text entry is
 * switched apart from the events, by the editing state the caller passes in.
 */
#include "input/sdl_input.h"

#include <SDL2/SDL.h>

#include "input/input.h"

namespace engine {

namespace {
// SDL's letter and digit keycodes are consecutive ASCII values, so an offset gives the name to
// look up: SDLK_c is 'A' + 2, "C".
std::optional<Key> fromSdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return keyFromName(std::string(1, char('A' + (k - SDLK_a))));
  if (k >= SDLK_0 && k <= SDLK_9) return keyFromName(std::string(1, char('0' + (k - SDLK_0))));
  switch (k) {
    // The phone's back key means what Escape means on a keyboard: go back, or pause.
    case SDLK_ESCAPE: case SDLK_AC_BACK: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return std::nullopt;
  }
}
}  // namespace

bool feedSdlEvent(Input& in, const SDL_Event& e, int w, int h) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      in.pointerDown({float(e.button.x), float(e.button.y)});
      return true;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      in.pointerUp({float(e.button.x), float(e.button.y)});
      return true;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      in.pointerMove({float(e.motion.x), float(e.motion.y)});
      return true;
    // Every finger is a pointer of its own, by SDL's id for it.
    case SDL_FINGERDOWN:
      // Normalised 0..1 becomes pixels: x 0.5 in a window 800 wide is 400.
      in.pointerDown({e.tfinger.x * w, e.tfinger.y * h}, true, static_cast<long long>(e.tfinger.fingerId));
      return true;
    case SDL_FINGERMOTION:
      in.pointerMove({e.tfinger.x * w, e.tfinger.y * h}, true, static_cast<long long>(e.tfinger.fingerId));
      return true;
    case SDL_FINGERUP:
      in.pointerUp({e.tfinger.x * w, e.tfinger.y * h}, true, static_cast<long long>(e.tfinger.fingerId));
      return true;
    case SDL_KEYDOWN:
      // Auto-repeat counts as input but queues nothing, so a held key does not go down again.
      if (e.key.repeat) return true;
      if (auto k = fromSdl(e.key.keysym.sym)) in.keyDown(*k);
      return true;
    case SDL_KEYUP:
      if (auto k = fromSdl(e.key.keysym.sym)) in.keyUp(*k);
      return true;
    case SDL_TEXTINPUT:
      in.typeText(e.text.text);
      return true;
    default:
      return false;
  }
}

void setSdlTextEntry(bool editing) {
  if (!SDL_HasScreenKeyboardSupport()) {
    // Started only when off, so repeated calls change nothing.
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    return;
  }
  if (editing) SDL_StartTextInput();
  else SDL_StopTextInput();
}

}  // namespace engine
