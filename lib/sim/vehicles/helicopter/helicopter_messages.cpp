// The helicopter's three network messages: their formats, errors and transfers, and the
// creation of a helicopter from a received creation message.

#include "sim/vehicles/helicopter/helicopter_messages.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Moves a helicopter's state between the live object and its message records, in both directions.
// RegisterHelicopterMessages ties each message number to a format and a record factory; the
// formats come from DeclareFormat, which names the items, and HelicopterFormats, which binds those
// names to record fields. TransferMsg then fills a record when sending, or checks its values and
// takes them when receiving. A received creation passes through CreateReceivedHelicopter first,
// which makes the entity before the helicopter's own item is applied. The error functions measure
// how far the present state has moved from the last record sent, with the weights that
// DeclareFormat gives the items.
template <class Record>
Record* HeliRecordOf(MessageTransferContext& context) {
  // Gives null when the context holds a record of another class, so a caller must test the result
  // before use; TransferMsg does so in each of its three cases.
  return dynamic_cast<Record*>(context.GetMessage());
}

// Infinity and NaN give the fallback, which callers set to the present value, while finite values
// are clamped: with the range 0 to 1, 1.7 becomes 1 and NaN keeps the old speed. The finite test
// has to come first, since std::clamp would hand a NaN through.
float HeliFinite(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
// All or nothing: one component that is not finite rejects the whole vector, so old and new
// components are never mixed. Finite components are not limited in size.
Vector3 HeliFiniteVector(const Vector3& v, const Vector3& fallback) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : fallback;
}

// Each format is declared first and then bound, base items before the helicopter's own. An item's
// name must be spelled the same here, in DeclareFormat and for the matching record field, because
// the string is what joins them; a new item needs an entry in both places.
struct HelicopterFormats {
  NetworkMessageFormatBase create, update, position;
  HelicopterFormats() {
    HelicopterAuto::DeclareFormat(NMCCreate, create);
    Entity::BindCreateFormat(create);
    create.BindItemOffset("rotorSpeed", MessageFieldOffset(&NetworkMessageCreateHelicopter::rotorSpeed));

    // This update takes the transport's binding, while the creation and position formats take the
    // entity's.
    HelicopterAuto::DeclareFormat(NMCUpdateGeneric, update);
    BindTransportUpdateFormat(update);
    using U = NetworkMessageUpdateHelicopter;
    update.BindItemOffset("rotorSpeedWanted", MessageFieldOffset(&U::rotorSpeedWanted));
    update.BindItemOffset("state", MessageFieldOffset(&U::state));
    update.BindItemOffset("pilotHeight", MessageFieldOffset(&U::pilotHeight));
    update.BindItemOffset("pilotSpeed", MessageFieldOffset(&U::pilotSpeed));
    update.BindItemOffset("stopMode", MessageFieldOffset(&U::stopMode));
    update.BindItemOffset("stopResult", MessageFieldOffset(&U::stopResult));
    update.BindItemOffset("stopPosition", MessageFieldOffset(&U::stopPosition));
    update.BindItemOffset("pilotSpeedHelper", MessageFieldOffset(&U::pilotSpeedHelper));
    update.BindItemOffset("pilotHeightHelper", MessageFieldOffset(&U::pilotHeightHelper));
    update.BindItemOffset("pilotDirHelper", MessageFieldOffset(&U::pilotDirHelper));
    update.BindItemOffset("pilotGear", MessageFieldOffset(&U::pilotGear));
    update.BindItemOffset("hoveringAutopilot", MessageFieldOffset(&U::hoveringAutopilot));

    HelicopterAuto::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
    using P = NetworkMessageUpdatePositionHelicopter;
    position.BindItemOffset("backRotorWanted", MessageFieldOffset(&P::backRotorWanted));
    position.BindItemOffset("mainRotorWanted", MessageFieldOffset(&P::mainRotorWanted));
    position.BindItemOffset("cyclicForwardWanted", MessageFieldOffset(&P::cyclicForwardWanted));
    position.BindItemOffset("cyclicAsideWanted", MessageFieldOffset(&P::cyclicAsideWanted));
    position.BindItemOffset("rotorDiveWanted", MessageFieldOffset(&P::rotorDiveWanted));
    position.BindItemOffset("bankWanted", MessageFieldOffset(&P::bankWanted));
    position.BindItemOffset("diveWanted", MessageFieldOffset(&P::diveWanted));
    position.BindItemOffset("pilotHeading", MessageFieldOffset(&P::pilotHeading));
    position.BindItemOffset("pilotDive", MessageFieldOffset(&P::pilotDive));
  }
};

// Built on the first call and kept until the program ends. Registration stores pointers to its
// three members, so the object must not become a temporary or a local copy.
const HelicopterFormats& HeliFormats() {
  static const HelicopterFormats formats;
  return formats;
}

// A helicopter from a creation message: the entity framework's creation (its list, name and id
// rules), then the helicopter's own item.
Ref<Entity> CreateReceivedHelicopter(NetworkMessage& message, const NetworkObjectFinder&) {
  auto* create = dynamic_cast<NetworkMessageCreateHelicopter*>(&message);
  if (!create) return Ref<Entity>();
  // The false marks the context as receiving. The same context serves the entity's creation and
  // the helicopter's transfer below, so both read one record.
  MessageTransferContext context(create, NMCCreate, false);
  Ref<Entity> entity = Entity::CreateFromMessage(context);
  auto* heli = DynCast<HelicopterAuto>(entity.GetRef());
  // Covers two cases: no entity was made, which returns quietly, and an entity of another class
  // was made, which is logged with the type name from the message. Either way the caller gets an
  // empty reference.
  if (!heli) {
    if (entity) LogMessage("Helicopter message of %s, which is no helicopter", create->type.CStr());
    return Ref<Entity>();
  }
  if (heli->TransferMsg(context) != TMOK) return Ref<Entity>();
  return entity;
}

}  // namespace

// The helicopter's items alone, without the base's share; both the record's and the live
// helicopter's CalculateError add it to their base error. Numbers count by distance and modes or
// flags by a fixed amount. Example: a wanted rotor speed of 0.7 against 0.2 gives 5, and a changed
// state adds 100, for 105 in all.
float HelicopterUpdateError(const NetworkMessageUpdateHelicopter& a, const NetworkMessageUpdateHelicopter& b) {
  float error = 10.0f * std::fabs(a.rotorSpeedWanted - b.rotorSpeedWanted);
  // The states are labels, so the gap between their numbers means nothing: going from 0 to 1 costs
  // as much as from 0 to 4.
  if (a.state != b.state) error += 100.0f;
  error += 10.0f * std::fabs(a.pilotHeight - b.pilotHeight);
  error += a.pilotSpeed.Distance(b.pilotSpeed);
  if (a.stopMode != b.stopMode) error += 100.0f;
  if (a.stopResult != b.stopResult) error += 100.0f;
  // A stop position moved by 50 adds 5, whereas the same change in pilotHeight would add 500.
  error += 0.1f * a.stopPosition.Distance(b.stopPosition);
  if (a.pilotSpeedHelper != b.pilotSpeedHelper) error += 10.0f;
  if (a.pilotHeightHelper != b.pilotHeightHelper) error += 10.0f;
  if (a.pilotDirHelper != b.pilotDirHelper) error += 10.0f;
  if (a.pilotGear != b.pilotGear) error += 100.0f;
  if (a.hoveringAutopilot != b.hoveringAutopilot) error += 100.0f;
  return error;
}

// One weight of 10 over the sum of nine absolute differences, so small changes add up: 0.1 on the
// back rotor and 0.2 on the dive give 3. Swapping a and b does not change the result.
float HelicopterPositionError(const NetworkMessageUpdatePositionHelicopter& a,
                              const NetworkMessageUpdatePositionHelicopter& b) {
  return 10.0f * (std::fabs(a.backRotorWanted - b.backRotorWanted) + std::fabs(a.mainRotorWanted - b.mainRotorWanted) +
                  std::fabs(a.cyclicForwardWanted - b.cyclicForwardWanted) +
                  std::fabs(a.cyclicAsideWanted - b.cyclicAsideWanted) +
                  std::fabs(a.rotorDiveWanted - b.rotorDiveWanted) + std::fabs(a.bankWanted - b.bankWanted) +
                  std::fabs(a.diveWanted - b.diveWanted) + std::fabs(a.pilotHeading - b.pilotHeading) +
                  std::fabs(a.pilotDive - b.pilotDive));
}

float NetworkMessageUpdateHelicopter::CalculateError(const NetworkMessage& other) const {
  // Records of different kinds cannot be compared and count as no error. The test also makes the
  // static_cast below valid, so it has to stay ahead of it.
  if (other.GetNetworkMessageType() != NMTUpdateHelicopter) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateHelicopter&>(other);
  float error = TransportError(o);
  return error + HelicopterUpdateError(*this, o);
}

float NetworkMessageUpdatePositionHelicopter::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdatePositionHelicopter) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdatePositionHelicopter&>(other);
  // Orientation is compared by its up and forward vectors; for a rotation these two fix the third
  // axis, so that one need not be added.
  float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                orientation.Direction().Distance(o.orientation.Direction());
  if (prec != o.prec) error += 10.0f;
  return error + HelicopterPositionError(*this, o);
}

// The item lists of the three message classes, laid on top of the transport's. The last argument
// of each item is its error weight and must agree with HelicopterUpdateError and
// HelicopterPositionError. The defaults repeat the initial values of the record fields, for
// instance 2 for stopResult and true for the height and direction helpers.
void HelicopterAuto::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  switch (messageClass) {
    case NMCCreate:
      format.AddFloat("rotorSpeed", NDTFloat, NCTFloat0To1, 0.0f, "", 0, 0.0f);
      break;
    case NMCUpdateGeneric:
      format.AddFloat("rotorSpeedWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 10.0f);
      format.AddInt("state", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
      format.AddFloat("pilotHeight", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      format.AddVector3("pilotSpeed", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 1.0f);
      format.AddInt("stopMode", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
      format.AddInt("stopResult", NDTInteger, NCTSmallUnsigned, 2, "", 1, 100.0f);
      format.AddVector3("stopPosition", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 0.1f);
      format.AddBool("pilotSpeedHelper", NDTBool, NCTNone, false, "", 1, 10.0f);
      format.AddBool("pilotHeightHelper", NDTBool, NCTNone, true, "", 1, 10.0f);
      format.AddBool("pilotDirHelper", NDTBool, NCTNone, true, "", 1, 10.0f);
      format.AddBool("pilotGear", NDTBool, NCTNone, false, "", 1, 100.0f);
      format.AddBool("hoveringAutopilot", NDTBool, NCTNone, false, "", 1, 100.0f);
      break;
    case NMCUpdatePosition:
      // These seven share type, range and weight. pilotHeading stands apart because it is an angle
      // and takes another compression.
      for (const char* name : {"backRotorWanted", "mainRotorWanted", "cyclicForwardWanted", "cyclicAsideWanted",
                               "rotorDiveWanted", "bankWanted", "diveWanted"}) {
        format.AddFloat(name, NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      }
      format.AddFloat("pilotHeading", NDTFloat, NCTFloatMostlyAngle, 0.0f, "", 2, 10.0f);
      format.AddFloat("pilotDive", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      break;
    default:
      break;
  }
}

// The numbers must be those under which RegisterHelicopterMessages installs the formats, and those
// which the records themselves return.
int HelicopterAuto::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCCreate:
      return NMTCreateHelicopter;
    case NMCUpdateGeneric:
      return NMTUpdateHelicopter;
    case NMCUpdatePosition:
      return NMTUpdatePositionHelicopter;
    default:
      return Helicopter::GetNetworkMessageType(messageClass);
  }
}

// One function for both directions, so the sending and receiving lists of a case have to be kept
// in step. The base class transfers first where it is called, and if it fails the helicopter's own
// fields stay as they were.
int HelicopterAuto::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  // A base result of TMNotFound is accepted like TMOK, so the helicopter's items are still
  // transferred; other results end the transfer and are passed on.
  const auto ok = [](int err) { return err == TMOK || err == TMNotFound; };
  HelicopterVisualState* vs = HeliState();
  switch (context.GetClass()) {
    case NMCCreate: {
      auto* create = HeliRecordOf<NetworkMessageCreateHelicopter>(context);
      // A creation record of another class is left wholly to the base, unlike the two updates,
      // which answer TMGeneric.
      if (!create) return Helicopter::TransferMsg(context);
      if (sending) {
        // The base runs here when sending only. On receipt, CreateReceivedHelicopter has already
        // had the entity framework read the base part from the same context.
        if (const int err = Helicopter::TransferMsg(context); !ok(err)) return err;
        create->rotorSpeed = vs ? vs->rotorSpeed : 0.0f;
      } else if (vs) {
        // Without a visual state the received speed is dropped and the transfer still succeeds.
        vs->rotorSpeed = HeliFinite(create->rotorSpeed, 0.0f, 1.0f, vs->rotorSpeed);
      }
      return TMOK;
    }
    case NMCUpdateGeneric: {
      auto* update = HeliRecordOf<NetworkMessageUpdateHelicopter>(context);
      if (!update) return TMGeneric;
      // Runs before either branch below, so both rely on the base items having been handled.
      if (const int err = Helicopter::TransferMsg(context); !ok(err)) return err;
      if (sending) {
        update->rotorSpeedWanted = rotorSpeedWanted;
        // The enums travel as plain integers; the receiving side checks their range before casting
        // back.
        update->state = static_cast<int32_t>(state);
        update->pilotHeight = pilotHeight;
        update->pilotSpeed = pilotSpeed;
        update->stopMode = static_cast<int32_t>(stopMode);
        update->stopResult = static_cast<int32_t>(stopResult);
        update->stopPosition = stopPosition;
        update->pilotSpeedHelper = pilotSpeedHelper;
        update->pilotHeightHelper = pilotHeightHelper;
        update->pilotDirHelper = pilotDirHelper;
        update->pilotGear = pilotGear;
        update->hoveringAutopilot = hoveringAutopilot;
        return TMOK;
      }
      // A peer's values outside what the pilots could set are not taken.
      rotorSpeedWanted = HeliFinite(update->rotorSpeedWanted, 0.0f, 1.0f, rotorSpeedWanted);
      // A number outside 0 to 4 leaves the present state alone instead of being clamped, since the
      // nearest label would be a different order: 7 does not become 4. The limits follow the enum,
      // so a new state needs a higher bound here or receivers will ignore it. stopMode and
      // stopResult work alike.
      if (update->state >= 0 && update->state <= 4) state = static_cast<HelicopterAutopilotState>(update->state);
      pilotHeight = HeliFinite(update->pilotHeight, -100000.0f, 100000.0f, pilotHeight);
      pilotSpeed = HeliFiniteVector(update->pilotSpeed, pilotSpeed);
      if (update->stopMode >= 0 && update->stopMode <= 3) stopMode = static_cast<StopMode>(update->stopMode);
      if (update->stopResult >= 0 && update->stopResult <= 2) stopResult = static_cast<StopResult>(update->stopResult);
      stopPosition = HeliFiniteVector(update->stopPosition, stopPosition);
      pilotSpeedHelper = update->pilotSpeedHelper;
      pilotHeightHelper = update->pilotHeightHelper;
      pilotDirHelper = update->pilotDirHelper;
      pilotGear = update->pilotGear;
      hoveringAutopilot = update->hoveringAutopilot;
      // The first update shows the rotor at the speed the owner wants, so that a helicopter
      // met in flight does not spin up.
      if (!receivedUpdate && vs) vs->rotorSpeed = rotorSpeedWanted;
      // Set after the test above, so that later updates change the wanted speed without making the
      // drawn rotor jump.
      receivedUpdate = true;
      return TMOK;
    }
    case NMCUpdatePosition: {
      auto* position = HeliRecordOf<NetworkMessageUpdatePositionHelicopter>(context);
      if (!position) return TMGeneric;
      const Matrix3 before = CurrentState().Orientation();
      // From here a failed base transfer leaves the control wishes and receivedPosition untouched.
      if (const int err = Helicopter::TransferMsg(context); !ok(err)) return err;
      (void)before;
      if (sending) {
        position->backRotorWanted = backRotorWanted;
        position->mainRotorWanted = mainRotorWanted;
        position->cyclicForwardWanted = cyclicForwardWanted;
        position->cyclicAsideWanted = cyclicAsideWanted;
        position->rotorDiveWanted = rotorDiveWanted;
        position->bankWanted = bankWanted;
        position->diveWanted = diveWanted;
        position->pilotHeading = pilotHeading;
        position->pilotDive = pilotDive;
        return TMOK;
      }
      backRotorWanted = HeliFinite(position->backRotorWanted, -1.0f, 1.0f, backRotorWanted);
      mainRotorWanted = HeliFinite(position->mainRotorWanted, -1.0f, 2.0f, mainRotorWanted);
      // The key pilot's forward wish reaches 3 + 2 = 5 with forward and fast forward both at 1,
      // which this range just admits.
      cyclicForwardWanted = HeliFinite(position->cyclicForwardWanted, -5.0f, 5.0f, cyclicForwardWanted);
      cyclicAsideWanted = HeliFinite(position->cyclicAsideWanted, -2.0f, 2.0f, cyclicAsideWanted);
      rotorDiveWanted = HeliFinite(position->rotorDiveWanted, -1.0f, 1.0f, rotorDiveWanted);
      bankWanted = HeliFinite(position->bankWanted, -1.0f, 1.0f, bankWanted);
      diveWanted = HeliFinite(position->diveWanted, -1.0f, 1.0f, diveWanted);
      pilotHeading = HeliFinite(position->pilotHeading, -100.0f, 100.0f, pilotHeading);
      pilotDive = HeliFinite(position->pilotDive, -1.0f, 1.0f, pilotDive);
      // The first position update sets the drawn main rotor at once, capped by the rotor's speed:
      // a wish of 1.5 at speed 0.4 gives 0.4. The inner max keeps the upper bound from falling
      // below -0.2, because std::clamp is undefined when its bounds cross. Later updates leave
      // mainRotor to the simulation.
      if (!receivedPosition && vs) vs->mainRotor = std::clamp(mainRotorWanted, -0.2f, std::max(vs->rotorSpeed, -0.2f));
      receivedPosition = true;
      return TMOK;
    }
    default:
      return Helicopter::TransferMsg(context);
  }
}

// Builds the record that would be sent now and compares it with the last one sent, adding the
// helicopter's share to the base class's error. Classes other than the two updates get the base
// error alone.
float HelicopterAuto::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Helicopter::CalculateError(messageClass, lastSent, nowMs);
  NetworkMessageUpdateHelicopter nowUpdate;
  NetworkMessageUpdatePositionHelicopter nowPosition;
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateHelicopter*>(&lastSent)) {
      MessageTransferContext send(&nowUpdate, NMCUpdateGeneric, true);
      // TransferMsg is not const because receiving writes to the helicopter; with a sending
      // context, the code of this class writes to the scratch record instead. If that transfer
      // fails, nothing is added.
      if (const_cast<HelicopterAuto*>(this)->TransferMsg(send) == TMOK) error += HelicopterUpdateError(*m, nowUpdate);
    }
  } else if (messageClass == NMCUpdatePosition) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdatePositionHelicopter*>(&lastSent)) {
      MessageTransferContext send(&nowPosition, NMCUpdatePosition, true);
      if (const_cast<HelicopterAuto*>(this)->TransferMsg(send) == TMOK) error += HelicopterPositionError(*m, nowPosition);
    }
  }
  return error;
}

void RegisterHelicopterMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  // A creation kind carries a function that makes the entity, while an update kind carries the
  // message class by which TransferMsg picks its case.
  CreateMessageKind create;
  create.format = &HeliFormats().create;
  // Must make the exact class that the transfer casts to, otherwise the cast gives null and the
  // message is not applied as a helicopter's.
  create.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageCreateHelicopter()); };
  create.create = &CreateReceivedHelicopter;
  create.fromServerOnly = true;
  RegisterCreateMessageKind(NMTCreateHelicopter, create);
  UpdateMessageKind update;
  update.format = &HeliFormats().update;
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateHelicopter()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateHelicopter, update);
  UpdateMessageKind position;
  position.format = &HeliFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionHelicopter()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionHelicopter, position);
}
