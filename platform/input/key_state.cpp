/*
 * Answers whether a key is held by asking the display about USB HID usages; scan-code queries
 * first go through a reverse table filled from ScanCodesOfUsage.
 */
#include "platform/input/key_state.hpp"

#include <vector>

#include "platform/window/display.hpp"
#include "platform/window/scan_codes.hpp"

namespace platform {

bool IsKeyDown(Key key) {
  switch (key) {
    case Key::LeftShift:
      return IsUsageDown(kUsageLeftShift);
  }
  return false;
}

namespace {

// The USB HID usages of each scan-code index (make code, + 128 when extended); built once.
struct UsagesOfScanCode {
  std::vector<uint32_t> usages[256];
  UsagesOfScanCode() {
    for (uint32_t usage = 0; usage < 512; ++usage) {
      const KeyCodes codes = ScanCodesOfUsage(usage);
      if (codes.makeCode == 0 || codes.makeCode >= 128) continue;
      // Usages that share an index are all kept. Make code 29 lands in slot 29, its extended twin
      // in 29 + 128 = 157.
      usages[codes.makeCode + (codes.extended ? 128 : 0)].push_back(usage);
    }
  }
};

}  // namespace

bool IsScanCodeDown(uint32_t index) {
  static const UsagesOfScanCode table;
  if (index >= 256) return false;
  for (uint32_t usage : table.usages[index]) {
    if (IsUsageDown(usage)) return true;
  }
  return false;
}

}  // namespace platform
