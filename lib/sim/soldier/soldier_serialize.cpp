// The soldier's saved state: his keys after the person's, in their fixed order.

#include <cstdio>

#include "entity/archive/object_link.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/armed/types/ammo_type.hpp"
#include "sim/effects/shots/shot.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/face/soldier_names.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The cover the soldier uses, as the sub-class "cover": its point, its frame, the free space
// in that frame, its type and the position he moves in from. The point it faces follows from
// the point and the frame.
class SavedCoverRecord : public SerializeClass {
public:
  explicit SavedCoverRecord(CoverVars& cover) : cover_(cover) {}
  LSError Serialize(ParamArchive& ar) override {
    LSError r;
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    if ((r = ar.SerializeVector3Def("pos", cover_.point, 1, zero)) != LSOK) return r;
    if (ar.IsSaving() || ar.HasEntry("coverPos")) {
      if ((r = ar.SerializeMatrix4("coverPos", cover_.transform, 1)) != LSOK) return r;
    } else {
      cover_.transform = Matrix4P(M3Identity, zero);
    }
    if ((r = ar.SerializeFloatDef("areaFreeLeft", cover_.freeLeft, 1, 0.0f)) != LSOK) return r;
    if ((r = ar.SerializeFloatDef("areaFreeRight", cover_.freeRight, 1, 0.0f)) != LSOK) return r;
    if ((r = ar.SerializeFloatDef("areaFreeBack", cover_.freeBack, 1, 0.0f)) != LSOK) return r;
    if ((r = ar.SerializeEnumDef("type", cover_.type, 1, GetCoverTypeNames(), static_cast<int>(CoverNone))) != LSOK) {
      return r;
    }
    if ((r = ar.SerializeVector3Def("entry", cover_.entry, 1, zero)) != LSOK) return r;
    if (!ar.IsSaving()) cover_.directionPoint = cover_.point + cover_.transform.Direction();
    return LSOK;
  }

private:
  CoverVars& cover_;
};

LSError SerializeSoldierCover(ParamArchive& ar, CoverVars& cover) {
  if (ar.IsSaving()) {
    if (cover.type == CoverNone) return LSOK;
    SavedCoverRecord record(cover);
    return ar.Serialize("cover", record, 1);
  }
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  cover = CoverVars();
  ParamArchive child;
  if (!ar.OpenSubclass("cover", child)) return LSOK;
  SavedCoverRecord record(cover);
  const LSError r = record.Serialize(child);
  ar.CloseSubclass(child);
  return r;
}

// A unit position by its name ("Up", "Middle", "Down", "Auto").
LSError SerializeUnitPos(ParamArchive& ar, const char* name, int32_t& value) {
  return ar.SerializeEnumDef(name, value, 1, GetEnumNames(UnitPosition{}), static_cast<int>(UPAuto));
}

// The placed charges: "items" and one "Item%d" per charge, each the charge's object id. They
// are links, so loading reads them in the second pass, when every object exists. The stored
// count is trusted only as far as the entries present bear it out, and a missing item ends the
// list.
LSError SerializePlacedCharges(ParamArchive& ar, AutoArray<Man::PlacedCharge>& charges) {
  char item[32];
  if (ar.IsSaving()) {
    int count = 0;
    for (const Man::PlacedCharge& charge : charges) count += charge.shot.GetLink() ? 1 : 0;
    if (count == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass("pipeBombs", child)) return ar.OnError(ParamArchive::NoEntryError(), "pipeBombs");
    LSError r = child.Serialize("items", count, 1);
    for (int i = 0, n = 0; r == LSOK && i < charges.Size(); i++) {
      Entity* shot = charges[i].shot.GetLink();
      if (!shot) continue;
      std::snprintf(item, sizeof(item), "Item%d", n++);
      ParamArchive link;
      if (!child.OpenSubclass(item, link)) {
        r = child.OnError(ParamArchive::NoEntryError(), item);
        break;
      }
      Object* object = shot;
      r = Object::SerializeRef(link, object);
      child.CloseSubclass(link);
    }
    ar.CloseSubclass(child);
    return r;
  }
  if (ar.GetPass() == ParamArchive::PassFirst) charges.Clear();
  if (ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  charges.Clear();
  ParamArchive child;
  if (!ar.OpenSubclass("pipeBombs", child)) return LSOK;
  // Its plain values are read as in the first pass.
  child.SetPass(ParamArchive::PassFirst);
  int items = 0;
  LSError r = child.Serialize("items", items, 1);
  if (r == LSOK && (items < 0 || items > ParamArchive::kMaxArchiveArrayItems)) {
    r = child.OnError(ParamArchive::StructureError(), "items");
  }
  // "items" itself is one of the members; every charge needs one more.
  const int present = r == LSOK ? child.GetEntryCount() - 1 : 0;
  const int count = items < present ? items : present;
  for (int i = 0; r == LSOK && i < count; i++) {
    std::snprintf(item, sizeof(item), "Item%d", i);
    ParamArchive link;
    if (!child.HasEntry(item) || !child.OpenSubclass(item, link)) break;
    Object* object = nullptr;
    r = Object::SerializeRef(link, object);
    child.CloseSubclass(link);
    auto* shot = dynamic_cast<Entity*>(object);
    if (r != LSOK || !shot) continue;
    Man::PlacedCharge charge;
    charge.shot = shot;
    if (const auto* placed = dynamic_cast<const Shot*>(shot); placed && placed->GetAmmoType()) {
      charge.safeRadius = Man::ChargeSafeRadius(*placed->GetAmmoType());
    }
    charges.Add(charge);
  }
  ar.CloseSubclass(child);
  return r;
}

}  // namespace

void Man::RefreshPlacement() {
  auto* state = DynCast<ManVisualState>(GetVisualState());
  if (!state) return;
  if (!IsFree()) {
    state->aimPosition = Vector3(0.0f, 0.0f, 0.0f);
    state->pilotPosition = Vector3(0.0f, 0.0f, 0.0f);
    return;
  }
  state->aimPosition = AimPointPosition(*state);
  state->pilotPosition = PilotPointPosition(*state);
  QueryGroundUnder();
}

void Man::QueryGroundUnder() {
  const Vector3 probe = Position() + Vector3(0.0f, 0.5f, 0.0f);
  float dx = 0.0f, dz = 0.0f;
  const LandscapeSurface& surface = GLandscapeSurface();
  const float road = surface.RoadSurfaceY(probe, &dx, &dz);
  // An object carries him where its roadway lies above the terrain.
  onObjectSurface = road > surface.SurfaceY(probe.x, probe.z, nullptr, nullptr) + 0.001f;
  const Matrix3& orientation = Transform().Orientation();
  const Vector3& direction = orientation.Direction();
  const Vector3& aside = orientation.Aside();
  groundSlopeX = direction.x * dx + direction.z * dz;
  groundSlopeZ = aside.x * dx + aside.z * dz;
}

LSError Man::Serialize(ParamArchive& ar) {
  LSError r = Person::Serialize(ar);
  if (r != LSOK) return r;
  const bool firstLoad = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  const bool secondLoad = ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond;
  // Handles of effects from the run that saved are no effects of this one, whatever the archive
  // holds: they are dropped, and the optics make their effects again.
  if (firstLoad) DestroyPostEffects();
  if ((ar.GetArVersion() >> 16) == 1) return LSOK;
  const ManType* type = GetManType();
  if (const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr) {
    if ((r = static_cast<LSError>(moves_.Serialize(ar, "move", MovesBlend(), *graph))) != LSOK) return r;
    // The actions waiting for their turn, each with its context.
    if ((r = SerializeMoveRefs(ar, "queuedMoves", queuedMoves_, *graph)) != LSOK) return r;
  }
  if (const MovesTypeGestureMan* graph = type ? type->GetGesturesType() : nullptr) {
    if ((r = static_cast<LSError>(gestures_.Serialize(ar, "gesture", GesturesBlend(), *graph))) != LSOK) return r;
  }
  if ((r = ar.SerializeFloatDef("walkSpeedWanted", walkSpeedWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("sideSpeedWanted", sideSpeedWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeTimeDef("whenScreamed", whenScreamed, 1, kTimeLatest)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("tired", tired, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("metabolismFactor", metabolismFactor, 1, 1.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("hideBody", hideBody, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("hideBodyWanted", hideBodyWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = SerializeUnitPos(ar, "unitPosCommanded", unitPosCommanded)) != LSOK) return r;
  if ((r = SerializeUnitPos(ar, "unitPosScripted", unitPosScripted)) != LSOK) return r;
  if ((r = SerializeUnitPos(ar, "unitPosFSM", unitPosFSM)) != LSOK) return r;
  // The carried flag is an armed entity; the link transfer knows plain objects.
  SoftLink<Object> flag = GetFlagCarrier();
  if ((r = ar.SerializeLink("flagCarrier", flag, 1)) != LSOK) return r;
  if (secondLoad) SetFlagCarrier(dynamic_cast<EntityAI*>(flag.GetLink()));
  WeaponsState& weapons = GetWeapons();
  if ((r = ar.SerializeLink("laserTarget", weapons.laserTarget, 1)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("laserTargetOn", weapons.laserTargetOn, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeLink("ladderBuilding", ladderBuilding, 1)) != LSOK) return r;
  if ((r = ar.SerializeIntDef("ladderIndex", ladderIndex, 1, -1)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("ladderPosition", ladderPosition, 1, -1.0f)) != LSOK) return r;
  if ((r = SerializePlacedCharges(ar, pipeBombs)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("handGun", handGun, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("nvg", nvg, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("headXRotWanted", headXRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("headYRotWanted", headYRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("lookXRotWanted", lookXRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("lookYRotWanted", lookYRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("gunXRotWanted", gunXRotWanted, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("gunYRotWanted", gunYRotWanted, 1, 0.0f)) != LSOK) return r;
  // The zoom leaves out its wanted field of view at the default; a save without the class keeps
  // the zoom the soldier was built with.
  if (ar.IsSaving() || ar.HasEntry("zoom")) {
    if ((r = ar.Serialize("zoom", zoom, 1)) != LSOK) return r;
  }
  // The soldier's own direct-speaking channel keeps the messages waiting on it.
  if ((r = directSpeaking_.SerializeAs(ar, "directSpeaking")) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("lightWanted", lightWanted, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("lightForced", lightForced, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("ir", ir, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("irEnable", irEnable, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("flir", flir, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("wasNVGActive", wasNVGActive, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("wasNVGStateSet", wasNVGStateSet, 1, true)) != LSOK) return r;
  if ((r = ar.SerializeBoolDef("useVisionModes", useVisionModes, 1, false)) != LSOK) return r;
  if ((r = ar.SerializeTimeDef("forceBinocUntil", forceBinocUntil, 1, kTimeEarliest)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("coverGrassHeight", coverGrassHeight, 1, 0.0f)) != LSOK) return r;
  if ((r = ar.SerializeFloatDef("coverGrassHeightWanted", coverGrassHeightWanted, 1, 0.0f)) != LSOK) return r;
  // Saved handles are read and dropped (see above).
  AutoArray<int> savedHandles;
  if (ar.IsSaving()) savedHandles = postEffectHandles;
  if ((r = ar.SerializeIntArray("ppeHndls", savedHandles, 1)) != LSOK) return r;
  if (secondLoad) {
    // No turning shows after loading: every current angle is where it was wanted.
    headXRot = headXRotWanted, headYRot = headYRotWanted;
    lookXRot = lookXRotWanted, lookYRot = lookYRotWanted, lookXRotWantedBase = lookXRotWanted;
    gunXRot = gunXRotWanted, gunYRot = gunYRotWanted;
    gunXRotAim = gunXRotWanted, gunYRotAim = gunYRotWanted, gunYRotPrev = gunYRotWanted;
    flashlightTime1 = flashlightTime2 = Time();
    // The goggles and binoculars he carries, from the loaded gear.
    UpdateOpticsItems();
    RefreshPlacement();
    // The loaded contexts' events come back to the loaded get-in and user-action activities.
    BindLoadedActivityContexts(*this);
  }
  if ((r = SerializeSoldierCover(ar, cover)) != LSOK) return r;
  if ((r = ar.Serialize("inOpenCover", inOpenCover, 1)) != LSOK) return r;
  int entered = coverEntered;
  if ((r = ar.SerializeIntDef("coverEntered", entered, 1, 0)) != LSOK) return r;
  if (firstLoad) coverEntered = static_cast<uint8_t>(entered);
  if ((r = ar.SerializeIntDef("leaveCoverSemaphore", leaveCoverSemaphore, 1, 0)) != LSOK) return r;
  return ar.SerializeEnumDef("coverState", coverState, 1, GetCoverStateNames(), static_cast<int>(CoverStateNo));
}
