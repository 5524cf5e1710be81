/*
 * Runs a fire whose whole own state is one flag, read by the effects, the saved game, the network
 * update and the action menu. A menu choice passes from PerformAction through PerformFireAction to
 * Inflame, which writes the flag on the owning machine or sends a request there. The owner handles
 * that request in ReceiveAskForInflameFire, and TransferMsg carries the result back to the other
 * machines.
 */
#include "sim/effects/objects/fireplace.hpp"

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "net/messages/message_registry.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/effects/shots/shot_world.hpp"

SIM_DEFINE_CLASS_TOKEN(Fireplace)

namespace {

constexpr int kFireplaceVariableSet = 6;
// The squared reach of a unit's fire actions (5 m).
constexpr float kFireActionReach2 = 25.0f;

}  // namespace

// Compares two records, while the member function of Fireplace compares a record with the live
// state. Both add 100 for a differing flag, so the two weights should be changed together.
float NetworkMessageUpdateFireplace::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateFireplace) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateFireplace&>(other);
  const float error = VehicleAIFullError(o);
  return burning != o.burning ? error + 100.0f : error;
}

// PerformFireAction and the busy test in ActionFor spell these names out again, so a renamed
// action must be changed in all three places.
const char* FireActionName(FireAction action) {
  switch (action) {
    case FireAction::kInflame:
      return "FireInflame";
    case FireAction::kPutDown:
      return "FirePutDown";
    default:
      return nullptr;
  }
}

// A null type, or a type without an "effects" class, is accepted: the effect set is then left
// without Init.
Fireplace::Fireplace(EntityType* type) : EntityAIFull(type) {
  const ParamEntryPtr& cls = type ? type->GetParamClass() : ParamEntryPtr();
  const ParamEntryPtr effects = cls.NotNull() && cls->IsClass() ? cls->FindEntry("effects") : ParamEntryPtr();
  if (effects.NotNull() && effects->IsClass()) effects_.Init(effects, this, kFireplaceVariableSet);
}

// The remote branch leaves burning_ alone, so this machine goes on showing and offering the old
// state until an update changes it.
void Fireplace::Inflame(bool burning) {
  if (IsLocal()) {
    burning_ = burning;
    return;
  }
  GetNetworkManager()->AskForInflameFire(this, burning);
}

// The tests that need no geometry come first. With strict, a fire at (3, 0, 4) from a unit facing
// +z is offered, since 25 does not exceed the limit and the forward part is 4. One exactly beside
// the unit has a forward part of 0 and is refused.
FireAction Fireplace::ActionFor(const EntityAI* unit, bool strict) const {
  if (!unit || unit->GetInVehicle() > 0 || unit->GetInVehicleLink()) return FireAction::kNone;
  // Either action blocks both, so a unit still busy lighting the fire is not offered to put it
  // out.
  if (unit->IsActionBusy("FireInflame", unit) || unit->IsActionBusy("FirePutDown", unit)) return FireAction::kNone;
  if (strict) {
    const Vector3 toFire = Position() - unit->Position();
    if (toFire.SquareSize() > kFireActionReach2) return FireAction::kNone;
    // The forward coordinate in the unit's frame.
    if (toFire.DotProduct(unit->Transform().Direction()) <= 0.0f) return FireAction::kNone;
  }
  return burning_ ? FireAction::kPutDown : FireAction::kInflame;
}

// Names match without regard to case. True means that the name was known, not that the fire
// changed: on a machine that does not own it, only a request has gone out.
bool Fireplace::PerformFireAction(const char* action) {
  if (!action) return false;
  if (CompareNoCase(action, "FireInflame") == 0) {
    Inflame(true);
    return true;
  }
  if (CompareNoCase(action, "FirePutDown") == 0) {
    Inflame(false);
    return true;
  }
  return false;
}

void Fireplace::Simulate(float deltaT, int precision) {
  // The order is that of the effect variables, "burning" and then "power". The first stays 1 even
  // when the fire is out, as the real state goes in as the last argument of the effects' step. The
  // random value is drawn in both cases, so an unlit fireplace advances the shared generator too.
  const float values[2] = {1.0f, GShotWorld().Random().PlusMinus(0.8f, 0.2f)};
  effects_.Simulate(deltaT, precision, values, 2, burning_);
  EntityAIFull::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
}

LSError Fireplace::Serialize(ParamArchive& ar) {
  if (LSError e = EntityAIFull::Serialize(ar)) return e;
  return ar.SerializeBoolDef("burning", burning_, 1, false);
}

int Fireplace::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateFireplace;
  return EntityAIFull::GetNetworkMessageType(messageClass);
}

// The record's type is checked before the base class transfers anything, so a wrong record changes
// nothing. TMNotFound from the base is tolerated, and the flag is still transferred.
int Fireplace::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCUpdateGeneric) return EntityAIFull::TransferMsg(context);
  auto* update = dynamic_cast<NetworkMessageUpdateFireplace*>(context.GetMessage());
  if (!update) return TMGeneric;
  if (const int err = EntityAIFull::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  if (context.IsSending()) {
    update->burning = burning_;
  } else {
    burning_ = update->burning;
  }
  return TMOK;
}

// Measures how far the live state has drifted from the last record sent. Lighting or putting out
// the fire adds 100 to the base error.
float Fireplace::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = EntityAIFull::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass == NMCUpdateGeneric) {
    if (const auto* m = dynamic_cast<const NetworkMessageUpdateFireplace*>(&lastSent)) {
      if (m->burning != burning_) error += 100.0f;
    }
  }
  return error;
}

const NetworkMessageFormatBase& FireplaceUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    NetworkMessageFormatBase f;
    DeclareVehicleAIFullFormat(NMCUpdateGeneric, f);
    // The item has to be added under this name before BindItemOffset can tie it to the record's
    // field.
    f.AddBool("burning", NDTBool, NCTNone, false, "", 1, 100.0f);
    BindVehicleAIFullUpdateFormat(f);
    f.BindItemOffset("burning", MessageFieldOffset(&NetworkMessageUpdateFireplace::burning));
    return f;
  }();
  return format;
}

const NetworkMessageFormatBase& AskForInflameFireFormat() { return *CatalogueMessageFormat(NMTAskForInflameFire); }

bool ReceiveAskForInflameFire(NetworkMessage& message, const NetworkObjectFinder& finder) {
  const auto* m = dynamic_cast<const NetworkMessageAskForInflameFire*>(&message);
  if (m == nullptr) return false;
  // An unknown id and an object of another class both end as null here, and are reported alike.
  auto* fire = dynamic_cast<Fireplace*>(finder.FindObject(NetworkId{m->fireplace.creator, m->fireplace.id}));
  if (fire == nullptr) {
    LogMessage("Fire request for unknown fireplace %d:%d", m->fireplace.creator, m->fireplace.id);
    return false;
  }
  // Only the owner decides; its next update tells every machine.
  if (!fire->IsLocal()) {
    LogMessage("Fire request for fireplace %d:%d refused: not owned here", m->fireplace.creator, m->fireplace.id);
    return false;
  }
  // Ownership is already settled at this point, so the flag is set directly instead of going
  // through Inflame.
  fire->SetBurning(m->fire);
  return true;
}

void RegisterFireplaceMessages() {
  UpdateMessageKind update;
  update.format = &FireplaceUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateFireplace()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateFireplace, update);
  ObjectMessageKind request;
  request.format = &AskForInflameFireFormat();
  request.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageAskForInflameFire()); };
  request.messageClass = NMCUpdateGeneric;
  // The request needs a receive function because it acts on the fireplace at once. The update has
  // none here: its content is applied by TransferMsg.
  request.receive = ReceiveAskForInflameFire;
  RegisterObjectMessageKind(NMTAskForInflameFire, request);
}

void Fireplace::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAIFull::GetActions(actions, unit, forPlayer);
  // Distance and facing are tested only for a player, so other units are offered the action from
  // anywhere. ActionFor answers kNone for a null person.
  const FireAction offered = unit ? ActionFor(DynCast<EntityAI>(unit->GetPerson()), forPlayer) : FireAction::kNone;
  if (offered != FireAction::kNone)
    actions.Add(new ActionBasic(offered == FireAction::kInflame ? ATFireInflame : ATFirePutDown, this));
}

void Fireplace::PerformAction(const Action& action, AIBrain* unit) {
  if (action.GetType() == ATFireInflame || action.GetType() == ATFirePutDown) {
    // The type is turned back into its name, so the menu and callers that use names share one
    // path.
    PerformFireAction(UIActionTypeName(action.GetType()));
    return;
  }
  EntityAIFull::PerformAction(action, unit);
}
