// Copying records, the transfer context and the helpers of the network objects.

#include <gtest/gtest.h>

#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_format.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// The source describes its own format: writing the format of NMTMsgFormat into a message of that
// type gives two items, "index" and "items". A null third element is added by hand, so the copy is
// tested on nested records and on an empty place in the array.
TEST(MessageObjectsTest, CopyMessageValuesCopiesNestedMessagesIntoNewRecords) {
  RegisterMessageFormats();
  NetworkMessageMsgFormat source;
  source.time = 42;
  source.index = 9;
  TransferFormatToMessage(*LocalMessageFormat(NMTMsgFormat), 9, source);
  source.items.Add(Ref<NetworkMessage>());
  ASSERT_EQ(source.items.Size(), 3);

  NetworkMessageMsgFormat copy;
  ASSERT_TRUE(CopyMessageValues(copy, source, *LocalMessageFormat(NMTMsgFormat)));
  EXPECT_EQ(copy.time, 42);
  EXPECT_EQ(copy.index, 9);
  ASSERT_EQ(copy.items.Size(), 3);
  ASSERT_NE(copy.items[0].GetRef(), nullptr);
  // Different pointers show a deep copy: changing a nested item in one record leaves the other
  // alone.
  EXPECT_NE(copy.items[0].GetRef(), source.items[0].GetRef());
  const auto& item = static_cast<const NetworkMessageMsgFormatItem&>(*copy.items[1]);
  EXPECT_STREQ(item.name.CStr(), "items");
  EXPECT_EQ(item.specs.type, NDTMessageArray);
  // For an array of messages defaultInt holds the type id of the elements, not a default value.
  EXPECT_EQ(item.specs.defaultInt, NMTMsgFormatItem);
  EXPECT_EQ(copy.items[2].GetRef(), nullptr);

  // The copied format reads back as the one sent.
  NetworkMessageFormatBase back;
  EXPECT_FALSE(TransferMessageToFormat(copy, back));  // the null element is refused
  // Dropping the null third element leaves "index" and "items", which read back as a format.
  copy.items.Resize(2);
  ASSERT_TRUE(TransferMessageToFormat(copy, back));
  ASSERT_EQ(back.NItems(), 2);
  EXPECT_STREQ(back.GetItem(0).name.CStr(), "index");
  EXPECT_EQ(back.GetItem(0).spec.defaultInt, -1);
  // An offset belongs to a local record and does not travel, so a format read from a message
  // starts unbound, at -1.
  EXPECT_EQ(back.GetItem(0).offset, -1);
}

// One call serves both directions. The context's last argument decides whether the value goes into
// the record's field (true) or the field into the value (false), so the 7 goes out through one
// context and comes back through the other.
TEST(MessageObjectsTest, TransferMovesValuesByTheDirection) {
  NetworkMessageNetworkObject record;
  MessageTransferContext sending(&record, NMCCreate, true);
  int32_t value = 7;
  EXPECT_EQ(sending.TransferInt(record.objectId, value), TMOK);
  EXPECT_EQ(record.objectId, 7);
  MessageTransferContext receiving(&record, NMCCreate, false);
  int32_t read = 0;
  receiving.TransferInt(record.objectId, read);
  EXPECT_EQ(read, 7);
  // A nested context takes its direction and class from the outer one; the null message does not
  // matter for these two getters.
  const MessageTransferContext nested(receiving, nullptr);
  EXPECT_FALSE(nested.IsSending());
  EXPECT_EQ(nested.GetClass(), NMCCreate);
  // 0 and 1 succeed; anything else ends a transfer.
  EXPECT_TRUE(TransferSucceeded(TMOK));
  EXPECT_TRUE(TransferSucceeded(TMNotFound));
  EXPECT_FALSE(TransferSucceeded(TMGeneric));
}

// A network object as a reference sees it.
struct LinkedObject {
  struct Id {
    int32_t creator, id;
  };
  Id GetNetworkId() const { return networkId; }
  RStringCT GetDebugName() const { return RStringCT("truck"); }
  Id networkId;
};

// Sending turns a pointer into a pair of creator and id; receiving turns the pair back into a
// pointer through the resolver. Creator 0 means no network object, so an empty link and a purely
// local object both go out as {0, 0}.
TEST(MessageObjectsTest, ReferencesTravelAsNetworkIds) {
  test_support::RecordingFrameFunctions record;
  NetworkMessage message;
  LinkedObject known{{2, 7}};
  LinkedObject local{{0, 3}};
  const auto resolve = [&](const NetworkIdField& id) { return id.creator == 2 && id.id == 7 ? &known : nullptr; };
  const MessageTransferContext sending(&message, NMCCreate, true);
  // Starting from {9, 9} shows that an empty link overwrites the field instead of leaving it.
  NetworkIdField field{9, 9};
  LinkedObject* link = nullptr;
  EXPECT_EQ(TransferRef(sending, field, link, resolve), TMOK);
  EXPECT_EQ(field, (NetworkIdField{0, 0}));
  link = &known;
  TransferRef(sending, field, link, resolve);
  EXPECT_EQ(field, (NetworkIdField{2, 7}));
  link = &local;
  // A local object does not fail the transfer: the receiver gets an empty link and the sender logs
  // the object's debug name.
  EXPECT_EQ(TransferRef(sending, field, link, resolve), TMOK);
  EXPECT_EQ(field, (NetworkIdField{0, 0}));
  EXPECT_TRUE(record.AnyContains("Ref to nonnetwork object truck"));

  // Receiving: {0, 7} is the null id whatever its id word; an unknown id gives an empty link.
  const MessageTransferContext receiving(&message, NMCCreate, false);
  link = &known;
  field = NetworkIdField{0, 7};
  // This resolver accepts any id, so the null link can come only from the check for creator 0.
  EXPECT_EQ(TransferRef(receiving, field, link, [&](const NetworkIdField&) { return &known; }), TMOK);
  EXPECT_EQ(link, nullptr);
  field = NetworkIdField{2, 7};
  TransferRef(receiving, field, link, resolve);
  EXPECT_EQ(link, &known);
  field = NetworkIdField{2, 8};
  TransferRef(receiving, field, link, resolve);
  EXPECT_EQ(link, nullptr);
}

TEST(MessageObjectsTest, CameraDistanceWeighsTheUpdateError) {
  const Vector3 object(100.0f, 0.0f, 100.0f);
  EXPECT_EQ(ErrorDistanceFactor(object, Vector3(120.0f, 0.0f, 100.0f)), 1.0f);
  // At distance 20 the factor is still 1; at 40 it is 0.25, which equals (20 / 40) squared.
  EXPECT_FLOAT_EQ(ErrorDistanceFactor(object, Vector3(140.0f, 0.0f, 100.0f)), 0.25f);
  // The lowest float is what a camera position holds when none was received. It gives full weight,
  // where the plain distance would give almost none.
  EXPECT_EQ(ErrorDistanceFactor(object, Vector3(-3.4028235e38f, 0.0f, 0.0f)), 1.0f);
}

TEST(MessageObjectsTest, WaitingMessageHoldsItsMessage) {
  Ref<NetworkMessage> message = NetworkMessageFactory(NMTChat);
  ASSERT_NE(message.GetRef(), nullptr);
  NetworkMessage* raw = message.GetRef();
  Ref<WaitingMessageInfo> waiting(new WaitingMessageInfo(raw, NMTChat));
  // After this the waiting entry's own reference alone keeps the message alive; without it the
  // checks below would read a destroyed object.
  message.Free();
  EXPECT_EQ(waiting->message.GetRef(), raw);
  EXPECT_EQ(waiting->message->GetNetworkMessageType(), NMTChat);
  EXPECT_EQ(waiting->type, NMTChat);
}

}  // namespace
