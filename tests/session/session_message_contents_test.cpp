// The contents of the session's messages: a role's save and transfer, the signature that a
// data-signature answer carries, and a client's voice request.

#include <gtest/gtest.h>

#include <string>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "session/session_message_contents.hpp"

namespace {

TEST(SessionMessageContentsTest, RoleFromASaveIsHeldByNobody) {
  PlayerRole role;
  role.side = 2;
  role.unit = 3;
  role.vehicle = RStringCT("car");
  role.turret.Add(0);
  role.turret.Add(1);
  role.player = 17;
  role.description = RStringCT("Driver");
  ParamArchiveSave save(1);
  ASSERT_EQ(role.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_EQ(text.find("player"), std::string::npos);

  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  PlayerRole loaded;
  loaded.player = 17;
  ASSERT_EQ(loaded.Serialize(load), LSOK);
  EXPECT_EQ(loaded.player, kNoRolePlayer);
  EXPECT_EQ(loaded.side, 2);
  EXPECT_EQ(loaded.unit, 3);
  EXPECT_STREQ(loaded.vehicle.CStr(), "car");
  ASSERT_EQ(loaded.turret.Size(), 2);
  EXPECT_EQ(loaded.turret[1], 1);
  EXPECT_STREQ(loaded.description.CStr(), "Driver");

  // The transfer moves the fields but not the index.
  NetworkMessagePlayerRole record;
  record.index = 4;
  EXPECT_EQ(loaded.TransferMsg(MessageTransferContext(&record, NMCCreate, true)), TMOK);
  EXPECT_EQ(record.index, 4);
  EXPECT_EQ(record.player, kNoRolePlayer);
  EXPECT_EQ(record.side, 2);
}

TEST(SessionMessageContentsTest, SignatureTravelsByVersionAndLevel) {
  const auto bytes = [](uint8_t b) {
    AutoArray<uint8_t> a;
    a.Add(b);
    return a;
  };
  struct Case {
    int32_t version, level;
    int sentFrom;      // 1 v1, 2 first v2, 3 second v2, 0 none
    int receivedInto;  // the same
  };
  const Case cases[] = {{1, 0, 1, 1}, {1, 2, 1, 1}, {2, 0, 2, 2}, {2, 1, 2, 2}, {2, 2, 3, 2}, {3, 0, 0, 0}, {2, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << c.level);
    DataSignatureAnswerMessage sender;
    sender.version = c.version;
    sender.level = c.level;
    sender.signatureVer1 = bytes(1);
    sender.signatureVer2 = bytes(2);
    sender.signatureVer2Level2 = bytes(3);
    sender.hash = bytes(9);
    NetworkMessageDataSignatureAnswer record;
    ASSERT_EQ(sender.TransferMsg(MessageTransferContext(&record, NMCCreate, true)), TMOK);
    EXPECT_EQ(record.signature.Size() ? record.signature[0] : 0, c.sentFrom);
    EXPECT_EQ(record.hash[0], 9);

    record.signature = bytes(7);
    DataSignatureAnswerMessage receiver;
    ASSERT_EQ(receiver.TransferMsg(MessageTransferContext(&record, NMCCreate, false)), TMOK);
    EXPECT_EQ(receiver.version, c.version);
    const AutoArray<uint8_t>* slots[] = {nullptr, &receiver.signatureVer1, &receiver.signatureVer2,
                                         &receiver.signatureVer2Level2};
    for (int k = 1; k <= 3; k++) EXPECT_EQ(slots[k]->Size(), k == c.receivedInto ? 1 : 0) << k;
  }
}

TEST(SessionMessageContentsTest, VoiceRequestUsesThePrivateAddressWithoutAPublicOne) {
  NetworkMessageAskConnectVoice message;
  FillAskConnectVoice(message, 0, 0x0A000001, 2302, true);
  EXPECT_EQ(message.publicAddr, 0x0A000001);
  EXPECT_EQ(message.privateAddr, 0x0A000001);
  EXPECT_EQ(message.voicePort, 2302);
  EXPECT_FALSE(message.serverAcc);
  EXPECT_EQ(message.verNo, 88251);
  FillAskConnectVoice(message, 0x01020304, 0x0A000001, 2302, false);
  EXPECT_EQ(message.publicAddr, 0x01020304);
  EXPECT_TRUE(message.serverAcc);
}

}  // namespace

namespace {

TEST(SessionMessageContentsTest, IdentityMovesItsItemsButNotTheAddress) {
  PlayerIdentity sender;
  sender.dpnid = 5;
  sender.playerid = 3;
  sender.id = RStringCT("123456789012");
  sender.name = RStringCT("Anna");
  sender.pitch = 0.9f;
  sender.build = 88251;
  sender.minPing = 20;
  sender.rights = 2;
  NetworkMessageLogin login;
  login.inaddr = 0x7F000001;
  ASSERT_EQ(sender.TransferMsg(MessageTransferContext(&login, NMCCreate, true)), TMOK);
  EXPECT_EQ(login.inaddr, 0x7F000001);
  EXPECT_EQ(login.build, 88251);
  EXPECT_EQ(login.pitch, 0.9f);

  PlayerIdentity receiver;
  ASSERT_EQ(receiver.TransferMsg(MessageTransferContext(&login, NMCCreate, false)), TMOK);
  EXPECT_EQ(receiver.dpnid, 5);
  EXPECT_EQ(receiver.numericId, 123456789012LL);
  EXPECT_STREQ(receiver.name.CStr(), "Anna");
  // The creation leaves the figures alone; class 1 moves only them.
  EXPECT_EQ(receiver.minPing, 10);
  NetworkMessagePlayerUpdate update;
  update.dpnid = 99;
  ASSERT_EQ(sender.TransferMsg(MessageTransferContext(&update, NMCUpdatePosition, true)), TMOK);
  EXPECT_EQ(update.dpnid, 99);
  ASSERT_EQ(receiver.TransferMsg(MessageTransferContext(&update, NMCUpdatePosition, false)), TMOK);
  EXPECT_EQ(receiver.minPing, 20);
  EXPECT_EQ(receiver.rights, 2);
  EXPECT_EQ(receiver.GetNetworkMessageType(NMCCreate), NMTLogin);
  EXPECT_EQ(receiver.GetNetworkMessageType(NMCUpdatePosition), NMTPlayerUpdate);
}

TEST(SessionMessageContentsTest, NameShowsTheSquadTagOnlyWithASquad) {
  PlayerIdentity player;
  player.name = RStringCT("Anna");
  EXPECT_STREQ(player.GetName().CStr(), "Anna");
  player.squad = new SquadIdentity();
  EXPECT_STREQ(player.GetName().CStr(), "Anna []");
  player.squad->nick = RStringCT("TAG");
  EXPECT_STREQ(player.GetName().CStr(), "Anna [TAG]");
}

}  // namespace
