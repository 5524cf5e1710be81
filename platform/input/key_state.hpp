#pragma once

// Key-state queries in place of GetAsyncKeyState: whether a key is held down right now,
// asked outside the frame's input processing (for example while the program starts).
//
// Read from the display's key events (platform/window/display.hpp); without a display (a
// dedicated server, a start before the display) every key reads as not pressed, which is also
// the answer on a machine without a keyboard. Display thread for an up-to-date answer; other
// threads see the state as of the last events taken.

#include <cstdint>

namespace platform {

enum class Key {
  LeftShift,
};

// True while `key` is held down.
bool IsKeyDown(Key key);

// True while a key with this PC set-1 scan code is held down; `index` is the make code, plus
// 128 for an E0-prefixed (extended) key. False for codes no key has.
bool IsScanCodeDown(uint32_t index);

}  // namespace platform
