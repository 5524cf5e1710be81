#pragma once

// The joystick list: every joystick ever seen is remembered (in the list and in the player's
// profile, class JoysticksList) under a stable offset, a multiple of 256 that input codes carry
// in bits 8-15; attached devices are opened, read every frame into the Input object's device
// entries and driven with the force-feedback broadcasts of the world step.
//
// One global list (GJoystickDevices), created on first use, enumerated when input starts and
// again whenever a device arrives or leaves. Main thread only.

#include <string>
#include <vector>

#include "app/input/devices/joystick.hpp"
#include "platform/window/window.hpp"

class Input;
class ParamClass;
class ParamFile;

struct KnownJoystick {
  std::string guid;  // "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
  std::string name;
  int offset = 0;
  std::vector<float> exponents;  // per half-axis; empty: the player's defaults
  int mode = 0;                  // 0 "Custom", 1 "Scheme", 2 "Disable"
  bool isXInput = false;
};

// The GUID text of 16 bytes (the first three fields little-endian, as the system stores them).
std::string FormatJoystickGuid(const uint8_t guid[16]);

// Where the list keeps its records: the player's profile and the main configuration (for the
// default joystick bindings of a new device). The default reads the current player's profile
// file afresh on each Profile() (an empty profile named after the path when there is none),
// answers the program's main configuration, and writes the profile back to the player's file;
// a file that exists but did not read is never replaced.
class JoystickProfileFunctions {
public:
  virtual ~JoystickProfileFunctions() = default;
  virtual ParamClass* Profile();
  virtual const ParamClass* MainConfig();
  // Writes the profile Profile() last gave to its file after the list changed it.
  virtual void SaveProfile();

private:
  ParamFile* profile_ = nullptr;  // created on first use, never destroyed
  bool read_ = false;
};
extern JoystickProfileFunctions* GJoystickProfileFunctions;

class JoystickDevices {
public:
  JoystickDevices() = default;
  ~JoystickDevices();

  // JoysticksList of the profile (records without a guid or with a bad offset are skipped).
  void LoadProfile(const ParamClass& profile);
  // Replaces JoysticksList with the known records; also writes customScheme, trackIR and
  // freeTrack.
  void SaveProfile(ParamClass& profile) const;

  // Drops every device and device entry and opens the attached joysticks that platform/input
  // lists (game controllers counted as XInput devices). New devices are registered (and the
  // profile saved); every device then gets spring 0.2 / 0.2, engine 0 / 0, surface 0.
  void Enumerate(platform::WindowHandle mainWindow);
  // Closes every device and drops the device entries.
  void Clear();

  // Broadcasts to every enabled device.
  void SetSpring(float x, float y);
  void SetEngine(float strength, float frequency);
  void SetSurface(float strength);
  void ForceKick(float attack, float fade, float attackTime);
  void StartEffects();
  void StopEffects();

  void SetExponents(int offset, const std::vector<float>& exponents);
  void EnableDevice(int offset, bool enabled);
  // Every device whose record says isXInput is enabled exactly when the custom scheme is on.
  void SwitchCustomScheme(bool on);

  const KnownJoystick* FindKnown(int offset) const;
  bool IsXInput(int offset) const;
  int Mode(int offset) const;
  const std::vector<KnownJoystick>& Known() const { return known_; }
  int DeviceCount() const { return static_cast<int>(devices_.size()); }
  Joystick* Device(int index) const { return devices_[index].GetRef(); }

  // Per frame, while the world accepts input: re-enumerates after a device change, then reads
  // every device into its device entry of `input`.
  void Read(Input& input, platform::WindowHandle mainWindow);
  // Every device's move times 120 s into the past.
  void ForgetMoves();

private:
  // `profile` is fetched from the profile functions on the first registration of an
  // enumeration and kept for the rest of it.
  int Register(const std::string& guid, const std::string& name, bool isXInput, bool& added, ParamClass*& profile);
  std::vector<KnownJoystick> known_;
  std::vector<Ref<Joystick>> devices_;
};

JoystickDevices& GJoystickDevices();

// Whether the product with these first 32 bits of its product id (product id × 65536 + vendor
// id) is a game controller: answered from the attached devices that platform/input knows as
// game controllers.
bool IsXInputDevice(uint32_t productGuidData1);
// The same test on a plug-and-play device id text: true when it holds "IG_" and the vendor id
// after "VID_" and the product id after "PID_" (four hex digits each; a failed parse gives 0)
// make the given value.
bool DeviceIdMatches(const char* deviceId, uint32_t productGuidData1);
