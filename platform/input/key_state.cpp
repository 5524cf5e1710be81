#include "platform/input/key_state.hpp"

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

}  // namespace platform
