// Bindings and settings of the Input object: default mapping, profile load and save, action
// and conflict groups, controller schemes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/input/input.hpp"
#include "app/input/input_names.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "platform/os/file.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// Adds no overrides, so every call falls through to what InputFunctions itself defines. The single
// instance below exists to give GInputFunctions a valid target from the start.
class NoInputFunctions : public InputFunctions {};
NoInputFunctions GNoInputFunctions;

// The position in this table is the value of the sensitivity setting: LoadControls turns a name
// into its index, SaveControls turns the index back into the name, and ReadSchemeTable uses the
// same index to pick a curve key. The order of both tables has to stay in step.
const char* const kSensitivityNames[3] = {"Low", "Medium", "High"};

// The entry `name` of `cls`, or null.
const ParamEntry* BindingsFind(const ParamClass& cls, const char* name) {
  // The raw pointer handed back owns nothing. It is meant for use while the class tree still holds
  // the entry, which is why the helpers here take the tree by reference and the callers read from
  // it at once.
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry.IsNull() ? nullptr : entry.GetPointer();
}
const ParamClass* BindingsFindClass(const ParamClass& cls, const char* name) {
  const ParamEntry* entry = BindingsFind(cls, name);
  return entry ? entry->GetClassInterface() : nullptr;
}
const ParamEntry* BindingsFindArray(const ParamClass& cls, const char* name) {
  const ParamEntry* entry = BindingsFind(cls, name);
  return entry && entry->IsArray() ? entry : nullptr;
}

// Action names of an array, unknown names dropped.
std::vector<int> ActionList(const ParamEntry& array) {
  // Dropping unknown names means the list can be shorter than the array, so a position in the
  // result does not correspond to a position in the config. The order of the known names is kept,
  // and repeated names stay repeated.
  std::vector<int> list;
  for (int i = 0; i < array.GetSize(); ++i) {
    const UserAction action = FindUserAction(array[i].GetValue().CStr());
    if (action != kNoUserAction) list.push_back(action);
  }
  return list;
}

// Config integers are signed while codes use all 32 bits. Going through uint32_t keeps the bit
// pattern, so a code with its top bit set, which is stored as a negative number, comes back
// unchanged.
InputCode ToCode(int value) { return static_cast<InputCode>(static_cast<uint32_t>(value)); }

// One element of a CfgDefaultKeysMapping array; false when the element is dropped.
bool DefaultMappingCode(const IParamArrayValue& item, const char* actionName, InputCode& code) {
  if (!item.IsArrayValue()) {
    code = ToCode(item.GetInt());
    return true;
  }
  const int n = item.GetItemCount();
  if (n == 2) {
    const uint32_t modifier = ToCode(item.GetItem(0)->GetInt());
    const uint32_t key = ToCode(item.GetItem(1)->GetInt());
    // The modifier goes into the top byte of the code, and the key must fit in the low 16 bits.
    // The value 0x10000 is the one key above that range that is let through, because the next step
    // gives it its own encoding.
    if (modifier >= 0x10000 || key > 0x10000) {
      ReportMessage("Wrong entry inside CfgDefaultKeysMapping: action = \"%s\"", actionName);
      return false;
    }
    // For modifier 0x1D and key 0x2E the code is 0x1D00002E. For the same modifier and key 0x10000
    // it is 0x1D110000.
    code = key == 0x10000 ? (modifier << 24) + 0x110000u : (modifier << 24) + key;
    return true;
  }
  // Reached for every element count other than two. The message is a report and not yet a
  // rejection: with one element, or with three and more, a code is still produced from the leading
  // elements, and just the empty array is dropped.
  ReportMessage("Wrong entry inside CfgDefaultKeysMapping: action = \"%s\"", actionName);
  if (n >= 3) {
    code = (ToCode(item.GetItem(0)->GetInt()) << 24) + ToCode(item.GetItem(1)->GetInt());
    return true;
  }
  if (n == 1) {
    code = ToCode(item.GetItem(0)->GetInt());
    return true;
  }
  return false;
}

// Codes of a scheme binding: one code or an array of codes.
void SchemeCodes(const IParamArrayValue& item, std::vector<InputCode>& keys) {
  // Cleared first because the caller passes the key list of a table slot that may already hold
  // codes copied from the general part of the scheme. A binding replaces those codes and does not
  // add to them.
  keys.clear();
  if (!item.IsArrayValue()) {
    keys.push_back(ToCode(item.GetInt()));
    return;
  }
  for (int i = 0; i < item.GetItemCount(); ++i) keys.push_back(ToCode(item.GetItem(i)->GetInt()));
}

}  // namespace

// Code in these files calls through this pointer without a null test, so anything that replaces it
// has to leave a valid object behind, also when the replacement goes away.
InputFunctions* GInputFunctions = &GNoInputFunctions;

// Built on the first call, so code that runs during static initialisation can ask for it without
// depending on the order in which globals are constructed.
Input& GInput() {
  // Never destroyed: exit-time code may still ask it.
  static Input* input = new Input();
  return *input;
}

float Input::EvaluatedExponent(float exponent) {
  // NaN has to be caught first: both range comparisons below are false for it, so it would
  // otherwise be returned as it is. An infinite exponent ends at 16, while zero and negative ones
  // end at 1/16.
  if (std::isnan(exponent)) return 1.0f;
  if (exponent < 1.0f / 16) return 1.0f / 16;
  if (exponent > 16.0f) return 16.0f;
  return exponent;
}

// Fills the tables that other methods copy from or search, and changes no live binding itself. The
// key lists in defaults_ reach the actions through ResetControls, so this has to run before
// LoadControls for the configured defaults to take effect.
void Input::LoadKeyDefaults(const ParamClass& cfg) {
  buttonImages_.clear();
  if (const ParamClass* images = BindingsFindClass(cfg, "RscButtonImages")) {
    for (int i = 0; i < images->GetEntryCount(); ++i) {
      const ParamClass* cls = images->GetEntry(i)->GetClassInterface();
      if (!cls) continue;
      ButtonImage image;
      const ParamEntry* id = BindingsFind(*cls, "id");
      image.id = id ? id->GetInt() : 0;
      if (const ParamEntry* e = BindingsFind(*cls, "image")) image.image = e->GetValue().CStr();
      if (const ParamEntry* e = BindingsFind(*cls, "size")) image.size = e->GetValueRaw().CStr();
      bool replaced = false;
      // Ids are kept unique: a later class with a known id overwrites the earlier image in its
      // place, so the last definition wins. A class without an id counts as id 0 and takes part in
      // the same rule.
      for (ButtonImage& known : buttonImages_) {
        if (known.id == image.id) {
          known = image;
          replaced = true;
        }
      }
      if (!replaced) buttonImages_.push_back(image);
    }
  }
  if (const ParamEntry* list = BindingsFindArray(cfg, "DoubleTapAndHoldActions")) {
    for (int action : ActionList(*list)) doubleTapHold_[action] = true;
  }
  if (const ParamClass* mapping = BindingsFindClass(cfg, "CfgDefaultKeysMapping")) {
    for (int i = 0; i < mapping->GetEntryCount(); ++i) {
      ParamEntryPtr entry = mapping->GetEntry(i);
      if (!entry->IsArray()) continue;
      const UserAction action = FindUserAction(entry->GetKey());
      if (action == kNoUserAction) continue;
      std::vector<InputCode>& list = defaults_[action];
      // A listed action loses its former defaults even if each element of its array is then
      // dropped. Actions that the class does not mention keep the list they had.
      list.clear();
      for (int k = 0; k < entry->GetSize(); ++k) {
        InputCode code = 0;
        if (DefaultMappingCode((*entry)[k], entry->GetKey(), code)) list.push_back(code);
      }
    }
  }
  // The three lists are cleared together because collisionGroups_ holds indexes into
  // conflictActionGroups_. Keeping old collision groups next to new action groups would leave
  // indexes that point at other groups or past the end.
  conflictActionGroups_.clear();
  collisionGroups_.clear();
  exceptions_.clear();
  if (const ParamClass* conflicts = BindingsFindClass(cfg, "UserActionsConflictGroups")) {
    if (const ParamClass* groups = BindingsFindClass(*conflicts, "ActionGroups")) {
      for (int i = 0; i < groups->GetEntryCount(); ++i) {
        ParamEntryPtr entry = groups->GetEntry(i);
        if (entry->IsArray()) conflictActionGroups_.push_back(NamedList{entry->GetKey(), ActionList(*entry)});
      }
    }
    if (const ParamClass* collisions = BindingsFindClass(*conflicts, "CollisionGroups")) {
      for (int i = 0; i < collisions->GetEntryCount(); ++i) {
        ParamEntryPtr entry = collisions->GetEntry(i);
        if (!entry->IsArray()) continue;
        std::vector<int> list;
        for (int k = 0; k < entry->GetSize(); ++k) {
          const char* name = (*entry)[k].GetValue().CStr();
          // Group names are resolved to indexes here, which is why ActionGroups has to be read
          // before CollisionGroups. The first group with a matching name is taken, and a name that
          // matches none adds nothing to the list.
          for (size_t g = 0; g < conflictActionGroups_.size(); ++g) {
            if (EqualTextNoCase(conflictActionGroups_[g].name.c_str(), name)) {
              list.push_back(static_cast<int>(g));
              break;
            }
          }
        }
        collisionGroups_.push_back(list);
      }
    }
    if (const ParamClass* exceptions = BindingsFindClass(*conflicts, "Exceptions")) {
      for (int i = 0; i < exceptions->GetEntryCount(); ++i) {
        ParamEntryPtr entry = exceptions->GetEntry(i);
        if (entry->IsArray()) exceptions_.push_back(ActionList(*entry));
      }
    }
  }
  groups_.clear();
  if (const ParamClass* groups = BindingsFindClass(cfg, "UserActionGroups")) {
    for (int i = 0; i < groups->GetEntryCount(); ++i) {
      const ParamClass* cls = groups->GetEntry(i)->GetClassInterface();
      if (!cls) continue;
      ActionGroup group;
      if (const ParamEntry* name = BindingsFind(*cls, "name")) group.name = name->GetValueRaw().CStr();
      if (const ParamEntry* list = BindingsFindArray(*cls, "group")) group.actions = ActionList(*list);
      groups_.push_back(group);
    }
  }
}

Input::ButtonImage Input::GetButtonImage(int id) const {
  for (const ButtonImage& image : buttonImages_) {
    if (image.id == id) return image;
  }
  return ButtonImage();
}

bool Input::AreActionsInConflict(UserAction a, UserAction b) const {
  auto contains = [](const std::vector<int>& list, int v) {
    for (int x : list) {
      if (x == v) return true;
    }
    return false;
  };
  // Exceptions are tested first and override any collision: two actions that share one exception
  // list never conflict, whatever groups they belong to.
  for (const std::vector<int>& exception : exceptions_) {
    if (contains(exception, a) && contains(exception, b)) return false;
  }
  for (const std::vector<int>& collision : collisionGroups_) {
    // Two actions conflict when one collision group reaches both of them, through the same action
    // group or through different ones. With a collision group {0, 2}, an action in group 0 and
    // another in group 2 conflict, and so do two actions that are both in group 0.
    bool hasA = false, hasB = false;
    for (int g : collision) {
      hasA = hasA || contains(conflictActionGroups_[g].items, a);
      hasB = hasB || contains(conflictActionGroups_[g].items, b);
    }
    if (hasA && hasB) return true;
  }
  return false;
}

// Puts bindings back to the defaults and drops the loaded schemes. The config may be null, as it
// is when the constructor calls this; the controller name then stays at "Default" and is not taken
// from the config.
void Input::ResetControls(const ParamClass* cfg) {
  customScheme = true;
  for (int i = 0; i < kUserActionCount; ++i) {
    own_[i] = ActionBinding();
    own_[i].keys = defaults_[i];
    // The mouse_ entries carry just a dead zone and a curve for mouse movement. The codes for all
    // devices, mouse included, live in own_, so no keys are copied here.
    mouse_[i] = ActionBinding();
  }
  schemes_.clear();
  controller = "Default";
  if (cfg) {
    if (const ParamClass* schemes = BindingsFindClass(*cfg, "ControllerSchemes")) {
      const ParamEntry* name = BindingsFind(*schemes, "defaultScheme");
      controller = name ? name->GetValue().CStr() : "";
    }
  }
  sensitivity = 1;
  vibrations = true;
  axisYOverrides.clear();
}

// Works in layers, each overriding the one before: defaults, then the curves of the config, then
// the profile. A setting missing from the profile therefore keeps the value of the layer below,
// unless a fallback is given at the place where it is read.
void Input::LoadControls(const ParamClass& profile, const ParamClass& cfg) {
  ResetControls(&cfg);
  for (int pass = 0; pass < 2; ++pass) {
    const char* className = pass == 0 ? "DefaultAnalogCurveDefs" : "DefaultMouseCurveDefs";
    const ParamClass* defs = BindingsFindClass(cfg, className);
    if (!defs) continue;
    for (int i = 0; i < defs->GetEntryCount(); ++i) {
      ParamEntryPtr entry = defs->GetEntry(i);
      const ParamClass* cls = entry->GetClassInterface();
      const UserAction action = FindUserAction(entry->GetKey());
      if (!cls || action == kNoUserAction) continue;
      // The first pass fills the curves and dead zones for sticks and controller, the second those
      // for mouse movement. They are kept apart because GetActionValueRaw chooses between them by
      // the device that moved furthest.
      ActionBinding& target = pass == 0 ? own_[action] : mouse_[action];
      const ParamEntry* dz = BindingsFind(*cls, "deadZone");
      target.deadZone = dz ? dz->GetFloat() : 0.0f;
      if (const ParamEntry* curve = BindingsFind(*cls, "curve")) {
        if (curve->IsArray()) {
          target.curve = CreateResponseCurve(*curve);
        } else {
          ReportMessage(pass == 0 ? "DefaultXInputCurveDefs has not valid response curve: %s"
                                  : "DefaultMouseCurveDefs has not valid response curve: %s",
                        entry->GetKey());
        }
      }
    }
  }
  if (const ParamEntry* e = BindingsFind(profile, "controller")) controller = e->GetValue().CStr();
  if (const ParamEntry* e = BindingsFind(profile, "sensitivity")) {
    // A stored name that matches none of the three leaves -1. ReadSchemeTable then picks no curve
    // by sensitivity.
    sensitivity = -1;
    for (int i = 0; i < 3; ++i) {
      if (EqualTextNoCase(e->GetValue().CStr(), kSensitivityNames[i])) sensitivity = i;
    }
  }
  if (const ParamEntry* e = BindingsFind(profile, "vibrations")) vibrations = e->GetBool();
  axisYOverrides.clear();
  if (const ParamClass* overrides = BindingsFindClass(profile, "ControllerSchemes")) {
    for (int i = 0; i < overrides->GetEntryCount(); ++i) {
      ParamEntryPtr entry = overrides->GetEntry(i);
      if (!entry->IsArray()) continue;
      AxisYOverride item;
      item.kind = entry->GetKey();
      // The flag is the second element of the array. An array with fewer than two elements still
      // creates an override, and that one means not reversed.
      item.reversed = entry->GetSize() > 1 && (*entry)[1].GetBool();
      axisYOverrides.push_back(item);
    }
  }
  if (const ParamEntry* e = BindingsFind(profile, "customScheme")) customScheme = e->GetBool();
  const ParamEntry* trackIR = BindingsFind(profile, "trackIR");
  trackIROn = trackIR ? trackIR->GetBool() : true;
  const ParamEntry* freeTrack = BindingsFind(profile, "freeTrack");
  freeTrackOn = freeTrack ? freeTrack->GetBool() : true;
  GInputFunctions->HeadTrackersSwitched(trackIROn, freeTrackOn);
  // Has to come after controller, sensitivity and axisYOverrides have been read, since the scheme
  // loader uses all three. It may also change controller, when the profile names a scheme that the
  // config does not have.
  LoadControllerScheme(cfg);
  for (int i = 0; i < kUserActionCount; ++i) {
    const std::string key = std::string("key") + GetUserActionDesc(i)->name;
    const ParamEntry* array = BindingsFindArray(profile, key.c_str());
    if (!array) continue;
    std::vector<InputCode>& list = own_[i].keys;
    // The profile's array replaces the default keys completely, so an empty array leaves the
    // action without keys. An action with no array in the profile keeps its defaults.
    list.clear();
    for (int k = 0; k < array->GetSize(); ++k) {
      const int value = (*array)[k].GetInt();
      if (value == -1) continue;
      if (value >= 512 && value <= 1023) {
        // Values from 512 to 1023 are turned into a key with modifier 0x9D. A stored 541 becomes
        // 0x9D00001D, that is, key 0x1D with the modifier in the top byte. When saved it is
        // written in the new form, which is outside this range and so is not converted again.
        list.push_back((0x9Du << 24) + static_cast<uint32_t>(value - 512));
      } else {
        list.push_back(ToCode(value));
      }
    }
  }
  if (const ParamEntry* e = BindingsFind(profile, "revMouse")) revMouse = e->GetBool();
  if (const ParamEntry* e = BindingsFind(profile, "mouseSensitivityX")) mouseSensitivityX = e->GetFloat();
  if (const ParamEntry* e = BindingsFind(profile, "mouseSensitivityY")) mouseSensitivityY = e->GetFloat();
  if (const ParamEntry* e = BindingsFindArray(profile, "joystickSensitivity")) {
    for (int k = 0; k < 16 && k < e->GetSize(); ++k) {
      // A stored 0 gives an infinite exponent; it is kept so that it saves back as 0, and the
      // evaluation clamps it (EvaluatedExponent).
      joystickExponents[k] = 1.0f / (*e)[k].GetFloat();
    }
  }
  if (const ParamEntry* e = BindingsFind(profile, "floatingZoneArea")) floatingZoneArea = e->GetFloat();
  const ParamEntry* smoothing = BindingsFind(profile, "mouseSmoothing");
  mouseSmoothing = smoothing ? smoothing->GetInt() : 30;
}

// Writes into the profile object the entries that LoadControls reads, in the same layout, but does
// not write the profile to disk. That step is left to the caller.
void Input::SaveControls(ParamClass& profile) const {
  profile.Add("customScheme", customScheme ? 1 : 0);
  profile.Add("trackIR", trackIRPresent && trackIROn ? 1 : 0);
  profile.Add("freeTrack", freeTrackPresent && freeTrackOn ? 1 : 0);
  profile.Add("controller", controller.c_str());
  profile.Add("sensitivity", sensitivity >= 0 && sensitivity < 3 ? kSensitivityNames[sensitivity] : "");
  profile.Add("vibrations", vibrations ? 1 : 0);
  // Deleted and built again, so that overrides which are no longer in axisYOverrides do not
  // survive from an earlier save. The key arrays and joystickSensitivity below are treated the
  // same way.
  profile.Delete("ControllerSchemes");
  if (ParamClass* overrides = profile.AddClass("ControllerSchemes")) {
    for (const AxisYOverride& item : axisYOverrides) {
      ParamEntryPtr array = overrides->AddArray(item.kind.c_str());
      if (array.IsNull()) continue;
      // Holds the first position, so that the flag lands at index 1, where LoadControls looks for
      // it.
      array->AddValue("");
      array->AddValue(item.reversed ? 1 : 0);
    }
  }
  for (int i = 0; i < kUserActionCount; ++i) {
    const std::string key = std::string("key") + GetUserActionDesc(i)->name;
    profile.Delete(key.c_str());
    ParamEntryPtr array = profile.AddArray(key.c_str());
    if (array.IsNull()) continue;
    for (InputCode code : own_[i].keys) array->AddValue(static_cast<int>(code));
  }
  profile.Add("revMouse", revMouse ? 1 : 0);
  profile.Add("mouseSensitivityX", mouseSensitivityX);
  profile.Add("mouseSensitivityY", mouseSensitivityY);
  profile.Add("floatingZoneArea", floatingZoneArea);
  profile.Add("mouseSmoothing", mouseSmoothing);
  profile.Delete("joystickSensitivity");
  ParamEntryPtr sens = profile.AddArray("joystickSensitivity");
  if (sens.NotNull()) {
    // The profile stores the reciprocal of the exponent: a stored 2 is loaded as 0.5 and written
    // back as 2.
    for (float exponent : joystickExponents) sens->AddValue(1.0f / exponent);
  }
}

// Loads the profile first, so that the new codes are added to the player's own keys and not to
// whatever was active before, and then saves the result into the same profile object. No existing
// key is removed.
void Input::AddJoystickDefaults(int offset, ParamClass& profile, const ParamClass& cfg) {
  if (offset < 256) return;
  LoadControls(profile, cfg);
  for (int i = 0; i < kUserActionCount; ++i) {
    for (InputCode code : defaults_[i]) {
      const uint32_t device = InputDevice(code);
      const bool joystick = device == kDeviceJoystickButton || device == kDeviceJoystickAxis ||
                            device == kDeviceJoystickHat;
      // Just defaults with bits 8 to 15 clear are taken, because the offset is added into those
      // bits: with offset 256, low bits of 0x0003 become 0x0103. This is also why offsets below
      // 256 are turned away at the top, as they would change the button or axis number.
      if (joystick && ((code >> 8) & 0xFF) == 0) own_[i].keys.push_back(code + static_cast<uint32_t>(offset));
    }
  }
  SaveControls(profile);
}

void Input::AddJoystickDefaults(int offset) {
  if (offset < 256) return;
  ParamFile profile;
  const bool read = ParseUserProfile(profile);
  // Runs even when the profile could not be read, so the new stick gets its bindings in memory.
  // The result of reading matters just for the decision whether the file may be written.
  AddJoystickDefaults(offset, profile, MainConfig());
  const std::string path = profile.GetName().CStr();
  // An unreadable profile is the player's file all the same: never replaced by this one.
  if (path.empty() || (!read && platform::FileExists(path))) return;
  if (SaveParamFile(profile) != 0) ReportMessage("Cannot write the profile %s", path.c_str());
}

void Input::SetSystemInputSettings(int keyboardDelay, int keyboardSpeed, int doubleClickTimeMs, bool buttonsSwapped) {
  // Delay steps are a quarter of a second: 0 gives 250 ms and 3 gives 1000 ms. A negative setting
  // selects the fixed fallback of 500 ms.
  keyRepeatDelayMs = keyboardDelay >= 0 ? 250u * static_cast<uint32_t>(keyboardDelay + 1) : 500u;
  // The system's speed runs 0..31; a faster one never makes the interval negative.
  keyRepeatIntervalMs = keyboardSpeed >= 0 ? static_cast<uint32_t>(std::max(0, 400 - 12 * keyboardSpeed)) : 250u;
  if (doubleClickTimeMs >= 0) doubleClickMs = static_cast<uint32_t>(doubleClickTimeMs);
  // A click may last half the double-click time, but no longer than 200 ms: 500 ms gives 200, 300
  // ms gives 150. It is computed after doubleClickMs is updated, and a negative argument leaves
  // the previous time in use.
  mouseClickLimitMs = std::min(doubleClickMs / 2, 200u);
  mouseButtonsSwapped = buttonsSwapped;
}

bool Input::OverrideFor(const char* kind, bool& reversed) const {
  for (const AxisYOverride& item : axisYOverrides) {
    if (EqualTextNoCase(item.kind.c_str(), kind)) {
      // Written on a match and otherwise left alone, so callers can pass in the axisY value of the
      // scheme and have the player's choice replace it when there is one.
      reversed = item.reversed;
      return true;
    }
  }
  return false;
}

// Merges the bindings of one class into a table that may already be filled. Actions that the class
// does not mention are untouched, which is how a vehicle kind inherits the general part of its
// scheme.
void Input::ReadSchemeTable(const ParamClass& cls, ActionBinding table[kUserActionCount], bool reversedY) {
  const ParamClass* actions = BindingsFindClass(cls, "Actions");
  if (!actions) return;
  for (int i = 0; i < actions->GetEntryCount(); ++i) {
    ParamEntryPtr entry = actions->GetEntry(i);
    const std::string path = std::string(cls.GetKey()) + "/" + entry->GetKey();
    if (const ParamClass* binding = entry->GetClassInterface()) {
      const char* targetName = entry->GetKey();
      std::string yName;
      // With a reversed Y axis the same physical input is bound to another action: the entry names
      // that action itself, and its own key is not used as the target.
      if (reversedY) {
        const ParamEntry* y = BindingsFind(*binding, "actionNameYAxis");
        yName = y ? y->GetValue().CStr() : "";
        targetName = yName.c_str();
      }
      const UserAction target = FindUserAction(targetName);
      if (target == kNoUserAction) continue;
      ActionBinding& out = table[target];
      out.keys.clear();
      if (const ParamEntry* keys = BindingsFindArray(*binding, "keys")) {
        for (int k = 0; k < keys->GetSize(); ++k) out.keys.push_back(ToCode((*keys)[k].GetInt()));
      }
      const ParamEntry* dz = BindingsFind(*binding, "deadZone");
      out.deadZone = dz ? dz->GetFloat() : 0.0f;
      // The class form offers a curve for each sensitivity. If none applies, out.curve keeps what
      // the table already held, while keys and dead zone have been replaced above.
      if (sensitivity >= 0 && sensitivity < 3) {
        static const char* const kCurveKeys[3] = {"curveLow", "curveMedium", "curveHigh"};
        if (const ParamEntry* curve = BindingsFind(*binding, kCurveKeys[sensitivity])) {
          if (curve->IsArray()) {
            out.curve = CreateResponseCurve(*curve);
          } else {
            ReportMessage("%s has not valid response curve: %s", path.c_str(), kCurveKeys[sensitivity]);
          }
        }
      }
      continue;
    }
    if (!entry->IsArray()) continue;
    const ParamEntry& array = *entry;
    const char* targetName = entry->GetKey();
    std::string yName;
    // The array form is laid out as codes, dead zone, curve and the action for a reversed Y axis.
    // An array with three or fewer elements has no such action and stays bound to its own name.
    if (reversedY && array.GetSize() > 3) {
      yName = array[3].GetValue().CStr();
      targetName = yName.c_str();
    }
    const UserAction target = FindUserAction(targetName);
    if (target == kNoUserAction) continue;
    ActionBinding& out = table[target];
    if (array.GetSize() > 0) {
      SchemeCodes(array[0], out.keys);
    } else {
      out.keys.clear();
    }
    out.deadZone = array.GetSize() > 1 ? array[1].GetFloat() : 0.0f;
    if (array.GetSize() > 2 && array[2].IsArrayValue()) {
      if (array[2].GetItemCount() > 0) {
        out.curve = CreateResponseCurve(array[2]);
      } else {
        ReportMessage("%s is not valid response curve", path.c_str());
      }
    }
  }
}

// Fills one set of tables for each vehicle kind, each holding a table for three controller types.
// The general bindings of the scheme are read first and the bindings of the kind are laid over
// them.
void Input::LoadControllerScheme(const ParamClass& cfg) {
  schemes_.clear();
  const ParamClass* all = BindingsFindClass(cfg, "ControllerSchemes");
  const ParamClass* scheme = all ? BindingsFindClass(*all, controller.c_str()) : nullptr;
  if (!scheme) {
    const ParamClass* first = nullptr;
    if (all) {
      for (int i = 0; i < all->GetEntryCount() && !first; ++i) first = all->GetEntry(i)->GetClassInterface();
    }
    if (!first) {
      ReportMessage("No controller scheme found in ControllerSchemes");
      return;
    }
    ReportMessage("Controller scheme %s not found", controller.c_str());
    scheme = first;
    // The name is corrected to the scheme really in use, so that a later SaveControls stores a
    // scheme that exists in the config.
    controller = first->GetKey();
  }
  const ParamClass* vehicles = BindingsFindClass(*scheme, "Vehicles");
  std::vector<const ParamClass*> kinds;
  if (vehicles) {
    for (int i = 0; i < vehicles->GetEntryCount(); ++i) {
      if (const ParamClass* cls = vehicles->GetEntry(i)->GetClassInterface()) kinds.push_back(cls);
    }
  }
  // The controller reads its dead zones from the scheme, whatever vehicle kinds it lists.
  if (GInputFunctions->GameControllerPresent()) GInputFunctions->GameControllerReadScheme(*scheme);
  // With no Vehicles class the list of kinds is empty too, so this return also guarantees that
  // vehicles is not null below. schemes_ stays empty, and GetActionBindings then offers just the
  // player's own keys.
  if (kinds.empty()) return;
  schemes_.resize(kinds.size());
  bool reversed = false;
  if (const ParamClass* characters = BindingsFindClass(*vehicles, "Characters")) {
    if (const ParamEntry* y = BindingsFind(*characters, "axisY")) reversed = y->GetBool();
  }
  OverrideFor("Characters", reversed);
  for (int t = 0; t < 3; ++t) {
    if (const ParamClass* cls = BindingsFindClass(*scheme, GetControllerKindNames()[t].name.CStr())) ReadSchemeTable(*cls, schemes_[0].tables[t], reversed);
  }
  // Set 0 serves as the template and is copied before the next loop adds anything specific to a
  // kind. Copying later would spread the bindings of the first vehicle kind to all the others.
  for (size_t s = 1; s < schemes_.size(); ++s) {
    for (int t = 0; t < 3; ++t) {
      for (int a = 0; a < kUserActionCount; ++a) schemes_[s].tables[t][a] = schemes_[0].tables[t][a];
    }
  }
  for (size_t s = 0; s < kinds.size(); ++s) {
    schemes_[s].kind = kinds[s]->GetKey();
    bool rev = false;
    if (const ParamEntry* y = BindingsFind(*kinds[s], "axisY")) rev = y->GetBool();
    OverrideFor(kinds[s]->GetKey(), rev);
    for (int t = 0; t < 3; ++t) {
      if (const ParamClass* cls = BindingsFindClass(*kinds[s], GetControllerKindNames()[t].name.CStr())) ReadSchemeTable(*cls, schemes_[s].tables[t], rev);
    }
  }
}

int Input::FindActionBindings(const char* name, const ActionBinding** lists) {
  return GetActionBindings(FindUserAction(name), lists);
}

// Fills up to two entries, so the caller has to provide room for two pointers, and returns how
// many are valid. Entry 0 holds the player's own keys; entry 1, when present, is the binding from
// the controller scheme.
int Input::GetActionBindings(UserAction action, const ActionBinding** lists) {
  if (action < 0 || action >= kUserActionCount) return 0;
  if (customScheme) {
    lists[0] = &own_[action];
    return 1;
  }
  // Outside a custom scheme the controller belongs to the scheme, so the player's controller codes
  // are filtered out. The filtered list sits in the shared scratch_ member, which makes lists[0]
  // valid only until the next call.
  scratch_.keys.clear();
  for (InputCode code : own_[action].keys) {
    if (InputDevice(code) != kDeviceGameController) scratch_.keys.push_back(code);
  }
  scratch_.deadZone = own_[action].deadZone;
  scratch_.curve = own_[action].curve;
  lists[0] = &scratch_;
  if (schemes_.empty()) return 1;
  // The first set is the fallback when no object is controlled or when its kind has no set of its
  // own. In the same way, a controller type outside 0 to 2 uses table 0.
  const SchemeSet* set = &schemes_[0];
  if (const char* kind = GInputFunctions->ControlledObjectKind()) {
    for (const SchemeSet& s : schemes_) {
      if (EqualTextNoCase(s.kind.c_str(), kind)) {
        set = &s;
        break;
      }
    }
  }
  int type = GInputFunctions->GameControllerPresent() ? GInputFunctions->GameControllerType() : 0;
  if (type < 0 || type > 2) type = 0;
  lists[1] = &set->tables[type][action];
  return 2;
}
