/*
 * Feeds made-up input into SDL at two levels. Key, mouse and window calls fill a zeroed SDL_Event
 * and hand it to Push, which queues it only while the display runs. Device calls attach SDL
 * virtual joysticks and keep a heap record for each under an integer handle; the setters look that
 * record up and write through its open joystick. Rumble flows the other way: SDL calls OnRumble,
 * which stores the speeds for GetVirtualRumble to read.
 */
#include "platform/input/synthetic_input.hpp"

#include <SDL.h>

#include <cstring>
#include <map>

#include "platform/window/display.hpp"

namespace platform {

namespace {

// Lives on the heap because SDL keeps its address as the rumble callback's userdata. The map owns
// it from a successful attach until DetachVirtualJoystick.
struct Virtual {
  int deviceIndex = -1;
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
  std::string name;
  uint16_t low = 0;
  uint16_t high = 0;
  int requests = 0;
};

std::map<int, Virtual*>& Virtuals() {
  static auto* map = new std::map<int, Virtual*>;  // never destroyed
  return *map;
}
int gNextVirtual = 1;

int SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high) {
  Virtual* v = static_cast<Virtual*>(userdata);
  v->low = low;
  v->high = high;
  ++v->requests;
  return 0;
}

Virtual* FindVirtual(int handle) {
  auto it = Virtuals().find(handle);
  return it == Virtuals().end() ? nullptr : it->second;
}

bool Push(SDL_Event& e) {
  if (!DisplayStarted()) return false;
  e.common.timestamp = SDL_GetTicks();
  // SDL answers 1 only when the event was queued; 0 (an event filter dropped it) and negative
  // errors both become false.
  return SDL_PushEvent(&e) == 1;
}

}  // namespace

bool PushSyntheticKey(uint32_t usage, bool down) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
  e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(usage));
  return Push(e);
}

bool PushSyntheticMouseMotion(int32_t dx, int32_t dy) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return Push(e);
}

bool PushSyntheticMouseButton(int button, bool down) {
  // The caller's order differs from SDL's numbering: button 1 is the right button here, which SDL
  // numbers 3, and button 2 is the middle one, SDL's 2.
  static const uint8_t kButtons[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                                      SDL_BUTTON_X2};
  if (button < 0 || button >= 5) return false;
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = kButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  return Push(e);
}

bool PushSyntheticMouseWheel(int32_t notches) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return Push(e);
}

bool PushSyntheticWindowClose() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return Push(e);
}

bool PushSyntheticFocus(bool gained) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return Push(e);
}

int AttachVirtualJoystick(const VirtualJoystickDescription& description) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  auto* v = new Virtual;
  v->name = description.name;
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = description.gameController ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
  desc.naxes = static_cast<Uint16>(description.gameController ? SDL_CONTROLLER_AXIS_MAX : description.axes);
  // For a game controller the description's own counts are ignored. The directional pad is four of
  // the 15 buttons, so the device gets no hat.
  desc.nbuttons = static_cast<Uint16>(description.gameController ? 15 : description.buttons);
  desc.nhats = static_cast<Uint16>(description.gameController ? 0 : description.hats);
  desc.vendor_id = description.vendor;
  desc.product_id = description.product;
  desc.name = v->name.c_str();
  desc.userdata = v;
  desc.Rumble = OnRumble;
  v->deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (v->deviceIndex < 0) {
    delete v;
    return 0;
  }
  v->id = SDL_JoystickGetDeviceInstanceID(v->deviceIndex);
  v->joystick = SDL_JoystickOpen(v->deviceIndex);
  if (!v->joystick) {
    SDL_JoystickDetachVirtual(v->deviceIndex);
    delete v;
    return 0;
  }
  // Handles only count up, so a detached handle is not given to a later device, and 0 stays free
  // to mean failure.
  const int handle = gNextVirtual++;
  Virtuals()[handle] = v;
  return handle;
}

bool DetachVirtualJoystick(int handle) {
  Virtual* v = FindVirtual(handle);
  if (!v) return false;
  SDL_JoystickClose(v->joystick);
  const int count = SDL_NumJoysticks();
  // SDL's device indices shift as devices come and go, so the index saved at attach may now belong
  // to another device. The instance id does not change and finds the current index.
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == v->id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  }
  Virtuals().erase(handle);
  // Deleted last, since a rumble request before the detach would still write through this pointer.
  delete v;
  return true;
}

bool SetVirtualAxis(int handle, int axis, int16_t value) {
  Virtual* v = FindVirtual(handle);
  // An unknown handle stops at the null test. SDL shows a set value to readers at its next
  // joystick update, not at once.
  return v && SDL_JoystickSetVirtualAxis(v->joystick, axis, value) == 0;
}

bool SetVirtualButton(int handle, int button, bool down) {
  Virtual* v = FindVirtual(handle);
  return v && SDL_JoystickSetVirtualButton(v->joystick, button, down ? 1 : 0) == 0;
}

bool SetVirtualHat(int handle, int hat, uint8_t bits) {
  Virtual* v = FindVirtual(handle);
  return v && SDL_JoystickSetVirtualHat(v->joystick, hat, bits) == 0;
}

bool GetVirtualRumble(int handle, uint16_t* low, uint16_t* high, int* requests) {
  Virtual* v = FindVirtual(handle);
  if (!v) return false;
  *low = v->low;
  *high = v->high;
  *requests = v->requests;
  return true;
}

}  // namespace platform
