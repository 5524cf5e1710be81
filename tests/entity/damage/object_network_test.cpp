// An object's part of the network messages: message types, the items its formats declare and
// bind, a round trip of its state from one machine's object through the bound records to
// another's, the damage message's error, and object references by landscape id.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "damage_test_support.hpp"
#include "entity/object.hpp"
#include "net/messages/network_message_format.hpp"

namespace {

using damage_test::RecordingServices;

// Builds a landscape object of the building kind. The slot goes into both the constructor and the
// static id, so two calls with the same slot give two separate objects with one identity; the
// tests use such a pair as one house on two machines. With the box reaching down to y -5 and the
// position at y 5, its lowest point lies at world height 0.
Ref<Object> Building(int slot) {
  Ref<LODShape> shape(new LODShape("data\\house.p3d", 50000.0f, "building", 8.0f));
  shape->SetBox(Vector3(-4, -5, -4), Vector3(4, 5, 4));
  shape->SetCenters(Vector3(0, 5, 0), Vector3(0, 5, 0), Vector3(0, 2, 0), Vector3(0, 5, 0));
  Ref<Object> o(new Object(shape, slot, ObjectId::Static(4, 6, slot), true));
  o->SetPosition(Vector3(200, 5, 300));
  return o;
}

TEST(ObjectMessages, EachClassHasItsType) {
  Ref<Object> o = Building(1);
  EXPECT_EQ(o->GetNetworkMessageType(NMCCreate), 66);
  EXPECT_EQ(o->GetNetworkMessageType(NMCUpdateGeneric), 67);
  EXPECT_EQ(o->GetNetworkMessageType(NMCUpdateDamage), 125);
  // A plain object has no position message: -1 stands for a class without a type.
  EXPECT_EQ(o->GetNetworkMessageType(NMCUpdatePosition), -1);
  EXPECT_EQ(NetworkMessageCreateObject().GetNetworkMessageType(), 66);
  EXPECT_EQ(NetworkMessageUpdateObject().GetNetworkMessageType(), 67);
  EXPECT_EQ(NetworkMessageUpdateDamageObject().GetNetworkMessageType(), 125);
}

// The expected declaration of one format item. In the cases below, error kind 0 goes with
// coefficient 0; only the two items of the damage message carry a weight.
struct ItemCase {
  const char* name;
  int type;
  int compression;
  int errorKind;
  float coefficient;
};

// Compares by index, so the order of declaration counts as well as the content. The size assertion
// comes first because the loop indexes the expected list by the format's count; when it fails it
// leaves this helper only, and the calling test goes on.
void ExpectItems(const NetworkMessageFormatBase& format, const std::vector<ItemCase>& items) {
  ASSERT_EQ(format.NItems(), static_cast<int>(items.size()));
  for (int i = 0; i < format.NItems(); i++) {
    SCOPED_TRACE(items[i].name);
    EXPECT_STREQ(format.GetItem(i).name.CStr(), items[i].name);
    EXPECT_EQ(format.GetItem(i).spec.type, items[i].type);
    EXPECT_EQ(format.GetItem(i).spec.compression, items[i].compression);
    EXPECT_EQ(format.GetParams(i).errorKind, items[i].errorKind);
    EXPECT_EQ(format.GetParams(i).errorCoefficient, items[i].coefficient);
    // Holds for an item once a record field has been bound to it, which is why callers run the
    // Bind function before this check.
    EXPECT_GE(format.GetItem(i).offset, 0);
  }
}

TEST(ObjectMessages, FormatsFollowTheSharedItems) {
  // These four items open every format tested here, so an item of the class's own starts at index
  // 4. The index checks further down rely on that.
  const std::vector<ItemCase> shared = {{"objectCreator", NDTInteger, NCTSmallUnsigned, 0, 0.0f},
                                        {"objectId", NDTInteger, NCTSmallUnsigned, 0, 0.0f},
                                        {"objectPosition", NDTVector, NCTVectorPosition, 0, 0.0f},
                                        {"guaranteed", NDTBool, NCTNone, 0, 0.0f}};
  // Declare first, then bind: binding looks up items by name and needs them to be in the format
  // already.
  NetworkMessageFormatBase create;
  Object::DeclareFormat(NMCCreate, create);
  Object::BindCreateFormat(create);
  ExpectItems(create, shared);

  NetworkMessageFormatBase update;
  Object::DeclareFormat(NMCUpdateGeneric, update);
  Object::BindUpdateFormat(update);
  std::vector<ItemCase> updateItems = shared;
  updateItems.push_back({"canSmoke", NDTBool, NCTNone, 0, 0.0f});
  updateItems.push_back({"destroyed", NDTFloat, NCTFloat0To1, 0, 0.0f});
  ExpectItems(update, updateItems);
  EXPECT_TRUE(update.GetItem(4).spec.defaultBool);
  EXPECT_EQ(update.GetItem(5).spec.defaultFloat, 0.0f);

  NetworkMessageFormatBase damage;
  Object::DeclareFormat(NMCUpdateDamage, damage);
  Object::BindDamageFormat(damage);
  std::vector<ItemCase> damageItems = shared;
  // A changed flag weighs 10000 and a full point of damage 100, the same weights that the cases of
  // DamageMessageError expect from CalculateError.
  damageItems.push_back({"isDestroyed", NDTBool, NCTNone, 1, 10000.0f});
  damageItems.push_back({"dammage", NDTFloat, NCTFloatMostly0To1, 2, 100.0f});
  ExpectItems(damage, damageItems);
  EXPECT_FALSE(damage.GetItem(4).spec.defaultBool);
  // Binding goes by name without case; the fields are distinct.
  EXPECT_NE(damage.GetItem(4).offset, damage.GetItem(5).offset);
  // The upper-case name must reach the item declared as "dammage". The 3 is just a recognisable
  // offset; no record is transferred through this format afterwards.
  damage.BindItemOffset("DAMMAGE", 3);
  EXPECT_EQ(damage.GetItem(5).offset, 3);
}

// Sends the object's items of a class, copies the record through the bound format as a peer's
// copy of it, and hands that to the receiving object.
template <class Record>
int SendAndReceive(Object& from, Object& to, int messageClass, void (*bind)(NetworkMessageFormatBase&),
                   Record& received) {
  // The format serves only the copy between the two records; both objects see nothing but their
  // own transfer context, whose last argument is true for sending and false for receiving.
  NetworkMessageFormatBase format;
  Object::DeclareFormat(messageClass, format);
  bind(format);
  Ref<Record> sent(new Record());
  MessageTransferContext send(sent.GetRef(), messageClass, true);
  // Any nonzero result ends the exchange before the copy, leaving the caller's record and the
  // receiving object as they were.
  if (const int err = from.TransferMsg(send)) return err;
  // The receiver reads the caller's record, not the sent one, so a field that is not bound
  // properly would show up in the caller's checks.
  CopyMessageValues(received, *sent, format);
  MessageTransferContext receive(&received, messageClass, false);
  return to.TransferMsg(receive);
}

TEST(ObjectMessages, UpdatesCarryTheStateToAnotherMachine) {
  RecordingServices services;
  Ref<Object> house = Building(2);
  house->SetTotalDamage(0.6f);
  house->SetDestroyed(0.5f);
  house->SetDestructionEffects(nullptr);  // no smoke of its own any more
  Ref<Object> copy = Building(2);

  Ref<NetworkMessageUpdateObject> update(new NetworkMessageUpdateObject());
  ASSERT_EQ(SendAndReceive(*house, *copy, NMCUpdateGeneric, &Object::BindUpdateFormat, *update), TMOK);
  EXPECT_EQ(update->objectCreator, 1);
  EXPECT_EQ(update->objectId, house->GetObjectId().Value());
  EXPECT_TRUE(update->objectPosition == house->Position());
  // False is the opposite of the item's default, so this value must have come from the house.
  EXPECT_FALSE(update->canSmoke);
  // The phase travels as a fraction of its byte: 0.5 x 255 = 127.5 was rounded to 128, 128 / 255
  // is sent, and the receiver gets back exactly 128.
  EXPECT_FLOAT_EQ(update->destroyed, 128.0f / 255.0f);
  EXPECT_FALSE(copy->CanSmoke());
  EXPECT_EQ(copy->GetDestroyPhaseByte(), 128);
  EXPECT_TRUE(copy->IsDestroyed());
  // The generic update has no damage item. The copy counts as destroyed while its damage is still
  // 0, until the damage message below arrives.
  EXPECT_EQ(copy->GetTotalDamage(), 0.0f);

  Ref<NetworkMessageUpdateDamageObject> damage(new NetworkMessageUpdateDamageObject());
  ASSERT_EQ(SendAndReceive(*house, *copy, NMCUpdateDamage, &Object::BindDamageFormat, *damage), TMOK);
  EXPECT_TRUE(damage->isDestroyed);
  EXPECT_EQ(damage->dammage, 0.6f);
  EXPECT_EQ(copy->GetTotalDamage(), 0.6f);

  // The creation message has only the shared items.
  Ref<NetworkMessageCreateObject> create(new NetworkMessageCreateObject());
  ASSERT_EQ(SendAndReceive(*house, *copy, NMCCreate, &Object::BindCreateFormat, *create), TMOK);
  EXPECT_EQ(create->objectId, house->GetObjectId().Value());
}

TEST(ObjectMessages, ARecordOfAnotherKindIsRefusedAndChangesNothing) {
  Ref<Object> house = Building(3);
  Ref<NetworkMessageUpdateDamageObject> damage(new NetworkMessageUpdateDamageObject());
  damage->dammage = 0.9f;
  // The record holds damage but the context announces a generic update. The mismatch must be found
  // before any value is taken over, so the 0.9 never reaches the house.
  MessageTransferContext wrong(damage.GetRef(), NMCUpdateGeneric, false);
  EXPECT_EQ(house->TransferMsg(wrong), TMGeneric);
  EXPECT_EQ(house->GetTotalDamage(), 0.0f);
  // A damage that is no number is not taken from a peer.
  damage->dammage = std::numeric_limits<float>::quiet_NaN();
  // Here record and class agree, so the transfer as a whole succeeds; only the unusable value is
  // passed over and the old damage stays.
  MessageTransferContext nan(damage.GetRef(), NMCUpdateDamage, false);
  EXPECT_EQ(house->TransferMsg(nan), TMOK);
  EXPECT_EQ(house->GetTotalDamage(), 0.0f);
}

// The state last sent, the present state, and the error expected between them.
struct ErrorCase {
  float lastDamage;
  bool lastDestroyed;
  float damage;
  bool destroyed;
  float error;
};

class DamageMessageError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DamageMessageError, WeighsTheDamageAndTheDestroyedFlag) {
  const ErrorCase c = GetParam();
  NetworkMessageUpdateDamageObject last;
  last.dammage = c.lastDamage;
  last.isDestroyed = c.lastDestroyed;
  NetworkMessageUpdateDamageObject now;
  now.dammage = c.damage;
  now.isDestroyed = c.destroyed;
  EXPECT_FLOAT_EQ(now.CalculateError(last), c.error);
}

// The error is 100 times the absolute difference in damage plus 10000 if the flag differs, in
// either direction. In the last case the damage falls from 1 to 0.5, giving 50, and the flag is
// cleared, giving 10000: 10050 together.
INSTANTIATE_TEST_SUITE_P(Cases, DamageMessageError,
                         ::testing::Values(ErrorCase{0.5f, false, 0.5f, false, 0.0f},
                                           ErrorCase{0.25f, false, 0.75f, false, 50.0f},
                                           ErrorCase{0.75f, false, 0.25f, false, 50.0f},
                                           ErrorCase{0.5f, false, 0.5f, true, 10000.0f},
                                           ErrorCase{1.0f, true, 0.5f, false, 10050.0f}));

TEST(ObjectReferences, ALandscapeObjectIsFoundByItsId) {
  RecordingServices services;
  Ref<Object> house = Building(4);
  // The object the services offer for lookups by id; both ways of resolving a reference below end
  // at it.
  services.landscapeObject = house;

  // From a saved game: the id under "oid".
  ParamFile file;
  // Three cases: the id of the house, an id that belongs to no object, and a class without the
  // key. The last two must give null.
  const std::string text = "class Ref { oid=" + std::to_string(house->GetObjectId().Value()) + "; };"
                           "class Other { oid=-5; }; class None {};";
  ASSERT_EQ(config_test::ParseText(file, text), 0);
  for (const char* name : {"Ref", "Other", "None"}) {
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> name));
    ar.SetArVersion(1);
    ar.SetPass(ParamArchive::PassFirst);
    EXPECT_EQ(LoadObjectRefById(ar), std::string(name) == "Ref" ? house.GetRef() : nullptr) << name;
  }

  // Through a message: the id as a 32-bit value.
  int32_t field = 0;
  Ref<NetworkMessageUpdateObject> message(new NetworkMessageUpdateObject());
  MessageTransferContext send(message.GetRef(), NMCUpdateGeneric, true);
  // When sending, the object passed in is returned and its id is written to the field, which then
  // plays the part of the transmitted value.
  EXPECT_EQ(TransferObjectRefById(send, field, house), house.GetRef());
  EXPECT_EQ(field, house->GetObjectId().Value());
  MessageTransferContext receive(message.GetRef(), NMCUpdateGeneric, false);
  // When receiving, the object passed in is null, so the result can come only from the id left in
  // the field by the send above.
  EXPECT_EQ(TransferObjectRefById(receive, field, nullptr), house.GetRef());
  // An id of 0 gives null, although the services still have the house to offer.
  field = 0;
  EXPECT_EQ(TransferObjectRefById(receive, field, nullptr), nullptr);
}

}  // namespace
