// Entity event handlers: the handler lists of an AI entity, the postponed call that runs them
// after the step that raised the event, and the arguments of the "HitPart" event.

#include "core/containers/soft_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "net/network_manager.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/group_radio/ai_group_radio.hpp"
#include "sim/ai/stats/ai_stats.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/actions/script_actions.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/ammo_type.hpp"

// Carries events on an AI entity to script handlers, which come from two places: lists added to
// the entity at run time and one text per kind from its type. The OnEvent overloads build an
// argument array and hand it to PostEvent, which queues a call that later reaches
// RunEventHandlers; callers that need an answer use CallEventHandlersNow and its typed variants,
// which run at once. Multiplayer handlers have separate lists and a separate range of kinds.
// Damage and destruction also feed the AI here, through target knowledge, attack reports and
// cease-fire calls. The name table is indexed by event kind, and the type's config loader looks
// handlers up by these names, so its order must match the kind numbers.
const char* const EntityEventNames[NEntityEvent] = {
    "Killed",         "Hit",           "Engine",          "GetIn",           "GetOut",         "Fired",
    "FiredNear",      "IncomingMissile", "Dammaged",      "Gear",            "Fuel",           "AnimChanged",
    "AnimDone",       "Init",          "Delete",          "LandedTouchDown", "LandedStopped",  "HandleDamage",
    "HitPart",        "Suppressed",    "LoadOutChanged",  "CargoChanged",    "GetInMan",       "GetOutMan",
    "Respawn",        "TurnOut",       "TurnIn",          "AttachTo",        "HandleHeal",     "HandleIdentity",
    "AnimStateChanged", "WeaponAssembled", "WeaponDisassembled"};

namespace {

// Hits weaker than this raise no "Hit" event.
constexpr float kHitEventDamage = 0.05f;
// What a hit tells the commander of the shooter: a faint knowledge whose side is known, placed
// where the hit was taken with this error (m), reacted to after this delay (s) over the
// commander's "SpotTime" skill.
constexpr float kShooterAccuracy = 0.1f;
constexpr float kShooterSideAccuracy = 1.5f;
constexpr float kShooterPositionError = 15.0f;
constexpr float kShooterSpotDelay = 0.8f;
constexpr int kSpotTimeSkill = 5;

// Guards the indexing of the per-kind arrays, which have NEntityEvent slots. The methods below
// answer a kind outside that range with a neutral result such as -1, false or an empty value, so
// callers need no check of their own.
bool ValidKind(int kind) { return kind >= 0 && kind < NEntityEvent; }

// A raised event waiting for the world's postponed-event pass.
class EventVoidCall : public IPostponedEvent {
public:
  // The arguments are kept as a member value, not a reference, because the raiser passes a
  // temporary that is gone when the call runs.
  EventVoidCall(EntityAI* entity, int kind, const GameValue& args) : entity_(entity), kind_(kind), args_(args) {}
  void Execute() override {
    // The entity may be deleted between raising and running; the link then yields null and the
    // event is dropped. Handlers are looked up now, not when the event was raised, so one added in
    // between runs and one removed in between does not.
    if (EntityAI* entity = entity_.GetLink()) entity->RunEventHandlers(kind_, args_);
  }

private:
  // A soft link does not keep the entity alive, so a waiting event never delays its deletion.
  SoftLink<EntityAI> entity_;
  int32_t kind_;
  GameValue args_;
};

// A vector as scripts write it: [x, z, y].
GameValue ScriptVector(const Vector3& v) {
  // Swaps the last two components, since the world's up axis is y while scripts put the height
  // last: (10, 2, 30) becomes [10, 30, 2]. HandlerPoint does the reverse.
  GameArrayType a;
  a.Add(GameValue(v.x));
  a.Add(GameValue(v.z));
  a.Add(GameValue(v.y));
  return GameValue(a);
}

// Returns a pointer into the type's own array, or null when there is no AI type, the text is empty
// or the kind lies past the type's slots. A negative kind is not caught here, so callers go
// through HasEventHandlers or ValidKind first.
const RStringCT* TypeHandler(const EntityAI& entity, int kind) {
  const EntityAIType* type = entity.GetAIType();
  if (!type || kind >= EntityAIType::kEventKinds) return nullptr;
  const RStringCT& text = type->_eventHandlers[kind];
  return text.IsEmpty() ? nullptr : &text;
}

// One handler text in a fresh local space with _this = the arguments, in the world's namespace.
GameValue RunHandler(const RStringCT& text, const GameValue& args, bool wantValue) {
  GameState& state = GGameState();
  GameVarSpace space(state.GetLocalVariables(), false);
  state.BeginContext(&space);
  // Must follow BeginContext, so that the arguments are set in a space the evaluator is already
  // using when the text runs.
  space.VarSetHere("_this", args, true);
  GameValue value;
  if (wantValue) {
    value = state.EvaluateMultiple(text.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  } else {
    // Used where the result is of no interest; the caller then gets a default GameValue back.
    state.Execute(text.CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
  }
  // The evaluator was given the address of a local variable, so the context has to be closed
  // before this function returns. An early return added above would leave it pointing at a dead
  // space.
  state.EndContext();
  return value;
}

}  // namespace

void EntityAI::RegisterAttachedObject() {
  // Makes repeated calls harmless: the entity enters the world's list once, and the flag tells the
  // destructor whether there is an entry to take out.
  if (attachedLightsRegistered_) return;
  GEntityServices().AddAttachedObject(this);
  attachedLightsRegistered_ = true;
}

EntityAI::~EntityAI() {
  DropLocker();
  // An entity with attached lights is in the world's list of attached objects.
  if (attachedLightsRegistered_) GEntityServices().RemoveAttachedObject(this);
  // The base destructors run after this body, when the object is no longer an EntityAI, so its
  // kind bit must be gone by then.
  kindBits_ &= ~kKindEntityAI;
}

void EntityAI::InitState(const Matrix4P& transform, bool initSources) {
  Entity::InitState(transform, initSources);
  CreateReflectorLights();
}

// Answers for both sources, the entity's own list and the type's text. It also validates the kind,
// which is why the methods that call it first can index the arrays directly.
bool EntityAI::HasEventHandlers(int kind) const {
  if (!ValidKind(kind)) return false;
  if (eventHandlers_ && (*eventHandlers_)[kind].Size() > 0) return true;
  return TypeHandler(*this, kind) != nullptr;
}

// Returns the index that RemoveEventHandler takes, or -1 for an invalid kind. The arrays are
// allocated with the first handler, so eventHandlers_ may be null and each reader has to test it.
int EntityAI::AddEventHandler(int kind, const RStringCT& text) {
  if (!ValidKind(kind)) return -1;
  if (!eventHandlers_) eventHandlers_ = std::make_unique<std::array<AutoArray<RStringCT>, NEntityEvent>>();
  return (*eventHandlers_)[kind].Add(text);
}

// Clears the list added at run time. The type's text is untouched, so HasEventHandlers can still
// be true afterwards.
void EntityAI::RemoveAllEventHandlers(int kind) {
  if (ValidKind(kind) && eventHandlers_) (*eventHandlers_)[kind].Clear();
}

// The index counts the entity's own list alone; the type's handler has no index and cannot be
// removed here.
bool EntityAI::RemoveEventHandler(int kind, int index) {
  if (!ValidKind(kind) || !eventHandlers_ || index < 0 || index >= (*eventHandlers_)[kind].Size()) return false;
  (*eventHandlers_)[kind].Delete(index);
  return true;
}

void EntityAI::PostEvent(int kind, const GameValue& args) {
  if (!ValidKind(kind)) return;
  // Init handlers run inside the call that raises the event instead of waiting for the postponed
  // pass, so their effects are in place when PostEvent returns.
  if (kind == EEInit) {
    RunEventHandlers(kind, args);
    return;
  }
  GEntityServices().AddPostponedEvent(new EventVoidCall(this, kind, args));
}

// Runs the entity's own handlers first and the type's text last, and discards their values.
// CallEventHandlersNow uses the opposite order, because there the last value counts.
void EntityAI::RunEventHandlers(int kind, const GameValue& args) {
  if (!HasEventHandlers(kind)) return;
  // A handler may add or remove handlers of its own kind: run over a copy.
  AutoArray<RStringCT> texts;
  if (eventHandlers_) texts = (*eventHandlers_)[kind];
  for (int i = 0; i < texts.Size(); i++) RunHandler(texts[i], args, false);
  if (const RStringCT* text = TypeHandler(*this, kind)) {
    // The pointer leads into the type's array, so the text is copied before a script runs that
    // might cause that slot to be rewritten.
    const RStringCT copy = *text;
    RunHandler(copy, args, false);
  }
}

// Runs the handlers at once and returns the value of the last one. The type's text goes first so
// that handlers added to the entity override it: if the type's gives 0.4 and two added ones give
// 0.6 and 0.9, the result is 0.9. All of them run, whatever the earlier ones return.
GameValue EntityAI::CallEventHandlersNow(int kind, const GameValue& args) {
  if (!HasEventHandlers(kind)) return GameValue();
  GameValue last;
  if (const RStringCT* text = TypeHandler(*this, kind)) {
    const RStringCT copy = *text;
    last = RunHandler(copy, args, true);
  }
  AutoArray<RStringCT> texts;
  if (eventHandlers_) texts = (*eventHandlers_)[kind];
  for (int i = 0; i < texts.Size(); i++) last = RunHandler(texts[i], args, true);
  return last;
}

GameValue EntityAI::EvaluateEventHandlers(int kind, const GameValue& args) { return CallEventHandlersNow(kind, args); }

// A last value that is not a boolean counts as false, so a caller cannot tell "no handler" from
// "false" without asking HasEventHandlers.
bool EntityAI::CallEventHandlersNowBool(int kind, const GameValue& args) {
  const GameValue last = CallEventHandlersNow(kind, args);
  return last.GetType() == BOOL && last.GetBool();
}

// A last value that is not a number counts as 0, the same answer as for no handler at all.
float EntityAI::CallEventHandlersNowNumber(int kind, const GameValue& args) {
  const GameValue last = CallEventHandlersNow(kind, args);
  return last.GetType() == SCALAR ? last.GetScalar() : 0.0f;
}

namespace {

// A handler's value as a world point: an array of three numbers [x, z, height]; else the zero
// vector.
Vector3 HandlerPoint(const GameValue& last) {
  if (last.GetType() != ARRAY) return Vector3(0.0f, 0.0f, 0.0f);
  const GameArrayType& a = last.GetArrayConst();
  // The size is checked before the elements are read; a two-element map position therefore gives
  // the zero vector, not a point at height 0. A valid [100, 200, 5] becomes (100, 5, 200).
  if (a.Size() != 3) return Vector3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3; i++) {
    if (a[i].GetType() != SCALAR) return Vector3(0.0f, 0.0f, 0.0f);
  }
  // Scripts write [x, z, height]; the world's up axis is y.
  return Vector3(a[0].GetScalar(), a[2].GetScalar(), a[1].GetScalar());
}

// Multiplayer kinds are numbered apart from the entity events, so a kind valid for one family can
// be out of range for the other.
bool ValidMPKind(int kind) { return kind >= 0 && kind < EntityAI::kMPEventKinds; }

}  // namespace

Vector3 EntityAI::CallEventHandlersNowVector(int kind, const GameValue& args) {
  return HandlerPoint(CallEventHandlersNow(kind, args));
}

// Works like AddEventHandler on the multiplayer lists, which have no counterpart in the type:
// these handlers exist only once they have been added.
int EntityAI::AddMPEventHandler(int kind, const RStringCT& text) {
  if (!ValidMPKind(kind)) return -1;
  if (!mpEventHandlers_) mpEventHandlers_ = std::make_unique<std::array<AutoArray<RStringCT>, kMPEventKinds>>();
  return (*mpEventHandlers_)[kind].Add(text);
}

void EntityAI::RemoveAllMPEventHandlers(int kind) {
  if (ValidMPKind(kind) && mpEventHandlers_) (*mpEventHandlers_)[kind].Clear();
}

bool EntityAI::RemoveMPEventHandler(int kind, int index) {
  if (!ValidMPKind(kind) || !mpEventHandlers_ || index < 0 || index >= (*mpEventHandlers_)[kind].Size()) return false;
  (*mpEventHandlers_)[kind].Delete(index);
  return true;
}

bool EntityAI::HasMPEventHandlers(int kind) const { return GetMPEventHandlers(kind).Size() > 0; }

// Returns a reference in every case, falling back to a shared empty list, so callers can ask for
// the size without a null test. The reference is to the live list and changes with it, hence the
// copy in RunMPEventHandlers.
const AutoArray<RStringCT>& EntityAI::GetMPEventHandlers(int kind) const {
  static const AutoArray<RStringCT> kNone;
  if (!ValidMPKind(kind) || !mpEventHandlers_) return kNone;
  return (*mpEventHandlers_)[kind];
}

// Passes the event to the network manager, if there is one, and then runs the handlers here. The
// test is on this machine's list: with no handler here, nothing is sent either.
void EntityAI::RaiseMPEvent(int kind, const GameValue& args) {
  if (!HasMPEventHandlers(kind)) return;
  if (INetworkManager* network = GetNetworkManager()) network->VehMPEvent(kind, args);
  RunMPEventHandlers(kind, args);
}

Vector3 EntityAI::RunMPEventHandlers(int kind, const GameValue& args) {
  // A handler may change the list: run over a copy.
  const AutoArray<RStringCT> texts = GetMPEventHandlers(kind);
  GameValue last;
  for (int i = 0; i < texts.Size(); i++) last = RunHandler(texts[i], args, true);
  // The last handler decides the point; an empty list or a value of another form gives the zero
  // vector.
  return HandlerPoint(last);
}

// Runs the handlers at once with [this entity, other], since the caller needs the vector back; a
// postponed call could not return it.
Vector3 EntityAI::RaiseEventRetVector3(int kind, Object* other) {
  if (!HasEventHandlers(kind)) return Vector3(0.0f, 0.0f, 0.0f);
  const EntityServices& services = GEntityServices();
  GameArrayType args;
  args.Add(services.ObjectScriptValue(this));
  args.Add(services.ObjectScriptValue(other));
  return CallEventHandlersNowVector(kind, GameValue(args));
}

namespace {

// [entity] with room for the values that follow it.
GameArrayType EventArgs(EntityAI* entity) {
  GameArrayType args;
  args.Add(GEntityServices().ObjectScriptValue(entity));
  return args;
}

}  // namespace

void EntityAI::OnEvent(int kind) {
  // Tested before the array is built, here and in the other overloads, so an event nobody handles
  // costs no script values. PostEvent itself checks the kind but not whether handlers exist.
  if (!HasEventHandlers(kind)) return;
  PostEvent(kind, GameValue(EventArgs(this)));
}

void EntityAI::OnEvent(int kind, bool value) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(value));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, float value) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(value));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, const RStringCT& text) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(text));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, const RStringCT& text, Object* object) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(text));
  args.Add(GEntityServices().ObjectScriptValue(object));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, const RStringCT& text, float value) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(text));
  args.Add(GameValue(value));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, Object* object) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GEntityServices().ObjectScriptValue(object));
  PostEvent(kind, GameValue(args));
}

// The arguments follow the parameter order after the entity itself: a hit of 0.3 arrives in the
// handler as [entity, killer, 0.3].
void EntityAI::OnEvent(int kind, Object* object, float value) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GEntityServices().ObjectScriptValue(object));
  args.Add(GameValue(value));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnEvent(int kind, Object* object, Object* other) {
  if (!HasEventHandlers(kind)) return;
  GameArrayType args = EventArgs(this);
  args.Add(GEntityServices().ObjectScriptValue(object));
  args.Add(GEntityServices().ObjectScriptValue(other));
  PostEvent(kind, GameValue(args));
}

void EntityAI::OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) {
  // An entity that was dead before the damage reports no hit; what follows is guarded on its own.
  if (IsLocal() && damage >= kHitEventDamage && !wasDead) {
    // The multiplayer and the plain hit event are independent: each is raised if it has handlers.
    // This one runs here at once, while the plain one below waits for the postponed pass.
    if (HasMPEventHandlers(kMPHit)) {
      GameArrayType args = EventArgs(this);
      args.Add(GEntityServices().ObjectScriptValue(killer));
      args.Add(GameValue(damage));
      RaiseMPEvent(kMPHit, GameValue(args));
    }
    OnEvent(EEHit, killer, damage);
  }
  // Any damage, however slight, tells the commander who fired.
  if (damage > 0.0f && !IsDead()) LearnOfShooter(killer);
  // Called whatever the damage, as it applies its own limits. A hit of 0.03 raises no hit event,
  // yet an enemy shooter is still reported to the crew; a friendly one is not told to stop. The
  // blow that kills does raise the hit event, because wasDead describes the state before it, but
  // it skips LearnOfShooter, because IsDead describes the state after.
  ReactToAttack(killer, damage);
}

// Takes the first of commander, driver and gunner who has a group, so a vehicle whose commander is
// missing or groupless still reacts through the rest of its crew.
AIGroup* EntityAI::CommanderGroup() const {
  for (AIBrain* brain : {EffectiveCommanderBrain(), DriverBrainOf(*this), GunnerBrain()}) {
    if (brain && brain->GetGroup()) return brain->GetGroup();
  }
  return nullptr;
}

// Takes the entity as a parameter so it serves any vehicle. Null means no driver, or a driver who
// is not an AI entity or has no brain.
AIBrain* EntityAI::DriverBrainOf(const EntityAI& entity) {
  const auto* driver = DynCast<EntityAI>(entity.DriverPerson());
  return driver ? driver->PersonBrain() : nullptr;
}

namespace {

// Whether a cease-fire call from one unit to another waits on the channel or goes out now.
bool CeaseFireQueued(const RadioChannel& channel, const AIBrain* to) {
  // Compares the addressee and ignores the sender, so a call already made by another unit counts
  // too. The cast turns a null message into null, which covers a channel on which nothing is being
  // said.
  const auto same = [to](const RadioMessage* m) {
    const auto* call = dynamic_cast<const RadioMessageCeaseFire*>(m);
    return call && call->GetTo() == to;
  };
  if (same(channel.GetActualMessage())) return true;
  for (int i = 0; i < channel.QueuedMessageCount(); i++) {
    if (same(channel.GetQueuedMessage(i))) return true;
  }
  return false;
}

// A player's unit is left out so that no radio call is put in the player's mouth.
bool CanSpeak(const AIBrain* brain) { return brain && brain->IsAlive() && !brain->IsPlayer(); }

}  // namespace

void EntityAI::ReactToAttack(Object* shooter, float damage) {
  AIGroup* group = CommanderGroup();
  const auto* shooterEntity = DynCast<EntityAI>(shooter);
  AIBrain* shooterBrain = shooterEntity ? shooterEntity->EffectiveCommanderBrain() : nullptr;
  AIGroup* shooterGroup = shooterBrain ? shooterBrain->GetGroup() : nullptr;
  const AICenter* shooterCenter = shooterGroup ? shooterGroup->GetCenter() : nullptr;
  AICenter* center = group ? group->GetCenter() : nullptr;
  // Past this line the shooter, its brain, both groups and both centres are known to be non-null,
  // which the code below relies on. A shooter without a commander or a group causes no reaction.
  if (!shooterCenter || !center) return;
  if (center->IsEnemy(shooterCenter->GetSide())) {
    // Fire from within the same group is not reported as an attack, even when the sides count as
    // enemies.
    if (shooterGroup == group) return;
    // Each of the crew's brains hears of it once.
    AIBrain* told[3] = {EffectiveCommanderBrain(), DriverBrainOf(*this), GunnerBrain()};
    for (int i = 0; i < 3; i++) {
      // One person may hold several seats. With commander A, driver B and gunner A the third entry
      // equals the first and is skipped, so A and B each report once.
      if (!told[i] || (i > 0 && told[i] == told[0]) || (i > 1 && told[i] == told[1])) continue;
      told[i]->ReportAttack(shooter->Position());
    }
    return;
  }
  // Friendly fire: the shooter is told to stop, unless the entity hit itself or was hit by the
  // vehicle it rides in.
  if (damage < kHitEventDamage || shooter == this) return;
  const AIBrain* own = PersonBrain();
  if (own && own->GetVehicle() == shooter) return;
  AIBrain* leader = group->GetLeader();
  // The group leader speaks if able, otherwise the commander of the entity that was hit. If
  // neither can, no call is made.
  AIBrain* sender = CanSpeak(leader) ? leader : EffectiveCommanderBrain();
  if (!CanSpeak(sender)) return;
  const bool inside = shooterGroup == group;
  // A shooter in the same group is addressed on the group's radio, any other on the side channel
  // of the entity that was hit.
  RadioChannel& channel = inside ? group->GetRadio() : center->GetSideChannel();
  // A burst brings many hits in a short time; without this test each of them would queue another
  // call to the same shooter.
  if (CeaseFireQueued(channel, shooterBrain)) return;
  channel.QueueMessage(new RadioMessageCeaseFire(sender, shooterBrain, inside));
}

// Gives the commander a target for the shooter, skipping players, whose knowledge is left to
// themselves, and dead commanders.
void EntityAI::LearnOfShooter(Object* shooter) {
  AIBrain* brain = EffectiveCommanderBrain();
  if (!brain || brain->IsPlayer() || !brain->IsAlive()) return;
  const auto* shooterEntity = DynCast<EntityAI>(shooter);
  const AIBrain* shooterBrain = shooterEntity ? shooterEntity->EffectiveCommanderBrain() : nullptr;
  // The target is the vehicle the shooter's commander is in, not the object that fired. A shooter
  // without a commanding brain teaches nothing.
  auto* vehicle = shooterBrain ? DynCast<EntityAI>(shooterBrain->GetVehicle()) : nullptr;
  if (!vehicle) return;
  const float spotTime = brain->GetAbility(kSpotTimeSkill);
  // A better skill reacts sooner: 0.5 gives 0.8 / 0.5 = 1.6 s and 1.0 gives 0.8 s. A skill of zero
  // would divide by zero, so it takes the plain delay.
  const float delay = spotTime > 0.0f ? kShooterSpotDelay / spotTime : kShooterSpotDelay;
  brain->AddTarget(vehicle, kShooterAccuracy, kShooterSideAccuracy, kShooterPositionError, Position(), delay);
}

void EntityAI::StartDestructionEffects(Object* killer, float damage, float a, float b) {
  // Only the machine that owns the entity raises the kill events; the effects, the target marking
  // and the statistics below run wherever this method is called.
  if (IsLocal()) {
    if (HasMPEventHandlers(kMPKilled)) {
      GameArrayType args = EventArgs(this);
      args.Add(GEntityServices().ObjectScriptValue(killer));
      RaiseMPEvent(kMPKilled, GameValue(args));
    }
    OnEvent(EEKilled, killer);
  }
  Entity::StartDestructionEffects(killer, damage, a, b);
  MarkDestroyedBy(killer);
  GStats().OnKilled(this, killer);
  // The killer's commander, where he is simulated, gains the kill's experience.
  const auto* entity = DynCast<EntityAI>(killer);
  if (AIBrain* brain = entity ? entity->EffectiveCommanderBrain() : nullptr; brain && brain->IsLocal()) {
    brain->AddKillExperience(GetAIType(), GetTrueSide());
  }
}

// Updates what the killer's group already knows: if it has the entity among its targets, that
// entry is marked destroyed and credited to the killer. An unknown target is not added, and kills
// of entities that are not enemies leave the list alone.
void EntityAI::MarkDestroyedBy(Object* killer) {
  const auto* entity = DynCast<EntityAI>(killer);
  const AIBrain* brain = entity ? entity->EffectiveCommanderBrain() : nullptr;
  AIGroup* group = brain ? brain->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  if (!center || !center->IsEnemy(GetTrueSide())) return;
  if (TargetNormal* known = group->GetTargets().Find(this)) {
    known->destroyed = true;
    known->idKiller = killer;
  }
}

// An empty name means there is no type, no model or no such index, or that the point has no
// selection name; callers test the name and not the index.
RStringCT EntityAI::GetHitPointName(int index) const {
  const EntityType* type = GetEntityType();
  if (!type || !GetShape() || index < 0 || index >= type->HitPoints().Size()) return RStringCT();
  return type->HitPoints()[index].selectionName;
}

void EntityAI::OnHitPointDamaged(int index) {
  const RStringCT name = GetHitPointName(index);
  // A hit point without a name could not be identified by a script, so its damage raises no event.
  if (name.IsEmpty()) return;
  OnEvent(EEDammaged, name, GetHitPointDamage(index));
}

float EntityAI::OnHandleDamage(int hitPointIndex, float damage, Object* source, const RStringCT& ammo,
                               bool& handled) {
  // The flag tells the caller whether scripts had a say; without handlers the damage comes back
  // unchanged.
  if (!HasEventHandlers(EEHandleDamage)) {
    handled = false;
    return damage;
  }
  RStringCT name;
  const EntityType* type = GetEntityType();
  if (type && hitPointIndex >= 0 && hitPointIndex < type->HitPoints().Size()) {
    name = GetHitPointName(hitPointIndex);
    // Keeps two cases apart for the script: an empty name means the damage is not for a listed hit
    // point, while "?" means a listed one whose name is empty.
    if (name.IsEmpty()) name = RStringCT("?");
  }
  handled = true;
  GameArrayType args = EventArgs(this);
  args.Add(GameValue(name));
  args.Add(GameValue(damage));
  args.Add(GEntityServices().ObjectScriptValue(source));
  args.Add(GameValue(ammo));
  // Runs at once because the caller needs the number. The last handler's value replaces the
  // damage: called with 0.7 and answering 0.35, it makes this method return 0.35.
  return CallEventHandlersNowNumber(EEHandleDamage, GameValue(args));
}

void EntityAI::OnIncomingMissile(Entity* missile, Object* shooter) {
  // The cast yields null for an entity whose type is not ammunition; shells and bullets are then
  // sorted out by their simulation kind.
  const auto* ammo = missile ? dynamic_cast<const AmmoType*>(missile->GetEntityType()) : nullptr;
  if (!ammo || ammo->simulation != AmmoShotMissile) return;
  OnEvent(EEIncomingMissile, ammo->GetName(), shooter);
}

// Raises one event for all the hits: the argument is an array with one eleven-value array per hit,
// so a handler has to loop over it. An empty list still posts an empty array.
void EntityAIFull::RaiseHitPart(EntityAI* entity, int kind, const AutoArray<HitPartRecord>& hits) {
  if (!entity || !entity->HasEventHandlers(kind)) return;
  const EntityServices& services = GEntityServices();
  GameArrayType all;
  for (int i = 0; i < hits.Size(); i++) {
    const HitPartRecord& hit = hits[i];
    GameArrayType selections;
    for (int j = 0; j < hit.selections.Size(); j++) selections.Add(GameValue(hit.selections[j]));
    GameArrayType ammo;
    // Both branches fill the same five positions, so scripts can index the array without knowing
    // the case. Without an ammo type the hit value stands first, followed by three zeros and an
    // empty class name.
    if (hit.hasAmmoType) {
      ammo.Add(GameValue(hit.ammoHit));
      ammo.Add(GameValue(hit.ammoIndirectHit));
      ammo.Add(GameValue(hit.ammoIndirectHitRange));
      ammo.Add(GameValue(hit.ammoExplosive));
      ammo.Add(GameValue(hit.ammoClass));
    } else {
      ammo.Add(GameValue(hit.hitValue));
      ammo.Add(GameValue(0.0f));
      ammo.Add(GameValue(0.0f));
      ammo.Add(GameValue(0.0f));
      ammo.Add(GameValue(""));
    }
    GameArrayType args;
    args.Add(services.ObjectScriptValue(entity));
    args.Add(services.ObjectScriptValue(hit.shooter));
    args.Add(services.ObjectScriptValue(hit.projectile));
    args.Add(ScriptVector(hit.position));
    args.Add(ScriptVector(hit.velocity));
    args.Add(GameValue(selections));
    args.Add(GameValue(ammo));
    args.Add(ScriptVector(hit.direction));
    args.Add(GameValue(hit.radius));
    args.Add(GameValue(hit.surface));
    args.Add(GameValue(hit.directHit));
    all.Add(GameValue(args));
  }
  entity->PostEvent(kind, GameValue(all));
}
