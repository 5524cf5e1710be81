#pragma once

// The wire records that a saved game keeps: the cargo clears (264, 265, 266), which a server
// holds for players who join later. Saving writes "type" (the message type) and a class "MsgBody"
// with "vehicle", the container's network id as a class of "creator" and "id"; loading reads
// "MsgBody" alone (the one who keeps the records reads "type" to make the record).
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "net/messages/game_message_records.hpp"

// Saves or loads one record; a save writes its "type" too.
LSError SerializeClearCargoMessage(ParamArchive& ar, NetworkMessageClearCargo& message);
// A record loaded from the class the archive is on: its "type", then its body. Null, with a
// report line, for a type that is not saved or a body that does not load.
Ref<NetworkMessage> LoadSavedMessage(ParamArchive& ar);
