// The saved form of the crew orders on a vehicle's intercom, and the factory that makes them
// again when a saved channel is read.

#include "config/archive/param_archive.hpp"
#include "config/archive/param_archive_forms.hpp"
#include "config/strings/enum_names.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/vehicles/commands/crew_radio_messages.hpp"
#include "sim/vehicles/vehicle_name_tables.hpp"

// Saving and loading share one path: SerializeContent handles the vehicle link, then the
// receiver's link where the message has a key for one, and hands over to the message's own
// SerializeFields. The factory translates between type numbers and names and gives a blank message
// for those fields to fill. Each step stops at the first archive error and passes it up, through a
// macro that evaluates its expression once.
#define CREW_SAVE_TRY(expr)                       \
  do {                                            \
    const LSError crewSaveResult = (expr);        \
    if (crewSaveResult != LSOK) return crewSaveResult; \
  } while (0)

namespace {

// An entity link saved as an object link; a loaded object that is no entity gives none.
LSError SerializeEntityLink(ParamArchive& ar, const char* name, SoftLink<Entity>& link) {
  SoftLink<Object> object(link.GetLink());
  CREW_SAVE_TRY(ar.SerializeLink(name, object, 1));
  // Written back only on loading: while saving, the caller's link stays as it was.
  if (ar.IsLoading()) link = SoftLink<Entity>(dynamic_cast<Entity*>(object.GetLink()));
  return LSOK;
}

}  // namespace

LSError RadioMessageVehicle::SerializeContent(ParamArchive& ar) {
  CREW_SAVE_TRY(SerializeEntityLink(ar, "Vehicle", vehicle_));
  // A message whose ReceiverKey is null has no receiver entry, and its receiver_ is left untouched
  // by a load.
  if (const char* key = ReceiverKey()) CREW_SAVE_TRY(SerializeEntityLink(ar, key, receiver_));
  return SerializeFields(ar);
}

LSError RadioMessageWithTarget::SerializeFields(ParamArchive& ar) { return ar.SerializeLink("Target", target_, 1); }

LSError RadioMessageVMove::SerializeFields(ParamArchive& ar) {
  return ar.SerializeVector3("destination", destination, 1);
}

LSError RadioMessageVWatchPos::SerializeFields(ParamArchive& ar) {
  return ar.SerializeVector3("position", position, 1);
}

LSError RadioMessageVSimpleCommand::SerializeFields(ParamArchive& ar) {
  return ar.SerializeEnum("cmd", cmd, 1, SimpleCommandNames());
}

LSError RadioMessageVLoad::SerializeFields(ParamArchive& ar) { return ar.Serialize("weapon", weapon, 1); }

LSError RadioMessageVAzimut::SerializeFields(ParamArchive& ar) { return ar.Serialize("azimut", azimut, 1); }

LSError RadioMessageVStopTurning::SerializeFields(ParamArchive& ar) { return ar.Serialize("azimut", azimut, 1); }

LSError RadioMessageVLoadMagazine::SerializeFields(ParamArchive& ar) {
  CREW_SAVE_TRY(ar.SerializeIntDef("creator", creator, 1, 0));
  CREW_SAVE_TRY(ar.Serialize("magazineId", magazineId, 1));
  // The archive is handed its own string type, so both names go through temporaries and are copied
  // back only after a load has filled them.
  RStringCT weaponName(weapon.c_str()), muzzleName(muzzle.c_str());
  CREW_SAVE_TRY(ar.Serialize("weapon", weaponName, 1));
  CREW_SAVE_TRY(ar.Serialize("muzzle", muzzleName, 1));
  if (ar.IsLoading()) {
    weapon = weaponName.CStr();
    muzzle = muzzleName.CStr();
  }
  return LSOK;
}

namespace {

// Relies on the crew types being numbered together between these two ends; a crew type numbered
// outside them would be neither named nor created here.
bool IsCrewMessageType(int type) { return type >= kMsgVMove && type <= kMsgVWatchPos; }

// The crew orders by the names of the radio message types.
class CrewRadioMessageFactory : public RadioMessageFactory {
public:
  const char* TypeName(int type) const override {
    if (!IsCrewMessageType(type)) return nullptr;
    const RStringPooled& name = FindEnumName(GetEnumNames(RadioMessageType{}), type);
    return name.IsEmpty() ? nullptr : name.CStr();
  }
  // The name of some other kind of radio message gives -1 too, since the number found must also
  // lie in the crew range.
  int TypeOfName(const char* name) const override {
    const int type = FindEnumValue(GetEnumNames(RadioMessageType{}), name);
    return IsCrewMessageType(type) ? type : -1;
  }
  Ref<RadioMessage> Create(int type) const override {
    return IsCrewMessageType(type) ? Ref<RadioMessage>(CreateVehicleRadioMessage(type).GetRef()) : Ref<RadioMessage>();
  }
};

}  // namespace

void InstallCrewRadioMessageFactory() {
  // Registered by its address, so it must outlive this call; hence static.
  static CrewRadioMessageFactory factory;
  AddRadioMessageFactory(&factory);
}
