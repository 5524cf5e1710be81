#pragma once

// The game-side contents of the game's messages (net/messages/game_message_records.hpp) that
// carry more than their record's fields, and the rules by which a client fills and gates them:
// chat with its sender and receivers, script variables with their serialised values, vehicle
// events, the camera position object, the client states a message needs and the server's dump
// of its overridden messages.
//
// A unit has no network id of its own: it travels as its person's. A reference the receiver
// cannot resolve arrives as an empty link.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "net/messages/game_message_records.hpp"
#include "script/values/game_value.hpp"
#include "session/network_component.hpp"

class AIBrain;
class AIGroup;
class AISubgroup;
class Entity;
class GameState;
class Magazine;
class Object;
class Turret;

// The objects of the receiving machine by network id (none by default).
class GameObjectResolver {
public:
  virtual ~GameObjectResolver() = default;
  virtual Object* FindObject(const NetworkIdField& id) const { return nullptr; }
  // The unit whose person has the id.
  virtual AIBrain* FindBrain(const NetworkIdField& id) const { return nullptr; }
  virtual AIGroup* FindGroup(const NetworkIdField& id) const { return nullptr; }
  virtual Turret* FindTurret(const NetworkIdField& id) const { return nullptr; }
};

// The least client state in which a client sends a message of the type, and whether that state
// is also the most: 7 or more for creations, waypoints, high command and backpack actions;
// exactly 10 for most game requests; any state otherwise.
struct GameMessageGate {
  int leastState = 0;
  bool exact = false;
};
GameMessageGate GameMessageGateOf(int32_t type);
bool ClientMaySendGameMessage(int32_t type, int clientState);
// The send flags of a game message (those of the network component): guaranteed (the sounds go
// without); a chat also at once unless the server state last announced is 7 (playing).
int GameMessageSendFlags(int32_t type, int serverState);

// A chat line (12): the sender unit (null without one), its receivers (none: the whole
// channel), the name shown and the text.
class ChatMessage {
public:
  int GetNetworkMessageType() const { return NMTChat; }
  // The record must be an NMTChat record.
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  int32_t channel = 0;
  AIBrain* sender = nullptr;
  AutoArray<AIBrain*> units;
  RStringCT name;
  RStringCT text;
};
// The same chat with a localized text and its arguments (191), without a length limit.
class LocalizedChatMessage {
public:
  int GetNetworkMessageType() const { return NMTLocalizedChat; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  int32_t channel = 0;
  AIBrain* sender = nullptr;
  AutoArray<AIBrain*> units;
  RStringCT name;
  AutoArray<NetworkLocalizedString> args;
};
// A radio message (13): its text, the spoken sentence and the class of the voice words; and one
// that plays a recorded wave (14).
class RadioChatMessage {
public:
  int GetNetworkMessageType() const { return NMTRadioChat; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  int32_t channel = 0;
  AIBrain* sender = nullptr;
  AutoArray<AIBrain*> units;
  RStringCT text;
  AutoArray<NetworkSentenceWord> sentence;
  RStringCT wordsClass;
};
class RadioChatWaveMessage {
public:
  int GetNetworkMessageType() const { return NMTRadioChatWave; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  int32_t channel = 0;
  AIBrain* sender = nullptr;
  AutoArray<AIBrain*> units;
  RStringCT senderName, wave;
};
// A unit's reaction to another's sentence (230): the two units, the topic, the reply and its
// arguments, each a name and a serialised value in the form of a public variable.
class KBReactMessage {
public:
  struct Argument {
    RStringCT name;
    AutoArray<uint8_t> value;
  };
  int GetNetworkMessageType() const { return NMTKBReact; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  AIBrain* from = nullptr;
  AIBrain* to = nullptr;
  RStringCT topic, message;
  AutoArray<Argument> arguments;
};

// A chat to send: the text cut to its first kChatTextLimit characters.
ChatMessage MakeChat(int channel, AIBrain* sender, const AutoArray<AIBrain*>& receivers, const RStringCT& name,
                     const RStringCT& text);

// A variable of an object (231) or of a group (235): the holder, the name and the serialised
// value (empty: no value).
class ObjectSetVariableMessage {
public:
  int GetNetworkMessageType() const { return NMTObjectSetVariable; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  Object* object = nullptr;
  RStringCT name;
  AutoArray<uint8_t> value;
};
class GroupSetVariableMessage {
public:
  int GetNetworkMessageType() const { return NMTGroupSetVariable; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  AIGroup* group = nullptr;
  RStringCT name;
  AutoArray<uint8_t> value;
};

// The public variable message to send for a name and the value the mission namespace holds
// (null when it holds none); false when nothing is sent: no value, a nil one, or one that
// cannot be serialised.
bool MakePublicVariable(const RStringCT& name, const GameValue* value, const GameState& state,
                        NetworkMessagePublicVariable& out);
// The object variable message for the value the object's space holds (null: none of that
// name); false when nothing is sent: no object, no such variable, or a value that cannot be
// serialised. A nil value goes as an empty value.
bool MakeObjectSetVariable(Object* object, const RStringCT& name, const GameValue* value, const GameState& state,
                           ObjectSetVariableMessage& out);
// A team member's variable (11): the member's two id words; false for no variable or a value
// without a single type.
bool MakeTeamMemberSetVariable(int32_t creator, int32_t id, const RStringCT& name, const GameValue* value,
                               const GameState& state, NetworkMessageTeamMemberSetVariable& out);

// A numbered command with serialised arguments (118), and a multiplayer event of one kind with
// its arguments (263), which shares its layout.
class NetworkCommandMessage {
public:
  explicit NetworkCommandMessage(int32_t type = NMTNetworkCommandMsg) : type_(type) {}
  int GetNetworkMessageType() const { return type_; }
  // The record must be an NMTNetworkCommandMsg or NMTVehMPEvent record.
  int TransferMsg(const MessageTransferContext& ctx);

  int32_t type = 0;
  AutoArray<uint8_t> content;

private:
  int32_t type_;
};
// The event message for the arguments; false (nothing sent) when they cannot be serialised.
bool MakeVehMPEvent(int kind, const GameValue& arguments, const GameState& state, NetworkCommandMessage& out);

// A shot fired by a weapon of this machine (38): the firing entity, the person who fired, the
// target, the muzzle's position and the shot's direction, the weapon's index, the fired
// magazine's id and the shot's visibility. False (nothing sent) without a magazine.
bool MakeFireWeapon(Entity* vehicle, Entity* gunner, Object* target, const Vector3& pos, const Vector3& dir,
                    int weapon, const Magazine* magazine, float visible, NetworkMessageFireWeapon& out);

// Units asked into a group (36): the group, the units (a unit without a network id goes as the
// null id, logged), the silent flag and the id the first one gets (-1: the next free).
class AskForJoinUnitsMessage {
public:
  int GetNetworkMessageType() const { return NMTAskForJoinUnits; }
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  AIGroup* join = nullptr;
  AutoArray<AIBrain*> units;
  bool silent = false;
  int32_t id = -1;
};

// A soldier's request to get in (26) or to change his place (29): one layout, the third item
// the crew position asked for or the action type of the change.
class AskForGetInMessage {
public:
  explicit AskForGetInMessage(int32_t type = NMTAskForGetIn) : type_(type) {}
  int GetNetworkMessageType() const { return type_; }
  // The record must be of this message's type.
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  Object* soldier = nullptr;
  Object* vehicle = nullptr;
  int32_t position = 0;
  Turret* turret = nullptr;
  int32_t cargoIndex = -1;

private:
  int32_t type_;
};

// A player's switch from one person to another: the ask (227), the server's answer (228) and
// the client's finish (229) share the first five items.
class TeamSwitchMessage {
public:
  explicit TeamSwitchMessage(int32_t type = NMTAskForTeamSwitch) : type_(type) {}
  int GetNetworkMessageType() const { return type_; }
  // The record must be of this message's type.
  int TransferMsg(const MessageTransferContext& ctx, const GameObjectResolver& objects);

  int32_t player = 0;
  Object* from = nullptr;
  Object* to = nullptr;
  Object* killer = nullptr;
  bool respawn = false;
  bool result = true;                // 228
  AIGroup* fromGroup = nullptr;      // 229
  AIBrain* fromLeader = nullptr;     // 229

private:
  int32_t type_;
};

// A deleted command (65) by its network id; false (nothing sent) for a command without one.
bool MakeDeleteCommand(const NetworkId& command, const NetworkIdField& subgroup, NetworkMessageDeleteCommand& out);

// The pool asks (164, 165, 166) of the asking unit, named by its person's network id ({0, 0}
// without a unit).
void MakePoolAskWeapon(AIBrain* unit, const RStringCT& weapon, int slot, bool useBackpack, NetworkMessagePoolWeapon& out);
void MakePoolAskMagazine(AIBrain* unit, const RStringCT& type, int slot, bool useBackpack,
                         NetworkMessagePoolAskMagazine& out);
void MakePoolAskBackpack(AIBrain* unit, const RStringCT& name, NetworkMessagePoolAskBackpack& out);

// What a client's camera shows, as the camera position object reads it when it sends.
struct ClientCameraView {
  bool sceneHasCamera = false;
  // The world's camera object is the player's own person.
  bool throughOwnPerson = false;
  bool cameraOverride = false;
  Vector3 position{0.0f, 0.0f, 0.0f};
};
// The camera position of one player (267 creation, 268 update), a network object of every
// client: its player's transport id and camera position.
class ClientCameraPositionObject {
public:
  int GetNetworkMessageType(int messageClass) const {
    return messageClass == NMCCreate ? NMTCreateClientCameraPosition : NMTUpdateClientCameraPosition;
  }
  // The object's items, then the creation's id or the update's position: sending takes the
  // position from `view` (the no-position value when there is no camera, or when the player
  // looks through his own person without an override); receiving stores it and, when it is a
  // position, hands it to `voicePosition` (player id, position).
  int TransferMsg(MessageTransferContext& ctx, const ClientCameraView& view,
                  void (*voicePosition)(int32_t player, const Vector3& position));
  // "ClientCameraPositionObject: dpnid = %x".
  std::string GetDebugName() const;

  int32_t creator = 0, id = 0;
  int32_t dpnid = 0;
  Vector3 position{kNoCameraCoordinate, kNoCameraCoordinate, kNoCameraCoordinate};
};

// The server's statistics of the creation and deletion messages that later ones replaced: the
// total, then per type 0..275 with a count the count and "Type_<id>", then a blank line; at most
// kOverriddenDumpLimit bytes. Types above 275 are not counted.
constexpr size_t kOverriddenDumpLimit = 70656;
std::string DumpOverriddenStatistics(const AutoArray<int32_t>& overriddenTypes);
