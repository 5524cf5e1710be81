// The transport's saved keys after the fully armed entity's: turrets, crew by seat, lock, and
// the vehicle's state from "fuel" on.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/weapons/optics_modes.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/turrets/turret.hpp"
#include "sim/vehicles/vehicle_name_tables.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// More cargo seats than any vehicle has: a count past it is no saved game of ours.
constexpr int kMaxSavedCargoSeats = 1024;

// Returns from the calling function on the first error. It must not be used while a sub-class is
// open, because the return would skip the closing call; the turret loop and SerializeCargoSeats
// therefore collect their result in r. The do-while makes it one statement, so it can follow an if
// without braces.
#define TRANSPORT_TRY(expr)              \
  do {                                   \
    const LSError transportResult = (expr); \
    if (transportResult != LSOK) return transportResult; \
  } while (0)

// A person link as the sub-class `name` (written only when set; read in the second pass, a
// missing sub-class or an object that is no person giving none).
LSError SerializePersonLink(ParamArchive& ar, const char* name, SoftLink<Entity>& link) {
  // The conditional picks the test by direction: saving stops at an empty link, loading stops in
  // every pass but the second.
  if (ar.IsSaving() ? link.GetLink() == nullptr : ar.GetPass() != ParamArchive::PassSecond) return LSOK;
  ParamArchive sub;
  if (!ar.OpenSubclass(name, sub)) {
    if (ar.IsSaving()) return ar.OnError(ParamArchive::NoEntryError(), name);
    // No entry means nobody was in the seat when the game was saved, so the link is cleared rather
    // than left with its earlier person.
    link = SoftLink<Entity>();
    return LSOK;
  }
  // The reference is read whole in this one visit, although the archive is in its second pass, so
  // the sub-archive is set to the first. SerializeCargoSeats does the same for its item count.
  if (ar.IsLoading()) sub.SetPass(ParamArchive::PassFirst);
  Object* object = link.GetLink();
  const LSError r = Object::SerializeRef(sub, object);
  // Closed before the result is looked at, so a failed reference does not leave the sub-class
  // open.
  ar.CloseSubclass(sub);
  if (r != LSOK) return r;
  if (ar.IsLoading()) link = SoftLink<Entity>(DynCast<Person>(object));
  return LSOK;
}

}  // namespace

LSError Transport::Serialize(ParamArchive& ar) {
  TRANSPORT_TRY(EntityAIFull::Serialize(ar));
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  // An archive with a network version skips the turrets, the crew, the orders and the lock, and
  // starts with the fuel.
  if (!Entity::IsNetworkArchiveVersion(ar.GetArVersion())) {
    // Turrets, one item each in the type's order, with this vehicle as the archive's context.
    if (!turrets_.empty()) {
      ParamArchive list;
      if (ar.OpenSubclass("Turrets", list)) {
        // The turrets find their vehicle through the archive's parameter. The previous value is
        // put back before the list is closed, on failure as well, since the loop ends through r
        // and not by a return.
        void* previous = list.GetParams();
        list.SetParams(this);
        LSError r = LSOK;
        for (size_t i = 0; i < turrets_.size() && r == LSOK; i++) {
          char name[24];
          std::snprintf(name, sizeof(name), "Item%d", static_cast<int>(i));
          ParamArchive item;
          // On loading, a turret without an item keeps the state it has, and the next one is still
          // read.
          if (!list.OpenSubclass(name, item)) continue;
          // The visual state may be absent or hold fewer turrets than the vehicle, in which case
          // the turret gets null for its drawn part.
          r = turrets_[i]->Serialize(item, state && i < state->turrets.size() ? &state->turrets[i] : nullptr);
          list.CloseSubclass(item);
        }
        list.SetParams(previous);
        ar.CloseSubclass(list);
        if (r != LSOK) return r;
      } else if (ar.IsSaving()) {
        return ar.OnError(ParamArchive::NoEntryError(), "Turrets");
      }
    }
    TRANSPORT_TRY(SerializePersonLink(ar, "Driver", driver_));
    TRANSPORT_TRY(SerializePersonLink(ar, "EffCommander", effCommander_));
    TRANSPORT_TRY(ar.SerializeBoolDef("driverLocked", driverLocked, 1, false));
    // Must stay after the turrets and the driver: its last step in the second pass tells each of
    // them which vehicle he sits in, and so needs those links loaded.
    TRANSPORT_TRY(SerializeCargoSeats(ar));
    TRANSPORT_TRY(ar.SerializeLink("GroupAssigned", group_, 1));
    TRANSPORT_TRY(ar.SerializeLink("DriverAssigned", driverAssigned_, 1));
    TRANSPORT_TRY(ar.SerializeLinkArray("CargoAssigned", cargoAssigned_, 1));
    // The array takes the length found in the file, so it is fitted to the type only once its
    // links are read: 4 saved entries for a type with 6 seats become 6. A negative seat count is
    // taken as 0.
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassSecond) {
      const int seats = transportType_ ? std::max(0, transportType_->transportSoldier) : cargoAssigned_.Size();
      if (cargoAssigned_.Size() != seats) cargoAssigned_.Resize(seats);
    }
    TRANSPORT_TRY(ar.SerializeLinkArray("GetoutUnits", getoutUnits_, 1));
    TRANSPORT_TRY(ar.SerializeLinkArray("GetinUnits", getinUnits_, 1));
    TRANSPORT_TRY(ar.SerializeTimeDef("getinTime", getinTime, 1, Time(0)));
    TRANSPORT_TRY(ar.SerializeTimeDef("getoutTime", getoutTime, 1, Time(0)));
    // The driver's command state; a loaded direction gives the ordered azimuth again.
    TRANSPORT_TRY(ar.SerializeVector3Def("driverPos", commandPos, 1, Vector3(0.0f, 0.0f, 0.0f)));
    TRANSPORT_TRY(ar.SerializeVector3Def("dirWanted", commandDir, 1, Vector3(0.0f, 0.0f, 0.0f)));
    TRANSPORT_TRY(ar.SerializeEnumDef("moveMode", commandState, 1, VehicleMoveModeNames(), kCmdNone));
    TRANSPORT_TRY(ar.SerializeEnumDef("turnMode", turnState, 1, VehicleTurnModeNames(), kTurnNone));
    if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
      // The angle is measured from the z axis towards x: direction (0, 0, 1) gives 0 and (1, 0, 0)
      // gives about 1.571. Height is ignored, and a direction without a horizontal part gives 0.
      commandAzimut = commandDir.x == 0.0f && commandDir.z == 0.0f ? 0.0f : std::atan2(commandDir.x, commandDir.z);
    }
    // The intercom's waiting messages (the channel writes those its factory can make again).
    if (radio_) TRANSPORT_TRY(radio_->SerializeAs(ar, "Radio"));
    // Archives before version 10 hold a plain "locked" flag instead of the lock state: true
    // becomes kLocked and false kLockDefault. Saving uses the newer key.
    if (ar.IsSaving() || ar.GetArVersion() >= 10) {
      TRANSPORT_TRY(ar.SerializeIntDef("lock", lock, 1, kLockDefault));
    } else if (ar.GetPass() == ParamArchive::PassFirst) {
      bool locked = false;
      TRANSPORT_TRY(ar.SerializeBoolDef("locked", locked, 1, false));
      lock = locked ? kLocked : kLockDefault;
    }
    // Covers both ways of reading, so a number outside the three states does not stay in the
    // vehicle.
    if (lock < kUnlocked || lock > kLocked) lock = kLockDefault;
    TRANSPORT_TRY(ar.SerializeBoolDef("manualFire", manualFire, 1, false));
    TRANSPORT_TRY(ar.SerializeTimeDef("turretFrontUntil", turretFrontUntil, 1, Time(Time::kMin)));
  }
  const EntityAIType* type = GetAIType();
  // Stand in for the visual state when there is none, so the same keys are still gone through.
  // Saving then writes from a fuel of 0 and a hatch value of 1, and loaded values are dropped.
  float scratchFuel = 0.0f, scratchHidden = 1.0f;
  float& fuel = state ? state->fuel : scratchFuel;
  // The default depends on the vehicle type: its full tank, or 0 when there is no type.
  TRANSPORT_TRY(ar.SerializeFloatDef("fuel", fuel, 1, type ? type->_fuelCapacity : 0.0f));
  // The key holds the opposite of the member. The local starts from the current state, so a pass
  // that leaves it untouched writes the same engine state back.
  bool engineOff = !engineOn_;
  TRANSPORT_TRY(ar.SerializeBoolDef("engineOff", engineOff, 1, false));
  if (ar.IsLoading()) engineOn_ = !engineOff;
  TRANSPORT_TRY(ar.SerializeFloatDef("engineTemperatureCoef", engineTemperatureCoef, 1, 0.0f));
  TRANSPORT_TRY(ar.SerializeFloatDef("wheelTemperatureCoef", wheelTemperatureCoef, 1, 0.0f));
  TRANSPORT_TRY(ar.SerializeFloatDef("turretGunTemperatureCoef", turretGunTemperatureCoef, 1, 0.0f));
  TRANSPORT_TRY(ar.SerializeTimeDef("destroyMaxHeatTime", destroyMaxHeatTime, 1, Time(Time::kMin)));
  TRANSPORT_TRY(ar.SerializeFloatDef("driverHidden", state ? state->driverHidden : scratchHidden, 1, 1.0f));
  TRANSPORT_TRY(ar.SerializeFloatDef("driverHiddenWanted", driverHiddenWanted, 1, 1.0f));
  TRANSPORT_TRY(ar.SerializeEnumDef("visionMode", visionMode, 1, VisionModeNames(), 0));
  TRANSPORT_TRY(ar.SerializeIntDef("tiIndex", tiIndex, 1, 0));
  TRANSPORT_TRY(ar.SerializeBoolDef("enableVisionMode", enableVisionMode, 1, true));
  TRANSPORT_TRY(ar.SerializeIntDef("respawnSide", respawnSide, 1, 0));
  TRANSPORT_TRY(ar.SerializeBoolDef("respawning", respawning, 1, false));
  TRANSPORT_TRY(ar.SerializeFloatDef("respawnDelay", respawnDelay, 1, -1.0f));
  TRANSPORT_TRY(ar.SerializeBoolDef("respawnFlying", respawnFlying, 1, false));
  TRANSPORT_TRY(ar.SerializeIntDef("respawnCount", respawnCount, 1, 0));
  TRANSPORT_TRY(ar.SerializeBoolDef("allowCrewInImmobile", allowCrewInImmobile_, 1, false));
  return LSOK;
}

LSError Transport::SerializeCargoSeats(ParamArchive& ar) {
  if (ar.IsSaving()) {
    // A vehicle without cargo seats writes no list, and loading answers a missing list by emptying
    // the seats.
    if (cargo_.Size() == 0) return LSOK;
    ParamArchive list;
    if (!ar.OpenSubclass("ManCargo", list)) return ar.OnError(ParamArchive::NoEntryError(), "ManCargo");
    int items = cargo_.Size();
    LSError r = list.Serialize("items", items, 1);
    for (int i = 0; i < items && r == LSOK; i++) {
      char name[24];
      std::snprintf(name, sizeof(name), "Item%d", i);
      ParamArchive seat;
      if (!list.OpenSubclass(name, seat)) {
        r = list.OnError(ParamArchive::NoEntryError(), name);
        // Leaves the loop without returning, so the list is still closed below and the error is
        // handed back from there.
        break;
      }
      r = SerializePersonLink(seat, "Man", cargo_[i]);
      bool locked = IsCargoLocked(i);
      if (r == LSOK) r = seat.SerializeBoolDef("locked", locked, 1, false);
      list.CloseSubclass(seat);
    }
    ar.CloseSubclass(list);
    return r;
  }
  // The seat count the vehicle should end up with. The file's own count is used while reading and
  // adjusted to this one at the end.
  const int wanted = transportType_ ? transportType_->transportSoldier : cargo_.Size();
  ParamArchive list;
  LSError r = LSOK;
  if (ar.OpenSubclass("ManCargo", list)) {
    // The count is needed in both passes, as the second goes through the seats again for their
    // soldiers. It is therefore read as in a first pass, and the real pass is restored before the
    // items are opened.
    const int pass = list.GetPass();
    list.SetPass(ParamArchive::PassFirst);
    int items = 0;
    r = list.Serialize("items", items, 1);
    list.SetPass(pass);
    // Tested before anything is resized, so a damaged count cannot demand a huge array: 1024 is
    // still accepted, 1025 and -1 are errors.
    if (r == LSOK && (items < 0 || items > kMaxSavedCargoSeats)) {
      LogMessage("ManCargo: bad item count %d", items);
      r = list.OnError(ParamArchive::StructureError(), "items");
    }
    // Only the first pass sizes the arrays and clears the locks. Doing so again in the second
    // would wipe the locks just read, because those are read in the first pass only.
    if (r == LSOK && ar.GetPass() == ParamArchive::PassFirst) {
      cargo_.Resize(items);
      cargoLocked_.assign(static_cast<size_t>(items), false);
    }
    for (int i = 0; i < items && i < cargo_.Size() && r == LSOK; i++) {
      char name[24];
      std::snprintf(name, sizeof(name), "Item%d", i);
      ParamArchive seat;
      // A seat without an item stays unlocked, as the first pass set it, and the seats after it
      // are still read.
      if (!list.OpenSubclass(name, seat)) continue;
      // Does nothing in the first pass; the soldier is linked in the second, into the seat sized
      // by the first.
      r = SerializePersonLink(seat, "Man", cargo_[i]);
      if (r == LSOK && ar.GetPass() == ParamArchive::PassFirst) {
        bool locked = false;
        r = seat.SerializeBoolDef("locked", locked, 1, false);
        cargoLocked_[static_cast<size_t>(i)] = locked;
      }
      list.CloseSubclass(seat);
    }
    ar.CloseSubclass(list);
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    cargo_.Resize(0);
    cargoLocked_.clear();
  }
  // What follows needs the soldiers' links, which exist only after the second pass.
  if (r != LSOK || ar.GetPass() != ParamArchive::PassSecond) return r;
  // The seats the type has, the extra ones empty and unlocked; the crew as a soldier that got in.
  if (cargo_.Size() != wanted && wanted >= 0) {
    cargo_.Resize(wanted);
    cargoLocked_.resize(static_cast<size_t>(wanted), false);
    cargoAssigned_.Resize(wanted);
  }
  // Each seated soldier knows the vehicle he sits in again, as when he got in.
  const auto reset = [this](Entity* person) {
    auto* soldier = DynCast<Person>(person);
    // Empty seats arrive here too and are passed over.
    if (!soldier) return;
    soldier->SetPilotLight(false);
    soldier->SetInVehicleLink(this);
    soldier->SetInVehicle(1);
  };
  // Only the vehicle's side of the seating is stored with the vehicle, so the soldier's side is
  // set again here for the driver, the cargo seats and the gunners.
  reset(GetDriver());
  for (int i = 0; i < cargo_.Size(); i++) reset(cargo_[i].GetLink());
  for (const auto& turret : turrets_) {
    if (turret) reset(turret->GetGunner());
  }
  return LSOK;
}

#undef TRANSPORT_TRY
