// The type registry, the name tables and the formats a host hands to its clients.

#include <gtest/gtest.h>

#include <vector>

#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_name_tables.hpp"
#include "net/messages/session_message_records.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A name's place in its table is what goes over the wire, so adding, removing or moving an entry
// changes the meaning of the bytes between two programs. The sizes and the first and last places
// are pinned for that reason. Lookup is case sensitive: "HandGrenade" is at 0, "handgrenade" is
// not found.
TEST(MessageRegistryTest, NameTablesAreTheFixedListsAndMatchLetterCase) {
  const NetworkNameTable& common = CommonNameTable();
  const NetworkNameTable& moves = MoveNameTable();
  EXPECT_EQ(common.Size(), 443);
  EXPECT_EQ(moves.Size(), 218);
  EXPECT_EQ(common.Find("HandGrenade"), 0);
  EXPECT_EQ(common.Find("unit"), 442);
  EXPECT_EQ(common.Find("handgrenade"), -1);
  EXPECT_EQ(common.Find("position"), common.Find("position"));
  EXPECT_STREQ(common.GetName(442).CStr(), "unit");
  EXPECT_EQ(moves.Find("amovpercmevasraswrfldf"), 0);
  EXPECT_EQ(moves.Find("aidlpknlmstpsraswrfldnon_player_idlesteady03"), 217);
  // No name twice: each entry is found at its own place.
  for (int k = 0; k < common.Size(); k++) EXPECT_EQ(common.Find(common.GetName(k).CStr()), k);
  for (int k = 0; k < moves.Size(); k++) EXPECT_EQ(moves.Find(moves.GetName(k).CStr()), k);
}

// A record of one common-name string.
class NetworkMessageName : public NetworkMessage {
public:
  RStringCT name;
};

// Checks the exact bytes as well as the round trip, since an encoder and a decoder that changed
// together would still agree with each other.
TEST(MessageRegistryTest, CommonNamesTravelAsTheirPlaceAndOthersAsText) {
  NetworkMessageFormatBase format;
  format.AddString("name", NDTString, NCTSmallSigned, "", "", 0, 0.0f);
  // The binding ties the item to the record's field; encoding and decoding below reach the name
  // only through it.
  format.BindItemOffset("name", MessageFieldOffset(&NetworkMessageName::name));
  const LocalMessageFormats formats;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // The number sent is the place plus one, in 7-bit groups with the low group first; 0 says that
  // text follows, ended by a zero byte. "HandGrenade" at 0 gives 1. "unit" at 442 gives 443 = 3 *
  // 128 + 59, so 59 with the high bit set is 0xBB, then 0x03. An empty string is the 0 mark and
  // the terminator alone.
  const Case cases[] = {{"HandGrenade", {0x01}},
                        {"unit", {0xBB, 0x03}},
                        {"handgrenade", {0x00, 'h', 'a', 'n', 'd', 'g', 'r', 'e', 'n', 'a', 'd', 'e', 0x00}},
                        {"", {0x00, 0x00}}};
  for (const Case& c : cases) {
    NetworkMessageName record;
    record.name = RStringCT(c.name);
    MessageBuffer out;
    ASSERT_TRUE(EncodeItems(out, record, format, formats));
    EXPECT_EQ(Bytes(out.Data(), out.Data() + out.Size()), c.bytes) << c.name;
    NetworkMessageName read;
    MessageBuffer in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    ASSERT_TRUE(DecodeItems(in, read, 0, format, formats));
    EXPECT_STREQ(read.name.CStr(), c.name);
  }
}

TEST(MessageRegistryTest, RegistryIsBuiltOnceAndTheFactoryKnows276Ids) {
  RegisterMessageFormats();
  // The pointers and item counts of the first registration are kept for comparison with those
  // after the second.
  std::vector<const NetworkMessageFormatBase*> first;
  std::vector<int> items;
  for (int32_t type = 0; type < kMessageTypeCount; type++) {
    first.push_back(LocalMessageFormat(type));
    ASSERT_NE(first.back(), nullptr) << type;
    items.push_back(first.back()->NItems());
  }
  // Registering again must change nothing: rebuilt formats could leave earlier pointers dangling,
  // and items added twice would shift the wire layout.
  RegisterMessageFormats();
  for (int32_t type = 0; type < kMessageTypeCount; type++) {
    EXPECT_EQ(LocalMessageFormat(type), first[static_cast<size_t>(type)]);
    EXPECT_EQ(LocalMessageFormat(type)->NItems(), items[static_cast<size_t>(type)]);
  }
  // A type without items still has a format, so an empty format and an unknown type (null) stay
  // distinct.
  EXPECT_EQ(LocalMessageFormat(NMTMessages)->NItems(), 0);
  EXPECT_EQ(LocalMessageFormat(kMessageTypeCount), nullptr);

  // The recorder has to exist before the factory call whose log line it is asked about.
  test_support::RecordingFrameFunctions record;
  EXPECT_EQ(NetworkMessageFactory(276).GetRef(), nullptr);
  EXPECT_TRUE(record.AnyContains("Unregistered message type Type_276"));
  EXPECT_EQ(NetworkMessageFactory(-1).GetRef(), nullptr);
  // The sample includes both ends of the valid range, 0 and 275.
  for (int32_t type : {0, 1, 2, 7, 275}) {
    Ref<NetworkMessage> made = NetworkMessageFactory(type);
    ASSERT_NE(made.GetRef(), nullptr) << type;
    EXPECT_EQ(made->GetNetworkMessageType(), type);
    EXPECT_EQ(made->time, 0);
  }
}

// The host's format of one type, as the client receives it: through the wire, with the
// format-of-formats.
NetworkMessageMsgFormat ThroughTheWire(const NetworkMessageMsgFormat& sent) {
  const LocalMessageFormats host;
  std::vector<uint8_t> payload;
  EXPECT_TRUE(EncodeSingleMessage(sent, NMTMsgFormat, host, payload));
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t type) override {
      if (type == NMTMsgFormat) received = &message;
    }
    // The reference keeps the decoded record alive after the sink call returns.
    Ref<NetworkMessage> received;
  } keep;
  // This client has received no format yet. It can still read an NMTMsgFormat message, because the
  // formats that describe formats are known beforehand; otherwise the first one could never be
  // decoded.
  const ReceivedMessageFormats client;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), client, keep), 1);
  NetworkMessageMsgFormat copy;
  // If decoding failed, the check above has reported it and the caller gets an empty record.
  if (keep.received) {
    const auto& got = static_cast<const NetworkMessageMsgFormat&>(*keep.received);
    copy.index = got.index;
    copy.items = got.items;
  }
  return copy;
}

TEST(MessageRegistryTest, ClientSpeaksOnlyTheTypesItsHostDescribed) {
  RegisterMessageFormats();
  ReceivedMessageFormats client;
  // The range takes in NMTLogin (7) but neither 11 nor NMTChat, which the checks below use as
  // undescribed types.
  for (int32_t type = 4; type <= 10; type++) {
    NetworkMessageMsgFormat format;
    TransferFormatToMessage(*LocalMessageFormat(type), type, format);
    EXPECT_TRUE(client.Receive(ThroughTheWire(format)));
  }
  EXPECT_NE(client.GetFormat(NMTMsgFormat), nullptr);
  EXPECT_NE(client.GetFormat(NMTLogin), nullptr);
  EXPECT_EQ(client.GetFormat(11), nullptr);
  std::vector<uint8_t> payload;
  Ref<NetworkMessage> login = NetworkMessageFactory(NMTLogin);
  EXPECT_TRUE(EncodeSingleMessage(*login, NMTLogin, client, payload));
  Ref<NetworkMessage> chat = NetworkMessageFactory(NMTChat);
  // Encoding fails for a type the host did not describe, even though the client has a local format
  // and a record for it.
  EXPECT_FALSE(EncodeSingleMessage(*chat, NMTChat, client, payload));

  // Formats of ids outside 4..275 are ignored.
  for (int32_t index : {2, 300}) {
    NetworkMessageMsgFormat format;
    // The content is a valid login format, so only the index can be the cause of the refusal.
    TransferFormatToMessage(*LocalMessageFormat(NMTLogin), index, format);
    EXPECT_FALSE(client.Receive(format));
  }
  EXPECT_EQ(client.GetFormat(300), nullptr);
}

// An item of a host's format, as it travels.
Ref<NetworkMessage> HostItem(const char* name, int32_t type, int32_t compression, int32_t nested = 0) {
  Ref<NetworkMessageMsgFormatItem> item(new NetworkMessageMsgFormatItem());
  item->name = RStringCT(name);
  item->specs.type = type;
  item->specs.compression = compression;
  // For an item that holds a message, this is the type id of that message; for other items it is
  // the plain default.
  item->specs.defaultInt = nested;
  return Ref<NetworkMessage>(item.GetRef());
}

TEST(MessageRegistryTest, HostItemsBindByNameOnlyWhenTheirDataTypeAgrees) {
  RegisterMessageFormats();
  // The host's login: "dpnid" as an int array (the client's field is an int), then "PLAYERID"
  // and "Pitch" as the client has them, with other letter case.
  NetworkMessageMsgFormat host;
  host.index = NMTLogin;
  host.items.Add(HostItem("dpnid", NDTIntArray, NCTSmallUnsigned));
  host.items.Add(HostItem("PLAYERID", NDTInteger, NCTSmallUnsigned));
  host.items.Add(HostItem("Pitch", NDTFloat, NCTNone));
  ReceivedMessageFormats client;
  ASSERT_TRUE(client.Receive(ThroughTheWire(host)));
  ASSERT_EQ(client.GetFormat(NMTLogin)->NItems(), 3);
  // The item stays in the format though it is bound to no field: its bytes still arrive and must
  // be read past.
  EXPECT_EQ(client.GetFormat(NMTLogin)->GetItem(0).offset, -1);

  // 7, time 0, dpnid array {5, 6}, playerid 9, pitch 3.0 as a float.
  const Bytes payload = {0x07, 0, 0, 0, 0, 0x02, 0x05, 0x06, 0x09, 0x00, 0x00, 0x40, 0x40};
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t) override { record = &message; }
    Ref<NetworkMessage> record;
  } keep;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), client, keep), 1);
  ASSERT_NE(keep.record.GetRef(), nullptr);
  const auto& login = static_cast<const NetworkMessageLogin&>(*keep.record);
  // The array's bytes are consumed and dropped, so dpnid keeps its default and the items after it
  // are still read from the right place.
  EXPECT_EQ(login.dpnid, 0);
  // Names of items match without regard to letter case, unlike the names in the common table.
  EXPECT_EQ(login.playerid, 9);
  // 3.0 is 0x40400000, sent low byte first as 00 00 40 40.
  EXPECT_EQ(login.pitch, 3.0f);
  // An item the host's format lacks keeps the local default.
  EXPECT_EQ(login.build, -1);
}

TEST(MessageRegistryTest, SelfEmbeddingHostFormatStopsAtTheNestingLimit) {
  RegisterMessageFormats();
  test_support::RecordingFrameFunctions record;
  // The host's type 8 holds an optional message of type 8.
  NetworkMessageMsgFormat host;
  host.index = 8;
  // Receiving accepts a type that embeds itself, so the depth depends on the payload alone and has
  // to be limited while decoding.
  host.items.Add(HostItem("inner", NDTOptionalMessage, NCTNone, 8));
  ReceivedMessageFormats client;
  ASSERT_TRUE(client.Receive(ThroughTheWire(host)));
  // After the type and the time, each 1 says that another inner message follows and the 0 ends the
  // chain. Six levels pass the limit of 4, so nothing is delivered.
  const Bytes payload = {0x08, 0, 0, 0, 0, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};
  struct Count : MessageSink {
    void OnMessage(NetworkMessage&, int32_t) override { n++; }
    int n = 0;
  } count;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), client, count), 0);
  EXPECT_TRUE(record.AnyContains("deeper than 4"));
  // Four levels fit.
  const Bytes fits = {0x08, 0, 0, 0, 0, 0x01, 0x01, 0x01, 0x01, 0x00};
  EXPECT_EQ(DecodeMessagePayload(fits.data(), static_cast<int>(fits.size()), client, count), 1);
}

}  // namespace
