// The transport's general update (97): its format, its error and the transfer of the crew and
// the vehicle's state.

#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"
#include "sim/vehicles/air/plane_or_heli.hpp"
#include "sim/vehicles/transport/transport.hpp"
#include "sim/vehicles/transport/transport_messages.hpp"
#include "sim/vehicles/turrets/turret_messages.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

// The reference sent for an entity; one without network identity goes as none (reported when
// `report`).
NetworkIdField TransportIdOf(const Entity* entity, bool report = true) {
  // An empty seat or link passes null here and is sent as a default NetworkIdField, the same value
  // used for an entity without network identity, so the receiver cannot tell the two apart.
  if (!entity) return NetworkIdField();
  const NetworkId id = entity->GetNetworkId();
  if (id.IsNull()) {
    // TransferMsg leaves the report on when it really sends. CalculateError turns it off, because
    // it only builds a trial message to weigh and would otherwise log the same entity on each
    // weighing.
    if (report) LogMessage("Ref to nonnetwork object %s", entity->GetDebugName().CStr());
    return NetworkIdField();
  }
  return NetworkIdField{id.creator, id.id};
}

// The person of a received reference on this machine; null for none, an unknown object or one
// that is no person.
Person* TransportPersonOf(const NetworkIdField& id) {
  // The none value is caught before the lookup. The creator and id words of the field are put back
  // together into the NetworkId that TransportIdOf took apart.
  if (id == NetworkIdField()) return nullptr;
  return DynCast<Person>(GetNetworkManager()->FindNetworkObject(NetworkId{id.creator, id.id}));
}

bool TransportIdsDiffer(const NetworkIdField& a, const NetworkIdField& b) { return !(a == b); }

}  // namespace

float NetworkMessageUpdateTransport::TransportError(const NetworkMessageUpdateTransport& o) const {
  // For comparing two complete messages. Transport::CalculateError uses TransportItemsError alone
  // instead, because it fills only the transport's own fields and gets the armed share from its
  // base class.
  return VehicleAIFullError(o) + TransportItemsError(o);
}

// The weights here match the last argument of each item in DeclareTransportFormat, so a change to
// one belongs in the other as well.
float NetworkMessageUpdateTransport::TransportItemsError(const NetworkMessageUpdateTransport& o) const {
  float error = 0.0f;
  if (TransportIdsDiffer(driver, o.driver)) error += 10000.0f;
  if (TransportIdsDiffer(effCommander, o.effCommander)) error += 10000.0f;
  const int common = manCargo.Size() < o.manCargo.Size() ? manCargo.Size() : o.manCargo.Size();
  // A seat that exists on one side only counts as one difference, and the loop then adds the
  // common seats that differ. Seats A, B, C against A, D give 1 for the length and 1 for the
  // second seat, so 2 differences and an error of 10000.
  int differences = std::abs(manCargo.Size() - o.manCargo.Size());
  for (int i = 0; i < common; i++) differences += TransportIdsDiffer(manCargo[i], o.manCargo[i]) ? 1 : 0;
  error += 5000.0f * static_cast<float>(differences);
  // The locks add 50 once, however many seats differ. A different length settles it at once, and
  // the loop's condition then keeps it from indexing the shorter array.
  bool locksDiffer = cargoLocked.Size() != o.cargoLocked.Size();
  for (int i = 0; !locksDiffer && i < cargoLocked.Size(); i++) locksDiffer = cargoLocked[i] != o.cargoLocked[i];
  if (locksDiffer) error += 50.0f;
  // Each true entry adds its own 100, so a changed lock together with a stopped engine gives 200.
  // The respawn delay is compared exactly, and the size of a change plays no part.
  const bool changed[] = {TransportIdsDiffer(comFireTarget, o.comFireTarget),
                          driverLocked != o.driverLocked,
                          lock != o.lock,
                          engineOff != o.engineOff,
                          manualFire != o.manualFire,
                          respawnSide != o.respawnSide,
                          respawning != o.respawning,
                          respawnFlying != o.respawnFlying,
                          TransportIdsDiffer(respawnUnit, o.respawnUnit),
                          respawnDelay != o.respawnDelay,
                          respawnCount != o.respawnCount,
                          enableVisionMode != o.enableVisionMode,
                          allowCrewInImmobile != o.allowCrewInImmobile};
  for (bool c : changed) error += c ? 100.0f : 0.0f;
  // The hatch adds a flat 10 for whatever difference there is, while fuel is weighed by amount: 30
  // units burnt since the last message add 3.
  if (driverHiddenWanted != o.driverHiddenWanted) error += 10.0f;
  return error + 0.1f * std::fabs(fuel - o.fuel);
}

float NetworkMessageUpdateTransport::CalculateError(const NetworkMessage& other) const {
  // A message of another type weighs nothing. The type number must be checked first, as the
  // static_cast below does no check of its own.
  if (other.GetNetworkMessageType() != NMTUpdateTransport) return 0.0f;
  return TransportError(static_cast<const NetworkMessageUpdateTransport&>(other));
}

void DeclareTransportFormat(int messageClass, NetworkMessageFormatBase& format) {
  // The armed entity's items are declared first, for whatever class is asked for. The transport
  // adds its own only to the general update, so the other classes keep the base format.
  DeclareVehicleAIFullFormat(messageClass, format);
  if (messageClass != NMCUpdateGeneric) return;
  // The item names must be spelled as in BindTransportUpdateFormat, which finds them by name. The
  // default values repeat the field initialisers of NetworkMessageUpdateTransport, such as 1 for
  // the lock, 4 for the respawn side and -1 for the respawn delay.
  format.Add("driver", NDTNetworkId, NCTNone, "", 1, 10000.0f);
  format.AddBool("driverLocked", NDTBool, NCTNone, false, "", 1, 100.0f);
  format.Add("effCommander", NDTNetworkId, NCTNone, "", 1, 10000.0f);
  format.Add("manCargo", NDTNetworkIdArray, NCTNone, "", 4, 5000.0f);
  format.Add("cargoLocked", NDTBoolArray, NCTNone, "", 1, 50.0f);
  format.Add("comFireTarget", NDTNetworkId, NCTNone, "", 1, 100.0f);
  format.AddInt("lock", NDTInteger, NCTSmallSigned, 1, "", 1, 100.0f);
  format.AddFloat("driverHiddenWanted", NDTFloat, NCTFloat0To1, 0.0f, "", 1, 10.0f);
  format.AddFloat("fuel", NDTFloat, NCTNone, 0.0f, "", 2, 0.1f);
  format.AddBool("engineOff", NDTBool, NCTNone, false, "", 1, 100.0f);
  format.AddBool("manualFire", NDTBool, NCTNone, false, "", 1, 100.0f);
  format.AddInt("respawnSide", NDTInteger, NCTSmallSigned, 4, "", 1, 100.0f);
  format.AddBool("respawning", NDTBool, NCTNone, false, "", 1, 100.0f);
  format.AddBool("respawnFlying", NDTBool, NCTNone, false, "", 1, 100.0f);
  format.Add("respawnUnit", NDTNetworkId, NCTNone, "", 1, 100.0f);
  format.AddFloat("respawnDelay", NDTFloat, NCTNone, -1.0f, "", 1, 100.0f);
  format.AddInt("respawnCount", NDTInteger, NCTSmallUnsigned, 0, "", 1, 100.0f);
  format.AddBool("enableVisionMode", NDTBool, NCTNone, true, "", 1, 100.0f);
  format.AddBool("allowCrewInImmobile", NDTBool, NCTNone, true, "", 1, 100.0f);
}

void BindTransportUpdateFormat(NetworkMessageFormatBase& format) {
  using M = NetworkMessageUpdateTransport;
  // Ties each declared item to the place of its field in NetworkMessageUpdateTransport. A new
  // field needs three entries that agree: the member, the item in DeclareTransportFormat and the
  // offset here.
  BindVehicleAIFullUpdateFormat(format);
  format.BindItemOffset("driver", MessageFieldOffset(&M::driver));
  format.BindItemOffset("driverLocked", MessageFieldOffset(&M::driverLocked));
  format.BindItemOffset("effCommander", MessageFieldOffset(&M::effCommander));
  format.BindItemOffset("manCargo", MessageFieldOffset(&M::manCargo));
  format.BindItemOffset("cargoLocked", MessageFieldOffset(&M::cargoLocked));
  format.BindItemOffset("comFireTarget", MessageFieldOffset(&M::comFireTarget));
  format.BindItemOffset("lock", MessageFieldOffset(&M::lock));
  format.BindItemOffset("driverHiddenWanted", MessageFieldOffset(&M::driverHiddenWanted));
  format.BindItemOffset("fuel", MessageFieldOffset(&M::fuel));
  format.BindItemOffset("engineOff", MessageFieldOffset(&M::engineOff));
  format.BindItemOffset("manualFire", MessageFieldOffset(&M::manualFire));
  format.BindItemOffset("respawnSide", MessageFieldOffset(&M::respawnSide));
  format.BindItemOffset("respawning", MessageFieldOffset(&M::respawning));
  format.BindItemOffset("respawnFlying", MessageFieldOffset(&M::respawnFlying));
  format.BindItemOffset("respawnUnit", MessageFieldOffset(&M::respawnUnit));
  format.BindItemOffset("respawnDelay", MessageFieldOffset(&M::respawnDelay));
  format.BindItemOffset("respawnCount", MessageFieldOffset(&M::respawnCount));
  format.BindItemOffset("enableVisionMode", MessageFieldOffset(&M::enableVisionMode));
  format.BindItemOffset("allowCrewInImmobile", MessageFieldOffset(&M::allowCrewInImmobile));
}

const NetworkMessageFormatBase& TransportUpdateFormat() {
  // Built on the first call and kept until the program ends, so RegisterTransportMessages can hand
  // out its address. Items are declared before they are bound, because binding refers to them by
  // name.
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    DeclareTransportFormat(NMCUpdateGeneric, f);
    BindTransportUpdateFormat(f);
    return f;
  }();
  return format;
}

void RegisterTransportMessages() {
  RegisterArmedMessages();
  RegisterTurretMessages();
  UpdateMessageKind update;
  update.format = &TransportUpdateFormat();
  // The record made here must be the class whose field offsets the format was bound to, since the
  // offsets have meaning for that class only.
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateTransport()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateTransport, update);
}

int Transport::GetNetworkMessageType(int messageClass) const {
  // Must agree with the class under which RegisterTransportMessages installs the type. Other
  // message classes keep the type of the armed entity.
  if (messageClass == NMCUpdateGeneric) return NMTUpdateTransport;
  return EntityAIFull::GetNetworkMessageType(messageClass);
}

int Transport::TransferMsg(MessageTransferContext& context) {
  // The base moves its items first. Its result is passed on unchanged for other message classes
  // and for a result other than TMOK or TMNotFound, in which case no transport item is touched.
  const int r = EntityAIFull::TransferMsg(context);
  if (context.GetClass() != NMCUpdateGeneric || (r != TMOK && r != TMNotFound)) return r;
  // A record of another kind has no transport fields, so the base's result stands and the
  // vehicle's state is left alone.
  auto* update = dynamic_cast<NetworkMessageUpdateTransport*>(context.GetMessage());
  if (!update) return r;
  // May be null. Fuel is then sent as 0, and received fuel is dropped.
  auto* state = DynCast<TransportVisualState>(GetVisualState());
  // Picks the context's transfer call from the type of the vehicle's own value. The direction
  // comes from the context, so one call both writes when sending and reads when receiving. The
  // crew, engine and fuel need conversion or side effects and are handled apart, by direction.
  const auto move = [&context](auto& field, auto& value) {
    using T = std::remove_reference_t<decltype(value)>;
    if constexpr (std::is_same_v<T, bool>) {
      return context.TransferBool(field, value);
    } else if constexpr (std::is_same_v<T, float>) {
      return context.TransferFloat(field, value);
    } else {
      return context.TransferInt(field, value);
    }
  };
  move(update->driverLocked, driverLocked);
  if (context.IsSending()) {
    update->driver = TransportIdOf(GetDriver());
    update->effCommander = TransportIdOf(effCommander_.GetLink());
    // Both arrays get one entry for each seat, empty ones included, so an index is the seat number
    // on both machines.
    update->manCargo.Resize(cargo_.Size());
    update->cargoLocked.Resize(cargo_.Size());
    for (int i = 0; i < cargo_.Size(); i++) {
      update->manCargo[i] = TransportIdOf(cargo_[i].GetLink());
      update->cargoLocked[i] = IsCargoLocked(i);
    }
    // The commander's fire order keeps no target entity here: none goes out.
    update->comFireTarget = NetworkIdField();
    // The message carries the opposite of the member: a running engine goes out as false.
    update->engineOff = !engineOn_;
    update->fuel = state ? state->fuel : 0.0f;
    update->respawnUnit = NetworkIdField();
  } else {
    // The driver: one already aboard moves over as the seat action does; then whoever sits
    // there and differs gets out, and the received one gets in.
    Person* driver = TransportPersonOf(update->driver);
    // ChangePosition is for a person who already sits elsewhere in this vehicle. If it seats him
    // as driver, the block below finds nothing left to do; if not, he goes through the ordinary
    // get-in there.
    if (driver && driver != GetDriver() && ContainsPerson(driver)) {
      PositionChange change;
      change.to = DynCast<PlaneOrHeli>(this) ? MoveTo::kPilot : MoveTo::kDriver;
      ChangePosition(change, driver, true);
    }
    if (driver != GetDriver()) {
      // The conditional yields a temporary, which the const reference keeps alive to the end of
      // the block. Without a type there are no points, and the placement comes from an empty set.
      const GetInPoints& points = transportType_ ? transportType_->driverGetInPoints : GetInPoints();
      // The old driver leaves before the new one gets in, as both need the same seat. A received
      // none, or a person not known here, ends at this step and leaves the seat empty.
      if (GetDriver()) GetOutDriver(FirstGetInPlacement(points), true, false);
      if (driver) {
        GetInDriver(driver, false);
        if (AIBrain* unit = driver->PersonBrain()) SetDriverAssigned(unit);
      }
    }
    effCommander_ = TransportPersonOf(update->effCommander);
    for (int i = 0; i < cargo_.Size(); i++) {
      // The vehicle's own seat count rules, not the length received. With 4 seats and 3 entries
      // received, seat 3 is unlocked and whoever sits there gets out; entries beyond the last seat
      // are ignored.
      SetCargoLocked(i, i < update->cargoLocked.Size() && update->cargoLocked[i]);
      Person* person = i < update->manCargo.Size() ? TransportPersonOf(update->manCargo[i]) : nullptr;
      // Covers both the same person and a seat that is empty on both sides, so an update that
      // changes nothing causes no getting in or out.
      if (person == cargo_[i].GetLink()) continue;
      if (auto* seated = DynCast<Person>(cargo_[i].GetLink())) {
        GetOutCargo(seated, CargoGetOutPlacement(i), false);
      }
      if (person) {
        GetInCargo(person, false, i);
        if (AIBrain* unit = person->PersonBrain()) SetCargoAssigned(i, unit);
      }
    }
  }
  // Goes through a local, so that the member takes a received value only after the range check
  // below.
  int32_t lockState = lock;
  move(update->lock, lockState);
  // A lock from another machine is one of the three states.
  lock = lockState < kUnlocked || lockState > kLocked ? kLockDefault : lockState;
  move(update->driverHiddenWanted, driverHiddenWanted);
  move(update->respawnSide, respawnSide);
  move(update->respawning, respawning);
  move(update->respawnFlying, respawnFlying);
  move(update->respawnDelay, respawnDelay);
  move(update->respawnCount, respawnCount);
  move(update->manualFire, manualFire);
  if (!context.IsSending()) {
    // The flags are opposites, so equality means the two machines disagree: engineOff true with
    // engineOn_ true stops the engine. The event is raised only on such a change, not with each
    // update.
    if (update->engineOff == engineOn_) {
      engineOn_ = !update->engineOff;
      OnEvent(EEEngine, engineOn_);
    }
    if (state) {
      const bool had = state->fuel > 0.0f;
      // An infinite or NaN amount is taken as an empty tank, so it cannot enter the vehicle's
      // state and spread through later arithmetic.
      const float fuel = std::isfinite(update->fuel) ? update->fuel : 0.0f;
      // The event marks the crossing between some fuel and none: 12 to 0 raises it with false, 0
      // to 5 with true, 12 to 5 not at all. It is raised before the new amount is stored, so a
      // handler still finds the old one in the state.
      if (had != (fuel > 0.0f)) OnEvent(EEFuel, fuel > 0.0f);
      state->fuel = fuel;
    }
  }
  move(update->enableVisionMode, enableVisionMode);
  move(update->allowCrewInImmobile, allowCrewInImmobile_);
  return TMOK;
}

float Transport::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  // The base's error already covers the armed entity's part, and only the transport's items are
  // added to it at the end. Calling TransportError there would compare inherited fields that were
  // not filled in below.
  float error = EntityAIFull::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass != NMCUpdateGeneric) return error;
  const auto* m = dynamic_cast<const NetworkMessageUpdateTransport*>(&lastSent);
  if (!m) return error;
  // The state as it would be sent now, weighed against the last one sent.
  NetworkMessageUpdateTransport now;
  // The fields must be filled as TransferMsg fills them for sending, or a difference would remain
  // after each update. comFireTarget and respawnUnit keep their default none, which is also what
  // TransferMsg sends, so they add no error.
  now.driver = TransportIdOf(GetDriver(), false);
  now.driverLocked = driverLocked;
  now.effCommander = TransportIdOf(effCommander_.GetLink(), false);
  now.manCargo.Resize(cargo_.Size());
  now.cargoLocked.Resize(cargo_.Size());
  for (int i = 0; i < cargo_.Size(); i++) {
    now.manCargo[i] = TransportIdOf(cargo_[i].GetLink(), false);
    now.cargoLocked[i] = IsCargoLocked(i);
  }
  now.lock = lock;
  now.driverHiddenWanted = driverHiddenWanted;
  const auto* state = DynCast<const TransportVisualState>(GetVisualState());
  now.fuel = state ? state->fuel : 0.0f;
  now.engineOff = !engineOn_;
  now.manualFire = manualFire;
  now.respawnSide = respawnSide;
  now.respawning = respawning;
  now.respawnFlying = respawnFlying;
  now.respawnDelay = respawnDelay;
  now.respawnCount = respawnCount;
  now.enableVisionMode = enableVisionMode;
  now.allowCrewInImmobile = allowCrewInImmobile_;
  return error + now.TransportItemsError(*m);
}
