/*
 * Runs a pole whose flag can be taken, carried and given back. A take starts by naming a wanted
 * owner and the start time; Simulate turns the elapsed time into progress, and at 1 the machine
 * that owns the pole makes the wanted unit the owner. Other machines show the same progress but
 * wait for the network update to name the owner. TellCarrier keeps the soldier's link to the pole
 * in step with the pole's link to the soldier, so changes of owner must go with it.
 */
#include "sim/effects/objects/flag_carrier.hpp"

#include <algorithm>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/strings/path_utils.hpp"
#include "core/strings/string_utils.hpp"
#include "entity/animation/animation_source.hpp"
#include "net/messages/network_message_codec.hpp"
#include "net/network_manager.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/person.hpp"

SIM_DEFINE_CLASS_TOKEN(FlagCarrier)
SIM_DEFINE_CLASS_TOKEN(FlagCarrierType)

namespace {

// The reach of the take action never exceeds this (m).
constexpr float kFlagActionReachLimit = 40.0f;

// One resolver serves all poles. Until SetObjectResolver is called it is null, and ids received
// from the network resolve to no unit.
FlagCarrier::ObjectResolver gFlagObjectResolver = nullptr;

NetworkIdField FlagIdOf(const Object* object) {
  const NetworkId id = object ? object->GetNetworkId() : NetworkId();
  return NetworkIdField{id.creator, id.id};
}

EntityAI* FlagResolve(const NetworkIdField& id) {
  // The id 0:0 stands for nobody and is not looked up. An object that is no EntityAI also gives
  // null.
  if ((id.creator == 0 && id.id == 0) || !gFlagObjectResolver) return nullptr;
  return dynamic_cast<EntityAI*>(gFlagObjectResolver(id));
}

// A texture name from a save or a peer, loaded from the texture banks only: a name that would
// leave them (an absolute path, "..") gives no texture.
Ref<Texture> LoadFlagTexture(const char* name) {
  if (!name || !*name) return Ref<Texture>();
  RStringCT safe;
  // What is loaded below is the checked form in safe, not the name as it came in.
  if (!SafeBankRelativeName(NormalizeTextureName(RStringCT(name)).CStr(), safe) || safe.IsEmpty()) {
    LogMessage("Flag texture %s refused", name);
    return Ref<Texture>();
  }
  return LoadTextureByName(safe.CStr());
}

RStringCT FlagTextureName(const Texture* texture) { return texture ? texture->GetName() : RStringCT(); }

// Feeds the model's "flag" animation source. It reads the pole's current progress and ignores the
// visual state passed in.
float FlagTakePhase(const Entity& entity, const EntityVisualState&) {
  const auto* carrier = DynCast<const FlagCarrier>(&entity);
  return carrier ? carrier->GetTakeProgress() : 0.0f;
}

Time FlagNow() { return now; }

}  // namespace

// The same names are compared in PerformFlagAction, so they must be changed together.
const char* FlagActionName(FlagAction action) {
  switch (action) {
    case FlagAction::kTake:
      return "TakeFlag";
    case FlagAction::kCancelTake:
      return "CancelTakeFlag";
    default:
      return nullptr;
  }
}

// Each differing flag item adds 100, so a completed take, where only the owner changes, gives 100,
// and a new side as well gives 200. A changed targetSide adds 10000 and outweighs them. Texture
// names that differ only in case count as equal.
float NetworkMessageUpdateFlag::CalculateError(const NetworkMessage& other) const {
  if (other.GetNetworkMessageType() != NMTUpdateFlag) return 0.0f;
  const auto& o = static_cast<const NetworkMessageUpdateFlag&>(other);
  float error = targetSide != o.targetSide ? 10000.0f : 0.0f;
  error += 10.0f * ArrayDifference(animations, o.animations);
  if (!(flagOwner == o.flagOwner)) error += 100.0f;
  if (!(flagOwnerWanted == o.flagOwnerWanted)) error += 100.0f;
  if (CompareNoCase(flagTexture.CStr(), o.flagTexture.CStr()) != 0) error += 100.0f;
  if (flagSide != o.flagSide) error += 100.0f;
  return error;
}

FlagCarrier::FlagCarrier(EntityType* type) : EntityAIFull(type) {
  // A pole stands still: the armed step skips its moving-object handling.
  flags_ |= kFlagStatic;
  SetSimulationPrecision(0.03f);
  SetInterpolationTimes(0.03f, 0.03f);
}

void FlagCarrier::SetObjectResolver(ObjectResolver resolver) { gFlagObjectResolver = resolver; }

// A carried flag is hidden at the pole, but texture_ is kept, so it shows again as soon as the
// owner is cleared.
Texture* FlagCarrier::GetFlagTexture() const { return GetFlagOwner() ? nullptr : texture_.GetRef(); }

// An empty name takes the flag away altogether, including from a unit that carries it. A name that
// LoadFlagTexture refuses leaves the pole without a texture but does not touch the owner.
void FlagCarrier::SetFlagTexture(const char* name) {
  texture_ = nullptr;
  if (!name || !*name) {
    SetFlagOwner(nullptr);
    return;
  }
  texture_ = LoadFlagTexture(name);
}

EntityAI* FlagCarrier::GetFlagOwner() const { return dynamic_cast<EntityAI*>(flagOwner_.GetLink()); }
EntityAI* FlagCarrier::GetFlagOwnerWanted() const { return dynamic_cast<EntityAI*>(flagOwnerWanted_.GetLink()); }

// A soldier's link is written only where that soldier is local; otherwise the network passes it
// on. Units that are not persons are ignored.
void FlagCarrier::TellCarrier(EntityAI* soldier, EntityAI* carrier) {
  Person* person = dynamic_cast<Person*>(soldier);
  if (!person) return;
  if (person->IsLocal()) {
    person->SetFlagCarrier(carrier);
  } else if (INetworkManager* network = GetNetworkManager()) {
    network->SetFlagCarrier(person, carrier);
  }
}

// Starts a take, or with null ends one. Progress and start time are reset together, so a new taker
// never inherits the time of the one before.
void FlagCarrier::SetWanted(EntityAI* soldier) {
  flagOwnerWanted_ = soldier;
  takeProgress_ = 0.0f;
  takeStart_ = FlagNow();
}

// With an owner, the flag changes hands at once, and null returns it to the pole. Without one, a
// soldier only begins the timed take, and null does nothing, so a pending take survives it.
void FlagCarrier::SetFlagOwner(EntityAI* soldier) {
  if (EntityAI* old = GetFlagOwner()) {
    // The old owner is told before the new one. If both are the same soldier, the link is cleared
    // and then set again, and ends up right.
    TellCarrier(old, nullptr);
    flagOwner_ = soldier;
    flagOwnerWanted_ = soldier;
    takeProgress_ = 0.0f;
    if (soldier) TellCarrier(soldier, this);
    return;
  }
  if (soldier) SetWanted(soldier);
}

void FlagCarrier::CancelTakeFlag() {
  // Once the take is complete the flag has an owner, and cancelling no longer has an effect.
  if (GetFlagOwner() || !GetFlagOwnerWanted()) return;
  SetWanted(nullptr);
}

// Offers at most one action. A flag is open to one taker at a time: while a take is pending, that
// unit may cancel and the others get nothing.
FlagAction FlagCarrier::ActionFor(const EntityAI* unit) const {
  if (!texture_ || GetFlagOwner() || !unit) return FlagAction::kNone;
  if (unit->GetInVehicle() > 0 || unit->GetInVehicleLink()) return FlagAction::kNone;
  const auto* person = dynamic_cast<const Person*>(unit);
  if (person && person->GetFlagCarrier()) return FlagAction::kNone;
  // Tested before side and distance, so the taker can still cancel after moving out of reach.
  if (const EntityAI* wanted = GetFlagOwnerWanted()) {
    return wanted == unit ? FlagAction::kCancelTake : FlagAction::kNone;
  }
  const AIBrain* brain = unit->PersonBrain();
  const AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  // Only a unit whose center is an enemy of the flag's side may take it; one without a group or
  // center gets no offer.
  if (!center || !center->IsEnemy(flagSide_)) return FlagAction::kNone;
  const auto* type = DynCast<const EntityAIType>(GetEntityType());
  const Vector3 point = Transform() * (type ? type->_supplyPoint : Vector3());
  // A supply radius of 50 is cut to 40, so a unit 30 m from the supply point passes with 900
  // against 1600. A missing type gives a reach of 0.
  const float reach = std::min(type ? type->_supplyRadius : 0.0f, kFlagActionReachLimit);
  if ((unit->Position() - point).SquareSize() > reach * reach) return FlagAction::kNone;
  return FlagAction::kTake;
}

bool FlagCarrier::PerformFlagAction(const char* action, EntityAI* unit) {
  if (!action) return false;
  if (CompareNoCase(action, "TakeFlag") == 0) {
    SetFlagOwner(unit);
    return true;
  }
  if (CompareNoCase(action, "CancelTakeFlag") == 0) {
    CancelTakeFlag();
    return true;
  }
  return false;
}

void FlagCarrier::Simulate(float deltaT, int precision) {
  EntityAIFull::Simulate(deltaT, precision);
  UpdateFlag(deltaT, precision);
  // While the flag is carried, progress is left as it is, so it stays at 1 after a completed take.
  if (GetFlagOwner()) return;
  EntityAI* wanted = GetFlagOwnerWanted();
  if (!wanted) {
    takeProgress_ = 0.0f;
    return;
  }
  // A taker that no longer has a brain loses its claim. Only the owning machine decides this; the
  // others learn it from the update.
  if (IsLocal() && !wanted->PersonBrain()) {
    flagOwnerWanted_ = nullptr;
    takeProgress_ = 0.0f;
    return;
  }
  const auto* type = DynCast<const FlagCarrierType>(GetEntityType());
  // Progress comes from the clock and not from summed steps, so it does not depend on how often
  // the pole is simulated. At a speed of 0.5, an elapsed time of 1 gives half and 2 completes the
  // take.
  takeProgress_ = (FlagNow() - takeStart_) * (type ? type->takeSpeed : 0.5f);
  if (takeProgress_ < 1.0f) return;
  takeProgress_ = 1.0f;
  // Other machines stop here with full progress and keep the wanted unit until the owner's update
  // arrives.
  if (!IsLocal()) return;
  flagOwner_ = wanted;
  TellCarrier(wanted, this);
}

LSError FlagCarrier::Serialize(ParamArchive& ar) {
  if (LSError e = EntityAIFull::Serialize(ar)) return e;
  if (LSError e = ar.SerializeObjectLink("flagOwner", flagOwner_, 1)) return e;
  if (LSError e = ar.SerializeObjectLink("flagOwnerWanted", flagOwnerWanted_, 1)) return e;
  // The texture is saved by name. When loading, the name starts empty and is filled by the next
  // call.
  RStringCT name = ar.IsSaving() ? FlagTextureName(texture_.GetRef()) : RStringCT();
  if (LSError e = ar.Serialize("flagTexture", name, 1)) return e;
  // The texture is loaded in the first pass only, so later passes do not replace it.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    texture_ = name.IsEmpty() ? Ref<Texture>() : LoadFlagTexture(name.CStr());
  }
  return ar.SerializeIntDef("flagSide", flagSide_, 1, 4);
}

int FlagCarrier::GetNetworkMessageType(int messageClass) const {
  if (messageClass == NMCUpdateGeneric) return NMTUpdateFlag;
  return EntityAIFull::GetNetworkMessageType(messageClass);
}

int FlagCarrier::TransferMsg(MessageTransferContext& context) {
  if (context.GetClass() != NMCUpdateGeneric) return EntityAIFull::TransferMsg(context);
  auto* update = dynamic_cast<NetworkMessageUpdateFlag*>(context.GetMessage());
  if (!update) return TMGeneric;
  // Only the machine that owns the pole says who carries its flag.
  if (!context.IsSending() && IsLocal()) return TMGeneric;
  if (const int err = EntityAIFull::TransferMsg(context); err != TMOK && err != TMNotFound) return err;
  if (context.IsSending()) {
    update->flagOwner = FlagIdOf(GetFlagOwner());
    update->flagOwnerWanted = FlagIdOf(GetFlagOwnerWanted());
    update->flagSide = flagSide_;
    update->flagTexture = FlagTextureName(texture_.GetRef());
    return TMOK;
  }
  // The owner has to be set before the wanted unit is handled, because the test for restarting the
  // clock below asks for the new owner.
  flagOwner_ = FlagResolve(update->flagOwner);
  EntityAI* wanted = FlagResolve(update->flagOwnerWanted);
  // Compared before flagOwnerWanted_ is overwritten. Only a change restarts the take; repeated
  // updates with the same unit let its progress run on.
  if (wanted != GetFlagOwnerWanted()) {
    takeProgress_ = 0.0f;
    if (wanted && !GetFlagOwner()) takeStart_ = FlagNow();
  }
  flagOwnerWanted_ = wanted;
  flagSide_ = update->flagSide;
  if (update->flagTexture.IsEmpty()) {
    // The texture is loaded again only when its name has changed, since updates repeat the name
    // each time.
    texture_ = nullptr;
  } else if (CompareNoCase(update->flagTexture.CStr(), FlagTextureName(texture_.GetRef()).CStr()) != 0) {
    texture_ = LoadFlagTexture(update->flagTexture.CStr());
  }
  return TMOK;
}

// Uses the same weights as the comparison of two records, but sets the last record sent against
// the live state. Take progress is not counted, as the other machines work it out themselves.
float FlagCarrier::CalculateError(int messageClass, const NetworkMessage& lastSent, int64_t nowMs) const {
  float error = EntityAIFull::CalculateError(messageClass, lastSent, nowMs);
  if (messageClass != NMCUpdateGeneric) return error;
  const auto* m = dynamic_cast<const NetworkMessageUpdateFlag*>(&lastSent);
  if (!m) return error;
  if (!(m->flagOwner == FlagIdOf(GetFlagOwner()))) error += 100.0f;
  if (!(m->flagOwnerWanted == FlagIdOf(GetFlagOwnerWanted()))) error += 100.0f;
  if (CompareNoCase(m->flagTexture.CStr(), FlagTextureName(texture_.GetRef()).CStr()) != 0) error += 100.0f;
  if (m->flagSide != flagSide_) error += 100.0f;
  return error;
}

Object* FlagCarrierType::CreateEntity(int creationFlag) { return new FlagCarrier(this); }

AnimationSource* FlagCarrierType::CreateAnimationSourceByName(const AnimationType* animation, const char* sourceName) {
  // Only the source named "flag" is served here; other names go to the base class.
  if (sourceName && CompareNoCase(sourceName, "flag") == 0) return new AnimationSourceMemberFuncVisualState(&FlagTakePhase);
  return EntityAIType::CreateAnimationSourceByName(animation, sourceName);
}

const NetworkMessageFormatBase& FlagUpdateFormat() {
  static const NetworkMessageFormatBase format = [] {
    using R = NetworkMessageUpdateFlag;
    NetworkMessageFormatBase f;
    Entity::DeclareFormat(NMCUpdateGeneric, f);
    f.Add("flagOwner", NDTNetworkId, NCTNone, "", 0, 0.0f);
    f.Add("flagOwnerWanted", NDTNetworkId, NCTNone, "", 0, 0.0f);
    f.Add("flagTexture", NDTString, NCTNone, "", 0, 0.0f);
    // The 4 is also the default that Serialize uses for "flagSide", so the two should stay equal.
    f.AddInt("flagSide", NDTInteger, NCTSmallUnsigned, 4, "", 0, 0.0f);
    // Binding follows once all items are declared, first the entity's and then the pole's own by
    // name.
    Entity::BindUpdateFormat(f);
    f.BindItemOffset("flagOwner", MessageFieldOffset(&R::flagOwner));
    f.BindItemOffset("flagOwnerWanted", MessageFieldOffset(&R::flagOwnerWanted));
    f.BindItemOffset("flagTexture", MessageFieldOffset(&R::flagTexture));
    f.BindItemOffset("flagSide", MessageFieldOffset(&R::flagSide));
    return f;
  }();
  return format;
}

void RegisterFlagMessages() {
  UpdateMessageKind update;
  update.format = &FlagUpdateFormat();
  update.newRecord = [] { return Ref<NetworkMessage>(new NetworkMessageUpdateFlag()); };
  update.messageClass = NMCUpdateGeneric;
  RegisterUpdateMessageKind(NMTUpdateFlag, update);
}

void FlagCarrier::GetActions(UIActions& actions, AIBrain* unit, bool forPlayer) {
  EntityAIFull::GetActions(actions, unit, forPlayer);
  // ActionFor accepts the null that results when the unit has no person, and then offers nothing.
  const FlagAction offered = unit ? ActionFor(DynCast<EntityAI>(unit->GetPerson())) : FlagAction::kNone;
  if (offered != FlagAction::kNone)
    actions.Add(new ActionBasic(offered == FlagAction::kTake ? ATTakeFlag : ATCancelTakeFlag, this));
}

void FlagCarrier::PerformAction(const Action& action, AIBrain* unit) {
  if (action.GetType() == ATTakeFlag || action.GetType() == ATCancelTakeFlag) {
    // The action type is turned into its name, so the menu takes the same path as callers that use
    // names. A null unit is passed on as a null soldier.
    PerformFlagAction(UIActionTypeName(action.GetType()), unit ? DynCast<EntityAI>(unit->GetPerson()) : nullptr);
    // A taker who lets go stands up from the pole.
    if (action.GetType() == ATCancelTakeFlag && unit) {
      if (Person* person = DynCast<Person>(unit->GetPerson())) person->PlayPutDownEnd();
    }
    return;
  }
  EntityAIFull::PerformAction(action, unit);
}
