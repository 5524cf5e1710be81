// Reads arbitrary configuration text as the player's profile (its JoysticksList) and as a
// controller scheme and main configuration (dead zones, rumble coefficients), saves the list
// and reads it back; and matches the raw bytes as a plug-and-play device id.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/input/devices/joystick_devices.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;

  const std::string text(reinterpret_cast<const char*>(data), size);
  DeviceIdMatches(text.c_str(), 0x028E045Eu);

  ParamFile file;
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cpp"), 1);
  file.SetName("fuzz.cpp");
  if (file.ParseStream(in) != 0) return 0;

  JoystickDevices list;
  list.LoadProfile(file);
  for (const KnownJoystick& k : list.Known()) {
    if (k.offset < 256 || k.offset % 256 != 0 || k.guid.empty() || k.mode < 0 || k.mode > 2) __builtin_trap();
  }
  ParamFile saved;
  list.SaveProfile(saved);
  JoystickDevices reread;
  reread.LoadProfile(saved);
  if (reread.Known().size() != list.Known().size()) __builtin_trap();

  XController controller;
  controller.LoadRumbleCoefficients(&file);
  controller.LoadDeadZones(file);
  for (int type = 0; type < 3; ++type) {
    const ControllerTypeTables& t = controller.Tables(type);
    for (const ControllerThreshold& c : t.thresholds) {
      if (c.press < 0 || c.press > 32767 || c.release < 0 || c.release > 32767) __builtin_trap();
    }
    for (int32_t z : t.thumbDeadZones) {
      if (z < 0 || z > 32767) __builtin_trap();
    }
  }
  controller.SetEngine(1, 10);
  controller.ForceKick(1, 0.5f, 0.2f);
  controller.StartEffects();
  controller.StopEffects();
  return 0;
}
