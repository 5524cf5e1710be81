#pragma once

// Map markers over the session: the marker record as it travels inside the marker-creation
// message (177, the record's fields "position", "name", "text", "markerType", "type",
// "colorName", "alpha", "fillName", "a", "b", "angle", "drawBorder"), and the receipt of the
// creation (48) and deletion (49) messages into the mission's marker list. A created marker
// replaces the one of its name (compared without regard to case) or is appended; a deletion
// removes the first marker of the name.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "net/messages/network_message_format.hpp"

class ArcadeMarkerInfo;

constexpr int32_t NMTMarkerRecord = 177;

class NetworkMessageMarker : public NetworkMessage {
public:
  int GetNetworkMessageType() const override { return NMTMarkerRecord; }
  Vector3 position{0.0f, 0.0f, 0.0f};
  RStringCT name;
  RStringCT text;
  int32_t markerType = 0;
  RStringCT type;
  RStringCT colorName{"Default"};
  float alpha = 1.0f;
  RStringCT fillName{"Solid"};
  float a = 1.0f;
  float b = 1.0f;
  float angle = 0.0f;
  bool drawBorder = false;
};

const NetworkMessageFormatBase& MarkerMessageFormat();
// The record of a marker, and the marker of a record (icon, colour and brush resolved).
Ref<NetworkMessage> MarkerRecord(const ArcadeMarkerInfo& marker);
void MarkerFromRecord(const NetworkMessageMarker& record, ArcadeMarkerInfo& marker);
// Registers the marker record and the receipt of the creation and deletion messages.
void RegisterMarkerMessages();
