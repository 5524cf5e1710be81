// What the bird saves: its wings and controls, its pilot values, move state, player and the
// AI's times. A loaded value that no pilot could set (not a number, far out of its range) is
// replaced, so a hand-edited archive cannot put the bird at infinity.

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

bool SkipsGullKeys(int version) { return version >= 0x10000 && version <= 0x1FFFF; }

// A float key with its default; on load a value that is no number gives the default and any
// other is held within [lo, hi].
LSError GullFloat(ParamArchive& ar, const char* key, float& value, float def, float lo, float hi) {
  float v = value;
  if (const LSError r = ar.SerializeFloatDef(key, v, 1, def)) return r;
  if (ar.IsLoading()) value = std::isfinite(v) ? std::clamp(v, lo, hi) : def;
  return LSOK;
}

// The same limits as the network's: beyond what any pilot of a bird sets.
constexpr float kGullSpeedLimit = 1000.0f;

}  // namespace

LSError SeaGull::Serialize(ParamArchive& ar) {
  if (const LSError r = CameraHolder::Serialize(ar)) return r;
  if (SkipsGullKeys(ar.GetArVersion())) return LSOK;
  LSError r = LSOK;
  if ((r = GullFloat(ar, "wingPhase", wingPhase, 0.0f, 0.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "wingPhaseSpeed", wingPhaseSpeed, 0.5f, 0.0f, 10.0f))) return r;
  if ((r = GullFloat(ar, "wingState", wingState, 0.0f, 0.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "rpm", rpm, 1.0f, 0.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "rpmWanted", rpmWanted, 1.0f, 0.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "mainRotor", mainRotor, 1.5f, 0.0f, 2.0f))) return r;
  if ((r = GullFloat(ar, "mainRotorWanted", mainRotorWanted, 1.5f, 0.0f, 2.0f))) return r;
  if ((r = GullFloat(ar, "cyclicForwardWanted", cyclicForwardWanted, 0.0f, -10.0f, 10.0f))) return r;
  if ((r = GullFloat(ar, "cyclicAsideWanted", cyclicAsideWanted, 0.0f, -10.0f, 10.0f))) return r;
  if ((r = GullFloat(ar, "wingDive", wingDive, 0.0f, -1.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "wingDiveWanted", wingDiveWanted, 0.0f, -1.0f, 1.0f))) return r;
  if ((r = GullFloat(ar, "thrust", thrust, 0.0f, -10.0f, 10.0f))) return r;
  if ((r = GullFloat(ar, "thrustWanted", thrustWanted, 0.0f, -10.0f, 10.0f))) return r;
  int flags = static_cast<int>(moveFlags);
  if ((r = ar.SerializeIntDef("moveFlags", flags, 1, 0))) return r;
  // A brake factor is whatever the mission's machine gave; only a number is taken.
  if ((r = GullFloat(ar, "brakeFactor", brakeFactor, 0.0f, -1e6f, 1e6f))) return r;
  bool sitting = landed != 0;
  if ((r = ar.SerializeBoolDef("landed", sitting, 1, false))) return r;
  if (ar.IsLoading()) {
    moveFlags = static_cast<uint32_t>(flags) & 15u;
    landed = sitting ? 1 : 0;
  }
  return LSOK;
}

LSError SeaGullAuto::Serialize(ParamArchive& ar) {
  if (const LSError r = SeaGull::Serialize(ar)) return r;
  if (SkipsGullKeys(ar.GetArVersion())) return LSOK;
  LSError r = LSOK;
  Vector3 speed = pilotSpeed;
  if ((r = ar.SerializeVector3Def("pilotSpeed", speed, 1, Vector3(0, 0, 0)))) return r;
  if ((r = GullFloat(ar, "pilotHeading", pilotHeading, 0.0f, -10.0f, 10.0f))) return r;
  if ((r = GullFloat(ar, "pilotHeight", pilotHeight, 0.0f, -1000.0f, 10000.0f))) return r;
  int moveState = state;
  if ((r = ar.SerializeIntDef("state", moveState, 1, 0))) return r;
  if ((r = ar.SerializeIntDef("player", player, 1, 1))) return r;
  if ((r = ar.SerializeTimeDef("nextThinkTime", nextThinkTime, 1, Time(0)))) return r;
  if ((r = ar.SerializeTimeDef("waitUntil", waitUntil, 1, Time(0)))) return r;
  if ((r = ar.SerializeTimeDef("timer", timer, 1, Time(0)))) return r;
  if (ar.IsLoading()) {
    const auto bounded = [](float v) { return std::isfinite(v) ? std::clamp(v, -kGullSpeedLimit, kGullSpeedLimit) : 0.0f; };
    pilotSpeed = Vector3(bounded(speed.x), bounded(speed.y), bounded(speed.z));
    state = moveState >= 0 && moveState <= 3 ? moveState : 0;
  }
  return LSOK;
}
