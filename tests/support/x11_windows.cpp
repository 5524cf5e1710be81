/*
 * Acts on another process's windows through a fresh X connection per call. ForEachWindow opens the
 * display, picks the windows by process id and hands each to a callback; the public functions
 * differ mainly in that callback. Mouse input goes through WithPointerInWindow, which narrows this
 * to one window and prepares pointer and focus. Where a result comes from the window count, true
 * means that a window was found, not that the program acted on the request.
 */
#include "tests/support/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <vector>

namespace x11_windows {
namespace {

long WindowPid(Display* display, Window window) {
  // True means the atom is looked up but not created; None then shows that no window on this
  // server can carry the property.
  const Atom atom = XInternAtom(display, "_NET_WM_PID", True);
  if (atom == None) return -1;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  // Xlib hands over items of format 32 as an array of long, even where long has 64 bits, so the
  // value is read as a long. The type, format and count are checked first, since a window without
  // the property also returns Success.
  if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// The program may destroy a window between the look and the request sent to it (a quit key
// pressed again while the program ends): the errors of such requests are ignored, instead of
// Xlib's default, which ends the test's process.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Calls f for each viewable top-level window of the process; the count of windows.
int ForEachWindow(const std::string& name, pid_t pid, const std::function<void(Display*, Window)>& f) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return 0;
  // The handler belongs to the whole process, not to this connection, so the previous one is kept
  // and put back before returning.
  const XErrorHandler previous = XSetErrorHandler(IgnoreError);
  Window root = DefaultRootWindow(display), parent = 0, ignored = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int found = 0;
  // The server lists the root's children from the bottom of the stack to the top, so a callback
  // that acts only once gets the lowest matching window.
  if (XQueryTree(display, root, &ignored, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (WindowPid(display, children[i]) != long(pid) || !XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable)
        continue;
      ++found;
      f(display, children[i]);
    }
    if (children) XFree(children);
  }
  // Errors arrive later than the requests that caused them. Waiting here brings them in while
  // IgnoreError is still installed; restoring the handler first could let a late error end the
  // test.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

}  // namespace

int CountWindows(const std::string& display, pid_t pid) {
  return ForEachWindow(display, pid, [](Display*, Window) {});
}

bool CloseWindows(const std::string& display, pid_t pid) {
  // This only asks: the program receives the message and decides itself whether to close. With an
  // empty event mask the event goes to the client that created the window.
  return ForEachWindow(display, pid, [](Display* d, Window w) {
           XEvent e{};
           e.xclient.type = ClientMessage;
           e.xclient.window = w;
           e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
           e.xclient.format = 32;
           e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
           e.xclient.data.l[1] = CurrentTime;
           XSendEvent(d, w, False, NoEventMask, &e);
         }) > 0;
}

bool DestroyWindows(const std::string& display, pid_t pid) {
  // Unlike CloseWindows, this gives the program no say; its window is gone once the server handles
  // the request.
  return ForEachWindow(display, pid, [](Display* d, Window w) {
           XDestroyWindow(d, w);
           XSync(d, False);
         }) > 0;
}

namespace {

// The event is addressed to the window itself and marked by the server as sent by a client. The
// state field stays zero, so no modifier keys appear held. The keysym is turned into a keycode
// through the display's current keyboard mapping.
void SendKeyEvent(Display* d, Window w, const char* keysym, int type) {
  XEvent e{};
  e.xkey.type = type;
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.subwindow = None;
  e.xkey.time = CurrentTime;
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(d, XStringToKeysym(keysym));
  XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  XSync(d, False);
}

}  // namespace

bool PressKey(const std::string& display, pid_t pid, const char* keysym) {
  return ForEachWindow(display, pid, [keysym](Display* d, Window w) {
           // The focus change is settled before the key events go out. If the window has vanished
           // by then, the error is ignored and the window still counts as found.
           XSetInputFocus(d, w, RevertToParent, CurrentTime);
           XSync(d, False);
           for (int type : {KeyPress, KeyRelease}) SendKeyEvent(d, w, keysym, type);
         }) > 0;
}

bool SendKey(const std::string& display, pid_t pid, const char* keysym, bool down) {
  return ForEachWindow(display, pid, [keysym, down](Display* d, Window w) {
           XSetInputFocus(d, w, RevertToParent, CurrentTime);
           XSync(d, False);
           SendKeyEvent(d, w, keysym, down ? KeyPress : KeyRelease);
         }) > 0;
}

namespace {

// Calls f once, for the first window, with the pointer over it (placed over its middle when
// outside) and the focus given to it; false without a window or the test extension.
bool WithPointerInWindow(const std::string& display, pid_t pid, const std::function<void(Display*)>& f) {
  // ForEachWindow goes on to the remaining windows after the first success, so done makes them
  // return early. Its count is not used, because a window found without the test extension must
  // still give false.
  bool done = false;
  ForEachWindow(display, pid, [&](Display* d, Window w) {
    int event = 0, error = 0, major = 0, minor = 0;
    XWindowAttributes attributes;
    if (done || !XTestQueryExtension(d, &event, &error, &major, &minor) || !XGetWindowAttributes(d, w, &attributes)) {
      return;
    }
    // A pointer outside the window is warped into it, which the input devices do not see as a
    // motion of the mouse (a pointer the program holds in its window stays where it is).
    Window root = None, child = None;
    int rootX = 0, rootY = 0, x = -1, y = -1;
    unsigned mask = 0;
    XQueryPointer(d, w, &root, &child, &rootX, &rootY, &x, &y, &mask);
    // x and y are relative to the window: at a width of 800 the inside is 0 to 799, so 800 counts
    // as outside and the pointer moves to 400.
    if (x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) {
      XWarpPointer(d, None, w, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
    }
    // Test extension events name no window; the server routes them by pointer and focus as for
    // real devices, so both must be in place before f runs.
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    f(d);
    XSync(d, False);
    done = true;
  });
  return done;
}

}  // namespace

bool ClickButton(const std::string& display, pid_t pid, int button) {
  return WithPointerInWindow(display, pid, [button](Display* d) {
    XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
    XSync(d, False);
    XTestFakeButtonEvent(d, unsigned(button), False, CurrentTime);
  });
}

bool SendButton(const std::string& display, pid_t pid, int button, bool down) {
  return WithPointerInWindow(display, pid,
                             [button, down](Display* d) { XTestFakeButtonEvent(d, unsigned(button), down, CurrentTime); });
}

bool MoveMouse(const std::string& display, pid_t pid, int dx, int dy) {
  return WithPointerInWindow(display, pid, [dx, dy](Display* d) {
    XTestFakeRelativeMotionEvent(d, dx, dy, CurrentTime);
  });
}

bool ResizeWindows(const std::string& display, pid_t pid, int width, int height) {
  return ForEachWindow(display, pid, [width, height](Display* d, Window w) {
           XResizeWindow(d, w, unsigned(width), unsigned(height));
         }) > 0;
}

bool CaptureWindow(const std::string& display, pid_t pid, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>* pixels) {
  // A window whose image cannot be read leaves this false, so the next one is tried. The outputs
  // are written only once an image is in hand.
  bool captured = false;
  ForEachWindow(display, pid, [&](Display* d, Window w) {
    XWindowAttributes attributes;
    if (captured || !XGetWindowAttributes(d, w, &attributes) || attributes.width <= 0 || attributes.height <= 0)
      return;
    // The request fails, for example, when part of the window lies off the screen; with the error
    // ignored, that shows as a null image.
    XImage* image = XGetImage(d, w, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return;
    *width = uint32_t(attributes.width);
    *height = uint32_t(attributes.height);
    pixels->resize(size_t(*width) * *height);
    // Rows are packed without padding: at a width of 100, the pixel at x 2, y 1 lands at index
    // 102. XGetPixel deals with the image's own row padding and byte order.
    for (uint32_t y = 0; y < *height; ++y)
      for (uint32_t x = 0; x < *width; ++x)
        (*pixels)[size_t(y) * *width + x] = 0xFF000000u | uint32_t(XGetPixel(image, int(x), int(y)) & 0xFFFFFF);
    XDestroyImage(image);
    captured = true;
  });
  return captured;
}

}  // namespace x11_windows
