// The marker record over the session and the receipt of marker creations and deletions.

#include "sim/ai/center/marker_messages.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "mission/arcade_template.hpp"
#include "net/messages/game_message_records.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/center/ai_module_state.hpp"

// Built once on the first call and then shared; registration stores its address, which stays valid
// until exit.
const NetworkMessageFormatBase& MarkerMessageFormat() {
  static const NetworkMessageFormatBase format = [] {
    using R = NetworkMessageMarker;
    NetworkMessageFormatBase f;
    // The items are declared first with their coding and default value, and afterwards bound by
    // name to the members of the record.
    f.AddVector3("position", NDTVector, NCTNone, Vector3(0, 0, 0), "", 0, 0.0f);
    f.AddString("name", NDTString, NCTNone, "", "", 0, 0.0f);
    f.AddString("text", NDTString, NCTNone, "", "", 0, 0.0f);
    f.AddInt("markerType", NDTInteger, NCTSmallUnsigned, 0, "", 0, 0.0f);
    f.AddString("type", NDTString, NCTNone, "", "", 0, 0.0f);
    f.AddString("colorName", NDTString, NCTNone, "Default", "", 0, 0.0f);
    f.AddFloat("alpha", NDTFloat, NCTFloat0To1, 1.0f, "", 0, 0.0f);
    f.AddString("fillName", NDTString, NCTNone, "Solid", "", 0, 0.0f);
    f.AddFloat("a", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    f.AddFloat("b", NDTFloat, NCTNone, 1.0f, "", 0, 0.0f);
    f.AddFloat("angle", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddBool("drawBorder", NDTBool, NCTNone, false, "", 0, 0.0f);
// The member's name doubles as the item's name, so the two must match exactly. A new marker field
// needs its item above, a binding here, and a copy in both MarkerRecord and MarkerFromRecord.
#define MARKER_BIND(field) f.BindItemOffset(#field, MessageFieldOffset(&R::field))
    MARKER_BIND(position);
    MARKER_BIND(name);
    MARKER_BIND(text);
    MARKER_BIND(markerType);
    MARKER_BIND(type);
    MARKER_BIND(colorName);
    MARKER_BIND(alpha);
    MARKER_BIND(fillName);
    MARKER_BIND(a);
    MARKER_BIND(b);
    MARKER_BIND(angle);
    MARKER_BIND(drawBorder);
#undef MARKER_BIND
    return f;
  }();
  return format;
}

// Sends the names of the icon type, colour and fill rather than anything resolved from them; the
// receiver resolves them itself.
Ref<NetworkMessage> MarkerRecord(const ArcadeMarkerInfo& marker) {
  Ref<NetworkMessageMarker> m(new NetworkMessageMarker());
  m->position = marker.position;
  m->name = marker.name;
  m->text = marker.text;
  m->markerType = marker.markerType;
  m->type = marker.type;
  m->colorName = marker.colorName;
  m->alpha = marker.alpha;
  m->fillName = marker.fillName;
  m->a = marker.a;
  m->b = marker.b;
  m->angle = marker.angle;
  m->drawBorder = marker.drawBorder;
  // Handed out under the base type, which is why the receiver has to cast it back before reading.
  return Ref<NetworkMessage>(m.GetRef());
}

// Overwrites the fields listed and leaves any others of the marker as they were, apart from what
// the resolve calls set.
void MarkerFromRecord(const NetworkMessageMarker& m, ArcadeMarkerInfo& marker) {
  marker.position = m.position;
  marker.name = m.name;
  marker.text = m.text;
  marker.markerType = m.markerType;
  marker.type = m.type;
  marker.colorName = m.colorName;
  marker.alpha = m.alpha;
  marker.fillName = m.fillName;
  marker.a = m.a;
  marker.b = m.b;
  marker.angle = m.angle;
  // The resolve calls come after the copies, so they work with the received names and not with the
  // marker's earlier ones.
  marker.ResolveIcon();
  marker.ResolveColor();
  marker.ResolveBrush();
  // The sender's border, whatever this machine's brush class says.
  marker.drawBorder = m.drawBorder;
}

namespace {

// Names are compared without regard to case, so Base and BASE are the same marker. The first match
// wins, and -1 means there is none.
int MarkerIndex(const AutoArray<ArcadeMarkerInfo>& markers, const RStringCT& name) {
  for (int i = 0; i < markers.Size(); i++) {
    if (CompareNoCase(markers[i].name.CStr(), name.CStr()) == 0) return i;
  }
  return -1;
}

bool ReceiveMarkerCreate(NetworkMessage& message, const NetworkObjectFinder&) {
  const auto* m = dynamic_cast<const NetworkMessageMarkerCreate*>(&message);
  // The cast gives null both for a missing nested record and for one of another class, so the
  // single test below covers a wrong message, an empty one and a wrong record.
  const auto* record = m ? dynamic_cast<const NetworkMessageMarker*>(m->marker.GetRef()) : nullptr;
  if (record == nullptr) {
    LogMessage("Marker message without its marker");
    return false;
  }
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  ArcadeMarkerInfo marker;
  // Decoded into a local first, so the table changes only once the marker is complete.
  MarkerFromRecord(*record, marker);
  const int i = MarkerIndex(markers, marker.name);
  if (i >= 0) {
    // A repeated name replaces the marker in its slot, keeping its index and avoiding a duplicate.
    markers[i] = marker;
  } else {
    markers.Add(marker);
  }
  return true;
}

// Deleting a name that is not in the table still counts as handled; false is returned only for a
// message of the wrong class.
bool ReceiveMarkerDelete(NetworkMessage& message, const NetworkObjectFinder&) {
  const auto* m = dynamic_cast<const NetworkMessageMarkerDelete*>(&message);
  if (m == nullptr) return false;
  AutoArray<ArcadeMarkerInfo>& markers = GAIModuleTables().markers;
  const int i = MarkerIndex(markers, m->name);
  if (i >= 0) markers.Delete(i);
  return true;
}

}  // namespace

void RegisterMarkerMessages() {
  // The marker record travels inside the creation message, so it is registered as a nested kind
  // with a format and a factory but no receive handler.
  NestedMessageKind record;
  record.format = &MarkerMessageFormat();
  record.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageMarker()); };
  RegisterNestedMessageKind(NMTMarkerRecord, record);
  ObjectMessageKind create;
  // The two outer messages take their formats and new records from the catalogue by message type;
  // only the nested record's format is defined in this file.
  create.format = CatalogueMessageFormat(NMTMarkerCreate);
  create.newRecord = [] { return NewGameMessageRecord(NMTMarkerCreate); };
  create.messageClass = NMCUpdateGeneric;
  create.receive = ReceiveMarkerCreate;
  RegisterObjectMessageKind(NMTMarkerCreate, create);
  // Deletion carries the marker's name and no nested record, and it uses the same message class as
  // creation.
  ObjectMessageKind deletion;
  deletion.format = CatalogueMessageFormat(NMTMarkerDelete);
  deletion.newRecord = [] { return NewGameMessageRecord(NMTMarkerDelete); };
  deletion.messageClass = NMCUpdateGeneric;
  deletion.receive = ReceiveMarkerDelete;
  RegisterObjectMessageKind(NMTMarkerDelete, deletion);
}
