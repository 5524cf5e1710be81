// The session's message formats: the defaults a client's record takes where its host's format
// lacks an item, the client information error, and records with nested lists on the wire.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/session_message_records.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A record decoded on a client whose host's format of the type holds one item unknown here (a
// bool): every local item is missing from the bytes.
Ref<NetworkMessage> DecodedWithoutItems(int32_t type) {
  RegisterMessageFormats();
  NetworkMessageMsgFormat host;
  host.index = type;
  Ref<NetworkMessageMsgFormatItem> item(new NetworkMessageMsgFormatItem());
  // No local record has an item of this name, so the bool is read and dropped and no local field
  // gets a value from the bytes.
  item->name = RStringCT("somethingElse");
  item->specs.type = NDTBool;
  host.items.Add(Ref<NetworkMessage>(item.GetRef()));
  ReceivedMessageFormats client;
  EXPECT_TRUE(client.Receive(host));
  // The type in 7-bit groups, the time (4 bytes), the one bool.
  Bytes payload;
  uint32_t t = static_cast<uint32_t>(type);
  // Each round sends the low seven bits with the high bit set as a sign that more follow; the cast
  // cuts off the rest and the shift keeps it for the next round. Type 200 gives 0xC8, then 200 >>
  // 7 = 1. Type 127 still fits in one byte.
  while (t >= 0x80) {
    payload.push_back(static_cast<uint8_t>(t | 0x80));
    t >>= 7;
  }
  payload.push_back(static_cast<uint8_t>(t));
  payload.insert(payload.end(), {0, 0, 0, 0, 1});
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t) override { record = &message; }
    Ref<NetworkMessage> record;
  } keep;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), client, keep), 1) << type;
  // The reference is empty when decoding failed, so callers must test it before use.
  return keep.record;
}

// A host may describe a type with fewer items than this program knows. The fields it leaves out
// must then hold the format's defaults, many of which are not zero, so each case checks the values
// that plain zeroing would get wrong, among others.
TEST(SessionMessageRecordsTest, MissingItemsTakeTheirDefaults) {
  const float lowest = -3.40282347e+38f;
  struct Case {
    int32_t type;
    // A std::function lets lambdas with and without a capture share one table.
    std::function<void(const NetworkMessage&)> check;
  };
  const Case cases[] = {
      {NMTLogin,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageLogin&>(m);
         EXPECT_EQ(r.build, -1);
         EXPECT_EQ(r.pitch, 1.0f);
         EXPECT_EQ(r.version, 0);
       }},
      {NMTMissionHeader,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageMissionHeader&>(m);
         EXPECT_EQ(r.respawnVehicleDelay, -1.0f);
         EXPECT_TRUE(r.enableAIDisable);
         // This is one above the lowest 32-bit integer, not the lowest itself.
         EXPECT_EQ(r.estimatedEndTime, -2147483647);
         EXPECT_EQ(r.respawn, 1);
         EXPECT_FALSE(r.difficulty[20]);
       }},
      {NMTSelectPlayer,
       [lowest](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageSelectPlayer&>(m);
         // The default is the lowest float on all three axes, so a missing position cannot be
         // mistaken for the map origin.
         EXPECT_EQ(r.position.x, lowest);
         EXPECT_EQ(r.position.y, lowest);
         EXPECT_EQ(r.position.z, lowest);
         EXPECT_EQ(r.player, 1);
       }},
      {NMTUpdateClientInfo,
       [lowest](const NetworkMessage& m) {
         EXPECT_EQ(static_cast<const NetworkMessageUpdateClientInfo&>(m).cameraPosition.y, lowest);
       }},
      {NMTPlayerRole, [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessagePlayerRole&>(m).player, 1); }},
      {NMTPlayerRoleUpdate,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessagePlayerRoleUpdate&>(m).player, 1); }},
      {NMTJoinIntoUnit,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageJoinIntoUnit&>(m).roleIndex, -1); }},
      {NMTPlayerUpdate,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessagePlayerUpdate&>(m);
         EXPECT_EQ(r.minPing, 10);
         EXPECT_EQ(r.maxPing, 1000);
         EXPECT_EQ(r.maxBandwidth, 28);
       }},
      {NMTTransferMissionFile,
       [](const NetworkMessage& m) {
         EXPECT_EQ(static_cast<const NetworkMessageTransferFile&>(m).totSegments, 1);
         // The record's class is named for file transfer in general, so the type id is checked
         // separately.
         EXPECT_EQ(m.GetNetworkMessageType(), NMTTransferMissionFile);
       }},
      {NMTDataSignatureAnswer,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageDataSignatureAnswer&>(m);
         EXPECT_EQ(r.version, 1);
         EXPECT_EQ(r.index, -1);
       }},
      {NMTDataSignatureAsk,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageDataSignatureAsk&>(m).index, -1); }},
  };
  for (const Case& c : cases) {
    // The lambdas do not name the type in their checks; the trace adds it to each failure.
    SCOPED_TRACE(c.type);
    Ref<NetworkMessage> record = DecodedWithoutItems(c.type);
    ASSERT_NE(record.GetRef(), nullptr);
    // This must stop the test before the check runs: the lambdas cast without testing, and a
    // record of another class would be undefined behaviour.
    ASSERT_EQ(record->GetNetworkMessageType(), c.type);
    c.check(*record);
  }
}

// The player ids differ (5 and 6) while the cameras agree, and the error is still 0. Moving z from
// 3 to 7 then gives exactly the distance, 4.
TEST(SessionMessageRecordsTest, ClientInfoErrorIsTheCameraMoveAlone) {
  NetworkMessageUpdateClientInfo last(NMTUpdateClientInfoDpid), next(NMTUpdateClientInfoDpid);
  last.cameraPosition = Vector3(1.0f, 2.0f, 3.0f);
  last.dpnid = 5;
  next.cameraPosition = last.cameraPosition;
  next.dpnid = 6;
  EXPECT_EQ(next.CalculateError(last), 0.0f);
  next.cameraPosition = Vector3(1.0f, 2.0f, 7.0f);
  EXPECT_FLOAT_EQ(next.CalculateError(last), 4.0f);
  // 244 carries the player id, 127 does not.
  RegisterMessageFormats();
  EXPECT_GE(LocalMessageFormat(NMTUpdateClientInfoDpid)->Find("dpnid"), 0);
  // Find answers with a negative number when the format has no such item.
  EXPECT_LT(LocalMessageFormat(NMTUpdateClientInfo)->Find("dpnid"), 0);
}

// Every session type has its own record and format, and the login's items keep the wire order
// ("inaddr" third).
TEST(SessionMessageRecordsTest, EverySessionTypeHasItsRecordAndFormat) {
  RegisterMessageFormats();
  // The ids are written as numbers, so a type constant that changed its value would not silently
  // change what is tested here.
  const int32_t types[] = {2,   4,   5,   6,   7,   8,   9,   15,  16,  17,  18,  20,  21,  22,  23,  123, 127,
                           136, 147, 151, 152, 153, 180, 188, 190, 193, 194, 195, 196, 197, 198, 199, 200, 209,
                           210, 211, 212, 219, 224, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 250, 252};
  for (int32_t type : types) {
    Ref<NetworkMessage> record = NetworkMessageFactory(type);
    ASSERT_NE(record.GetRef(), nullptr) << type;
    EXPECT_EQ(record->GetNetworkMessageType(), type);
    EXPECT_EQ(dynamic_cast<NetworkMessageStandIn*>(record.GetRef()), nullptr) << type;
    const NetworkMessageFormatBase* format = LocalMessageFormat(type);
    // An item with a negative offset is bound to no field, so its value could not reach the
    // record.
    for (int k = 0; k < format->NItems(); k++) EXPECT_GE(format->GetItem(k).offset, 0) << type << " item " << k;
  }
  EXPECT_EQ(LocalMessageFormat(NMTLoadedFromSave)->NItems(), 0);
  EXPECT_EQ(LocalMessageFormat(NMTMissionHeader)->NItems(), 56);
  // Items travel in the order of the format, so putting one before "inaddr" would move everything
  // after it on the wire.
  EXPECT_EQ(LocalMessageFormat(NMTLogin)->Find("inaddr"), 2);
}

TEST(SessionMessageRecordsTest, NestedFileListsTravelWhole) {
  RegisterMessageFormats();
  const LocalMessageFormats formats;
  NetworkMessageCustomFileList list;
  list.player = 7;
  list.name = RStringCT("Anna");
  for (int k = 0; k < 2; k++) {
    // A new record is needed in each round: the list holds references, and one reused record would
    // make both entries the same.
    Ref<NetworkMessageCustomFile> entry(new NetworkMessageCustomFile());
    entry->dst = RStringCT(k == 0 ? "$\\players\\Anna\\face.jpg" : "$\\players\\Anna\\sound\\a.ogg");
    // Negative values (-5 and -4) show that the sign survives the encoding.
    entry->crc = -5 + k;
    entry->len = 100 + k;
    list.fileList.Add(Ref<NetworkMessage>(entry.GetRef()));
  }
  Bytes payload;
  ASSERT_TRUE(EncodeSingleMessage(list, NMTCustomFileList, formats, payload));
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t) override { record = &message; }
    Ref<NetworkMessage> record;
  } keep;
  ASSERT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), formats, keep), 1);
  const auto& got = static_cast<const NetworkMessageCustomFileList&>(*keep.record);
  EXPECT_EQ(got.player, 7);
  ASSERT_EQ(got.fileList.Size(), 2);
  // Checking the second entry also shows that the first was read to its exact end; a wrong length
  // there would shift this one.
  const auto& second = static_cast<const NetworkMessageCustomFile&>(*got.fileList[1]);
  EXPECT_STREQ(second.dst.CStr(), "$\\players\\Anna\\sound\\a.ogg");
  EXPECT_EQ(second.crc, -4);
  EXPECT_EQ(second.len, 101);
  // A cut payload is no message.
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()) - 1, formats, keep), 0);
}

}  // namespace
