// The soldier's two update messages: their own fields as the catalogue writes them (checked
// against bytes worked out by hand from the compressed forms), the errors that decide when they
// go out, and what a receiving copy takes from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "entity/network/replication_services.hpp"
#include "net/messages/network_compression.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/soldier/soldier_messages.hpp"
#include "soldier_fixture.hpp"

namespace {

using soldier_test::SoldierFixture;

// Checks the soldier's network records at two levels. Some tests fill a record by hand, encode it
// to bytes, compare the end of those bytes with worked-out values and decode them again; others
// skip the bytes and let a soldier write or read a record directly through TransferMsg. The
// fixture's helpers make the records and the receiving copies, while a scoped client state decides
// whether a receipt happens in the game. Names of moves travel as places in one shared table, so
// tests that check bytes clear and refill it first, and the fixture puts the earlier table back
// after each test.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& bytes, size_t n) {
  return n <= bytes.size() ? std::vector<uint8_t>(bytes.end() - static_cast<long>(n), bytes.end()) : bytes;
}

// The client state a receipt sees.
class ClientState : public ReplicationServices {
public:
  // Installs itself as the replication services and keeps the ones it replaced, so the state holds
  // just for the object's scope. Nested objects must end in reverse order, or the destructor would
  // put back the wrong services. state_ is declared first and so is set before the object becomes
  // reachable.
  explicit ClientState(int state) : state_(state), previous_(SetReplicationServices(this)) {}
  ~ClientState() override { SetReplicationServices(previous_); }
  int GetClientState() const override { return state_; }

private:
  int state_;
  ReplicationServices* previous_;
};

// Adds message registration and a guard for the shared name table to the soldier fixture. Its man_
// serves as the sender, and the soldiers from Copy() as receivers.
class SoldierMessages : public SoldierFixture {
protected:
  void SetUp() override {
    SoldierFixture::SetUp();
    // A copy of the whole table, taken after the base has loaded the soldier type. Tests clear the
    // one shared instance, so without this copy their names and places would leak into later
    // tests.
    savedNames_ = AnimationNameTable::Instance();
    RegisterManMessages();
  }
  void TearDown() override {
    AnimationNameTable::Instance() = savedNames_;
    SoldierFixture::TearDown();
  }
  // A second soldier of the same type, marked as not local so that he stands for the remote side.
  // Unlike man_ he gets no brain.
  Ref<Soldier> Copy() {
    Ref<Soldier> copy(new Soldier(type_.GetRef(), 0));
    copy->SetLocal(false);
    return copy;
  }
  // Has the man fill a new record, with true selecting the sending direction. Nothing is packed
  // into bytes, so floats come out unrounded. A failed transfer is reported but does not stop the
  // test, and the record is returned all the same.
  template <class Message>
  Ref<Message> Sent(Man& man, int messageClass) {
    Ref<Message> message = new Message();
    MessageTransferContext sending(message.GetRef(), messageClass, true);
    EXPECT_EQ(man.TransferMsg(sending), TMOK);
    return message;
  }
  // The opposite direction: the man reads his state from the record. The caller keeps the record,
  // and several tests change one field and give the same record to the next receiver.
  template <class Message>
  void Receive(Man& man, Message& message, int messageClass) {
    MessageTransferContext receiving(&message, messageClass, false);
    EXPECT_EQ(man.TransferMsg(receiving), TMOK);
  }
  AnimationNameTable savedNames_;
};

// The hand-worked bytes pin the wire form itself, which an encode and decode through the same code
// could not do. Fractions take one byte, value x 254 rounded: 0.3 gives 76.2, so 76.
TEST_F(SoldierMessages, TheBodyUpdateEndsWithItsFieldsInTheirCompressedForms) {
  EXPECT_EQ(man_->GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateMan);
  NetworkMessageUpdateMan update;
  update.hideBodyWanted = 0.5f;   // 127
  update.tired = 1.0f;            // 254
  update.walkSpeedWanted = 2.5f;  // 0x40200000
  update.unitPosCommanded = 3;
  update.unitPosScripted = 300;  // 0xAC 0x02
  update.nvg = true;
  // Both halves of the id travel as four bytes each, lowest first: 3, 0, 0, 0 and then 17, 0, 0,
  // 0.
  update.ladderBuilding = NetworkIdField{3, 17};
  update.ladderIndex = -70;       // 1 + 140 = 141: 0x8D 0x01
  update.ladderPosition = 0.3f;   // 76.2
  update.lightWanted = true;
  const std::vector<uint8_t> bytes = EncodeEntityMessage(update);
  const std::vector<uint8_t> expected = {127, 254, 0x00, 0x00, 0x20, 0x40, 0, 0, 0, 0, 3, 0xAC, 0x02,
                                         0,   0,   0,    0,    0,    0,    0, 0, 1, 3, 0, 0, 0,    17,
                                         0,   0,   0,    0x8D, 0x01, 76,   0, 1};
  // Just the last 35 bytes are compared, the part this update adds; whatever comes before them is
  // left open. Were the message shorter than that, Tail would return it whole and the comparison
  // would fail on length.
  EXPECT_EQ(Tail(bytes, expected.size()), expected);

  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(decoded, nullptr);
  const auto* back = dynamic_cast<const NetworkMessageUpdateMan*>(decoded.GetRef());
  ASSERT_NE(back, nullptr);
  // Steps lie 1/254 apart, so rounding to the nearest can be off by half a step, 0.5 / 254.
  EXPECT_NEAR(back->hideBodyWanted, 0.5f, 0.5f / 254);
  EXPECT_EQ(back->unitPosScripted, 300);
  EXPECT_EQ(back->ladderIndex, -70);
  EXPECT_EQ(back->ladderBuilding, (NetworkIdField{3, 17}));
  // The rounded step comes back, not the value sent: 76 / 254 is about 0.2992, where 0.3 went in.
  EXPECT_NEAR(back->ladderPosition, 76.0f / 254, 1e-6f);
  EXPECT_TRUE(back->lightWanted);
  // Every shortening must be refused, from one missing byte up to the whole 35-byte tail. A
  // decoder that filled missing fields with defaults would fail here.
  for (size_t cut = 1; cut <= expected.size(); cut++) {
    EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - cut), nullptr) << cut;
  }
}

TEST_F(SoldierMessages, ThePositionUpdateSendsAnglesAsBytesAndMovesByTheirPlace) {
  // The places are part of the expected bytes, so the table is rebuilt in a fixed order: Stand at
  // 0, Walk at 1. A known name is sent as place + 1, which leaves 0 free to announce a name sent
  // as text.
  AnimationNameTable::Instance().Clear();
  AnimationNameTable::Instance().Add("Stand");
  AnimationNameTable::Instance().Add("Walk");
  EXPECT_EQ(man_->GetNetworkMessageType(NMCUpdatePosition), NMTUpdatePositionMan);
  NetworkMessageUpdatePositionMan position;
  position.gunYRotWanted = 1.0f;          // (1 + pi) / 2pi x 254 = 167.4
  position.headXRotWanted = -3.5f;        // below the range: 0
  position.headYRotWanted = 4.0f;         // above it: 254
  position.lookXRotWanted = 0.5f;         // 147.2
  position.leanZRotWanted = 0.25f;        // 1.25 / 2 x 254 = 158.75
  position.move = RStringCT("walk");      // place 1: 2
  position.gesture = RStringCT("Xy");     // not in the table: 0, the text, its zero
  const std::vector<uint8_t> bytes = EncodeEntityMessage(position);
  // Nine angle bytes, the move, then the gesture. An angle left at zero lies in the middle of its
  // range and gives 127; 158.75 becomes 159, so the packing rounds to the nearest and does not cut
  // off.
  const std::vector<uint8_t> expected = {127, 167, 0, 254, 147, 127, 127, 127, 159, 2, 0, 'X', 'y', 0};
  EXPECT_EQ(Tail(bytes, expected.size()), expected);

  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(decoded, nullptr);
  const auto* back = dynamic_cast<const NetworkMessageUpdatePositionMan*>(decoded.GetRef());
  ASSERT_NE(back, nullptr);
  // The receiver gets the table's spelling, though "walk" was sent. The gesture went as text and
  // keeps the sender's spelling.
  EXPECT_STREQ(back->move.CStr(), "Walk");
  EXPECT_STREQ(back->gesture.CStr(), "Xy");
  EXPECT_NEAR(back->gunYRotWanted, 1.0f, 3.1416f / 254);
  EXPECT_NEAR(back->headYRotWanted, 3.14159f, 1e-5f);

  // A byte beyond 254, a text without its end and a place outside the table.
  std::vector<uint8_t> bad = bytes;
  // The first of the nine angle bytes. Since 254 stands for the top of the range, 255 has no
  // meaning, and the whole message is refused, not clamped.
  bad[bad.size() - expected.size()] = 255;
  EXPECT_EQ(DecodeEntityMessage(bad.data(), bad.size()), nullptr);
  EXPECT_EQ(DecodeEntityMessage(bytes.data(), bytes.size() - 1), nullptr);
  // Drops the last five bytes, the move's 2 and the gesture's 0, X, y, 0, and puts in a move of 9
  // with an empty gesture. That 9 means place 8 in a table of two names. The message still
  // decodes, with an empty move.
  std::vector<uint8_t> unknown(bytes.begin(), bytes.end() - 5);
  unknown.insert(unknown.end(), {9, 0, 0});
  Ref<NetworkMessage> outside = DecodeEntityMessage(unknown.data(), unknown.size());
  ASSERT_NE(outside, nullptr);
  EXPECT_STREQ(static_cast<NetworkMessageUpdatePositionMan*>(outside.GetRef())->move.CStr(), "");
}

// The sender's reused buffer holds exactly the update's bytes; every angle byte reads back as
// low + (high - low) x byte / 254 of its range; a name longer than a message text goes as its
// first 1024 bytes.
TEST_F(SoldierMessages, ThePositionUpdateReadsEveryAngleByteAndCutsLongNames) {
  AnimationNameTable::Instance().Clear();
  AnimationNameTable::Instance().Add("Stand");
  NetworkMessageUpdatePositionMan position;
  position.move = RStringCT(std::string(2000, 'm').c_str());
  // Filled with junk and shorter than the message, whose move alone takes 1026 bytes. The encoder
  // has to replace the old content and also grow the buffer; any leftover 0xAB would break the
  // comparison below.
  std::vector<uint8_t> buffer(600, 0xAB);
  ASSERT_TRUE(EncodeEntityMessage(position, buffer));
  const std::vector<uint8_t> bytes = EncodeEntityMessage(position);
  EXPECT_EQ(buffer, bytes);
  // The nine angle bytes, the move (0, 1024 bytes, 0) and the empty gesture (0, 0) end it.
  ASSERT_GT(bytes.size(), 9u + 1026 + 2);
  // Counted back from the end, because the length of what precedes the angles is not fixed here.
  // From this offset the text marker is at 9, the name at 10 to 1033 and its closing zero at 1034,
  // which is 9 + 1025.
  const size_t angles = bytes.size() - 2 - 1026 - 9;
  EXPECT_EQ(bytes[angles + 9], 0);
  EXPECT_EQ(bytes[angles + 9 + 1025], 0);
  Ref<NetworkMessage> cut = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(std::string(static_cast<NetworkMessageUpdatePositionMan*>(cut.GetRef())->move.CStr()),
            std::string(1024, 'm'));

  std::vector<uint8_t> wire = bytes;
  for (int b = 0; b <= 255; b++) {
    // All nine get the same byte, so a single decode covers both ranges: 127 must give 0 for the
    // eight rotations and also for the lean.
    for (size_t k = 0; k < 9; k++) wire[angles + k] = static_cast<uint8_t>(b);
    Ref<NetworkMessage> decoded = DecodeEntityMessage(wire.data(), wire.size());
    if (b == 255) {
      EXPECT_EQ(decoded, nullptr);
      continue;
    }
    ASSERT_NE(decoded, nullptr) << b;
    const auto* back = static_cast<const NetworkMessageUpdatePositionMan*>(decoded.GetRef());
    const float pi = 3.14159265f, step = static_cast<float>(b) / 254.0f;
    const float angle = -pi + 2.0f * pi * step;
    for (float value : {back->gunXRotWanted, back->gunYRotWanted, back->headXRotWanted, back->headYRotWanted,
                        back->lookXRotWanted, back->lookYRotWanted, back->headXRotWantedCont,
                        back->headYRotWantedCont}) {
      // Compared exactly, with no tolerance: a decoder using an equal formula that rounds
      // differently would fail. The sum here must therefore keep its order of operations.
      ASSERT_EQ(value, angle) << b;
    }
    ASSERT_EQ(back->leanZRotWanted, -1.0f + 2.0f * step) << b;
  }
}

// A table of a whole move graph finds each name in any case at the place it was added, a name it
// lacks nowhere, and a name added again in another case at its first place; the place travels.
TEST_F(SoldierMessages, TheNameTableFindsEveryMoveOfALargeGraphWithoutCase) {
  // A reference to the shared instance, not a copy, so the names added here are the ones the
  // encoder and decoder use further down.
  AnimationNameTable& table = AnimationNameTable::Instance();
  table.Clear();
  const std::string longName = "Amov" + std::string(300, 'X');
  for (int i = 0; i < 200; i++) EXPECT_EQ(table.Add(("AmovPercMstpSrasWrflDnon_" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(table.Add(longName.c_str()), 200);
  for (int i = 0; i < 200; i++) {
    EXPECT_EQ(table.Find(("amovpercmstpsraswrfldnon_" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(table.Find(("AMOVPERCMSTPSRASWRFLDNON_" + std::to_string(i)).c_str()), i);
  }
  // Adding a known name in another case returns its old place and makes no entry, so the size
  // stays at 200 numbered names plus the long one.
  EXPECT_EQ(table.Add("AMOVPERCMSTPSRASWRFLDNON_7"), 7);
  EXPECT_EQ(table.Size(), 201);
  EXPECT_EQ(table.Find("AmovPercMstpSrasWrflDnon_200"), -1);
  // The common beginning of all 200 names, but not a name itself: a lookup that compared only the
  // length of the text asked for would wrongly find one.
  EXPECT_EQ(table.Find("AmovPercMstpSrasWrflDnon_"), -1);
  EXPECT_EQ(table.Find(""), -1);
  EXPECT_EQ(table.Find(("amov" + std::string(300, 'x')).c_str()), 200);

  NetworkMessageUpdatePositionMan position;
  position.move = RStringCT("amovpercmstpsraswrfldnon_150");  // place 150: 151 as two groups, 0x97 0x01
  const std::vector<uint8_t> bytes = EncodeEntityMessage(position);
  // The two bytes of the move are followed by the empty gesture, which is a text marker and a
  // closing zero. 151 splits into its low seven bits, 23, with the continue bit (0x97), and then
  // 1.
  const std::vector<uint8_t> expected = {0x97, 0x01, 0, 0};
  EXPECT_EQ(Tail(bytes, expected.size()), expected);
  Ref<NetworkMessage> decoded = DecodeEntityMessage(bytes.data(), bytes.size());
  ASSERT_NE(decoded, nullptr);
  EXPECT_STREQ(static_cast<NetworkMessageUpdatePositionMan*>(decoded.GetRef())->move.CStr(),
               "AmovPercMstpSrasWrflDnon_150");
}

// The two records hold the man's state before any change. An unchanged man may already have some
// error, so the checks look at the difference from update0 and position0.
TEST_F(SoldierMessages, ErrorsWeighTheChangesThatMatter) {
  Ref<NetworkMessageUpdateMan> update = Sent<NetworkMessageUpdateMan>(*man_, NMCUpdateGeneric);
  Ref<NetworkMessageUpdatePositionMan> position = Sent<NetworkMessageUpdatePositionMan>(*man_, NMCUpdatePosition);
  const float update0 = man_->CalculateError(NMCUpdateGeneric, *update, 0);
  const float position0 = man_->CalculateError(NMCUpdatePosition, *position, 0);

  man_->nvg = true;
  EXPECT_FLOAT_EQ(man_->CalculateError(NMCUpdateGeneric, *update, 0) - update0, 10.0f);
  man_->nvg = false;
  // These three fields are changed together and must add nothing, so a change in them alone does
  // not raise the update's error.
  man_->tired = 0.9f;
  man_->walkSpeedWanted = 3.0f;
  man_->unitPosScripted = 1;
  EXPECT_FLOAT_EQ(man_->CalculateError(NMCUpdateGeneric, *update, 0) - update0, 0.0f);

  man_->headYRotWanted = 1.0f;
  EXPECT_NEAR(man_->CalculateError(NMCUpdatePosition, *position, 0) - position0, 0.1f, 1e-6f);
  // Put back so that the move is the only thing that differs in the checks below. Names are
  // compared without case: "STAND" adds nothing, while a different move adds 100.
  man_->headYRotWanted = 0.0f;
  ASSERT_STREQ(position->move.CStr(), "Stand");
  position->move = RStringCT("STAND");
  EXPECT_FLOAT_EQ(man_->CalculateError(NMCUpdatePosition, *position, 0), position0);
  position->move = RStringCT("Walk");
  EXPECT_FLOAT_EQ(man_->CalculateError(NMCUpdatePosition, *position, 0) - position0, 100.0f);

  // The records compare the same way.
  Ref<NetworkMessageUpdateMan> other = Sent<NetworkMessageUpdateMan>(*man_, NMCUpdateGeneric);
  // The man still differs from the first record in tiredness, walking speed and scripted position,
  // but these weigh nothing. What remains is 10 for the other ladder index and 5 for half the
  // ladder's length, that is 10 x 0.5.
  other->ladderIndex = 2;
  other->ladderPosition = 0.5f;
  EXPECT_FLOAT_EQ(other->CalculateError(*update) - update->CalculateError(*update), 10.0f + 5.0f);
}

// Each field travels under its own item, both ways: distinct values show a field sent or read
// under another's name, which a round trip through the same code would hide.
TEST_F(SoldierMessages, EachFieldOfBothUpdatesTravelsUnderItsOwnItem) {
  // Every fraction here is an exact binary one and no bytes are packed, so the checks can ask for
  // equality.
  man_->hideBodyWanted = 0.125f, man_->tired = 0.375f;
  man_->walkSpeedWanted = 2.5f, man_->sideSpeedWanted = -1.25f;
  man_->unitPosCommanded = 0, man_->unitPosScripted = 2;
  man_->ladderIndex = 4, man_->ladderPosition = 0.625f;
  man_->nvg = true, man_->ir = true, man_->lightWanted = false;
  Ref<NetworkMessageUpdateMan> update = Sent<NetworkMessageUpdateMan>(*man_, NMCUpdateGeneric);
  EXPECT_EQ(update->hideBodyWanted, 0.125f);
  EXPECT_EQ(update->tired, 0.375f);
  EXPECT_EQ(update->walkSpeedWanted, 2.5f);
  EXPECT_EQ(update->sideSpeedWanted, -1.25f);
  EXPECT_EQ(update->unitPosCommanded, 0);
  EXPECT_EQ(update->unitPosScripted, 2);
  EXPECT_EQ(update->ladderIndex, 4);
  EXPECT_EQ(update->ladderPosition, 0.625f);
  EXPECT_TRUE(update->nvg);
  EXPECT_TRUE(update->irWanted);
  EXPECT_FALSE(update->lightWanted);

  NetworkMessageUpdateMan byHand;
  byHand.hideBodyWanted = 0.75f, byHand.tired = 0.25f;
  byHand.unitPosCommanded = 1, byHand.unitPosScripted = 3;
  byHand.ladderIndex = 6, byHand.ladderPosition = 0.5f;
  byHand.nvg = false, byHand.irWanted = false, byHand.lightWanted = true;
  Ref<Soldier> copy = Copy();
  // Set against the incoming false, so the check below shows that the value was really taken and
  // not just left at its start.
  copy->nvg = true;
  Receive(*copy, byHand, NMCUpdateGeneric);
  EXPECT_EQ(copy->hideBodyWanted, 0.75f);
  EXPECT_EQ(copy->tired, 0.25f);
  EXPECT_EQ(copy->unitPosCommanded, 1);
  EXPECT_EQ(copy->unitPosScripted, 3);
  EXPECT_EQ(copy->ladderIndex, 6);
  EXPECT_EQ(copy->ladderPosition, 0.5f);
  EXPECT_FALSE(copy->nvg);
  EXPECT_FALSE(copy->ir);
  EXPECT_TRUE(copy->lightWanted);

  // The nine angles of the position update.
  float Man::*const angles[] = {&Man::gunXRotWanted,      &Man::gunYRotWanted,      &Man::headXRotWanted,
                                &Man::headYRotWanted,     &Man::lookXRotWanted,     &Man::lookYRotWanted,
                                &Man::headXRotWantedCont, &Man::headYRotWantedCont, &Man::leanZRotWanted};
  float NetworkMessageUpdatePositionMan::*const items[] = {
      &NetworkMessageUpdatePositionMan::gunXRotWanted,      &NetworkMessageUpdatePositionMan::gunYRotWanted,
      &NetworkMessageUpdatePositionMan::headXRotWanted,     &NetworkMessageUpdatePositionMan::headYRotWanted,
      &NetworkMessageUpdatePositionMan::lookXRotWanted,     &NetworkMessageUpdatePositionMan::lookYRotWanted,
      &NetworkMessageUpdatePositionMan::headXRotWantedCont, &NetworkMessageUpdatePositionMan::headYRotWantedCont,
      &NetworkMessageUpdatePositionMan::leanZRotWanted};
  for (int i = 0; i < 9; i++) (*man_).*angles[i] = 0.0625f * static_cast<float>(i + 1);
  Ref<NetworkMessageUpdatePositionMan> position =
      Sent<NetworkMessageUpdatePositionMan>(*man_, NMCUpdatePosition);
  NetworkMessageUpdatePositionMan positionByHand;
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ((*position).*items[i], 0.0625f * static_cast<float>(i + 1)) << "item " << i;
    // New values with the other sign, so nothing left over from sending can pass as received. The
    // lean gets -1.125, outside the -1 to 1 its byte can carry; it arrives whole because the
    // record is handed over unpacked.
    positionByHand.*items[i] = -0.125f * static_cast<float>(i + 1);
  }
  Ref<Soldier> placed = Copy();
  Receive(*placed, positionByHand, NMCUpdatePosition);
  for (int i = 0; i < 9; i++) EXPECT_EQ((*placed).*angles[i], -0.125f * static_cast<float>(i + 1)) << "angle " << i;
}

TEST_F(SoldierMessages, ACopyTakesTheStateButKeepsItsOwnSpeeds) {
  man_->walkSpeedWanted = 4.0f;
  man_->sideSpeedWanted = -1.0f;
  man_->tired = 0.4f;
  man_->nvg = true;
  man_->ir = true;
  man_->ladderIndex = 2;
  Ref<NetworkMessageUpdateMan> update = Sent<NetworkMessageUpdateMan>(*man_, NMCUpdateGeneric);
  EXPECT_FLOAT_EQ(update->walkSpeedWanted, 4.0f);
  EXPECT_TRUE(update->irWanted);
  Ref<Soldier> copy = Copy();
  copy->walkSpeedWanted = 1.5f;
  Receive(*copy, *update, NMCUpdateGeneric);
  // The record carries 4 and -1, yet the receiver stays at his own 1.5 and at the 0 he started
  // with. The fields without such an exception are taken over.
  EXPECT_FLOAT_EQ(copy->walkSpeedWanted, 1.5f);
  EXPECT_FLOAT_EQ(copy->sideSpeedWanted, 0.0f);
  EXPECT_FLOAT_EQ(copy->tired, 0.4f);
  EXPECT_TRUE(copy->nvg);
  EXPECT_TRUE(copy->ir);
  EXPECT_EQ(copy->ladderIndex, 2);
}

// A copy whose received motion is smoothed (it keeps the record of what it received).
class SmoothedSoldier : public Soldier {
public:
  using Soldier::Soldier;
  // This answer is what lets the receiver keep a remote correction; the plain Soldier further down
  // gets none.
  bool HasEngineState() const override { return true; }
};

TEST_F(SoldierMessages, ASmoothedCopyWantsTheReceivedSpeedInItsOwnFrame) {
  // Stays in force to the end of the test, so the plain copy receives in the same client state and
  // that state cannot explain his missing correction.
  ClientState inGame(10);
  Ref<SmoothedSoldier> copy(new SmoothedSoldier(type_.GetRef(), 0));
  copy->SetLocal(false);
  copy->SetNetworkTimeStamp(INT64_MAX);  // not out of date
  // Facing along +x: his forward is the world's x, his right the world's -z.
  copy->SetTransform(Matrix4P(Matrix3::RotationY(-1.5707964f), Vector3(10.0f, 0.0f, 10.0f)));
  Ref<NetworkMessageUpdatePositionMan> position = Sent<NetworkMessageUpdatePositionMan>(*man_, NMCUpdatePosition);
  // The received place and facing equal the copy's own, which leaves the speed as the thing to be
  // turned into his frame. World (3, 0, -1) is 3 along his forward x and 1 along his right, -z.
  position->orientation = copy->Orientation();
  position->position = copy->Position();
  position->speed = Vector3(3.0f, 0.0f, -1.0f);
  Receive(*copy, *position, NMCUpdatePosition);
  ASSERT_NE(copy->GetRemoteCorrection(), nullptr);
  EXPECT_NEAR(copy->walkSpeedWanted, 3.0f, 1e-4f);
  EXPECT_NEAR(copy->sideSpeedWanted, 1.0f, 1e-4f);
  // A copy placed without smoothing keeps its own.
  Ref<Soldier> plain = Copy();
  plain->walkSpeedWanted = 0.5f;
  Receive(*plain, *position, NMCUpdatePosition);
  EXPECT_EQ(plain->GetRemoteCorrection(), nullptr);
  EXPECT_FLOAT_EQ(plain->walkSpeedWanted, 0.5f);
}

TEST_F(SoldierMessages, ReceivedMovesAreFoundNeverMade) {
  const int walk = Move("Walk");
  ASSERT_GE(walk, 0);
  man_->headXRotWanted = 0.3f;
  Ref<NetworkMessageUpdatePositionMan> position = Sent<NetworkMessageUpdatePositionMan>(*man_, NMCUpdatePosition);
  EXPECT_STREQ(position->move.CStr(), "Stand");
  EXPECT_STREQ(position->gesture.CStr(), "");
  // Counted before any unknown name arrives. The same count afterwards shows that looking up a
  // received name does not add a move to the type, which all soldiers of that type share.
  const int moves = type_->GetMovesType()->NMoves();
  {
    // Lives until the closing brace of this block; the receipts after it run with the earlier
    // services again, outside the game.
    ClientState inGame(10);
    Ref<Soldier> copy = Copy();
    const int before = copy->GetCurrentMove();
    for (const char* name : {"", "NoSuchMove"}) {
      position->move = RStringCT(name);
      Receive(*copy, *position, NMCUpdatePosition);
      EXPECT_EQ(copy->GetCurrentMove(), before) << name;
      EXPECT_EQ(copy->Moves().GetQueue().Size(), 0) << name;
    }
    // A name that was not found spoils only the move: the angle from the same record is still
    // taken.
    EXPECT_FLOAT_EQ(copy->headXRotWanted, 0.3f);
    position->move = RStringCT("walk");
    Receive(*copy, *position, NMCUpdatePosition);
    const MovesState::Queue& queue = copy->Moves().GetQueue();
    ASSERT_GT(queue.Size(), 0);
    // In the game the move is queued, not jumped into. The last entry is checked because the way
    // to a move may lead through others.
    EXPECT_EQ(queue[queue.Size() - 1].id, walk);
  }
  EXPECT_EQ(type_->GetMovesType()->NMoves(), moves);
  // Outside the game the copy jumps into the move, or into his default for an unknown one.
  Ref<Soldier> copy = Copy();
  position->move = RStringCT("Walk");
  Receive(*copy, *position, NMCUpdatePosition);
  EXPECT_EQ(copy->GetCurrentMove(), walk);
  position->move = RStringCT("NoSuchMove");
  Receive(*copy, *position, NMCUpdatePosition);
  EXPECT_EQ(copy->GetCurrentMove(), copy->DefaultMove());

  // Seated in a vehicle he takes the angles but neither move nor gesture.
  Ref<Soldier> seated = Copy();
  // The move sent next is the same "Walk" that the unseated copy above jumped into, so staying in
  // the old move comes from being seated and not from an unknown name.
  seated->SetContainment(1);
  const int seatedMove = seated->GetCurrentMove();
  position->move = RStringCT("Walk");
  position->headXRotWanted = -0.4f;
  Receive(*seated, *position, NMCUpdatePosition);
  EXPECT_EQ(seated->GetCurrentMove(), seatedMove);
  EXPECT_FLOAT_EQ(seated->headXRotWanted, -0.4f);
}

}  // namespace
