// The helicopter's engine switches, its flying start and its saved keys.

#include <cstring>

#include "config/archive/param_archive.hpp"
#include "config/strings/enum_names.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Starts the engine, puts a helicopter straight into flight, and saves or loads its controls and
// autopilot. HeliEngineOn sets the wanted rotor speed and leaves the spin-up to Simulate, while
// StartInAir also writes the rotor state, so that lift is there from the first step. Serialize
// passes the same fields through one archive call per key, with a default for each. The autopilot
// names are indexed by the enum's value, so their order must match it.
const char* const kAutopilotStateNames[] = {"FAR", "BRAKE", "NEAR", "ALIGN", "REACHED"};

const ValueNameEntry* HeliAutopilotStateTable() {
  // Serialize uses this table and the name functions below use the array above, so both must hold
  // the same pairs.
  static const ValueNameEntry kNames[] = {{0, "FAR"}, {1, "BRAKE"}, {2, "NEAR"}, {3, "ALIGN"}, {4, "REACHED"}, {}};
  return kNames;
}

// Both bounds are included: versions 65536 to 131071 are skipped.
bool SkipsHelicopterKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

}  // namespace

const char* HelicopterAutopilotStateName(HelicopterAutopilotState state) {
  const int i = static_cast<int>(state);
  return i >= 0 && i < 5 ? kAutopilotStateNames[i] : "";
}
// On an unknown or null name it returns false and leaves state as it was. Upper and lower case
// must match.
bool HelicopterAutopilotStateFromName(const char* name, HelicopterAutopilotState& state) {
  for (int i = 0; name && i < 5; i++) {
    if (std::strcmp(name, kAutopilotStateNames[i]) == 0) {
      state = static_cast<HelicopterAutopilotState>(i);
      return true;
    }
  }
  return false;
}

// Does nothing with an empty tank. The event needs engineOffMark, so repeated calls raise it once
// per start, until EngineOff sets the mark again.
void HelicopterAuto::HeliEngineOn() {
  const auto* fuelState = DynCast<const TransportVisualState>(GetVisualState());
  if (!fuelState || !(fuelState->fuel > 0.0f)) return;
  rotorSpeedWanted = 1.0f;
  const EntityAIType* type = GetAIType();
  if (type && type->_fuelCapacity > 0.0f && engineOffMark) {
    engineOffMark = false;
    OnBoolEvent(EEEngine, true);
  }
}

float HelicopterAuto::StartInAir() {
  HeliEngineOn();
  // Set again because HeliEngineOn may have returned early for lack of fuel. An empty tank still
  // ends in EngineOff at the next Simulate.
  rotorSpeedWanted = 1.0f;
  mainRotorWanted = 0.7f;
  if (HelicopterVisualState* s = HeliState()) {
    s->rotorSpeed = 1.0f;
    // State and wanted value are equal, so the collective holds still. From 0 it would need 2.8 s
    // to reach 0.7.
    s->mainRotor = 0.7f;
    s->gearsUp = 1.0f;
  }
  pilotHeight = defPilotHeight;
  SetLandContact(0);
  SetObjectContact(0);
  // Must agree with gearsUp = 1 above, or Simulate would start lowering a retractable gear.
  pilotGear = false;
  WakeUp();
  return defPilotHeight;
}

LSError HelicopterAuto::Serialize(ParamArchive& ar) {
  if (const LSError r = PlaneOrHeli::Serialize(ar)) return r;
  // The base class's keys are already handled; for these versions the fields below keep their
  // present values.
  if (SkipsHelicopterKeys(ar.GetArVersion())) return LSOK;
  HelicopterVisualState* s = HeliState();
  // Without a helicopter state the same keys still run, against a throwaway object, so the other
  // members are handled as usual.
  HelicopterVisualState scratch(GetEntityType());
  HelicopterVisualState& vs = s ? *s : scratch;
  LSError r = LSOK;
  if ((r = ar.SerializeFloatDef("cyclicForward", vs.cyclicForward, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("cyclicAside", vs.cyclicAside, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("rotorPosition", vs.rotorPosition, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("rotorDive", vs.rotorDive, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("gearsUp", vs.gearsUp, 1, 0.0f))) return r;
  // A missing rotor speed means full speed, both here and for the wanted value, so the rotor does
  // not wind up after loading.
  if ((r = ar.SerializeFloatDef("rotorSpeed", vs.rotorSpeed, 1, 1.0f))) return r;
  if ((r = ar.SerializeFloatDef("rotorSpeedWanted", rotorSpeedWanted, 1, 1.0f))) return r;
  if ((r = ar.SerializeFloatDef("backRotor", backRotor, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("backRotorWanted", backRotorWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("mainRotor", vs.mainRotor, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("mainRotorWanted", mainRotorWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("cyclicForwardWanted", cyclicForwardWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("cyclicAsideWanted", cyclicAsideWanted, 1, 0.0f))) return r;
  if ((r = ar.SerializeFloatDef("rotorDiveWanted", rotorDiveWanted, 1, 0.0f))) return r;
  // The default, gear down, fits the default of 0 for gearsUp.
  if ((r = ar.SerializeBoolDef("pilotGear", pilotGear, 1, true))) return r;
  // The autopilot's keys.
  const Vector3 zero(0, 0, 0);
  if ((r = ar.SerializeFloatDef("defPilotHeight", defPilotHeight, 1, 50.0f))) return r;
  if ((r = ar.SerializeFloatDef("_pilotHeight", pilotHeight, 1, 2.5f))) return r;
  if ((r = ar.SerializeVector3Def("_pilotSpeed", pilotSpeed, 1, zero))) return r;
  if ((r = ar.SerializeVector3Def("_stopPosition", stopPosition, 1, zero))) return r;
  if ((r = ar.SerializeEnumDef("stopMode", stopMode, 1, StopModeNameTable(), StopMode::None))) return r;
  if ((r = ar.SerializeEnumDef("stopResult", stopResult, 1, StopResultNameTable(), StopResult::NotReady))) return r;
  if ((r = ar.SerializeEnumDef("state", state, 1, HeliAutopilotStateTable(), HelicopterAutopilotState::NEAR))) return r;
  if ((r = ar.SerializeBoolDef("hoveringAutopilot", hoveringAutopilot, 1, false))) return r;
  return LSOK;
}
