// The game's message formats: the defaults a client's record takes where its host's format
// lacks an item, payloads written by hand from the item tables, and every game format through
// the codec.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "net/messages/game_message_records.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the leading type number seven bits at a time, lowest bits first, with the top bit set on
// each byte that has another after it. The cast to a byte drops the bits above the low eight, so
// 264 (0x108) becomes 0x88, 0x02, while a type below 128 is a single byte. It is written by hand
// instead of calling the codec's own writer, so an error there cannot cancel itself out in these
// fixtures.
void PutType(Bytes& payload, uint32_t type) {
  while (type >= 0x80) {
    payload.push_back(static_cast<uint8_t>(type | 0x80));
    type >>= 7;
  }
  payload.push_back(static_cast<uint8_t>(type));
}

// Appends the float's four bytes as they lie in memory, in the machine's own order. memcpy reads
// the representation without an aliasing cast.
void PutFloat(Bytes& payload, float f) {
  uint8_t b[4];
  std::memcpy(b, &f, 4);
  payload.insert(payload.end(), b, b + 4);
}

// The + 1 takes the terminating zero along, because the reader finds the end of a text by that
// byte. An empty text therefore still adds one byte.
void PutText(Bytes& payload, const char* text) { payload.insert(payload.end(), text, text + std::strlen(text) + 1); }

// Keeps the decoded message by a counted reference, so the record can be examined after the
// decoder has returned and let go of it. With several messages the last one stays in record; with
// none it stays null, which is why callers test it before use.
struct KeepOne : MessageSink {
  void OnMessage(NetworkMessage& message, int32_t) override {
    record = &message;
    count++;
  }
  Ref<NetworkMessage> record;
  int count = 0;
};

// A record decoded on a client whose host's format of the type holds only an item unknown here.
Ref<NetworkMessage> GameRecordWithoutItems(int32_t type) {
  // Our own formats have to be registered first: the client side matches the host's item names
  // against them and takes the defaults from them.
  RegisterMessageFormats();
  NetworkMessageMsgFormat host;
  // The index says which message type the received format describes, so it must equal the type
  // that starts the payload below.
  host.index = type;
  Ref<NetworkMessageMsgFormatItem> item(new NetworkMessageMsgFormatItem());
  item->name = RStringCT("notAnItemOfOurs");
  item->specs.type = NDTBool;
  host.items.Add(Ref<NetworkMessage>(item.GetRef()));
  ReceivedMessageFormats client;
  EXPECT_TRUE(client.Receive(host));
  Bytes payload;
  PutType(payload, static_cast<uint32_t>(type));
  // Four bytes of time, then one byte for the unknown bool. The decoder has to consume that byte
  // by the host's format although no field of ours takes it.
  payload.insert(payload.end(), {0, 0, 0, 0, 1});
  KeepOne keep;
  // A count of 1 shows that an item without a counterpart here does not cost the message. Fields
  // the host never described are then filled from our defaults.
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), client, keep), 1) << type;
  return keep.record;
}

// A payload of the host's own formats decoded into its record.
template <class R>
Ref<R> DecodedFromHost(const Bytes& payload) {
  RegisterMessageFormats();
  const LocalMessageFormats host;
  KeepOne keep;
  EXPECT_EQ(DecodeMessagePayload(payload.data(), static_cast<int>(payload.size()), host, keep), 1);
  // The cast is unchecked: R has to be the record class of the type at the front of the payload.
  // If nothing was decoded, the result is a null reference, so callers assert on it before reading
  // a field.
  return Ref<R>(static_cast<R*>(keep.record.GetRef()));
}

// Each case pairs a type with a check on the record that comes out when none of its items were
// sent. The values tested are mostly ones a zeroed field would not have, such as -1, 1.0 or true,
// so a default that was not applied shows up.
TEST(GameMessageRecordsTest, MissingItemsTakeTheirDefaults) {
  struct Case {
    int32_t type;
    std::function<void(const NetworkMessage&)> check;
  };
  const Case cases[] = {
      {NMTExplosionDamageEffects,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageExplosionDamageEffects&>(m);
         EXPECT_EQ(r.energyFactor, 1.0f);
         EXPECT_EQ(r.explosionFactor, 0.0f);
         EXPECT_EQ(r.componentIndex, -1);
         EXPECT_EQ(r.surfNormal.y, 1.0f);
       }},
      {NMTAskForActivateMine,
       [](const NetworkMessage& m) { EXPECT_TRUE(static_cast<const NetworkMessageAskForActivateMine&>(m).activate); }},
      {NMTStaticObjectDestructed,
       [](const NetworkMessage& m) {
         EXPECT_TRUE(static_cast<const NetworkMessageStaticObjectDestructed&>(m).immediate);
       }},
      {NMTAskForGetIn,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageAskForGetIn&>(m).cargoIndex, -1); }},
      {NMTAskForChangePosition,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageAskForChangePosition&>(m);
         EXPECT_EQ(r.type, 37);
         EXPECT_EQ(r.cargoIndex, -1);
       }},
      {NMTAskForJoinUnits,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageAskForJoinUnits&>(m).id, -1); }},
      {NMTTeamSwitchResult,
       [](const NetworkMessage& m) { EXPECT_TRUE(static_cast<const NetworkMessageTeamSwitchResult&>(m).result); }},
      {NMTChangeOwner,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageChangeOwner&>(m).owner, 1); }},
      {NMTAttachObject,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageAttachObject&>(m).memIndex, -1); }},
      {NMTAskForCreateUnit,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageAskForCreateUnit&>(m).skill, 0.5f); }},
      {NMTAskForAmmo, [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageAskForAmmo&>(m).burst, 1); }},
      {NMTLaunchedCounterMeasures,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageLaunchedCounterMeasures&>(m).count, 1); }},
      {NMTDetectorActivation,
       [](const NetworkMessage& m) { EXPECT_TRUE(static_cast<const NetworkMessageDetectorActivation&>(m).active); }},
      {NMTGroupSynchronization,
       [](const NetworkMessage& m) { EXPECT_TRUE(static_cast<const NetworkMessageGroupSynchronization&>(m).active); }},
      {NMTFireWeapon,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageFireWeapon&>(m);
         // Here pos has a default of its own with z at 1, just as dir has, and not the zero
         // vector.
         EXPECT_EQ(r.pos.z, 1.0f);
         EXPECT_EQ(r.dir.z, 1.0f);
       }},
      {NMTShowGroupDir,
       [](const NetworkMessage& m) { EXPECT_EQ(static_cast<const NetworkMessageShowGroupDir&>(m).dir.z, 1.0f); }},
      {NMTAskForPilotLight,
       [](const NetworkMessage& m) {
         // The pilot light request has no class of its own in this cast: it is read through the
         // general enable record. The type number is what tells it from the other requests using
         // that class, hence the second check.
         EXPECT_TRUE(static_cast<const NetworkMessageAskForEnable&>(m).enable);
         EXPECT_EQ(m.GetNetworkMessageType(), NMTAskForPilotLight);
       }},
      {NMTAskForForceGunLight,
       [](const NetworkMessage& m) { EXPECT_TRUE(static_cast<const NetworkMessageAskForForceGunLight&>(m).force); }},
      {NMTDropBackpack,
       [](const NetworkMessage& m) {
         const auto& r = static_cast<const NetworkMessageDropBackpack&>(m);
         // One component of two different axes is tested, enough to tell an identity default from
         // a zero matrix.
         EXPECT_EQ(r.orient.Aside().x, 1.0f);
         EXPECT_EQ(r.orient.Direction().z, 1.0f);
       }},
      {NMTUpdateClientCameraPosition,
       [](const NetworkMessage& m) {
         EXPECT_EQ(static_cast<const NetworkMessageClientCameraPosition&>(m).position.x, kNoCameraCoordinate);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Ref<NetworkMessage> record = GameRecordWithoutItems(c.type);
    // Both assertions must stay ahead of the check, which casts the record without testing it. A
    // null record or one of another type would make that cast undefined behaviour.
    ASSERT_NE(record.GetRef(), nullptr);
    ASSERT_EQ(record->GetNetworkMessageType(), c.type);
    c.check(*record);
  }
}

TEST(GameMessageRecordsTest, GetInAndChangePositionCarryTheirIntegersAsTheTablesSay) {
  // 26: soldier {2, 5}, vehicle {2, 6}, position 3 (unsigned groups), no turret, cargo index -1:
  // signed groups, 2 x 1 + 1.
  Bytes getIn;
  PutType(getIn, NMTAskForGetIn);
  // After the four time bytes each network id is two numbers, creator then id, so the empty turret
  // is 0, 0. Every value here is small enough for one byte.
  getIn.insert(getIn.end(), {0, 0, 0, 0, 2, 5, 2, 6, 3, 0, 0, 0x03});
  Ref<NetworkMessageAskForGetIn> in = DecodedFromHost<NetworkMessageAskForGetIn>(getIn);
  ASSERT_NE(in.GetRef(), nullptr);
  EXPECT_EQ(in->soldier, (NetworkIdField{2, 5}));
  EXPECT_EQ(in->vehicle, (NetworkIdField{2, 6}));
  EXPECT_EQ(in->position, 3);
  EXPECT_EQ(in->turret, NetworkIdField{});
  EXPECT_EQ(in->cargoIndex, -1);
  // 29: the action type 41 in unsigned groups, the cargo seat 4 in signed ones (8).
  Bytes change;
  PutType(change, NMTAskForChangePosition);
  // The compression of each item matters: 41 is odd, so read as a signed number it would be -20
  // (magnitude 20, sign bit 1). Likewise the 8 would give seat 8 instead of 4 if it were read
  // unsigned.
  change.insert(change.end(), {0, 0, 0, 0, 2, 5, 2, 6, 41, 0, 0, 8});
  Ref<NetworkMessageAskForChangePosition> moved = DecodedFromHost<NetworkMessageAskForChangePosition>(change);
  ASSERT_NE(moved.GetRef(), nullptr);
  EXPECT_EQ(moved->type, 41);
  EXPECT_EQ(moved->cargoIndex, 4);
  // Writing gives the same bytes back.
  Bytes written;
  const LocalMessageFormats host;
  // The decoded record is encoded again, so this compares the type, the time and the items
  // together, including the time of 0 that came in with the payload.
  ASSERT_TRUE(EncodeSingleMessage(*in, NMTAskForGetIn, host, written));
  EXPECT_EQ(written, getIn);
}

TEST(GameMessageRecordsTest, ChatExplosionAndCargoFromHandWrittenBytes) {
  // Chat: channel 2 (signed: 4), no sender, two receivers, name and text as zero-ended texts.
  Bytes chat;
  PutType(chat, NMTChat);
  // In order: time 0x10 with its low byte first, channel, sender 0, 0, the receiver count 2, then
  // the ids {3, 7} and {3, 8}. The count comes before the elements, so the reader knows where the
  // two texts begin.
  chat.insert(chat.end(), {0x10, 0, 0, 0, 4, 0, 0, 2, 3, 7, 3, 8});
  PutText(chat, "Bo");
  PutText(chat, "hi");
  Ref<NetworkMessageChat> line = DecodedFromHost<NetworkMessageChat>(chat);
  ASSERT_NE(line.GetRef(), nullptr);
  EXPECT_EQ(line->time, 0x10);
  EXPECT_EQ(line->channel, 2);
  EXPECT_EQ(line->sender, NetworkIdField{});
  ASSERT_EQ(line->units.Size(), 2);
  EXPECT_EQ(line->units[1], (NetworkIdField{3, 8}));
  EXPECT_STREQ(line->name.CStr(), "Bo");
  EXPECT_STREQ(line->text.CStr(), "hi");

  // Explosion: the energy as steps of 1/254 from 0.5 (1: 127, signed 254) and the strength as one
  // byte over 0..1.
  Bytes explosion;
  PutType(explosion, NMTExplosionDamageEffects);
  // Time, the owner {2, 1}, and a second id left empty. The component number that follows is
  // uncompressed, so it always takes four bytes, unlike the group-coded integers of the other
  // payloads.
  explosion.insert(explosion.end(), {0, 0, 0, 0, 2, 1, 0, 0});
  explosion.insert(explosion.end(), {3, 0, 0, 0});  // component 3, four bytes
  explosion.push_back(0);                           // an ammunition name out of the table
  PutText(explosion, "ZZ_NoSuchAmmo");
  // Twelve floats make four uncompressed vectors. The first is pos (1, 2, 3) and the third is
  // inSpeed (0, 0, -5), which the checks below read.
  for (float f : {1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -5.0f, 0.0f, 0.0f, 0.0f}) PutFloat(explosion, f);
  explosion.push_back(1);                  // enemy damage
  // 0xFE, 0x01 is 126 + 128 = 254, an even number and so +127; 0.5 + 127 / 254 gives 1.
  explosion.insert(explosion.end(), {0xFE, 0x01});  // energy 1
  // A plain byte code this time, without a sign bit: 127 / 254 is 0.5.
  explosion.push_back(127);                // explosion 0.5
  Ref<NetworkMessageExplosionDamageEffects> hit = DecodedFromHost<NetworkMessageExplosionDamageEffects>(explosion);
  ASSERT_NE(hit.GetRef(), nullptr);
  EXPECT_EQ(hit->owner, (NetworkIdField{2, 1}));
  EXPECT_EQ(hit->componentIndex, 3);
  EXPECT_STREQ(hit->type.CStr(), "ZZ_NoSuchAmmo");
  EXPECT_EQ(hit->pos.z, 3.0f);
  EXPECT_EQ(hit->inSpeed.z, -5.0f);
  EXPECT_TRUE(hit->enemyDamage);
  EXPECT_FLOAT_EQ(hit->energyFactor, 1.0f);
  EXPECT_FLOAT_EQ(hit->explosionFactor, 0.5f);

  // A magazine cargo without a magazine: the presence byte 0, and back with none.
  Bytes cargo;
  PutType(cargo, NMTAddMagazineCargo);
  cargo.insert(cargo.end(), {0, 0, 0, 0, 2, 9, 0});
  Ref<NetworkMessageAddMagazineCargo> added = DecodedFromHost<NetworkMessageAddMagazineCargo>(cargo);
  ASSERT_NE(added.GetRef(), nullptr);
  EXPECT_EQ(added->vehicle, (NetworkIdField{2, 9}));
  EXPECT_EQ(added->magazine.GetRef(), nullptr);
  NetworkMessageAddMagazineCargo none;
  none.vehicle = NetworkIdField{2, 9};
  Bytes written;
  // The record is built afresh instead of reusing the decoded one, so the comparison also shows
  // that a null magazine is written as a lone 0 byte, with nothing after it.
  ASSERT_TRUE(EncodeSingleMessage(none, NMTAddMagazineCargo, LocalMessageFormats(), written));
  EXPECT_EQ(written, cargo);
}

TEST(GameMessageRecordsTest, BackpackOrientationAndJoinedUnitsFromHandWrittenBytes) {
  // The orientation travels as nine floats: aside, up, direction.
  Bytes drop;
  PutType(drop, NMTDropBackpack);
  drop.insert(drop.end(), {0, 0, 0, 0, 2, 4});
  for (float f : {10.0f, 0.0f, 20.0f}) PutFloat(drop, f);
  // A quarter turn: aside (0, 0, -1), up (0, 1, 0), direction (1, 0, 0). Unlike the identity it is
  // not symmetric, so swapping rows and columns would turn aside.z into +1 and fail the check.
  for (float f : {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(drop, f);
  Ref<NetworkMessageDropBackpack> bag = DecodedFromHost<NetworkMessageDropBackpack>(drop);
  ASSERT_NE(bag.GetRef(), nullptr);
  EXPECT_EQ(bag->pos.z, 20.0f);
  EXPECT_EQ(bag->orient.Aside().z, -1.0f);
  EXPECT_EQ(bag->orient.Direction().x, 1.0f);

  // Joined units: the group, the id list, silent, the first id in signed groups (-1: 3).
  Bytes join;
  PutType(join, NMTAskForJoinUnits);
  // After the time: group {2, 1}, a list count of 1, the unit {2, 7}, silent as 1, and the signed
  // 3.
  join.insert(join.end(), {0, 0, 0, 0, 2, 1, 1, 2, 7, 1, 3});
  Ref<NetworkMessageAskForJoinUnits> units = DecodedFromHost<NetworkMessageAskForJoinUnits>(join);
  ASSERT_NE(units.GetRef(), nullptr);
  ASSERT_EQ(units->units.Size(), 1);
  EXPECT_EQ(units->units[0], (NetworkIdField{2, 7}));
  EXPECT_TRUE(units->silent);
  EXPECT_EQ(units->id, -1);

  // A count larger than the bytes left is refused before anything is sized.
  Bytes huge;
  PutType(huge, NMTAskForJoinUnits);
  // 0xFF, 0xFF, 0x3F is the count 1048575, with two bytes left behind it. Since an element takes
  // at least one byte, such a count can be rejected by comparing it with the remaining length,
  // without allocating for it.
  huge.insert(huge.end(), {0, 0, 0, 0, 2, 1, 0xFF, 0xFF, 0x3F, 2, 7});
  KeepOne keep;
  EXPECT_EQ(DecodeMessagePayload(huge.data(), static_cast<int>(huge.size()), LocalMessageFormats(), keep), 0);
}

// Several types are served by one record class, so the class alone does not identify the message.
// The factory has to store the requested number in the record, or a record would report the type
// of a sibling.
TEST(GameMessageRecordsTest, SharedFormatsKeepTheTypeTheyWereMadeFor) {
  const int32_t shared[] = {NMTAskForOrderGetIn, NMTAskForAllowGetIn, NMTAskForSetDamage, NMTAskForSetMaxHitZoneDamage,
                            NMTClearWeaponCargo, NMTClearBackpackCargo, NMTPoolAskWeapon, NMTPoolReplaceWeapon,
                            NMTAskForEnableVMode, NMTAskForIRLaser, NMTAskForAllowCrewInImmobile,
                            NMTWaypointCreate, NMTWaypointUpdate, NMTHCRemoveGroup, NMTGroupSelectLeader,
                            NMTDeleteObject, NMTOwnerChanged, NMTSetFlagOwner, NMTSetFlagCarrier};
  for (int32_t type : shared) {
    Ref<NetworkMessage> record = NetworkMessageFactory(type);
    ASSERT_NE(record.GetRef(), nullptr) << type;
    EXPECT_EQ(record->GetNetworkMessageType(), type);
  }
  // 64 and 270 share one format; 50 and 51 too.
  EXPECT_EQ(LocalMessageFormat(NMTOwnerChanged)->NItems(), 2);
  // The second item is checked by its compression as well, because two shared types reading it
  // differently would disagree about its length.
  EXPECT_EQ(LocalMessageFormat(NMTOwnerChanged)->GetItem(1).spec.compression, NCTSmallUnsigned);
}

// Every game type: a record filled with values other than its defaults goes through the codec
// and comes back the same, byte for byte.
TEST(GameMessageRecordsTest, EveryGameFormatRoundTrips) {
  RegisterMessageFormats();
  const LocalMessageFormats host;
  int checked = 0;
  // Walks the whole number range instead of a list, so a type added later is covered without
  // touching this test.
  for (int32_t type = NMTServerState; type < kMessageTypeCount; type++) {
    Ref<NetworkMessage> record = NewGameMessageRecord(type);
    // Numbers for which no game record exists are passed over. The count below keeps this from
    // hiding a factory that returns nothing.
    if (!record) continue;
    checked++;
    SCOPED_TRACE(type);
    const NetworkMessageFormatBase* format = LocalMessageFormat(type);
    ASSERT_NE(format, nullptr);
    // Give each plain item a value of its own.
    for (int k = 0; k < format->NItems(); k++) {
      const NetworkMessageFormatItem& item = format->GetItem(k);
      // Items are reached by byte offset from the record's base address, so the loop needs no
      // knowledge of the concrete class.
      char* field = reinterpret_cast<char*>(record.GetRef()) + item.offset;
      // A negative offset would mean an item not bound to a field; the assertion ends the test
      // before anything is written through the pointer.
      ASSERT_GE(item.offset, 0) << item.name.CStr();
      // The item's declared type picks the C++ type written through the pointer, so the two must
      // agree for each bound field. A mismatch would overwrite neighbouring members.
      switch (item.spec.type) {
        case NDTInteger: *reinterpret_cast<int32_t*>(field) = 5 + k; break;
        // The opposite of the default, so a decoder that fell back to the default would change the
        // second encoding.
        case NDTBool: *reinterpret_cast<bool*>(field) = !item.spec.defaultBool; break;
        case NDTString: *reinterpret_cast<RStringCT*>(field) = RStringCT("Text"); break;
        case NDTNetworkId: *reinterpret_cast<NetworkIdField*>(field) = NetworkIdField{2, 10 + k}; break;
        case NDTRawData: reinterpret_cast<AutoArray<uint8_t>*>(field)->Add(0x7F); break;
        case NDTNetworkIdArray: reinterpret_cast<AutoArray<NetworkIdField>*>(field)->Add(NetworkIdField{3, k}); break;
        case NDTStringArray: reinterpret_cast<AutoArray<RStringCT>*>(field)->Add(RStringCT("h")); break;
        // Item types without a case, floats and vectors among them, keep the value the new record
        // was given. They are still encoded and decoded below.
        default: break;
      }
    }
    Bytes first, second;
    ASSERT_TRUE(EncodeSingleMessage(*record, type, host, first));
    KeepOne keep;
    ASSERT_EQ(DecodeMessagePayload(first.data(), static_cast<int>(first.size()), host, keep), 1);
    ASSERT_EQ(keep.record->GetNetworkMessageType(), type);
    ASSERT_TRUE(EncodeSingleMessage(*keep.record, type, host, second));
    // Comparing two encodings instead of two records works for every class without a comparison
    // operator. It also allows for lossy items: a value rounded on the first pass must yield the
    // same code on the second.
    EXPECT_EQ(first, second);
    // Cut short by one byte, the message is refused.
    KeepOne none;
    // The missing byte belongs to the last item, so every earlier item still reads well. The
    // result must nevertheless be 0: a partly filled record is not handed on.
    EXPECT_EQ(DecodeMessagePayload(first.data(), static_cast<int>(first.size()) - 1, host, none), 0);
  }
  // Without this floor the test would pass with nothing checked if the factory returned no
  // records.
  EXPECT_GT(checked, 100);
}

}  // namespace
