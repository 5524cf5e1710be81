#pragma once

// Key-state queries in place of GetAsyncKeyState: whether a key is held down right now,
// asked outside the frame's input processing (for example while the program starts).
//
// There is no keyboard device behind this layer yet, so every key reads as not pressed,
// which is also the answer on a machine without a keyboard or display. Thread-safe.

namespace platform {

enum class Key {
  LeftShift,
};

// True while `key` is held down.
bool IsKeyDown(Key key);

}  // namespace platform
