/*
 * Keeps an SDL window for window records created on the display thread and turns SDL events into
 * the program's messages and raw input records. PumpDisplayEvents drains SDL's queue through
 * Translate, which posts keyboard and window events as messages to the window that WindowOf finds
 * and hands mouse records straight to the installed sink. The mutex in Display guards the window
 * table, the focus and the running state; it is not recursive, so helpers that lock it must not be
 * called while it is held. The display_detail functions that touch SDL windows or the clipboard do
 * nothing when called off the display thread.
 */
#include "platform/window/display.hpp"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/time.hpp"
#include "platform/window/display_internal.hpp"
#include "platform/window/raw_input.hpp"
#include "platform/window/scan_codes.hpp"
#include "platform/window/x11_watch.hpp"

namespace platform {

namespace {

struct Display {
  std::mutex mutex;
  bool started = false;
  // The thread that started the display. StopDisplay puts back the default id, which matches no
  // running thread.
  std::thread::id thread;
  std::map<WindowHandle, SDL_Window*> surfaces;
  // The window that last gained focus. Losing focus does not clear it, so it still serves WindowOf
  // as a fallback; destroying that window does.
  WindowHandle focused = 0;
};

Display& TheDisplay() {
  static Display* display = new Display;  // never destroyed: exit-time code may still ask
  return *display;
}

std::atomic<RawMouseSink> gRawMouseSink{nullptr};
// The cursor state SetWaitCursor keeps, and the shapes made for it while the display runs
// (SDL frees them when video stops).
std::atomic<bool> gWaitCursor{false};
SDL_Cursor* gWaitShape = nullptr;
SDL_Cursor* gArrowShape = nullptr;
// Keys held, by USB HID usage, as the display's key events reported them.
std::atomic<bool> gUsageDown[512];

// Converts UTF-16 to the UTF-8 that SDL expects for titles. Text in the basic plane takes one to
// three bytes per unit, and a surrogate pair takes four.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair and steps over its second half. For D83D DE00: 0x3D shifted left by
      // 10 is 0xF400, plus 0x200 and 0x10000 gives U+1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      // Half a pair has no valid UTF-8 form, so it becomes the replacement character and the rest
      // of the text survives.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The lead byte holds the top bits and the following byte the low six: U+00E9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lock covers the lookup alone. The pointer returned is good until WindowDestroyed or
// StopDisplay destroys the window, so it should be used at once and not kept.
SDL_Window* SurfaceOf(WindowHandle window) {
  Display& d = TheDisplay();
  std::lock_guard<std::mutex> lock(d.mutex);
  auto it = d.surfaces.find(window);
  return it == d.surfaces.end() ? nullptr : it->second;
}

// The window record of an SDL window id; the focused window when the event names none.
WindowHandle WindowOf(uint32_t windowId) {
  Display& d = TheDisplay();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (const auto& [handle, surface] : d.surfaces) {
    if (SDL_GetWindowID(surface) == windowId) return handle;
  }
  // An id that matches no surface falls back to the focused window, then to the one with the
  // lowest handle, so input is not dropped while some window exists. The result is 0 when there is
  // none.
  if (d.focused && d.surfaces.count(d.focused)) return d.focused;
  return d.surfaces.empty() ? 0 : d.surfaces.begin()->first;
}

void DeliverMouse(const RawMouse& packet) {
  // The sink is loaded once, so another thread that swaps it for null cannot slip in between the
  // test and the call.
  if (RawMouseSink sink = gRawMouseSink.load()) sink(packet, TickCountMs());
}

void Translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) return;  // a held key is reported once, as the raw keyboard does
      // SDL scancodes use the USB HID keyboard usage numbers, so no table is needed for this step.
      const uint32_t usage = static_cast<uint32_t>(e.key.keysym.scancode);
      // Recorded before the make code lookup, so IsUsageDown also knows keys that have no make
      // code and therefore send no message.
      if (usage < 512) gUsageDown[usage].store(e.type == SDL_KEYDOWN);
      const KeyCodes codes = ScanCodesOfUsage(static_cast<uint32_t>(e.key.keysym.scancode));
      if (codes.makeCode == 0) return;
      RawKeyboard k;
      k.makeCode = codes.makeCode;
      k.flags = static_cast<uint16_t>((e.type == SDL_KEYUP ? kRawKeyBreak : 0) | (codes.extended ? kRawKeyE0 : 0));
      k.virtualKey = codes.virtualKey;
      if (WindowHandle w = WindowOf(e.key.windowID)) PostAppMessage(w, kMsgInput, TickCountMs(), PackRawKeyboard(k));
      return;
    }
    case SDL_MOUSEMOTION: {
      RawMouse m;
      m.lastX = e.motion.xrel;
      m.lastY = e.motion.yrel;
      DeliverMouse(m);
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint16_t flag = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: flag = down ? kRawMouseButton1Down : kRawMouseButton1Up; break;
        case SDL_BUTTON_RIGHT: flag = down ? kRawMouseButton2Down : kRawMouseButton2Up; break;
        case SDL_BUTTON_MIDDLE: flag = down ? kRawMouseButton3Down : kRawMouseButton3Up; break;
        case SDL_BUTTON_X1: flag = down ? kRawMouseButton4Down : kRawMouseButton4Up; break;
        case SDL_BUTTON_X2: flag = down ? kRawMouseButton5Down : kRawMouseButton5Up; break;
        default: return;
      }
      RawMouse m;
      m.buttonFlags = flag;
      DeliverMouse(m);
      return;
    }
    case SDL_MOUSEWHEEL: {
      RawMouse m;
      m.buttonFlags = kRawMouseWheel;
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      // One notch counts as 120 and the product must fit 16 signed bits: 273 * 120 is 32760, while
      // 274 * 120 would be 32880 and wrap to a negative turn.
      if (y > 273) y = 273;
      if (y < -273) y = -273;
      m.buttonData = static_cast<int16_t>(y * 120);
      DeliverMouse(m);
      return;
    }
    case SDL_WINDOWEVENT: {
      const WindowHandle w = WindowOf(e.window.windowID);
      if (!w) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostAppMessage(w, kMsgClose, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
          {
            // WindowOf has already taken and released the mutex above. The inner block lets it go
            // again before the message is posted, so no display lock is held during the post.
            std::lock_guard<std::mutex> lock(TheDisplay().mutex);
            TheDisplay().focused = w;
          }
          PostAppMessage(w, kMsgActivate, 1, 0);
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST: PostAppMessage(w, kMsgActivate, 0, 0); break;
        case SDL_WINDOWEVENT_MINIMIZED: PostAppMessage(w, kMsgSize, 1, 0); break;
        case SDL_WINDOWEVENT_RESTORED: PostAppMessage(w, kMsgSize, 0, 0); break;
        // A new client size: width in the low 16 bits, height above.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // A size of 1280x720 is packed as 0x02D00500. The parts are widened to 64 bits before
          // the shift, so a large height cannot reach a sign bit. Empty sizes are dropped because
          // a 0 here already stands for a restore without a size.
          if (e.window.data1 > 0 && e.window.data2 > 0)
            PostAppMessage(w, kMsgSize, 0, int64_t(e.window.data1 & 0xFFFF) | int64_t(e.window.data2 & 0xFFFF) << 16);
          break;
        default: break;
      }
      return;
    }
    case SDL_SYSWMEVENT:
      display_detail::SeeX11Event(e);
      return;
    default:
      return;  // device arrival and the rest are read by the input layer itself
  }
}

}  // namespace

RawMouseSink SetRawMouseSink(RawMouseSink sink) { return gRawMouseSink.exchange(sink); }

bool IsUsageDown(uint32_t usage) {
  if (usage >= 512 || !DisplayStarted()) return false;
  // Takes waiting events first so that the answer is current. On another thread this does nothing,
  // and the answer rests on what the display thread has taken so far.
  PumpDisplayEvents();
  if (gUsageDown[usage].load()) return true;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  return keys && static_cast<int>(usage) < count && keys[usage] != 0;
}

void ForgetKeyStates() {
  for (std::atomic<bool>& k : gUsageDown) k.store(false);
}

bool StartDisplay() {
  Display& d = TheDisplay();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // A repeated call changes nothing: the thread that started the display first stays the display
    // thread.
    if (d.started) return true;
  }
  // SDL would take SIGINT and SIGTERM for a quit event of its own; the program's stop handler
  // (platform/os/console.hpp) keeps them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The device draws into the windows through EGL on X11, as its headless contexts do.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // No display reachable: the dummy driver keeps windows and events working.
    const char* previous = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // Copied because setting the hint below may free the string that SDL returned. The earlier
    // value is put back after the attempt, so the dummy choice does not stick to a later start.
    const std::string kept = previous ? previous : "";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    const int result = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, previous ? kept.c_str() : nullptr);
    if (result != 0) return false;
  }
  display_detail::WatchX11Errors();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.started = true;
  d.thread = std::this_thread::get_id();
  return true;
}

void StopDisplay() {
  Display& d = TheDisplay();
  std::map<WindowHandle, SDL_Window*> surfaces;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    if (!d.started) return;
    // The table is emptied and the display marked as stopped under the lock, then the windows are
    // destroyed outside it. Other threads thus find no surface instead of one that is being
    // destroyed.
    surfaces.swap(d.surfaces);
    d.started = false;
    d.focused = 0;
    d.thread = std::thread::id();
  }
  for (auto& [handle, surface] : surfaces) {
    display_detail::ForgetX11Window(handle);
    SDL_DestroyWindow(surface);
  }
  ForgetKeyStates();
  // SDL frees cursors when video quits; clearing the pointers makes SetWaitCursor create new
  // shapes after a restart instead of using freed ones.
  gWaitShape = gArrowShape = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool DisplayStarted() {
  Display& d = TheDisplay();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.started;
}

std::string DisplayDriverName() {
  if (!DisplayStarted()) return std::string();
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

void PumpDisplayEvents() {
  // SDL's event queue may be pumped only by the thread that set up video, so calls from elsewhere
  // return without effect.
  if (!display_detail::OnDisplayThread()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) Translate(e);
  // A window destroyed under the program is closed as its close button would.
  for (WindowHandle w : display_detail::TakeDestroyedX11Windows()) PostAppMessage(w, kMsgClose, 0, 0);
}

bool WindowHasFocus(WindowHandle window) {
  SDL_Window* s = SurfaceOf(window);
  return s && (SDL_GetWindowFlags(s) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool RaiseAppWindow(WindowHandle window) {
  SDL_Window* s = SurfaceOf(window);
  if (!s) return false;
  SDL_RaiseWindow(s);
  return true;
}

bool GetClientSize(WindowHandle window, int32_t* width, int32_t* height) {
  SDL_Window* s = SurfaceOf(window);
  if (!s) return false;
  int w = 0, h = 0;
  SDL_GetWindowSize(s, &w, &h);
  *width = w;
  *height = h;
  return true;
}

bool GetDisplayWorkArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  if (!DisplayStarted()) return false;
  SDL_Rect area{};
  // Falls back to the whole display when the usable part cannot be told. Right and bottom lie one
  // past the last pixel: a top panel of 27 lines on a 1920x1080 screen gives top 27, height 1053
  // and bottom 1080. The outputs are written only on success.
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) return false;
  if (area.w <= 0 || area.h <= 0) return false;
  *left = area.x;
  *top = area.y;
  *right = area.x + area.w;
  *bottom = area.y + area.h;
  return true;
}

bool SetRelativeMouse(bool on) {
  if (!DisplayStarted()) return false;
  return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

bool ClipCursorToWindow(WindowHandle window, bool clip) {
  SDL_Window* s = SurfaceOf(window);
  if (!s) return false;
  SDL_SetWindowMouseGrab(s, clip ? SDL_TRUE : SDL_FALSE);
  return true;
}

bool ShowSystemCursor(bool shown) {
  if (!DisplayStarted()) return false;
  // The state is read before the change because the caller gets the old one back. False can also
  // mean that no display runs.
  const bool before = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  return before;
}

bool SetWaitCursor(bool wait) {
  // The flag changes even without a display, so nested callers can restore what they found on a
  // server too.
  const bool before = gWaitCursor.exchange(wait);
  if (DisplayStarted()) {
    // A reference to the slot, so the shape created below is kept and made just once per run of
    // the display.
    SDL_Cursor*& shape = wait ? gWaitShape : gArrowShape;
    if (!shape) shape = SDL_CreateSystemCursor(wait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    // A driver without system cursors (the dummy one) keeps its cursor.
    if (shape) SDL_SetCursor(shape);
  }
  return before;
}

bool WaitCursorShown() { return gWaitCursor.load(); }

void* WindowSurface(WindowHandle window) { return SurfaceOf(window); }

bool SetCursorInWindow(WindowHandle window, int32_t x, int32_t y) {
  SDL_Window* s = SurfaceOf(window);
  if (!s) return false;
  SDL_WarpMouseInWindow(s, x, y);
  return true;
}

namespace display_detail {

bool OnDisplayThread() {
  Display& d = TheDisplay();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.started && d.thread == std::this_thread::get_id();
}

void WindowCreated(WindowHandle window, const WindowDescription& description) {
  if (!OnDisplayThread()) return;
  // Sizes of zero or less would give no usable window, so width and height fall back separately:
  // 0x600 becomes 640x600.
  const int width = description.width > 0 ? description.width : 640;
  const int height = description.height > 0 ? description.height : 480;
  // Windows start hidden and appear through WindowShown.
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (description.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // On a screen, ready for an OpenGL context, so that the device presents into this window.
  // SDL's stand-ins without a screen (dummy, offscreen) get a plain window: nothing shows it.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool screen = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
  SDL_Window* s = screen ? SDL_CreateWindow(Utf8(description.title).c_str(), SDL_WINDOWPOS_UNDEFINED,
                                            SDL_WINDOWPOS_UNDEFINED, width, height,
                                            flags | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL)
                         : nullptr;
  // Reached without a screen, and also when the OpenGL window could not be made. This second try
  // asks for neither OpenGL nor resizing.
  if (!s)
    s = SDL_CreateWindow(Utf8(description.title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                         height, flags);
  if (!s) return;  // the window stays a record without a surface
  display_detail::NoteX11Window(window, s);
  Display& d = TheDisplay();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.surfaces[window] = s;
}

void WindowDestroyed(WindowHandle window) {
  if (!OnDisplayThread()) return;  // SDL windows are handled on the display thread only
  SDL_Window* s = nullptr;
  {
    Display& d = TheDisplay();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.surfaces.find(window);
    if (it == d.surfaces.end()) return;
    s = it->second;
    // Taken out of the table before SDL destroys it, so that WindowOf and SurfaceOf cannot meet a
    // dead pointer. The focus is dropped with it, since handle 0 stands for no window.
    d.surfaces.erase(it);
    if (d.focused == window) d.focused = 0;
  }
  ForgetX11Window(window);
  SDL_DestroyWindow(s);
}

void WindowTitleChanged(WindowHandle window, const std::u16string& title) {
  if (!OnDisplayThread()) return;  // SDL windows are handled on the display thread only
  if (SDL_Window* s = SurfaceOf(window)) SDL_SetWindowTitle(s, Utf8(title).c_str());
}

void WindowShown(WindowHandle window, bool shown) {
  if (!OnDisplayThread()) return;  // SDL windows are handled on the display thread only
  if (SDL_Window* s = SurfaceOf(window)) {
    if (shown) SDL_ShowWindow(s);
    else SDL_HideWindow(s);
  }
}

bool SetClipboard(const std::string& text) {
  if (!OnDisplayThread()) return false;
  return SDL_SetClipboardText(text.c_str()) == 0;
}

bool GetClipboard(std::string* text) {
  if (!OnDisplayThread()) return false;
  // SDL allocates this string for the caller, so it is copied and then released with SDL_free, not
  // with delete or free.
  char* got = SDL_GetClipboardText();
  if (!got) return false;
  *text = got;
  SDL_free(got);
  return true;
}

}  // namespace display_detail

}  // namespace platform
