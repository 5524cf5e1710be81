#include "net/messages/game_message_archive.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// A class that must be there and is not: the factory's no-entry code, or a structure fault when
// the factory has no such code.
LSError MissingClassError() {
  const LSError code = ParamArchive::NoEntryError();
  return code != LSOK ? code : LSStructure;
}

LSError SerializeIdClass(ParamArchive& ar, const char* name, NetworkIdField& id) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) return ar.OnError(MissingClassError(), name);
  NetworkIdField value = id;
  LSError result = child.Serialize("creator", value.creator, 1);
  if (result == LSOK) result = child.Serialize("id", value.id, 1);
  ar.CloseSubclass(child);
  if (result == LSOK && ar.IsLoading()) id = value;
  return result;
}

// The cargo clears are the records saved in this form.
bool IsSavedClearCargoType(int32_t type) {
  return type == NMTClearWeaponCargo || type == NMTClearMagazineCargo || type == NMTClearBackpackCargo;
}

}  // namespace

LSError SerializeClearCargoMessage(ParamArchive& ar, NetworkMessageClearCargo& message) {
  if (ar.IsSaving()) {
    int type = message.GetNetworkMessageType();
    if (const LSError e = ar.Serialize("type", type, 1)) return e;
  }
  ParamArchive body;
  if (!ar.OpenSubclass("MsgBody", body)) return ar.OnError(MissingClassError(), "MsgBody");
  const LSError result = SerializeIdClass(body, "vehicle", message.vehicle);
  ar.CloseSubclass(body);
  return result;
}

Ref<NetworkMessage> LoadSavedMessage(ParamArchive& ar) {
  if (ar.IsSaving()) return Ref<NetworkMessage>();
  int type = -1;
  if (ar.Serialize("type", type, 1) != LSOK || !IsSavedClearCargoType(type)) {
    ReportMessage("Saved network message of type %d cannot be loaded", type);
    return Ref<NetworkMessage>();
  }
  Ref<NetworkMessageClearCargo> record(new NetworkMessageClearCargo(type));
  if (SerializeClearCargoMessage(ar, *record) != LSOK) {
    ReportMessage("Saved network message of type %d: bad body", type);
    return Ref<NetworkMessage>();
  }
  return Ref<NetworkMessage>(record.GetRef());
}
