#include "platform/window/x11_watch.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>
#include <mutex>

namespace platform::display_detail {

namespace {

struct Watched {
  unsigned long xWindow = 0;
  WindowHandle window = 0;  // 0 once the program has destroyed it itself
  bool destroyed = false;   // found destroyed under the program
  bool told = false;        // handed out by TakeDestroyedX11Windows
};

// Under gLock (never held while calling SDL or Xlib).
std::mutex gLock;
std::vector<Watched> gWindows;
XErrorHandler gPrevious = nullptr;
bool gInstalled = false;

// Marks the X window destroyed; false when it is none of the program's.
bool MarkDestroyed(unsigned long xWindow) {
  std::lock_guard<std::mutex> lock(gLock);
  for (Watched& w : gWindows) {
    if (w.xWindow == xWindow) {
      w.destroyed = true;
      return true;
    }
  }
  return false;
}

int OnXError(::Display* display, XErrorEvent* error) {
  // A request about one of the program's windows that is gone (the window itself, its drawable,
  // the input extension's selection on it): the window was destroyed under the program.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && MarkDestroyed(error->resourceid)) {
    return 0;
  }
  return gPrevious ? gPrevious(display, error) : 0;
}

}  // namespace

void WatchX11Errors() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  std::lock_guard<std::mutex> lock(gLock);
  if (gInstalled) return;
  gInstalled = true;
  gPrevious = XSetErrorHandler(OnXError);
}

void NoteX11Window(WindowHandle window, SDL_Window* surface) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!surface || !SDL_GetWindowWMInfo(surface, &info) || info.subsystem != SDL_SYSWM_X11) return;
  std::lock_guard<std::mutex> lock(gLock);
  gWindows.push_back({static_cast<unsigned long>(info.info.x11.window), window, false, false});
}

void ForgetX11Window(WindowHandle window) {
  std::lock_guard<std::mutex> lock(gLock);
  for (Watched& w : gWindows) {
    if (w.window == window) w.window = 0;
  }
}

void SeeX11Event(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify) MarkDestroyed(x.xdestroywindow.window);
}

std::vector<WindowHandle> TakeDestroyedX11Windows() {
  std::vector<WindowHandle> found;
  std::lock_guard<std::mutex> lock(gLock);
  for (Watched& w : gWindows) {
    if (w.destroyed && !w.told && w.window != 0) {
      w.told = true;
      found.push_back(w.window);
    }
  }
  return found;
}

}  // namespace platform::display_detail
