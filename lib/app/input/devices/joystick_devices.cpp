/*
 * Keeps three views of each joystick in step: the remembered record in known_, the open device in
 * devices_, and the entry the Input object reads. Enumerate opens what is attached, gets each
 * device's offset from Register, and appends to devices_, gPreviousHat and the input entries
 * together, so one index means the same device in all three. Read then walks them by that index
 * once per call. The setters find their targets by offset instead, and change the record as well
 * as the live copies. Records outlive Clear, which is how a device gets its old offset back when
 * it returns.
 */
#include "app/input/devices/joystick_devices.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/input/devices/device_frame.hpp"
#include "app/input/input.hpp"
#include "config/tree/param_entry.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/input/input_names.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"

namespace {

// The smart pointer ends with this call, so the raw pointer is good only while `cls` itself keeps
// the entry.
const ParamEntry* Find(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry.IsNull() ? nullptr : entry.GetPointer();
}

JoystickProfileFunctions gDefaultProfileFunctions;
std::vector<int> gPreviousHat;  // per device, the last hat direction (-1 none)

// Four hex digits after `tag` in `text`; 0 when they do not parse.
uint32_t HexAfter(const char* text, const char* tag) {
  // Only the first occurrence of the tag counts. The loop below stops at the first character that
  // is no hex digit, the terminating zero included, so short text is not read past its end: "45E&"
  // gives 0x45E.
  const char* at = std::strstr(text, tag);
  if (!at) return 0;
  at += std::strlen(tag);
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = at[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (i == 0) return 0;
    else break;  // fewer digits: what was read stands, as a "%4X" scan takes it
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

JoystickProfileFunctions* GJoystickProfileFunctions = &gDefaultProfileFunctions;

ParamClass* JoystickProfileFunctions::Profile() {
  if (!profile_) profile_ = new ParamFile;
  // The same object is filled again on each call, so pointers from an earlier call see the new
  // content. The result is kept because SaveProfile needs to know whether the file was readable.
  read_ = ParseUserProfile(*profile_);
  return profile_;
}

const ParamClass* JoystickProfileFunctions::MainConfig() { return &::MainConfig(); }

void JoystickProfileFunctions::SaveProfile() {
  // Without an earlier Profile() call there is nothing to write.
  if (!profile_) return;
  const std::string path = profile_->GetName().CStr();
  // An unreadable profile is the player's file all the same: never replaced by this one.
  if (path.empty() || (!read_ && platform::FileExists(path))) return;
  if (SaveParamFile(*profile_) != 0) ReportMessage("Cannot write the profile %s", path.c_str());
}

std::string FormatJoystickGuid(const uint8_t g[16]) {
  // Bytes 5E 04 8E 02 become 028E045E. Records are matched by this text, so a change of its form
  // would make every remembered joystick look new. The full text has 36 characters, which fits the
  // buffer with its terminator.
  const uint32_t data1 = static_cast<uint32_t>(g[0]) | (static_cast<uint32_t>(g[1]) << 8) |
                         (static_cast<uint32_t>(g[2]) << 16) | (static_cast<uint32_t>(g[3]) << 24);
  const unsigned data2 = static_cast<unsigned>(g[4] | (g[5] << 8));
  const unsigned data3 = static_cast<unsigned>(g[6] | (g[7] << 8));
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, g[8], g[9],
                g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

bool DeviceIdMatches(const char* deviceId, uint32_t productGuidData1) {
  if (!deviceId || !std::strstr(deviceId, "IG_")) return false;
  const uint32_t vendor = HexAfter(deviceId, "VID_");
  const uint32_t product = HexAfter(deviceId, "PID_");
  // The product id fills the upper 16 bits: "VID_045E&PID_028E" gives 0x028E045E. Enumerate packs
  // its ids the same way.
  return product * 65536 + vendor == productGuidData1;
}

bool IsXInputDevice(uint32_t productGuidData1) {
  for (const platform::JoystickInfo& info : platform::ListJoysticks()) {
    if (!info.gameController) continue;
    // The plug-and-play id a game controller of this product carries.
    char id[64];
    // The id is built as text so that DeviceIdMatches decides here too, and both questions follow
    // one rule. "%04X" pads with zeros to the four digits HexAfter looks for.
    std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X&IG_00", info.vendor, info.product);
    if (DeviceIdMatches(id, productGuidData1)) return true;
  }
  return false;
}

JoystickDevices::~JoystickDevices() { devices_.clear(); }

void JoystickDevices::LoadProfile(const ParamClass& profile) {
  // The old records go even when the profile has no list. Open devices and input entries are not
  // touched; they take over the new values at the next Enumerate.
  known_.clear();
  const ParamEntry* listEntry = Find(profile, "JoysticksList");
  const ParamClass* list = listEntry ? listEntry->GetClassInterface() : nullptr;
  if (!list) return;
  for (int i = 0; i < list->GetEntryCount(); ++i) {
    ParamEntryPtr entry = list->GetEntry(i);
    const ParamClass* cls = entry.IsNull() ? nullptr : entry->GetClassInterface();
    if (!cls) continue;
    KnownJoystick k;
    const ParamEntry* guid = Find(*cls, "guid");
    if (!guid || guid->IsClass() || guid->IsArray()) continue;
    k.guid = guid->GetValue().CStr();
    if (k.guid.empty()) continue;
    if (const ParamEntry* e = Find(*cls, "name"); e && !e->IsClass() && !e->IsArray()) k.name = e->GetValue().CStr();
    const ParamEntry* offset = Find(*cls, "offset");
    if (!offset || offset->IsClass() || offset->IsArray()) continue;
    k.offset = offset->GetInt();
    // Offsets are whole devices of the input code (bits 8-15): 256 .. 255 × 256.
    if (k.offset < 256 || k.offset > 255 * 256 || k.offset % 256 != 0) continue;
    if (const ParamEntry* e = Find(*cls, "isXInput"); e && !e->IsClass() && !e->IsArray()) k.isXInput = e->GetBool();
    if (const ParamEntry* e = Find(*cls, "sensitivity"); e && e->IsArray()) {
      // The profile holds the reciprocal of the exponent: a sensitivity of 2 is kept as 0.5, and
      // SaveProfile turns it back into 2. At most 16 are read, the number Enumerate copies into an
      // entry.
      for (int n = 0; n < e->GetSize() && n < 16; ++n) k.exponents.push_back(1.0f / (*e)[n].GetFloat());
    }
    if (const ParamEntry* e = Find(*cls, "mode"); e && !e->IsClass() && !e->IsArray()) {
      const RStringCT text = e->GetValue();
      for (int m = 0; m < 3; ++m) {
        // A text that matches none of the three names leaves the mode at 0.
        if (EqualTextNoCase(text.CStr(), GetJoystickModeNames()[m].name.CStr())) k.mode = m;
      }
    }
    bool duplicate = false;
    // Register looks records up by guid and FindKnown by offset, and both take the first match, so
    // each value may occur only once. Of two records that clash, the earlier one in the profile
    // stays.
    for (const KnownJoystick& other : known_) duplicate = duplicate || other.guid == k.guid || other.offset == k.offset;
    if (!duplicate) known_.push_back(k);
  }
}

void JoystickDevices::SaveProfile(ParamClass& profile) const {
  // The class is removed first, so a record that is no longer in known_ does not survive in the
  // profile.
  profile.Delete("JoysticksList");
  if (ParamClass* list = profile.AddClass("JoysticksList")) {
    for (size_t i = 0; i < known_.size(); ++i) {
      const KnownJoystick& k = known_[i];
      // The names are numbered by position from 1 and carry no meaning: LoadProfile goes by entry
      // order and tells devices apart by guid.
      const std::string name = "Joystick" + std::to_string(i + 1);
      ParamClass* cls = list->AddClass(name.c_str());
      if (!cls) continue;
      cls->Add("guid", k.guid.c_str());
      cls->Add("name", k.name.c_str());
      cls->Add("offset", k.offset);
      cls->Add("isXInput", k.isXInput ? 1 : 0);
      // The array is left out when there are no own exponents, so that after loading the record
      // still means "use the player's defaults".
      if (!k.exponents.empty()) {
        ParamEntryPtr array = cls->AddArray("sensitivity");
        if (array.NotNull()) {
          for (float e : k.exponents) array->AddValue(1.0f / e);
        }
      }
      // The clamp keeps the index inside the three mode names whatever the record holds.
      cls->Add("mode", GetJoystickModeNames()[std::clamp(k.mode, 0, 2)].name.CStr());
    }
  }
  const Input& input = GInput();
  profile.Add("customScheme", input.customScheme ? 1 : 0);
  profile.Add("trackIR", input.trackIRPresent && input.trackIROn ? 1 : 0);
  profile.Add("freeTrack", input.freeTrackPresent && input.freeTrackOn ? 1 : 0);
}

int JoystickDevices::Register(const std::string& guid, const std::string& name, bool isXInput, bool& added,
                              ParamClass*& profile) {
  for (const KnownJoystick& k : known_) {
    if (k.guid == guid) return k.offset;
  }
  // A new device goes one step above the highest offset in use, and gaps are not filled: with 256
  // and 768 known it gets 1024. The first device of an empty list gets 256, so 0 is never handed
  // out.
  int highest = 0;
  for (const KnownJoystick& k : known_) highest = std::max(highest, k.offset);
  if (highest >= 255 * 256) return -1;  // every device number is taken
  KnownJoystick k;
  k.guid = guid;
  k.name = name;
  k.offset = highest + 256;
  k.isXInput = isXInput;
  // This is the same condition under which Enumerate opens the device disabled, so record and
  // device start out agreeing.
  k.mode = isXInput && !GInput().customScheme ? 2 : 0;
  known_.push_back(k);
  // Profile() reads the file afresh, so it is called for the first new device only. A second call
  // would lose the defaults already added for an earlier one.
  if (!added) profile = GJoystickProfileFunctions->Profile();
  added = true;
  if (profile) {
    // Stands in for the main configuration when there is none, since the call below takes a
    // reference.
    ParamFile empty;
    const ParamClass* config = GJoystickProfileFunctions->MainConfig();
    GInput().AddJoystickDefaults(k.offset, *profile, config ? *config : empty);
  }
  return k.offset;
}

void JoystickDevices::Clear() {
  // The three lists share their index and have to be emptied together. known_ stays, and with it
  // the offsets.
  devices_.clear();
  gPreviousHat.clear();
  GInput().state.joysticks.clear();
}

void JoystickDevices::Enumerate(platform::WindowHandle mainWindow) {
  (void)mainWindow;
  // Comes before the check below, so that no old devices or entries remain when input is not
  // running.
  Clear();
  if (!platform::InputDevicesStarted()) return;
  Input& input = GInput();
  bool added = false;
  ParamClass* profile = nullptr;
  const uint32_t now = GInputDeviceFunctions->Now();
  for (const platform::JoystickInfo& info : platform::ListJoysticks()) {
    const uint32_t productData1 = static_cast<uint32_t>(info.product) * 65536 + info.vendor;
    const bool isXInput = IsXInputDevice(productData1);
    // The device is opened before it is registered: one that cannot be opened gets no record and
    // uses up no offset.
    const platform::JoystickHandle handle = platform::OpenJoystick(info.id);
    if (!handle) continue;
    const int offset = Register(FormatJoystickGuid(info.guid), info.name, isXInput, added, profile);
    if (offset < 0) {
      // No Joystick object has taken the handle yet, so it is closed here.
      platform::CloseJoystick(handle);
      continue;
    }
    const bool enabled = !(isXInput && !input.customScheme);
    Ref<Joystick> device(new Joystick(handle, offset, enabled, now));
    // Called on the device itself, so one that is disabled is included. The broadcasts at the end
    // reach enabled devices only.
    device->SetSpring(0.2f, 0.2f);
    device->SetEngine(0, 0);
    device->SetSurface(0);
    devices_.push_back(device);
    // From here to the push of the entry nothing may skip the rest of the loop body, or the lists
    // that share an index would shift against each other.
    gPreviousHat.push_back(-1);
    InputJoystickState entry;
    entry.offset = offset;
    // Points into known_. It must not be kept for the next turn of the loop, where Register may
    // add a record and move the others.
    const KnownJoystick* k = FindKnown(offset);
    if (k && !k->exponents.empty()) {
      entry.exponentCount = static_cast<int>(std::min<size_t>(k->exponents.size(), 16));
      std::copy_n(k->exponents.begin(), entry.exponentCount, entry.exponents);
    } else {
      entry.exponentCount = 16;
      std::copy(std::begin(input.joystickExponents), std::end(input.joystickExponents), entry.exponents);
    }
    entry.mode = k ? k->mode : 0;
    entry.gameController = isXInput;
    input.state.joysticks.push_back(entry);
  }
  // Saved once after the loop, so several new devices cost one write. Without a new device the
  // player's file is left alone. The records must go into the profile object before that object is
  // written out.
  if (added && profile) {
    SaveProfile(*profile);
    GJoystickProfileFunctions->SaveProfile();
  }
  SetSpring(0.2f, 0.2f);
  SetEngine(0, 0);
  SetSurface(0);
}

void JoystickDevices::SetSpring(float x, float y) {
  for (Ref<Joystick>& d : devices_) {
    // Disabled devices are passed over in all these broadcasts. Nothing is remembered here, so a
    // device enabled later has missed the values sent before.
    if (d->IsEnabled()) d->SetSpring(x, y);
  }
}
void JoystickDevices::SetEngine(float strength, float frequency) {
  for (Ref<Joystick>& d : devices_) {
    if (d->IsEnabled()) d->SetEngine(strength, frequency);
  }
}
void JoystickDevices::SetSurface(float strength) {
  for (Ref<Joystick>& d : devices_) {
    if (d->IsEnabled()) d->SetSurface(strength);
  }
}
void JoystickDevices::ForceKick(float attack, float fade, float attackTime) {
  for (Ref<Joystick>& d : devices_) {
    if (d->IsEnabled()) d->ForceKick(attack, fade, attackTime);
  }
}
void JoystickDevices::StartEffects() {
  for (Ref<Joystick>& d : devices_) {
    if (d->IsEnabled()) d->StartEffects();
  }
}
void JoystickDevices::StopEffects() {
  for (Ref<Joystick>& d : devices_) {
    if (d->IsEnabled()) d->StopEffects();
  }
}

void JoystickDevices::SetExponents(int offset, const std::vector<float>& exponents) {
  for (KnownJoystick& k : known_) {
    // The record takes the whole list, the live entry below at most 16 values. The profile is not
    // written here; that takes a SaveProfile.
    if (k.offset == offset) k.exponents = exponents;
  }
  for (InputJoystickState& j : GInput().state.joysticks) {
    if (j.offset != offset) continue;
    j.exponentCount = static_cast<int>(std::min<size_t>(exponents.size(), 16));
    std::copy_n(exponents.begin(), j.exponentCount, j.exponents);
  }
}

void JoystickDevices::EnableDevice(int offset, bool enabled) {
  for (KnownJoystick& k : known_) {
    // The state lives in three places: the record that gets saved, the entry the input code reads,
    // and the device that receives the broadcasts. Enabling sets mode 0 whatever came before, so a
    // device in mode 1 that is disabled and enabled again ends in mode 0.
    if (k.offset == offset) k.mode = enabled ? 0 : 2;
  }
  for (InputJoystickState& j : GInput().state.joysticks) {
    if (j.offset == offset) j.mode = enabled ? 0 : 2;
  }
  for (Ref<Joystick>& d : devices_) {
    if (d->Offset() == offset) d->Enable(enabled);
  }
}

void JoystickDevices::SwitchCustomScheme(bool on) {
  // Runs over a copy because EnableDevice writes to known_ during the loop.
  for (const KnownJoystick& k : std::vector<KnownJoystick>(known_)) {
    if (k.isXInput) EnableDevice(k.offset, on);
  }
}

const KnownJoystick* JoystickDevices::FindKnown(int offset) const {
  for (const KnownJoystick& k : known_) {
    // The pointer is good until known_ changes, that is until the next LoadProfile or a newly
    // registered device.
    if (k.offset == offset) return &k;
  }
  return nullptr;
}

bool JoystickDevices::IsXInput(int offset) const {
  const KnownJoystick* k = FindKnown(offset);
  return k && k->isXInput;
}

int JoystickDevices::Mode(int offset) const {
  const KnownJoystick* k = FindKnown(offset);
  // An offset without a record answers 0, the same as a device in mode 0.
  return k ? k->mode : 0;
}

void JoystickDevices::ForgetMoves() {
  const uint32_t now = GInputDeviceFunctions->Now();
  for (Ref<Joystick>& d : devices_) d->ForgetMoves(now);
}

void JoystickDevices::Read(Input& input, platform::WindowHandle mainWindow) {
  // Comes first, so the frame reads the new set of devices. Enumerate fills the entries of
  // GInput(), so `input` is expected to be that object.
  if (platform::TakeInputDeviceChange()) Enumerate(mainWindow);
  const size_t count = std::min(devices_.size(), input.state.joysticks.size());
  for (size_t i = 0; i < count; ++i) {
    InputJoystickState& entry = input.state.joysticks[i];
    // The edges and hat flags are cleared before the read, so a device that fails to answer shows
    // no presses this frame. Its axes and button values keep what they last held.
    std::fill(std::begin(entry.buttonPressed), std::end(entry.buttonPressed), false);
    std::fill(std::begin(entry.buttonNew), std::end(entry.buttonNew), false);
    std::fill(std::begin(entry.hat), std::end(entry.hat), false);
    std::fill(std::begin(entry.hatNew), std::end(entry.hatNew), false);
    JoystickReading r;
    if (!devices_[i]->ReadState(r)) continue;
    for (int a = 0; a < 8; ++a) entry.axes[a] = r.axes[a] * 0.01f;
    for (int b = 0; b < 32; ++b) {
      entry.buttons[b] = static_cast<float>(r.values[b]) / 32767.0f;
      entry.buttonPressed[b] = r.pressed[b];
      entry.buttonNew[b] = r.newlyPressed[b];
    }
    int direction = -1;
    // The hat angle comes in eighths of 36000, rounded to the nearest: 9000 gives 2, and 35900
    // gives 8, which the remainder turns back into 0. A negative reading means the hat is centred.
    if (r.hat >= 0) direction = static_cast<int>(std::lround(r.hat / 4500.0)) % 8;
    if (direction >= 0) {
      entry.hat[direction] = true;
      // Going straight from one direction to the next counts as new, while staying on one does
      // not.
      entry.hatNew[direction] = gPreviousHat[i] != direction;
    }
    // A centred hat is stored as -1, so pushing the same direction again afterwards counts as new.
    gPreviousHat[i] = direction;
  }
}

JoystickDevices& GJoystickDevices() {
  static JoystickDevices* list = new JoystickDevices;  // never destroyed: exit-time code may broadcast
  return *list;
}
