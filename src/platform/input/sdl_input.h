#pragma once
// The window's source of input: SDL mouse, touch, keyboard and text events fed into a
// world's Input. Each finger is a pointer of its own; a touch from SDL's own mouse
// emulation is dropped, so one finger is one pointer, not two.
#include <SDL2/SDL_events.h>

namespace engine {

class Input;

// windowW and windowH are the window's size in pixels; touch positions come normalised.
// Returns true when the event was input.
bool feedSdlEvent(Input& input, const SDL_Event& e, int windowW, int windowH);

// A field began (true) or ended its edit. An on-screen keyboard shows and hides with it;
// a keyboard on the desk keeps SDL's text input on throughout, or a letter typed right
// after the click, before the frame that focuses the field ends, would be lost.
void setSdlTextEntry(bool editing);

}  // namespace engine
