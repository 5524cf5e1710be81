// The contents of the game's messages: the client states each needs, the chat's cut and its
// references, the script variables' send rules, vehicle events, the camera position object and
// the dump of overridden messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "net/messages/message_encoding.hpp"
#include "net/messages/message_registry.hpp"
#include "script/evaluator/game_state.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "session/game_message_contents.hpp"
#include "session/script_value_transfer.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Pins two per-type rules: ClientMaySendGameMessage decides from the client's state whether a
// message goes at all, GameMessageSendFlags decides how it goes. The states are bare numbers here,
// so renumbering them breaks this table first.
TEST(GameMessageContentsTest, ClientStatesThatLetAMessageGo) {
  struct Case {
    int32_t type;
    int state;
    bool sends;
  };
  // Rows sit on both sides of a boundary where there is one. NMTFireWeapon passes at 10 but not at
  // 9 or 11, so its gate is one state and not a minimum; NMTHCSetGroup fails at 6 and passes at 7
  // and 12, so its gate is a lower bound. The rows from NMTUpdateWeapons on pass at low states,
  // down to 0 for the chat.
  const Case cases[] = {
      {NMTFireWeapon, 9, false},        {NMTFireWeapon, 10, true},         {NMTFireWeapon, 11, false},
      {NMTAskForPilotLight, 8, false},  {NMTAskForPilotLight, 10, true},   {NMTAskForAllowCrewInImmobile, 0, true},
      {NMTAskForAllowCrewInImmobile, 12, true}, {NMTHCSetGroup, 6, false}, {NMTHCSetGroup, 7, true},
      {NMTHCSetGroup, 12, true},        {NMTDropBackpack, 6, false},       {NMTDropBackpack, 9, true},
      {NMTMarkerCreate, 6, false},      {NMTMarkerCreate, 7, true},        {NMTWaypointDelete, 6, false},
      {NMTAskForGetIn, 9, false},       {NMTAskForChangePosition, 10, true}, {NMTPlaySound, 9, false},
      {NMTUpdateWeapons, 3, true},      {NMTStaticObjectDestructed, 2, true}, {NMTAskForActivateMine, 1, true},
      {NMTChat, 0, true},               {NMTDeleteCommand, 5, true},       {NMTAskForTeamSwitch, 4, true},
  };
  // EXPECT lets the loop run on after a failure, so the type and state are printed to tell which
  // row broke.
  for (const Case& c : cases) {
    EXPECT_EQ(ClientMaySendGameMessage(c.type, c.state), c.sends) << c.type << " in " << c.state;
  }
  // A chat is immediate unless the server plays; the sounds are not guaranteed.
  EXPECT_EQ(GameMessageSendFlags(NMTChat, 6), kSendGuaranteed | kSendAtOnce);
  // State 7 drops kSendAtOnce, while the localized chat still has it at 9: a shared test of "7 or
  // later" would fail on the next line.
  EXPECT_EQ(GameMessageSendFlags(NMTChat, 7), kSendGuaranteed);
  EXPECT_EQ(GameMessageSendFlags(NMTLocalizedChat, 9), kSendGuaranteed | kSendAtOnce);
  EXPECT_EQ(GameMessageSendFlags(NMTPlaySound, 6), 0);
  EXPECT_EQ(GameMessageSendFlags(NMTFireWeapon, 7), kSendGuaranteed);
}

// Follows a chat over its whole way: built by MakeChat, written to a record, encoded, decoded and
// read into a fresh message.
TEST(GameMessageContentsTest, ChatIsCutAndTravelsWithoutSender) {
  // One character past the limit, so an off-by-one in the cut shows: 151 characters in, 150 out.
  const std::string long151(151, 'a');
  const std::string long150(150, 'a');
  ChatMessage chat = MakeChat(3, nullptr, AutoArray<AIBrain*>(), RStringCT("Anna"), RStringCT(long151.c_str()));
  EXPECT_EQ(std::string(chat.text.CStr()), long150);
  EXPECT_STREQ(MakeChat(3, nullptr, AutoArray<AIBrain*>(), RStringCT("A"), RStringCT("short")).text.CStr(), "short");

  // Through the codec: the null id and the name arrive; an unknown receiver is an empty link.
  NetworkMessageChat record;
  // The last argument of the context gives the direction: true writes the message into the record,
  // false reads the record back into the message.
  ASSERT_EQ(chat.TransferMsg(MessageTransferContext(&record, NMCCreate, true), GameObjectResolver()), TMOK);
  EXPECT_EQ(record.sender, NetworkIdField{});
  // Added straight to the record, as the chat was made with an empty receiver list. The plain
  // resolver used on receipt does not find this id.
  record.units.Add(NetworkIdField{2, 44});
  const LocalMessageFormats host;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeSingleMessage(record, NMTChat, host, bytes));
  // The sink is handed a reference during decoding; holding it in a Ref keeps the message alive
  // for the checks after DecodeMessagePayload has returned.
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t) override { record = &message; }
    Ref<NetworkMessage> record;
  } keep;
  ASSERT_EQ(DecodeMessagePayload(bytes.data(), static_cast<int>(bytes.size()), host, keep), 1);
  ChatMessage received;
  // Starts as a non-null pointer, so the null expected below can come from nothing but the
  // transfer. It points at no real AIBrain and must not be followed.
  received.sender = reinterpret_cast<AIBrain*>(&received);  // overwritten by the transfer
  ASSERT_EQ(received.TransferMsg(MessageTransferContext(keep.record.GetRef(), NMCCreate, false), GameObjectResolver()),
            TMOK);
  EXPECT_EQ(received.sender, nullptr);
  // An unresolved receiver keeps its slot: the list still has one entry and that entry is null, so
  // code walking units has to check each one.
  ASSERT_EQ(received.units.Size(), 1);
  EXPECT_EQ(received.units[0], nullptr);
  EXPECT_STREQ(received.name.CStr(), "Anna");
  EXPECT_EQ(std::string(received.text.CStr()), long150);
  EXPECT_EQ(received.channel, 3);
}

// The script state is shared by the makers, which serialise a value with it, and by
// ReadScriptValue, which turns the bytes back into one. The log catches the lines written on a
// refusal.
class GameVariableMessages : public ::testing::Test {
protected:
  GameState state;
  test_support::RecordingFrameFunctions log;
};

// Separates two cases that look alike: a variable that exists and holds nil, passed as &nil, and a
// variable that does not exist, passed as nullptr. The object message accepts the first and
// refuses the second; the public variable refuses both.
TEST_F(GameVariableMessages, NilSendsAnEmptyObjectValueAndNoPublicVariable) {
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  truck->SetNetworkId(NetworkId{2, 7});
  const GameValue nil;
  ObjectSetVariableMessage object;
  // A leftover byte from an earlier use. MakeObjectSetVariable has to empty the value, or a nil
  // would travel as this stale content.
  object.value.Add(1);
  ASSERT_TRUE(MakeObjectSetVariable(truck.GetRef(), RStringCT("v"), &nil, state, object));
  EXPECT_EQ(object.value.Size(), 0);
  NetworkMessageObjectSetVariable record;
  ASSERT_EQ(object.TransferMsg(MessageTransferContext(&record, NMCCreate, true), GameObjectResolver()), TMOK);
  EXPECT_EQ(record.GetNetworkMessageType(), NMTObjectSetVariable);
  EXPECT_EQ(record.object, (NetworkIdField{2, 7}));
  EXPECT_EQ(record.value.Size(), 0);
  // No object, or no variable of the name: nothing.
  EXPECT_FALSE(MakeObjectSetVariable(nullptr, RStringCT("v"), &nil, state, object));
  EXPECT_FALSE(MakeObjectSetVariable(truck.GetRef(), RStringCT("v"), nullptr, state, object));

  NetworkMessagePublicVariable pub;
  EXPECT_FALSE(MakePublicVariable(RStringCT("v"), &nil, state, pub));
  EXPECT_FALSE(MakePublicVariable(RStringCT("v"), nullptr, state, pub));
  const GameValue two(2.0f);
  ASSERT_TRUE(MakePublicVariable(RStringCT("v"), &two, state, pub));
  // A bare float takes four bytes, so the serialised value must hold more than the number itself.
  EXPECT_GT(pub.value.Size(), 4);
  // A team member's variable of no single type is refused with the serialiser's line.
  NetworkMessageTeamMemberSetVariable member;
  EXPECT_FALSE(MakeTeamMemberSetVariable(2, 3, RStringCT("v"), &nil, state, member));
  bool reported = false;
  // The line may arrive as a report or as a log entry; both lists are searched, and a match in
  // either is enough.
  for (const std::string& line : log.Reports()) reported |= line.find("uninitialized") != std::string::npos;
  for (const std::string& line : log.Logs()) reported |= line.find("uninitialized") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Two sends under the same name must both arrive: the later value does not replace the earlier one
// inside a batch, and the receiver sees 1 and then 2.
TEST_F(GameVariableMessages, TwoChangesOfOnePublicVariableArriveInOrder) {
  const LocalMessageFormats host;
  std::vector<MessageToSend> batch;
  NetworkMessagePublicVariable first, second;
  const GameValue one(1.0f), two(2.0f);
  ASSERT_TRUE(MakePublicVariable(RStringCT("score"), &one, state, first));
  ASSERT_TRUE(MakePublicVariable(RStringCT("score"), &two, state, second));
  batch.push_back({&first, NMTPublicVariable});
  batch.push_back({&second, NMTPublicVariable});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeMessageBatch(batch.data(), 2, 0, host, bytes));
  // Reads each value back while the batch is being decoded, so the order of seen is the order of
  // delivery.
  struct Values : MessageSink {
    explicit Values(const GameState& s) : state(s) {}
    void OnMessage(NetworkMessage& message, int32_t) override {
      // The cast ignores the type argument and holds because both messages in this batch are
      // NMTPublicVariable. Adding another type to the batch would need a check here.
      const auto& m = static_cast<const NetworkMessagePublicVariable&>(message);
      GameValue v;
      // A value that cannot be read is left out, which shows up below as a shorter list.
      if (ReadScriptValue(m.value.Data(), static_cast<size_t>(m.value.Size()), state, v)) seen.push_back(v.GetScalar());
    }
    const GameState& state;
    std::vector<float> seen;
  } values(state);
  ASSERT_EQ(DecodeMessagePayload(bytes.data(), static_cast<int>(bytes.size()), host, values), 2);
  EXPECT_EQ(values.seen, (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(GameVariableMessages, VehicleEventWithoutSerialisableArgumentsIsNotSent) {
  NetworkCommandMessage event;
  // An empty GameValue is not an argument array, so no event is made; the array holding 3.0 below
  // is accepted.
  EXPECT_FALSE(MakeVehMPEvent(1, GameValue(), state, event));
  GameArrayType args;
  args.Add(GameValue(3.0f));
  ASSERT_TRUE(MakeVehMPEvent(1, GameValue(args), state, event));
  EXPECT_EQ(event.GetNetworkMessageType(), NMTVehMPEvent);
  NetworkMessageVehMPEvent record;
  // One class serves two records: for a vehicle event its number lands in eventNum and its bytes
  // in pars, for a network command in type and content.
  ASSERT_EQ(event.TransferMsg(MessageTransferContext(&record, NMCCreate, true)), TMOK);
  EXPECT_EQ(record.eventNum, 1);
  EXPECT_EQ(record.pars.Size(), event.content.Size());
  // The network command shares the layout.
  NetworkCommandMessage command;
  command.type = 5;
  command.content.Add(9);
  NetworkMessageNetworkCommand commandRecord;
  ASSERT_EQ(command.TransferMsg(MessageTransferContext(&commandRecord, NMCCreate, true)), TMOK);
  EXPECT_EQ(commandRecord.type, 5);
  EXPECT_EQ(commandRecord.content[0], 9);
}

// The callback receives just the player and the position, with no room for a test's own pointer,
// so it records into a global. Clear it before each transfer that is checked.
std::vector<std::pair<int32_t, Vector3>> gVoicePositions;
void RecordVoicePosition(int32_t player, const Vector3& position) { gVoicePositions.emplace_back(player, position); }

// Checks both ends of the camera update: which views make the sender leave the position out, and
// that the receiver then does not call the voice callback.
TEST(GameMessageContentsTest, CameraThroughOwnPersonCarriesNoPosition) {
  gVoicePositions.clear();
  ClientCameraPositionObject camera;
  // The debug name prints the id in lower-case hexadecimal without a prefix: 0x2A becomes "2a".
  camera.dpnid = 0x2A;
  EXPECT_EQ(camera.GetDebugName(), "ClientCameraPositionObject: dpnid = 2a");
  struct Case {
    ClientCameraView view;
    bool none;
  };
  const Vector3 at(100.0f, 5.0f, 200.0f);
  // With the first flag set, the position is left out when the second is set and the third clear;
  // setting the third or clearing the second brings it back. The row with all three flags clear
  // carries none either.
  const Case cases[] = {
      {{true, true, false, at}, true}, {{false, false, false, at}, true},
      {{true, true, true, at}, false}, {{true, false, false, at}, false}};
  for (const Case& c : cases) {
    // The same record class serves creation and update, so the type has to be given when it is
    // constructed.
    NetworkMessageClientCameraPosition update(NMTUpdateClientCameraPosition);
    MessageTransferContext sending(&update, NMCUpdateGeneric, true);
    ASSERT_EQ(camera.TransferMsg(sending, c.view, nullptr), TMOK);
    // There is no separate flag for a missing position: x holding kNoCameraCoordinate stands for
    // it.
    EXPECT_EQ(update.position.x == kNoCameraCoordinate, c.none);
    // The receiver hands a position, and only a position, to the voice.
    ClientCameraPositionObject remote;
    remote.dpnid = 0x2A;
    MessageTransferContext receiving(&update, NMCUpdateGeneric, false);
    gVoicePositions.clear();
    // The receiver gets a default view, so what it reports comes from the record and its own
    // dpnid.
    ASSERT_EQ(remote.TransferMsg(receiving, ClientCameraView(), RecordVoicePosition), TMOK);
    EXPECT_EQ(gVoicePositions.empty(), c.none);
    if (!c.none) {
      EXPECT_EQ(gVoicePositions[0].first, 0x2A);
      EXPECT_EQ(gVoicePositions[0].second.z, 200.0f);
    }
  }
  // The creation moves the player's id.
  NetworkMessageClientCameraPosition create(NMTCreateClientCameraPosition);
  MessageTransferContext creating(&create, NMCCreate, true);
  ASSERT_EQ(camera.TransferMsg(creating, ClientCameraView(), nullptr), TMOK);
  EXPECT_EQ(create.dpnid, 0x2A);
  EXPECT_EQ(camera.GetNetworkMessageType(NMCCreate), NMTCreateClientCameraPosition);
  EXPECT_EQ(camera.GetNetworkMessageType(NMCUpdateGeneric), NMTUpdateClientCameraPosition);
}

TEST(GameMessageContentsTest, OverriddenDumpCountsByTypeInOrder) {
  AutoArray<int32_t> types;
  // Mixed on purpose: 67 comes first and three times, yet the dump lists 12 first. Lines follow
  // the type number, neither first appearance nor count.
  for (int32_t t : {67, 12, 67, 67}) types.Add(t);
  EXPECT_EQ(DumpOverriddenStatistics(types),
            "AddInitAndRemoveOverridden statistics ... total messages = 4\n1 ... Type_12\n3 ... Type_67\n\n\n");
  // A type beyond the catalogue counts in the total only; a long list stays within the bound.
  types.Add(300);
  EXPECT_EQ(DumpOverriddenStatistics(types).find("Type_300"), std::string::npos);
  AutoArray<int32_t> all;
  // Three of each catalogue type gives the dump a line for every type. It has to stay within
  // kOverriddenDumpLimit and still contain the line for type 275.
  for (int repeat = 0; repeat < 3; repeat++) {
    for (int32_t t = 0; t < kMessageTypeCount; t++) all.Add(t);
  }
  const std::string dump = DumpOverriddenStatistics(all);
  EXPECT_LE(dump.size(), kOverriddenDumpLimit);
  EXPECT_NE(dump.find("3 ... Type_275\n"), std::string::npos);
}

}  // namespace

namespace {

// Covers what each maker does with a missing reference: a shot without a magazine or a delete
// without an id is refused, while a missing gunner, unit id or pool unit goes out as a null id.
TEST(GameMessageContentsTest, FireJoinDeleteAndPoolAsksFollowTheirSendRules) {
  test_support::RecordingFrameFunctions log;
  Ref<Entity> tank(new Entity(new EntityType("Tank")));
  tank->SetNetworkId(NetworkId{2, 3});
  NetworkMessageFireWeapon fire;
  // Everything but the magazine matches the call below, so the refusal is down to the null
  // magazine; the null gunner is no obstacle, as the second call shows.
  EXPECT_FALSE(MakeFireWeapon(tank.GetRef(), nullptr, nullptr, Vector3(1, 2, 3), Vector3(0, 0, 1), 1, nullptr, 0.5f, fire));
  Ref<Magazine> magazine(new Magazine(nullptr));
  // The magazine travels as this pair of numbers, creator and id, not as a network id field.
  magazine->creator = 2;
  magazine->id = 40;
  ASSERT_TRUE(MakeFireWeapon(tank.GetRef(), nullptr, nullptr, Vector3(1, 2, 3), Vector3(0, 0, 1), 1, magazine.GetRef(),
                             0.5f, fire));
  EXPECT_EQ(fire.vehicle, (NetworkIdField{2, 3}));
  EXPECT_EQ(fire.gunner, NetworkIdField{});
  EXPECT_EQ(fire.magazineCreator, 2);
  EXPECT_EQ(fire.magazineId, 40);
  EXPECT_EQ(fire.pos.y, 2.0f);

  // A unit whose person has no network id goes as the null id, with its line.
  Ref<Entity> soldier(new Entity(new EntityType("Soldier")));
  soldier->SetNetworkId(NetworkId{2, 9});
  // Never given a network id, unlike the soldier. An AIBrain is sent under the id of its person,
  // so this one has nothing to be sent as.
  Ref<Entity> stranger(new Entity(new EntityType("Stranger")));
  Ref<AIBrain> known(new AIBrain(soldier.GetRef()));
  Ref<AIBrain> unknown(new AIBrain(stranger.GetRef()));
  AskForJoinUnitsMessage join;
  join.units.Add(known.GetRef());
  join.units.Add(unknown.GetRef());
  NetworkMessageAskForJoinUnits record;
  ASSERT_EQ(join.TransferMsg(MessageTransferContext(&record, NMCCreate, true), GameObjectResolver()), TMOK);
  // The unit without an id is not dropped: it keeps its place, so the record has as many units as
  // the message.
  ASSERT_EQ(record.units.Size(), 2);
  EXPECT_EQ(record.units[0], (NetworkIdField{2, 9}));
  EXPECT_EQ(record.units[1], NetworkIdField{});
  // The message's own id was never set; -1 is what it carries by default.
  EXPECT_EQ(record.id, -1);
  bool logged = false;
  // find() == 0 asks for a line that begins with this text, not one that merely contains it.
  for (const std::string& line : log.Logs()) logged |= line.find("Ref to nonnetwork object") == 0;
  EXPECT_TRUE(logged);

  NetworkMessageDeleteCommand deleted;
  EXPECT_FALSE(MakeDeleteCommand(NetworkId(), NetworkIdField{}, deleted));
  // The two ids share the creator but differ in the id, so the 8 below proves that the first
  // argument is the one to be deleted.
  ASSERT_TRUE(MakeDeleteCommand(NetworkId{3, 8}, NetworkIdField{3, 2}, deleted));
  EXPECT_EQ(deleted.creator, 3);
  EXPECT_EQ(deleted.id, 8);

  NetworkMessagePoolWeapon ask;
  // Stale values that must be overwritten: with no unit the ask has to carry 0 and 0, not what the
  // record held before.
  ask.creator = ask.id = 5;
  MakePoolAskWeapon(nullptr, RStringCT("M16"), 2, true, ask);
  EXPECT_EQ(ask.creator, 0);
  EXPECT_EQ(ask.id, 0);
  NetworkMessagePoolAskBackpack bag;
  // The brain has no id of its own here; 2 and 9 are those of the soldier it was made for.
  MakePoolAskBackpack(known.GetRef(), RStringCT("Bag"), bag);
  EXPECT_EQ(bag.creator, 2);
  EXPECT_EQ(bag.id, 9);
}

}  // namespace

namespace {

// Resolves the one entity it knows.
class OneObject : public GameObjectResolver {
public:
  // Keeps a plain pointer without owning it, so the object must outlive the resolver. A null
  // pointer is allowed and makes every lookup fail.
  explicit OneObject(Object* object) : object_(object) {}
  Object* FindObject(const NetworkIdField& id) const override {
    return object_ && id == NetworkIdField{object_->GetNetworkId().creator, object_->GetNetworkId().id} ? object_ : nullptr;
  }

private:
  Object* object_;
};

// Sends references out as ids and reads them back through a resolver, for two families in which
// one class serves several message types.
TEST(GameMessageContentsTest, GetInChangePositionAndTeamSwitchMoveTheirReferences) {
  test_support::RecordingFrameFunctions log;
  Ref<Entity> soldier(new Entity(new EntityType("Soldier")));
  soldier->SetNetworkId(NetworkId{2, 9});
  Ref<Entity> car(new Entity(new EntityType("Car")));
  car->SetNetworkId(NetworkId{3, 4});
  // Both asks use AskForGetInMessage; the type given to the constructor must match the record's
  // type, so the record comes from the factory for the same number.
  for (int32_t type : {NMTAskForGetIn, NMTAskForChangePosition}) {
    SCOPED_TRACE(type);
    AskForGetInMessage ask(type);
    ask.soldier = soldier.GetRef();
    ask.vehicle = car.GetRef();
    ask.position = 41;
    ask.cargoIndex = 2;
    Ref<NetworkMessage> record = NetworkMessageFactory(type);
    ASSERT_EQ(ask.TransferMsg(MessageTransferContext(record.GetRef(), NMCCreate, true), GameObjectResolver()), TMOK);
    // The receiver knows the soldier but not the car: the car arrives as an empty link.
    AskForGetInMessage received(type);
    ASSERT_EQ(received.TransferMsg(MessageTransferContext(record.GetRef(), NMCCreate, false), OneObject(soldier.GetRef())),
              TMOK);
    EXPECT_EQ(received.soldier, soldier.GetRef());
    EXPECT_EQ(received.vehicle, nullptr);
    // The turret was never set, so a null reference also comes back as null, just like the car the
    // resolver does not know.
    EXPECT_EQ(received.turret, nullptr);
    EXPECT_EQ(received.position, 41);
    EXPECT_EQ(received.cargoIndex, 2);
  }
  // A record of another type is refused.
  NetworkMessageAskForHideBody other;
  EXPECT_EQ(AskForGetInMessage().TransferMsg(MessageTransferContext(&other, NMCCreate, true), GameObjectResolver()),
            TMGeneric);

  TeamSwitchMessage answer(NMTTeamSwitchResult);
  answer.player = 7;
  answer.from = soldier.GetRef();
  answer.result = false;
  NetworkMessageTeamSwitchResult result;
  // TeamSwitchMessage serves the ask, the result and the finish; its type decides which record it
  // accepts, as the refusal at the end shows.
  ASSERT_EQ(answer.TransferMsg(MessageTransferContext(&result, NMCCreate, true), GameObjectResolver()), TMOK);
  EXPECT_EQ(result.player, 7);
  EXPECT_EQ(result.from, (NetworkIdField{2, 9}));
  EXPECT_FALSE(result.result);
  TeamSwitchMessage finish(NMTFinishTeamSwitch);
  NetworkMessageFinishTeamSwitch finished;
  finished.fromGroup = NetworkIdField{3, 1};
  // As with the chat's sender, a non-null start makes the null below meaningful: the plain
  // resolver does not find group {3, 1}, so the transfer must clear the link.
  finish.fromGroup = reinterpret_cast<AIGroup*>(&finish);  // overwritten by the transfer
  ASSERT_EQ(finish.TransferMsg(MessageTransferContext(&finished, NMCCreate, false), GameObjectResolver()), TMOK);
  EXPECT_EQ(finish.fromGroup, nullptr);
  EXPECT_EQ(TeamSwitchMessage(NMTAskForTeamSwitch).TransferMsg(MessageTransferContext(&finished, NMCCreate, true),
                                                               GameObjectResolver()),
            TMGeneric);
}

}  // namespace

namespace {

// The reply goes through the codec as well, because its arguments are messages nested in a
// message; the radio and localized chats are checked on their records alone.
TEST(GameMessageContentsTest, RadioLocalizedChatAndReplyArgumentsTravel) {
  // A reply's arguments go as public-variable entries and come back in order; an entry of
  // another type is left out.
  KBReactMessage reply;
  reply.topic = RStringCT("topic");
  reply.message = RStringCT("answer");
  KBReactMessage::Argument a{RStringCT("a"), AutoArray<uint8_t>()};
  a.value.Add(1);
  reply.arguments.Add(a);
  // An argument with an empty value next to one holding a byte: the empty one must still arrive,
  // with its name.
  reply.arguments.Add(KBReactMessage::Argument{RStringCT("b"), AutoArray<uint8_t>()});
  NetworkMessageKBReact record;
  ASSERT_EQ(reply.TransferMsg(MessageTransferContext(&record, NMCCreate, true), GameObjectResolver()), TMOK);
  ASSERT_EQ(record.arguments.Size(), 2);
  EXPECT_EQ(record.arguments[0]->GetNetworkMessageType(), NMTPublicVariable);
  std::vector<uint8_t> bytes;
  const LocalMessageFormats host;
  ASSERT_TRUE(EncodeSingleMessage(record, NMTKBReact, host, bytes));
  struct Keep : MessageSink {
    void OnMessage(NetworkMessage& message, int32_t) override { kept = &message; }
    Ref<NetworkMessage> kept;
  } keep;
  ASSERT_EQ(DecodeMessagePayload(bytes.data(), static_cast<int>(bytes.size()), host, keep), 1);
  // The cast holds because the payload was encoded as NMTKBReact. The reference borrows from keep,
  // which must stay alive until the transfer below is done.
  auto& back = static_cast<NetworkMessageKBReact&>(*keep.kept);
  // A third entry of a foreign type, slipped in after decoding. Reading three entries yields two
  // arguments, with "a" and "b" still in order.
  back.arguments.Add(Ref<NetworkMessage>(new NetworkMessageMarkerDelete()));
  KBReactMessage received;
  ASSERT_EQ(received.TransferMsg(MessageTransferContext(&back, NMCCreate, false), GameObjectResolver()), TMOK);
  ASSERT_EQ(received.arguments.Size(), 2);
  EXPECT_STREQ(received.arguments[0].name.CStr(), "a");
  EXPECT_EQ(received.arguments[0].value.Size(), 1);
  EXPECT_STREQ(received.arguments[1].name.CStr(), "b");
  EXPECT_STREQ(received.message.CStr(), "answer");

  RadioChatMessage radio;
  radio.channel = 4;
  // 0.25 has an exact float representation, so the pause can be compared with plain equality
  // below.
  radio.sentence.Add(NetworkSentenceWord{RStringCT("word"), 0.25f});
  radio.wordsClass = RStringCT("Words");
  NetworkMessageRadioChat radioRecord;
  ASSERT_EQ(radio.TransferMsg(MessageTransferContext(&radioRecord, NMCCreate, true), GameObjectResolver()), TMOK);
  RadioChatMessage heard;
  ASSERT_EQ(heard.TransferMsg(MessageTransferContext(&radioRecord, NMCCreate, false), GameObjectResolver()), TMOK);
  ASSERT_EQ(heard.sentence.Size(), 1);
  EXPECT_EQ(heard.sentence[0].pause, 0.25f);
  EXPECT_EQ(heard.channel, 4);

  LocalizedChatMessage localized;
  localized.args.Add(NetworkLocalizedString{RStringCT("STR_HELLO"), 1});
  NetworkMessageLocalizedChat localizedRecord;
  ASSERT_EQ(localized.TransferMsg(MessageTransferContext(&localizedRecord, NMCCreate, true), GameObjectResolver()), TMOK);
  ASSERT_EQ(localizedRecord.args.Size(), 1);
  EXPECT_EQ(localizedRecord.args[0].kind, 1);
}

}  // namespace
