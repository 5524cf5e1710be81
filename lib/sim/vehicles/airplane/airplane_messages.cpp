// The aeroplane's two update messages: their formats, errors and transfers.

#include "sim/vehicles/airplane/airplane_messages.hpp"

#include <algorithm>
#include <cmath>

#include "net/messages/network_message_codec.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Carries the aeroplane's state over the network, from describing the records to filling, reading
// and comparing them. RegisterAirplaneMessages gives the message table both formats and a maker of
// empty records for each. TransferMsg then serves both directions: sending copies fields into the
// record, receiving checks the values before they reach the aeroplane. CalculateError has
// TransferMsg fill a fresh record and weighs it against the last one sent. Item names tie the
// declared formats to the record members, and the declared weights match those of the error
// functions.
template <class Record>
Record* PlaneRecordOf(MessageTransferContext& context) {
  // A null message or a record of another type gives null here, which both transfer cases turn
  // into TMGeneric.
  return dynamic_cast<Record*>(context.GetMessage());
}

// The finite test has to come first: a NaN compares false with both limits, so clamp alone would
// pass it through. An infinity also takes the fallback, not the nearer limit.
float PlaneFinite(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// Each format is declared before its offsets are bound, because binding finds an item by its name.
// A renamed item must change both here and in DeclareFormat.
struct AirplaneFormats {
  NetworkMessageFormatBase update, position;
  AirplaneFormats() {
    AirplaneAuto::DeclareFormat(NMCUpdateGeneric, update);
    BindTransportUpdateFormat(update);
    using U = NetworkMessageUpdateAirplane;
    update.BindItemOffset("pilotFlaps", MessageFieldOffset(&U::pilotFlaps));
    update.BindItemOffset("gearDamage", MessageFieldOffset(&U::gearDamage));
    update.BindItemOffset("pilotGear", MessageFieldOffset(&U::pilotGear));
    update.BindItemOffset("vtolMode", MessageFieldOffset(&U::vtolMode));
    update.BindItemOffset("planeState", MessageFieldOffset(&U::planeState));
    update.BindItemOffset("stopMode", MessageFieldOffset(&U::stopMode));
    update.BindItemOffset("stopResult", MessageFieldOffset(&U::stopResult));
    update.BindItemOffset("stopPosition", MessageFieldOffset(&U::stopPosition));

    AirplaneAuto::DeclareFormat(NMCUpdatePosition, position);
    Entity::BindPositionFormat(position);
    using P = NetworkMessageUpdatePositionAirplane;
    position.BindItemOffset("thrustWanted", MessageFieldOffset(&P::thrustWanted));
    position.BindItemOffset("thrustVectorWanted", MessageFieldOffset(&P::thrustVectorWanted));
    position.BindItemOffset("elevatorWanted", MessageFieldOffset(&P::elevatorWanted));
    position.BindItemOffset("rudderWanted", MessageFieldOffset(&P::rudderWanted));
    position.BindItemOffset("aileronWanted", MessageFieldOffset(&P::aileronWanted));
    position.BindItemOffset("pilotBrake", MessageFieldOffset(&P::pilotBrake));
    position.BindItemOffset("pilotSpeed", MessageFieldOffset(&P::pilotSpeed));
  }
};

const AirplaneFormats& PlaneFormats() {
  // Built on the first call and kept until the program ends, so the pointers put into the message
  // kinds stay valid.
  static const AirplaneFormats formats;
  return formats;
}

}  // namespace

float AirplaneUpdateError(const NetworkMessageUpdateAirplane& a, const NetworkMessageUpdateAirplane& b) {
  // Flaps count by distance, so 0 against 2 gives 200. The comparisons below add a flat 100
  // however far apart the values are: planeState 2 against 9 costs the same as 2 against 3.
  float error = 100.0f * static_cast<float>(std::abs(a.pilotFlaps - b.pilotFlaps));
  if (a.gearDamage != b.gearDamage) error += 100.0f;
  if (a.pilotGear != b.pilotGear) error += 100.0f;
  if (a.vtolMode != b.vtolMode) error += 100.0f;
  if (a.planeState != b.planeState) error += 100.0f;
  if (a.stopMode != b.stopMode) error += 100.0f;
  if (a.stopResult != b.stopResult) error += 100.0f;
  // A stop position 1000 units away weighs as much as one changed flag, 0.1 * 1000 = 100.
  return error + 0.1f * a.stopPosition.Distance(b.stopPosition);
}

float AirplanePositionError(const NetworkMessageUpdatePositionAirplane& a, const NetworkMessageUpdatePositionAirplane& b) {
  // The wishes are small numbers but the speed is not: thrust 0.5 against 0.8 adds 3, while a
  // speed 20 apart adds 200 and outweighs them.
  return 10.0f * (std::fabs(a.thrustWanted - b.thrustWanted) + std::fabs(a.thrustVectorWanted - b.thrustVectorWanted) +
                  std::fabs(a.elevatorWanted - b.elevatorWanted) + std::fabs(a.rudderWanted - b.rudderWanted) +
                  std::fabs(a.aileronWanted - b.aileronWanted) + std::fabs(a.pilotBrake - b.pilotBrake) +
                  std::fabs(a.pilotSpeed - b.pilotSpeed));
}

float NetworkMessageUpdateAirplane::CalculateError(const NetworkMessage& other) const {
  // This test is what makes the static_cast below valid. A record of another type yields 0, the
  // same answer as an equal record.
  if (other.GetNetworkMessageType() != NMTUpdateAirplane) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateAirplane&>(other);
  float error = TransportError(o);
  return error + AirplaneUpdateError(*this, o);
}

float NetworkMessageUpdatePositionAirplane::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdatePositionAirplane) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdatePositionAirplane&>(other);
  // Two axes are enough to compare rotations, since the third follows from them. A reversed
  // heading on level ground adds 2, as much as a shift of 2 units.
  float error = position.Distance(o.position) + orientation.Up().Distance(o.orientation.Up()) +
                orientation.Direction().Distance(o.orientation.Direction());
  if (prec != o.prec) error += 10.0f;
  return error + AirplanePositionError(*this, o);
}

// The transport's items are declared first, for whichever class is asked; a class not listed here
// gets those alone. The last number of each item is its error weight and must stay equal to the
// factor used in AirplaneUpdateError or AirplanePositionError.
void AirplaneAuto::DeclareFormat(int messageClass, NetworkMessageFormatBase& format) {
  DeclareTransportFormat(messageClass, format);
  switch (messageClass) {
    case NMCUpdateGeneric:
      format.AddInt("pilotFlaps", NDTInteger, NCTSmallUnsigned, 0, "", 2, 100.0f);
      format.AddBool("gearDamage", NDTBool, NCTNone, false, "", 1, 100.0f);
      format.AddBool("pilotGear", NDTBool, NCTNone, false, "", 1, 100.0f);
      format.AddBool("vtolMode", NDTBool, NCTNone, false, "", 1, 100.0f);
      format.AddInt("planeState", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
      format.AddInt("stopMode", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
      // The default of 2 agrees with the initial stopResult of the record.
      format.AddInt("stopResult", NDTInteger, NCTSmallUnsigned, 2, "", 1, 100.0f);
      format.AddVector3("stopPosition", NDTVector, NCTNone, Vector3(0, 0, 0), "", 2, 0.1f);
      break;
    case NMCUpdatePosition:
      format.AddFloat("thrustWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("thrustVectorWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("elevatorWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("rudderWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("aileronWanted", NDTFloat, NCTFloatM1To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("pilotBrake", NDTFloat, NCTFloat0To1, 0.0f, "", 2, 10.0f);
      format.AddFloat("pilotSpeed", NDTFloat, NCTNone, 0.0f, "", 2, 10.0f);
      break;
    default:
      break;
  }
}

int AirplaneAuto::GetNetworkMessageType(int messageClass) const {
  switch (messageClass) {
    case NMCUpdateGeneric:
      return NMTUpdateAirplane;
    case NMCUpdatePosition:
      return NMTUpdatePositionAirplane;
    default:
      return Airplane::GetNetworkMessageType(messageClass);
  }
}

int AirplaneAuto::TransferMsg(MessageTransferContext& context) {
  const bool sending = context.IsSending();
  // TMNotFound from the base does not stop the transfer; the aeroplane's own items are still
  // handled. Any other error ends it.
  const auto ok = [](int err) { return err == TMOK || err == TMNotFound; };
  switch (context.GetClass()) {
    case NMCUpdateGeneric: {
      auto* update = PlaneRecordOf<NetworkMessageUpdateAirplane>(context);
      // Tested before the base runs, so a record of the wrong type changes nothing in the
      // aeroplane.
      if (!update) return TMGeneric;
      // The base moves its share first. If it fails, none of the aeroplane's own fields are copied
      // in either direction.
      if (const int err = Airplane::TransferMsg(context); !ok(err)) return err;
      if (sending) {
        update->pilotFlaps = pilotFlaps;
        update->gearDamage = gearDamage;
        update->pilotGear = pilotGear;
        update->vtolMode = vtolMode;
        update->planeState = planeState;
        update->stopMode = static_cast<int32_t>(stopMode);
        update->stopResult = static_cast<int32_t>(stopResult);
        update->stopPosition = stopPosition;
        return TMOK;
      }
      // A peer's values outside what the pilots could set are not taken.
      if (update->pilotFlaps >= 0 && update->pilotFlaps <= 2) pilotFlaps = update->pilotFlaps;
      gearDamage = update->gearDamage;
      pilotGear = update->pilotGear;
      vtolMode = update->vtolMode;
      if (update->planeState >= -1 && update->planeState <= 20) planeState = update->planeState;
      // The range is tested on the plain integer before the cast, so no number outside 0 to 3
      // enters the enum. A refused value leaves the present one, and the remaining items are still
      // read.
      if (update->stopMode >= 0 && update->stopMode <= 3) stopMode = static_cast<StopMode>(update->stopMode);
      if (update->stopResult >= 0 && update->stopResult <= 2) stopResult = static_cast<StopResult>(update->stopResult);
      const Vector3& p = update->stopPosition;
      // The vector is taken whole or not at all; one non-finite component keeps the old stop
      // position.
      if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) stopPosition = p;
      return TMOK;
    }
    case NMCUpdatePosition: {
      auto* position = PlaneRecordOf<NetworkMessageUpdatePositionAirplane>(context);
      if (!position) return TMGeneric;
      if (const int err = Airplane::TransferMsg(context); !ok(err)) return err;
      if (sending) {
        position->thrustWanted = thrustWanted;
        position->thrustVectorWanted = thrustVectorWanted;
        position->elevatorWanted = elevatorWanted;
        position->rudderWanted = rudderWanted;
        position->aileronWanted = aileronWanted;
        position->pilotBrake = pilotBrake;
        position->pilotSpeed = pilotSpeed;
        return TMOK;
      }
      // Unlike the integers of the general update, a finite value out of range is pulled to the
      // limit: 1.4 becomes 1. A non-finite one keeps the present wish.
      thrustWanted = PlaneFinite(position->thrustWanted, 0.0f, 1.0f, thrustWanted);
      thrustVectorWanted = PlaneFinite(position->thrustVectorWanted, 0.0f, 1.0f, thrustVectorWanted);
      // Wishes may exceed 1 here. Simulate clamps the surface itself to -1 to 1, so a larger wish
      // just holds it at full deflection.
      elevatorWanted = PlaneFinite(position->elevatorWanted, -5.0f, 5.0f, elevatorWanted);
      rudderWanted = PlaneFinite(position->rudderWanted, -2.0f, 2.0f, rudderWanted);
      aileronWanted = PlaneFinite(position->aileronWanted, -2.0f, 2.0f, aileronWanted);
      pilotBrake = PlaneFinite(position->pilotBrake, 0.0f, 1.0f, pilotBrake);
      pilotSpeed = PlaneFinite(position->pilotSpeed, -10.0f, 10000.0f, pilotSpeed);
      return TMOK;
    }
    default:
      return Airplane::TransferMsg(context);
  }
}

float AirplaneAuto::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = Airplane::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    // The pointer cast gives null for another record type, and then the base's error stands alone.
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateAirplane*>(&lastSent)) {
      NetworkMessageUpdateAirplane current;
      MessageTransferContext send(&current, NMCUpdateGeneric, true);
      // TransferMsg is not const because it also receives; the context is a sending one, so this
      // class's fields are only read. The base's share is already in the error, hence
      // AirplaneUpdateError and not the record's CalculateError, which would count it twice. If
      // the transfer fails, the aeroplane's share is left out.
      if (const_cast<AirplaneAuto*>(this)->TransferMsg(send) == TMOK) error += AirplaneUpdateError(*m, current);
    }
  } else if (messageClass == NMCUpdatePosition) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdatePositionAirplane*>(&lastSent)) {
      NetworkMessageUpdatePositionAirplane current;
      MessageTransferContext send(&current, NMCUpdatePosition, true);
      if (const_cast<AirplaneAuto*>(this)->TransferMsg(send) == TMOK) error += AirplanePositionError(*m, current);
    }
  }
  return error;
}

void RegisterAirplaneMessages() {
  // The general update nests the transport's and the weapons' items.
  RegisterTransportMessages();
  UpdateMessageKind update;
  update.format = &PlaneFormats().update;
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateAirplane()); };
  update.messageClass = NMCUpdateGeneric;
  // The number must be the one GetNetworkMessageType gives, both on the record made above and on
  // AirplaneAuto for this class.
  RegisterUpdateMessageKind(NMTUpdateAirplane, update);
  UpdateMessageKind position;
  position.format = &PlaneFormats().position;
  position.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdatePositionAirplane()); };
  position.messageClass = NMCUpdatePosition;
  RegisterUpdateMessageKind(NMTUpdatePositionAirplane, position);
}
