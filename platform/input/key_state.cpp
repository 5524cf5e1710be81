#include "platform/input/key_state.hpp"

namespace platform {

bool IsKeyDown(Key key) {
  (void)key;
  return false;
}

}  // namespace platform
