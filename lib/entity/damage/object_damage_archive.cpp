// The keys of an object in the saved game: its identity and its damage state.

#include <cmath>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/object.hpp"

#define CHECK_LS(expr)                         \
  do {                                         \
    const LSError err_ = (expr);               \
    if (err_ != LSOK) return err_;             \
  } while (false)

LSError Object::Serialize(ParamArchive& ar) {
  if (ar.IsSaving()) {
    int oid = GetObjectId().Value();
    CHECK_LS(ar.Serialize("oid", oid, 1));
  }
  bool canSmoke = (flags_ & kFlagCanSmoke) != 0;
  bool destroyed = IsDestroyed();
  CHECK_LS(ar.SerializeBoolDef("canSmoke", canSmoke, 1, true));
  CHECK_LS(ar.SerializeBoolDef("isDestroyed", destroyed, 1, false));
  if (ar.IsLoading()) {
    flags_ = static_cast<uint8_t>((flags_ & ~(kFlagCanSmoke | kFlagDestroyed)) | (canSmoke ? kFlagCanSmoke : 0) |
                                  (destroyed ? kFlagDestroyed : 0));
  }
  if (ar.IsSaving()) {
    float progress = GetDestroyPhase();
    CHECK_LS(ar.SerializeFloatDef("destroyed", progress, 1, 0.0f));
    float damage = GetTotalDamage();
    if (std::isfinite(damage)) {
      CHECK_LS(ar.SerializeFloatDef("dammage", damage, 1, 0.0f));
    } else {
      // A damage that is not a number would load as garbage (or fail the load): it is left out,
      // so the object loads undamaged.
      ReportMessage("Saving infinite damage in %s", GetDebugName().CStr());
    }
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    float progress = 0.0f;
    CHECK_LS(ar.SerializeFloatDef("destroyed", progress, 1, 0.0f));
    if (IsLandscapeObject()) {
      SetDestroyed(progress);
    } else {
      destroyPhase_ = static_cast<uint8_t>(DestroyPhaseFromProgress(progress));
      if (destroyPhase_ > 0) {
        flags_ |= kFlagDestroyed;
      } else {
        flags_ &= static_cast<uint8_t>(~kFlagDestroyed);
      }
    }
    float damage = 0.0f;
    CHECK_LS(ar.SerializeFloatDef("dammage", damage, 1, 0.0f));
    SetTotalDamage(damage);
  }
  int phase = destroyPhase_;
  CHECK_LS(ar.SerializeIntDef("destroyPhase", phase, 1, 0));
  if (ar.IsLoading()) {
    if (IsLandscapeObject()) {
      SetDestroyPhase(phase);
    } else {
      destroyPhase_ = static_cast<uint8_t>(phase < 0 ? 0 : phase > 255 ? 255 : phase);
    }
  }
  // Once the links are restored, an object that the session knows by its network id is
  // registered as loaded from the save.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond && NetworkCreatorOf(*this) != 0) {
    GDamageServices().ObjectLoadedFromSave(*this);
  }
  return LSOK;
}
