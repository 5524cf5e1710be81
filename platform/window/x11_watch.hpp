#pragma once

// The X side of the display (display.cpp): a window destroyed under the program (by a window
// manager's kill or another X client) is a close of that window, not the end of the process.
// Xlib's default error handler ends the process on the first error about such a window, and
// SDL and the graphics driver still make requests about it until the program has closed it.
// Not part of the layer's interface; display thread only, but the error handler.

#include <vector>

#include "platform/window/window.hpp"

struct SDL_Window;
union SDL_Event;

namespace platform::display_detail {

// Installs the error handler once SDL's X11 driver runs (nothing for another driver): errors
// about the program's own windows mark them destroyed and let the program go on; others go to
// the handler that was there before.
void WatchX11Errors();
// Notes the X window behind a new surface, and its end (its errors stay ignored after it).
void NoteX11Window(WindowHandle window, SDL_Window* surface);
void ForgetX11Window(WindowHandle window);
// A window-manager event of SDL: notes the destroy notice of one of the program's windows.
void SeeX11Event(const SDL_Event& event);
// The program's windows found destroyed since the last call, each once.
std::vector<WindowHandle> TakeDestroyedX11Windows();

}  // namespace platform::display_detail
