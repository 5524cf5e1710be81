/*
 * Carries raw mouse packets from the display thread to the main thread and switches the mouse
 * between captured and released. A packet enters through Sink, waits in gRing and leaves through
 * PopRawMousePacket. CaptureMouse and ReleaseMouse both go through StartRawMouse, which stops
 * running input and drains the ring before it installs the sink again, so packets queued under the
 * old mode are dropped. The flags below record what was last requested, so a stop or a cursor
 * change is not repeated.
 */
#include "app/input/devices/raw_mouse.hpp"

#include <atomic>

#include "app/diagnostics/app_state.hpp"
#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "app/main_window.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/window/display.hpp"

namespace {

// Single producer, single consumer: the producer writes a slot then publishes it by advancing
// `written` (release); the consumer reads the slot after seeing `written` (acquire) and frees
// it by advancing `read` (release).
struct Ring {
  RawMousePacket slots[kRawMouseQueueSize];
  // Both counters run on without being wrapped to the ring size; their unsigned difference is the
  // fill level even after overflow. With written = 2 and read = 0xFFFFFFFE, four packets wait.
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> read{0};
};
Ring gRing;

bool gRunning = false;
bool gExclusive = false;
bool gCursorShown = true;

void Sink(const platform::RawMouse& mouse, uint32_t tick) { PushRawMousePacket(mouse, tick); }

MouseCaptureFunctions gNoCaptureFunctions;

}  // namespace

MouseCaptureFunctions* GMouseCaptureFunctions = &gNoCaptureFunctions;

bool PushRawMousePacket(const platform::RawMouse& mouse, uint32_t tick) {
  const uint32_t w = gRing.written.load(std::memory_order_relaxed);
  const uint32_t r = gRing.read.load(std::memory_order_acquire);
  // With w = 300 and r = 44 the ring is full: slot 300 % 256 = 44 still holds the oldest unread
  // packet.
  if (w - r >= kRawMouseQueueSize) return false;
  gRing.slots[w % kRawMouseQueueSize] = RawMousePacket{mouse, tick};
  gRing.written.store(w + 1, std::memory_order_release);
  return true;
}

bool PopRawMousePacket(RawMousePacket* packet) {
  const uint32_t r = gRing.read.load(std::memory_order_relaxed);
  const uint32_t w = gRing.written.load(std::memory_order_acquire);
  if (r == w) return false;
  *packet = gRing.slots[r % kRawMouseQueueSize];
  // Advanced after the copy, since the producer may reuse the slot as soon as it sees the new
  // count.
  gRing.read.store(r + 1, std::memory_order_release);
  return true;
}

int PendingRawMousePackets() {
  return static_cast<int>(gRing.written.load(std::memory_order_acquire) - gRing.read.load(std::memory_order_acquire));
}

// Drains by popping instead of zeroing the counters, because `written` belongs to the producer.
// Call it on the consumer's thread.
void ClearRawMousePackets() {
  RawMousePacket discard;
  while (PopRawMousePacket(&discard)) {
  }
}

bool StartRawMouse(platform::WindowHandle mainWindow, bool exclusive) {
  (void)mainWindow;
  StopRawMouse();
  GInput().ResetMouseFrame();
  ClearRawMousePackets();
  // On this return any earlier input is already stopped and the ring drained.
  if (!platform::DisplayStarted()) return false;
  gExclusive = false;
  if (exclusive) {
    if (platform::SetRelativeMouse(true)) {
      gExclusive = true;
    } else {
      // Keep the mouse, without the exclusive mode, rather than lose it.
      ReportMessage("RegisterRawInputDevices failed with 0x%x", 1u);
    }
  }
  platform::SetRawMouseSink(&Sink);
  gRunning = true;
  return true;
}

void StopRawMouse() {
  if (!gRunning) return;
  platform::SetRawMouseSink(nullptr);
  if (gExclusive) platform::SetRelativeMouse(false);
  gExclusive = false;
  gRunning = false;
}

bool RawMouseRunning() { return gRunning; }
bool RawMouseExclusive() { return gExclusive; }

bool RegisterRawKeyboard(platform::WindowHandle mainWindow, bool report) {
  (void)mainWindow;
  if (platform::DisplayStarted()) return true;
  if (!report) return true;
  ReportMessage("RegisterRawInputDevices failed with 0x%x", 1u);
  return false;
}

void CaptureMouse() {
  GMouseCaptureFunctions->EngineShowCursors(false);
  // Exclusive unless the user configuration's DisableMouseExclusive says otherwise.
  StartRawMouse(MainWindow, IsMouseExclusive());
  RegisterRawKeyboard(MainWindow, false);
  if (Windowed()) platform::ClipCursorToWindow(MainWindow, true);
  if (gCursorShown) {
    platform::ShowSystemCursor(false);
    gCursorShown = false;
  }
}

// Width 1920 and x = 0.5 give 1440. Fractions are cut off, and x = 1 gives the width itself.
void GameCursorToClient(float x, float y, int32_t width, int32_t height, int32_t* clientX, int32_t* clientY) {
  *clientX = static_cast<int32_t>(static_cast<float>(width) * (x + 1) / 2);
  *clientY = static_cast<int32_t>(static_cast<float>(height) * (y + 1) / 2);
}

void ReleaseMouse() {
  if (Windowed()) platform::ClipCursorToWindow(MainWindow, false);
  const InputDeviceFrame& frame = GInputDeviceFrame();
  int32_t x = 0, y = 0;
  GameCursorToClient(frame.cursorX, frame.cursorY, GMouseCaptureFunctions->EngineWidth(),
                     GMouseCaptureFunctions->EngineHeight(), &x, &y);
  platform::SetCursorInWindow(MainWindow, x, y);
  // The stop inside this call leaves relative mode; packets keep arriving after release.
  StartRawMouse(MainWindow, false);
  if (!gCursorShown) {
    platform::ShowSystemCursor(true);
    gCursorShown = true;
  }
}

void ResetInputOnActivate() {
  GInput().Reset();
  RegisterRawKeyboard(MainWindow, false);
}
