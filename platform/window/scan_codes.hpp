#pragma once

// Keyboard key numbers: the display reports keys by their USB HID usage (page 7), the shell
// reads PC set-1 scan codes (the E0-prefixed keys marked extended) and the virtual keys of the
// system it came from. Any thread.

#include <cstdint>

namespace platform {

struct KeyCodes {
  uint16_t makeCode = 0;  // set-1 make code without the prefix; 0: the key has none
  bool extended = false;  // E0 prefix
  uint16_t virtualKey = 255;  // 255: none
};

// The codes of the key with USB HID usage `usage`; makeCode 0 for keys without a set-1 code.
KeyCodes ScanCodesOfUsage(uint32_t usage);

// USB HID usages the shell asks for by name.
constexpr uint32_t kUsageA = 4;
constexpr uint32_t kUsageEscape = 41;
constexpr uint32_t kUsageLeftShift = 225;

}  // namespace platform
