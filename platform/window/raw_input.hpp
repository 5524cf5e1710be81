#pragma once

// Raw keyboard and mouse records, in the shape of the raw-input records of the system the shell
// came from. Keyboard records reach a window as kMsgInput messages of its owning thread's queue
// (wParam: the tick in ms at which the event arrived; lParam: the record, packed below). Mouse
// records go to the raw-mouse sink, when one is installed, with the same tick; without a sink
// they are dropped (nothing reads them).
//
// Thread safety: the sink is called on the display thread (the thread that pumps the display's
// events, see display.hpp); installing or removing it may happen on any thread.

#include <cstdint>

namespace platform {

// Raw keyboard record: the PC set-1 make code (without the E0 prefix), the flags and the
// virtual key of the system the shell came from (255: no virtual key).
struct RawKeyboard {
  uint16_t makeCode = 0;
  uint16_t flags = 0;  // kRawKeyBreak, kRawKeyE0
  uint16_t reserved = 0;
  uint16_t virtualKey = 0;
};
constexpr uint16_t kRawKeyBreak = 0x1;  // key up
constexpr uint16_t kRawKeyE0 = 0x2;     // extended key (E0 prefix)

// The record travels in the message's lParam.
constexpr int64_t PackRawKeyboard(const RawKeyboard& k) {
  return static_cast<int64_t>(static_cast<uint64_t>(k.makeCode) | (static_cast<uint64_t>(k.flags) << 16) |
                              (static_cast<uint64_t>(k.reserved) << 32) | (static_cast<uint64_t>(k.virtualKey) << 48));
}
constexpr RawKeyboard UnpackRawKeyboard(int64_t packed) {
  const uint64_t v = static_cast<uint64_t>(packed);
  return RawKeyboard{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v >> 32),
                     static_cast<uint16_t>(v >> 48)};
}

// Raw mouse record (24 bytes, the system's layout): flags, button flags with the wheel delta in
// buttonData, the raw buttons, the relative movement and extra information.
struct RawMouse {
  uint16_t flags = 0;  // 0: relative movement
  uint16_t buttonFlags = 0;
  int16_t buttonData = 0;  // wheel delta (120 a notch, positive away from the user)
  uint16_t padding = 0;
  uint32_t rawButtons = 0;
  int32_t lastX = 0;
  int32_t lastY = 0;
  uint32_t extraInformation = 0;
};
static_assert(sizeof(RawMouse) == 24, "the raw mouse record is 24 bytes");

// Button flags of RawMouse.
constexpr uint16_t kRawMouseButton1Down = 0x0001, kRawMouseButton1Up = 0x0002;
constexpr uint16_t kRawMouseButton2Down = 0x0004, kRawMouseButton2Up = 0x0008;
constexpr uint16_t kRawMouseButton3Down = 0x0010, kRawMouseButton3Up = 0x0020;
constexpr uint16_t kRawMouseButton4Down = 0x0040, kRawMouseButton4Up = 0x0080;
constexpr uint16_t kRawMouseButton5Down = 0x0100, kRawMouseButton5Up = 0x0200;
constexpr uint16_t kRawMouseWheel = 0x0400;

using RawMouseSink = void (*)(const RawMouse& packet, uint32_t tickMs);
// Installs the sink (null removes it); returns the previous one.
RawMouseSink SetRawMouseSink(RawMouseSink sink);

}  // namespace platform
