// The soldier's update messages: formats, errors and the transfer between message and soldier.

#include <cmath>

#include "entity/entity_services.hpp"
#include "entity/network/replication_services.hpp"
#include "net/messages/network_compression.hpp"
#include "net/messages/network_message_codec.hpp"
#include "script/values/game_value.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_messages.hpp"

namespace {

// Turns a received network id into an object for every soldier in the process. It is null until
// SetNetworkObjectResolver is called; while it is null, received flag carriers and ladder
// buildings are not applied and the soldier keeps the ones he has. Sending does not use it.
Man::NetworkObjectResolver gManObjectResolver = nullptr;
// The session's client state while playing.
constexpr int kClientStateInGame = 10;

// A null object is written as the parts of a default NetworkId. ResolveManReference takes a
// default NetworkIdField to mean "no object", so the two defaults must agree for a null to arrive
// as a null.
NetworkIdField ManIdFieldOf(const Object* object) {
  const NetworkId id = object ? object->GetNetworkId() : NetworkId();
  return NetworkIdField{id.creator, id.id};
}

// The received reference into the link: found only, and left as it is without a resolver.
template <class Link>
void ResolveManReference(const NetworkIdField& id, Link& link) {
  if (!gManObjectResolver) return;
  // The empty id clears the link without asking the resolver. Otherwise the resolver's answer
  // replaces the old target, even when that answer is null.
  link = id == NetworkIdField() ? nullptr : gManObjectResolver(id);
}

// Compares move names without regard to ASCII case, so a difference in case alone does not cost
// 100 points of error. "Stand" equals "stand"; "Stand" and "StandUp" part at the sixth character,
// where the terminator 0 meets 'u'.
bool SameMoveName(const RStringCT& a, const RStringCT& b) {
  const char* x = a.CStr();
  const char* y = b.CStr();
  for (;; x++, y++) {
    const int cx = *x >= 'A' && *x <= 'Z' ? *x + ('a' - 'A') : *x;
    const int cy = *y >= 'A' && *y <= 'Z' ? *y + ('a' - 'A') : *y;
    if (cx != cy) return false;
    if (cx == 0) return true;
  }
}

// Weighs the difference between two records of the soldier's own fields. The weights repeat those
// given in ManUpdateFormat, so a change belongs in both places. Tiredness, the wanted speeds and
// the unit positions have weight 0 there and are left out here. Example: goggles switched and the
// ladder position moved from 0.2 to 0.5 give 10 + 10 * 0.3 = 13.
float ManFieldsError(const NetworkMessageUpdateMan& a, const NetworkMessageUpdateMan& b) {
  float error = 0.0f;
  if (!(a.flagCarrier == b.flagCarrier)) error += 100.0f;
  error += 0.1f * std::fabs(a.hideBodyWanted - b.hideBodyWanted);
  if (a.nvg != b.nvg) error += 10.0f;
  if (!(a.ladderBuilding == b.ladderBuilding)) error += 100.0f;
  if (a.ladderIndex != b.ladderIndex) error += 10.0f;
  error += 10.0f * std::fabs(a.ladderPosition - b.ladderPosition);
  if (a.irWanted != b.irWanted) error += 10.0f;
  if (a.lightWanted != b.lightWanted) error += 10.0f;
  return error;
}

// Nine angles each off by 0.1 add only 0.1 * 0.9 = 0.09, while a different move or gesture adds
// 100, so an animation change far outweighs small aiming movements.
float ManPositionFieldsError(const NetworkMessageUpdatePositionMan& a, const NetworkMessageUpdatePositionMan& b) {
  float error = 0.1f * (std::fabs(a.gunXRotWanted - b.gunXRotWanted) + std::fabs(a.gunYRotWanted - b.gunYRotWanted) +
                        std::fabs(a.headXRotWanted - b.headXRotWanted) + std::fabs(a.headYRotWanted - b.headYRotWanted) +
                        std::fabs(a.lookXRotWanted - b.lookXRotWanted) + std::fabs(a.lookYRotWanted - b.lookYRotWanted) +
                        std::fabs(a.headXRotWantedCont - b.headXRotWantedCont) +
                        std::fabs(a.headYRotWantedCont - b.headYRotWantedCont) +
                        std::fabs(a.leanZRotWanted - b.leanZRotWanted));
  if (!SameMoveName(a.move, b.move)) error += 100.0f;
  if (!SameMoveName(a.gesture, b.gesture)) error += 100.0f;
  return error;
}

}  // namespace

// The name is built on the first call and lives until the program ends, so callers may keep the
// reference.
const RStringCT& StandMoveName() {
  static const RStringCT name("Stand");
  return name;
}

// A record of another type counts as no difference and gives 0. BrainError covers the inherited
// fields and ManFieldsError those added here.
float NetworkMessageUpdateMan::CalculateError(const NetworkMessage& other) const {
  const auto* o = dynamic_cast<const NetworkMessageUpdateMan*>(&other);
  return o ? BrainError(*o) + ManFieldsError(*this, *o) : 0.0f;
}

float NetworkMessageUpdatePositionMan::CalculateError(const NetworkMessage& other) const {
  const auto* o = dynamic_cast<const NetworkMessageUpdatePositionMan*>(&other);
  return o ? PositionError(*o) + ManPositionFieldsError(*this, *o) : 0.0f;
}

// Built once, on the first call, as a copy of the person's format with the soldier's items
// appended. Later calls return the same object, so its address can be registered.
const NetworkMessageFormatBase& ManUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f = PersonUpdateFormat();
    using U = NetworkMessageUpdateMan;
    // The count is taken before anything is added, so it is the index of the first item added
    // below. Moving this call down would pass a different index.
    f.CompressFrom(f.NItems());
    // The last two arguments follow ManFieldsError: 2 goes with a weighted absolute difference, 1
    // with a fixed cost when the values differ, and 0 with fields that add no error.
    f.AddFloat("hideBodyWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 0.1f);
    f.AddFloat("tired", NDTFloat, NCTFloat0To1, 0.0f, "", 0, 0.0f);
    f.AddFloat("walkSpeedWanted", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddFloat("sideSpeedWanted", NDTFloat, NCTNone, 0.0f, "", 0, 0.0f);
    f.AddInt("unitPosCommanded", NDTInteger, NCTSmallUnsigned, 3, "", 0, 0.0f);
    f.AddInt("unitPosScripted", NDTInteger, NCTSmallUnsigned, 3, "", 0, 0.0f);
    f.Add("flagCarrier", NDTNetworkId, NCTNone, "", 1, 100.0f);
    f.AddBool("nvg", NDTBool, NCTNone, false, "", 1, 10.0f);
    f.Add("ladderBuilding", NDTNetworkId, NCTNone, "", 1, 100.0f);
    // The default index is -1, hence the signed compression here where the unit positions use the
    // unsigned one.
    f.AddInt("ladderIndex", NDTInteger, NCTSmallSigned, -1, "", 1, 10.0f);
    f.AddFloat("ladderPosition", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 10.0f);
    f.AddBool("irWanted", NDTBool, NCTNone, false, "", 1, 10.0f);
    f.AddBool("lightWanted", NDTBool, NCTNone, false, "", 1, 10.0f);
    // Items are tied to record fields by name, so each string must match the one used when the
    // item was added above.
    f.BindItemOffset("hideBodyWanted", MessageFieldOffset(&U::hideBodyWanted));
    f.BindItemOffset("tired", MessageFieldOffset(&U::tired));
    f.BindItemOffset("walkSpeedWanted", MessageFieldOffset(&U::walkSpeedWanted));
    f.BindItemOffset("sideSpeedWanted", MessageFieldOffset(&U::sideSpeedWanted));
    f.BindItemOffset("unitPosCommanded", MessageFieldOffset(&U::unitPosCommanded));
    f.BindItemOffset("unitPosScripted", MessageFieldOffset(&U::unitPosScripted));
    f.BindItemOffset("flagCarrier", MessageFieldOffset(&U::flagCarrier));
    f.BindItemOffset("nvg", MessageFieldOffset(&U::nvg));
    f.BindItemOffset("ladderBuilding", MessageFieldOffset(&U::ladderBuilding));
    f.BindItemOffset("ladderIndex", MessageFieldOffset(&U::ladderIndex));
    f.BindItemOffset("ladderPosition", MessageFieldOffset(&U::ladderPosition));
    f.BindItemOffset("irWanted", MessageFieldOffset(&U::irWanted));
    f.BindItemOffset("lightWanted", MessageFieldOffset(&U::lightWanted));
    return f;
  }();
  return format;
}

// Starts from the entity's position items rather than from a person format, then adds the
// soldier's angles and his two animation names.
const NetworkMessageFormatBase& ManPositionFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdatePosition, f);
    Entity::BindPositionFormat(f);
    using P = NetworkMessageUpdatePositionMan;
    f.CompressFrom(f.NItems());
    // These eight angles share compression, default and weight, so one table both adds and binds
    // them. The lean is added separately because it is compressed as a value from -1 to 1.
    const struct {
      const char* name;
      float P::*field;
    } angles[] = {{"gunXRotWanted", &P::gunXRotWanted},           {"gunYRotWanted", &P::gunYRotWanted},
                  {"headXRotWanted", &P::headXRotWanted},         {"headYRotWanted", &P::headYRotWanted},
                  {"lookXRotWanted", &P::lookXRotWanted},         {"lookYRotWanted", &P::lookYRotWanted},
                  {"headXRotWantedCont", &P::headXRotWantedCont}, {"headYRotWantedCont", &P::headYRotWantedCont}};
    for (const auto& angle : angles) {
      f.AddFloat(angle.name, NDTFloat, NCTFloatAngle, 0.0f, "", 2, 0.1f);
      f.BindItemOffset(angle.name, MessageFieldOffset(angle.field));
    }
    f.AddFloat("leanZRotWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 0.1f);
    f.BindItemOffset("leanZRotWanted", MessageFieldOffset(&P::leanZRotWanted));
    // Moves and gestures travel as names, not indices; the receiver looks each name up in its own
    // graph and has to cope with one it does not find.
    f.Add("move", NDTString, NCTStringMove, "", 1, 100.0f);
    f.BindItemOffset("move", MessageFieldOffset(&P::move));
    f.Add("gesture", NDTString, NCTStringMove, "", 1, 100.0f);
    f.BindItemOffset("gesture", MessageFieldOffset(&P::gesture));
    return f;
  }();
  return format;
}

// Registers both record kinds. The pairing of message class and message type must match
// Man::GetNetworkMessageType. The format pointers stay valid because both formats are function
// statics.
void RegisterManMessages() {
  UpdateMessageKind update;
  update.format = &ManUpdateFormat();
  // Every field of the records has its initializer: a new record is built by them alone, not
  // cleared as a whole first.
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateMan); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateMan, update);
  UpdateMessageKind position;
  position.format = &ManPositionFormat();
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionMan); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionMan, position);
}

// Returns the resolver that was set before, so a caller can put it back afterwards. Passing null
// turns reference resolving off.
Man::NetworkObjectResolver Man::SetNetworkObjectResolver(NetworkObjectResolver resolver) {
  NetworkObjectResolver previous = gManObjectResolver;
  gManObjectResolver = resolver;
  return previous;
}

int Man::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateMan;
  if (messageClass == NMCUpdatePosition) return NMTUpdatePositionMan;
  return Person::GetNetworkMessageType(messageClass);
}

// Moves state between soldier and record in the direction the context gives. The base class goes
// first; if it fails with anything but TMNotFound, or the record is not the soldier's type, its
// result is returned and the soldier's own fields stay untouched. Once they are handled the result
// is TMOK, even if the base reported TMNotFound.
int Man::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  const auto ok = [](int err) { return err == TMOK || err == TMNotFound; };
  if (context.GetClass() == NMCUpdateGeneric) {
    auto* update = dynamic_cast<NetworkMessageUpdateMan*>(context.GetMessage());
    if (const int err = Person::TransferMsg(context); !ok(err) || !update) return err;
    if (sending) {
      update->hideBodyWanted = hideBodyWanted;
      update->tired = tired;
      update->walkSpeedWanted = walkSpeedWanted;
      update->sideSpeedWanted = sideSpeedWanted;
      update->unitPosCommanded = unitPosCommanded;
      update->unitPosScripted = unitPosScripted;
      update->flagCarrier = ManIdFieldOf(GetFlagCarrier());
      update->nvg = nvg;
      update->ladderBuilding = ManIdFieldOf(ladderBuilding.GetLink());
      update->ladderIndex = ladderIndex;
      update->ladderPosition = ladderPosition;
      update->irWanted = ir;
      update->lightWanted = lightWanted;
      return TMOK;
    }
    // The wanted speeds stay the copy's own: its prediction makes them.
    hideBodyWanted = update->hideBodyWanted;
    tired = update->tired;
    unitPosCommanded = update->unitPosCommanded;
    unitPosScripted = update->unitPosScripted;
    // The flag carrier is set through a method, so the reference is resolved into a temporary link
    // first. Without this check a missing resolver would leave that link empty and take the flag
    // away. An object that is not an EntityAI also ends up as null.
    if (gManObjectResolver) {
      SoftLink<Object> flag;
      ResolveManReference(update->flagCarrier, flag);
      SetFlagCarrier(dynamic_cast<EntityAI*>(flag.GetLink()));
    }
    nvg = update->nvg;
    ResolveManReference(update->ladderBuilding, ladderBuilding);
    ladderIndex = update->ladderIndex;
    ladderPosition = update->ladderPosition;
    ir = update->irWanted;
    lightWanted = update->lightWanted;
    return TMOK;
  }
  if (context.GetClass() == NMCUpdatePosition) {
    auto* position = dynamic_cast<NetworkMessageUpdatePositionMan*>(context.GetMessage());
    if (const int err = Person::TransferMsg(context); !ok(err) || !position) return err;
    const struct {
      float NetworkMessageUpdatePositionMan::*field;
      float Man::*value;
    } angles[] = {{&NetworkMessageUpdatePositionMan::gunXRotWanted, &Man::gunXRotWanted},
                  {&NetworkMessageUpdatePositionMan::gunYRotWanted, &Man::gunYRotWanted},
                  {&NetworkMessageUpdatePositionMan::headXRotWanted, &Man::headXRotWanted},
                  {&NetworkMessageUpdatePositionMan::headYRotWanted, &Man::headYRotWanted},
                  {&NetworkMessageUpdatePositionMan::lookXRotWanted, &Man::lookXRotWanted},
                  {&NetworkMessageUpdatePositionMan::lookYRotWanted, &Man::lookYRotWanted},
                  {&NetworkMessageUpdatePositionMan::headXRotWantedCont, &Man::headXRotWantedCont},
                  {&NetworkMessageUpdatePositionMan::headYRotWantedCont, &Man::headYRotWantedCont},
                  {&NetworkMessageUpdatePositionMan::leanZRotWanted, &Man::leanZRotWanted}};
    // One call per angle serves both directions, so sending and receiving cannot drift apart. It
    // runs before the IsFree check below, so the angles are received even when the move and
    // gesture are not.
    for (const auto& angle : angles) context.TransferFloat(position->*angle.field, this->*angle.value);
    const ManType* type = GetManType();
    const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
    const MovesTypeGestureMan* gestures = type ? type->GetGesturesType() : nullptr;
    if (sending) {
      // Without a graph the name is empty, which the receiver takes as "leave the move alone".
      position->move = graph ? RStringCT(graph->GetMoveName(GetCurrentMove())) : RStringCT();
      position->gesture = RStringCT();
      // A gesture is named only while its factor is above 0. Otherwise the name stays empty, and
      // the receiver then keeps whatever gesture it has rather than stopping it.
      if (gestures && gestureFactor > 0.0f) {
        position->gesture = RStringCT(gestures->GetMoveName(GesturesBlend().primary.move.id));
      }
      return TMOK;
    }
    // A soldier who is not free takes neither speeds nor animation from the record; his placement
    // is still refreshed for the new angles.
    if (!IsFree()) {
      RefreshPlacement();
      return TMOK;
    }
    // A smoothed copy wants the speed its received record moves it at, in his own frame.
    const auto* state = DynCast<const EntityVisualState>(GetVisualState());
    // The correction's speed is in world axes and is turned into the soldier's own: z becomes the
    // walking speed and x the sideways speed. Without a correction or a visual state both keep
    // their values.
    if (const RemoteCorrection* record = GetRemoteCorrection(); record && state) {
      const Vector3 local = state->DirectionWorldToModel(record->speed);
      walkSpeedWanted = local.z;
      sideSpeedWanted = local.x;
    }
    // In game, a received move is set as a target to be reached through the graph; in any other
    // client state the soldier is switched to it directly.
    const bool inGame = GReplicationServices().GetClientState() == kClientStateInGame;
    if (graph && !position->move.IsEmpty()) {
      const int move = graph->GetMoveIndex(position->move.CStr());
      if (inGame) {
        // An unknown name is ignored: the graph is asked only for moves it has.
        if (move >= 0) {
          const bool queued = Moves().GetQueue().Size() > 0;
          // Remembered before SetTarget, which may change the queue. With three queued moves this
          // is the one at index 2; -1 stands for an empty queue.
          const int lastQueued = queued ? Moves().GetQueue()[Moves().GetQueue().Size() - 1].id : -1;
          bool changed = false;
          const bool taken = Moves().SetTarget(MovesBlend(), *graph, changed, MoveRef(move), false);
          const MoveInfoBase* wanted = graph->GetMoveInfo(move);
          const MoveInfoBase* current = graph->GetMoveInfo(GetCurrentMove());
          // When a terminal move is refused while the current one is not terminal, the last move
          // queued before the attempt is set as target again, so the refusal does not lose where
          // he was heading.
          if (!taken && queued && wanted && wanted->terminal && !(current && current->terminal)) {
            Moves().SetTarget(MovesBlend(), *graph, changed, MoveRef(lastQueued), false);
          }
          // The script arguments are built only if the move changed and someone listens. The name
          // passed is that of the current move at this point, which may differ from the one
          // received.
          if (changed && HasEventHandlers(EEAnimChanged)) {
            GameArrayType args;
            args.Add(GEntityServices().ObjectScriptValue(this));
            args.Add(GameValue(RStringCT(GetCurrentMoveName(*graph))));
            PostEvent(EEAnimChanged, GameValue(args));
          }
        }
      } else {
        // Outside the game an unknown name falls back to the default move, whereas in game it is
        // ignored.
        Moves().SwitchMove(MovesBlend(), *graph, MoveRef(move >= 0 ? move : DefaultMove()));
      }
    }
    if (gestures && !position->gesture.IsEmpty()) {
      const int gesture = gestures->GetMoveIndex(position->gesture.CStr());
      if (gesture >= 0) {
        // With no gesture playing (id below 0) there is nothing to lead over from, so the gesture
        // is switched on directly. Otherwise it becomes the target, and unlike a move it posts no
        // event.
        if (!inGame || GesturesBlend().primary.move.id < 0) {
          Gestures().SwitchMove(GesturesBlend(), *gestures, MoveRef(gesture));
        } else {
          bool changed = false;
          Gestures().SetTarget(GesturesBlend(), *gestures, changed, MoveRef(gesture), false);
        }
      }
    }
    // Comes last, so that it sees the new angles, move and gesture together.
    RefreshPlacement();
    return TMOK;
  }
  return Person::TransferMsg(context);
}

// Adds the soldier's own differences to the base error by filling a fresh record through
// TransferMsg and comparing it with the last one sent. If that record has another type or the
// transfer does not return TMOK, only the base error counts.
float Man::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Person::CalculateError(messageClass, lastSent, nowMs);
  // TransferMsg is not const because it also receives; the contexts below are made for sending,
  // which fills the record from the soldier.
  Man& self = const_cast<Man&>(*this);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* last = dynamic_cast<const NetworkMessageUpdateMan*>(&lastSent)) {
      Ref<NetworkMessageUpdateMan> current = new NetworkMessageUpdateMan();
      MessageTransferContext send(current.GetRef(), NMCUpdateGeneric, true);
      // Compares with ManFieldsError rather than the record's CalculateError, which would add the
      // inherited fields' error on top of what Person::CalculateError has returned.
      if (self.TransferMsg(send) == TMOK) error += ManFieldsError(*current, *last);
    }
  } else if (messageClass == NMCUpdatePosition) {
    if (const auto* last = dynamic_cast<const NetworkMessageUpdatePositionMan*>(&lastSent)) {
      Ref<NetworkMessageUpdatePositionMan> current = new NetworkMessageUpdatePositionMan();
      MessageTransferContext send(current.GetRef(), NMCUpdatePosition, true);
      if (self.TransferMsg(send) == TMOK) error += ManPositionFieldsError(*current, *last);
    }
  }
  return error;
}
