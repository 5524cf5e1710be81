/*
 * Reads a type's motion and sound values from its config class and hands out crash sounds by kind.
 * Load lets the base type read first, then overwrites only the members whose keys are found, and
 * derives hasAirFriction last.
 */
#include "sim/effects/things/thing_type.hpp"

#include "config/main/config_value_helpers.hpp"
#include "sim/effects/things/thing.hpp"

namespace {

void ReadFloat(const ParamEntryPtr& cls, const char* name, float& value) {
  if (const ParamEntryPtr e = cls->FindEntry(name)) value = e->GetFloat();
}

void ReadVector(const ParamEntryPtr& cls, const char* name, Vector3& value) {
  if (const ParamEntryPtr e = cls->FindEntry(name)) {
    // A failed read may leave some components written, so the whole vector is set to zero rather
    // than kept half read.
    if (!e->IsArray() || !ReadVector3(*e, value)) value = Vector3();
  }
}

void ReadSound(const ParamEntryPtr& cls, const char* name, SoundPars& pars) {
  const ParamEntryPtr e = cls->FindEntry(name);
  if (e && e->IsArray()) ReadSoundPars(*e, pars);
}

// The squared length of friction that counts as none.
constexpr float kNoFriction2 = 0.0004f;

}  // namespace

SIM_DEFINE_CLASS_TOKEN(ThingType)

Object* ThingType::CreateEntity(int creationFlag) { return new Thing(this); }

void ThingType::Load(const ParamEntryPtr& cls, const char* shapeName) {
  EntityAIType::Load(cls, shapeName);
  // The base type has loaded by now; without a class to read from, the members here keep their
  // values.
  if (cls.IsNull() || !cls->IsClass()) return;
  ReadFloat(cls, "submerged", submerged);
  ReadFloat(cls, "submergeSpeed", submergeSpeed);
  ReadFloat(cls, "timetolive", timeToLive);
  if (const ParamEntryPtr e = cls->FindEntry("disappearAtContact")) disappearAtContact = e->GetBool();
  ReadVector(cls, "airFriction2", airFriction2);
  ReadVector(cls, "airFriction1", airFriction1);
  ReadVector(cls, "airFriction0", airFriction0);
  ReadFloat(cls, "airRotation", airRotation);
  ReadFloat(cls, "gravityFactor", gravityFactor);
  ReadFloat(cls, "minHeight", minHeight);
  ReadFloat(cls, "avgHeight", avgHeight);
  ReadFloat(cls, "maxHeight", maxHeight);
  ReadSound(cls, "soundLandCrash", soundLandCrash);
  ReadSound(cls, "soundWaterCrash", soundWaterCrash);
  ReadSound(cls, "soundCrash", soundCrash);
  // The limit is on squared length, so a vector must be longer than 0.02: (0.01, 0.01, 0.01) has
  // 0.0003 and counts as none. This has to follow the three reads.
  hasAirFriction = airFriction2.SquareSize() > kNoFriction2 || airFriction1.SquareSize() > kNoFriction2 ||
                   airFriction0.SquareSize() > kNoFriction2;
}

// The pointer refers to a member of the type, so it must not be used after the type is gone.
const SoundPars* ThingType::CrashSound(int kind) const {
  switch (kind) {
    case kCrashLand:
      return &soundLandCrash;
    case kCrashWater:
      return &soundWaterCrash;
    case kCrashObject:
      return &soundCrash;
    default:
      return nullptr;
  }
}
