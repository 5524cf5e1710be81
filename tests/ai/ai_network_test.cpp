// The centre and command messages: what a sent record holds, and the receiving paths with their
// owner checks and the command whose ids cannot be read.

#include <gtest/gtest.h>

#include "ai/ai_network.hpp"
#include "ai/ai_subgroup.hpp"

namespace {

// Follows one centre from its owner's record to a mirror built from it, then through an update.
// The last number given to the create and update calls is the sender, which has to equal the
// creator half of the centre's network id, here 3.
TEST(AICenterMessages, CreateAndUpdateRoundTripOnlyFromTheOwner) {
  Ref<AICenter> owner(new AICenter(TGuerrila, AICMNetwork));
  owner->SetNetworkId(NetworkId{3, 17});
  owner->SetFriendship(TWest, 0.9f);
  EXPECT_EQ(AICenterMessageType(NMCCreate), 79);
  EXPECT_EQ(AICenterMessageType(NMCUpdateGeneric), 80);
  // A centre has no message for the position class, and -1 says so.
  EXPECT_EQ(AICenterMessageType(NMCUpdatePosition), -1);

  NetworkMessageCreateAICenter create;
  MessageTransferContext send(&create, NMCCreate, true);
  ASSERT_EQ(TransferAICenterMsg(*owner, send), TMOK);
  EXPECT_EQ(create.side, TGuerrila);
  EXPECT_EQ(create.objectId, 17);

  // Counts the calls of the registration callback: it has to stay 0 through the three refusals and
  // reach 1 with the accepted record.
  int registered = 0;
  const auto reg = [&registered](AICenter&) { registered++; };
  EXPECT_FALSE(CreateAICenterFromMessage(create, 4, reg));  // not the owner
  NetworkMessageCreateAICenter bad = create;
  // The sender is the right one here, so the side alone causes the refusal.
  bad.side = TAmbientLife;
  EXPECT_FALSE(CreateAICenterFromMessage(bad, 3, reg));
  bad = create;
  // Sender 0 equals the zeroed creator, so the owner comparison cannot be what refuses this
  // record; the null id is.
  bad.objectCreator = bad.objectId = 0;
  EXPECT_FALSE(CreateAICenterFromMessage(bad, 0, reg));
  EXPECT_EQ(registered, 0);
  Ref<AICenter> remote = CreateAICenterFromMessage(create, 3, reg);
  ASSERT_TRUE(remote);
  EXPECT_EQ(registered, 1);
  EXPECT_FALSE(remote->IsLocal());
  EXPECT_EQ(remote->GetSide(), TGuerrila);
  EXPECT_EQ(remote->GetNetworkId(), (NetworkId{3, 17}));

  NetworkMessageUpdateAICenter update;
  MessageTransferContext sendUpdate(&update, NMCUpdateGeneric, true);
  ASSERT_EQ(TransferAICenterMsg(*owner, sendUpdate), TMOK);
  EXPECT_FLOAT_EQ(update.friends1, 0.9f);
  EXPECT_FALSE(ApplyAICenterUpdate(*remote, update, 4));
  // The owner's 0.9 was set before the create record was written, yet the mirror still counts west
  // as an enemy: friendships reach it with the update, and the one from sender 4 changed nothing.
  EXPECT_TRUE(remote->IsEnemy(TWest));
  EXPECT_TRUE(ApplyAICenterUpdate(*remote, update, 3));
  EXPECT_FLOAT_EQ(remote->GetFriendship(TWest), 0.9f);
  EXPECT_TRUE(remote->IsFriendly(TWest));
}

TEST(CommandMessages, ARemoteCommandIsMirroredOnlyWithReadableIdsFromItsOwner) {
  Ref<AISubgroup> subgroup(new AISubgroup());
  subgroup->SetLocal(false);
  AINetworkObjects objects;
  // Resolves the single id 2:5 and gives null for others, which the record naming 2:6 below relies
  // on.
  objects.subgroup = [&subgroup](const NetworkId& id) { return id == NetworkId{2, 5} ? subgroup.GetRef() : nullptr; };

  Command sent;
  sent.message = CmdMove;
  sent.context = CCMission;
  sent.destination = Vector3(4, 0, 9);
  sent.strParam = RStringCT("p");
  sent.id = 8;
  sent.SetNetworkId(NetworkId{2, 40});
  NetworkMessageCreateCommand create;
  MessageTransferContext send(&create, NMCCreate, true);
  ASSERT_EQ(TransferCommandMsg(sent, send, objects), TMOK);
  // Filled in by hand after the transfer, since creation looks up the receiving subgroup by this
  // id.
  create.subgroup = NetworkId{2, 5};
  EXPECT_EQ(create.message, CmdMove);
  EXPECT_EQ(create.context, CCMission);
  EXPECT_EQ(create.objectId, 40);

  NetworkMessageCreateCommand noIds = create;
  noIds.objectCreator = noIds.objectId = 0;
  EXPECT_EQ(CreateCommandFromMessage(noIds, 0, objects), nullptr);
  EXPECT_EQ(CreateCommandFromMessage(create, 9, objects), nullptr);
  NetworkMessageCreateCommand elsewhere = create;
  // The sender owns the command, but the lookup finds no subgroup to put it in.
  elsewhere.subgroup = NetworkId{2, 6};
  EXPECT_EQ(CreateCommandFromMessage(elsewhere, 2, objects), nullptr);
  // A refused record must leave nothing queued.
  EXPECT_EQ(subgroup->Size(), 0);

  Command* mirrored = CreateCommandFromMessage(create, 2, objects);
  ASSERT_NE(mirrored, nullptr);
  ASSERT_EQ(subgroup->Size(), 1);
  EXPECT_EQ(subgroup->GetTop(), mirrored);
  EXPECT_FALSE(mirrored->IsLocal());
  EXPECT_EQ(mirrored->id, 8);
  EXPECT_FLOAT_EQ(mirrored->destination.z, 9.0f);
  EXPECT_STREQ(mirrored->strParam.CStr(), "p");

  NetworkMessageUpdateCommand update;
  update.destination = Vector3(1, 1, 1);
  EXPECT_FALSE(ApplyCommandUpdate(*mirrored, update, 3));
  // The refused update left the destination as created.
  EXPECT_FLOAT_EQ(mirrored->destination.z, 9.0f);
  EXPECT_TRUE(ApplyCommandUpdate(*mirrored, update, 2));
  EXPECT_FLOAT_EQ(mirrored->destination.z, 1.0f);
  NetworkMessageUpdateCommand older;
  older.destination = Vector3(1, 1, 4);
  // The two destinations differ by 3 along z alone, so the error is the plain distance, not its
  // square of 9.
  EXPECT_FLOAT_EQ(update.CalculateError(older), 3.0f);
  // Its owner deletes it by that id.
  subgroup->DeleteCommandById(NetworkId{2, 40});
  EXPECT_EQ(subgroup->Size(), 0);
}

}  // namespace
