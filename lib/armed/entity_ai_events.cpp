// Entity event handlers: the handler lists of an AI entity, the postponed call that runs them
// after the step that raised the event, and the arguments of the "HitPart" event.

#include "armed/entity_ai.hpp"
#include "core/containers/soft_link.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"

// The table is sized by NEntityEvent: a name too many does not compile, but one too few leaves a
// null pointer at the end.
const char* const EntityEventNames[NEntityEvent] = {
    "Killed",         "Hit",           "Engine",          "GetIn",           "GetOut",         "Fired",
    "FiredNear",      "IncomingMissile", "Dammaged",      "Gear",            "Fuel",           "AnimChanged",
    "AnimDone",       "Init",          "Delete",          "LandedTouchDown", "LandedStopped",  "HandleDamage",
    "HitPart",        "Suppressed",    "LoadOutChanged",  "CargoChanged",    "GetInMan",       "GetOutMan",
    "Respawn",        "TurnOut",       "TurnIn",          "AttachTo",        "HandleHeal",     "HandleIdentity",
    "AnimStateChanged", "WeaponAssembled", "WeaponDisassembled"};

namespace {

// Every access to the handler lists has to pass this test first, as the array's index operator
// checks nothing.
bool ValidKind(int kind) { return kind >= 0 && kind < NEntityEvent; }

// A raised event waiting for the world's postponed-event pass.
class EventVoidCall : public IPostponedEvent {
public:
  EventVoidCall(EntityAI* entity, int kind, const GameValue& args) : entity_(entity), kind_(kind), args_(args) {}
  void Execute() override {
    // The link comes back empty if the entity went away in the meantime, and the event is then
    // dropped. Handlers are looked up now, not when the event was raised, so those added in
    // between run too.
    if (EntityAI* entity = entity_.GetLink()) entity->RunEventHandlers(kind_, args_);
  }

private:
  SoftLink<EntityAI> entity_;
  int32_t kind_;
  GameValue args_;
};

// A vector as scripts write it: [x, z, y].
GameValue ScriptVector(const Vector3& v) {
  GameArrayType a;
  a.Add(GameValue(v.x));
  a.Add(GameValue(v.z));
  a.Add(GameValue(v.y));
  return GameValue(a);
}

}  // namespace

EntityAI::~EntityAI() = default;

bool EntityAI::HasEventHandlers(int kind) const {
  // The lists exist only after the first AddEventHandler, hence the pointer test before indexing.
  return ValidKind(kind) && eventHandlers_ && (*eventHandlers_)[kind].Size() > 0;
}

// Allocates the lists for all kinds on first use, so an entity without handlers carries just an
// empty pointer. An invalid kind gives -1.
int EntityAI::AddEventHandler(int kind, const RStringCT& text) {
  if (!ValidKind(kind)) return -1;
  if (!eventHandlers_) eventHandlers_ = std::make_unique<std::array<AutoArray<RStringCT>, NEntityEvent>>();
  return (*eventHandlers_)[kind].Add(text);
}

void EntityAI::RemoveAllEventHandlers(int kind) {
  if (ValidKind(kind) && eventHandlers_) (*eventHandlers_)[kind].Clear();
}

// Queues the event for later, so handlers cannot disturb the step that raised it. EEInit is the
// exception and has run its handlers by the time this returns.
void EntityAI::PostEvent(int kind, const GameValue& args) {
  if (!ValidKind(kind)) return;
  if (kind == EEInit) {
    RunEventHandlers(kind, args);
    return;
  }
  GEntityServices().AddPostponedEvent(new EventVoidCall(this, kind, args));
}

void EntityAI::RunEventHandlers(int kind, const GameValue& args) {
  if (!HasEventHandlers(kind)) return;
  // A handler may add or remove handlers of its own kind: run over a copy.
  const AutoArray<RStringCT> texts = (*eventHandlers_)[kind];
  GameState& state = GGameState();
  for (int i = 0; i < texts.Size(); i++) {
    // A fresh variable space per handler keeps one handler's local variables out of the next. It
    // lives on the stack, so EndContext must run before the end of the loop body, while the state
    // may still refer to it.
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    space.VarSetHere("_this", args, true);
    state.Execute(texts[i].CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
    state.EndContext();
  }
}

// Runs the handlers at once, for callers that need an answer. All of them run, but only the value
// of the last one is returned; without handlers it is an empty value.
GameValue EntityAI::EvaluateEventHandlers(int kind, const GameValue& args) {
  if (!HasEventHandlers(kind)) return GameValue();
  // A copy again, because a handler may change the list while it runs.
  const AutoArray<RStringCT> texts = (*eventHandlers_)[kind];
  GameState& state = GGameState();
  GameValue last;
  for (int i = 0; i < texts.Size(); i++) {
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    space.VarSetHere("_this", args, true);
    last = state.EvaluateMultiple(texts[i].CStr(), EvalOptions(), GEntityServices().ScriptNamespace());
    state.EndContext();
  }
  return last;
}

// Asks the handlers for a vector. No handlers, a result that is not an array, a wrong length or a
// non-number all give the zero vector, which a caller cannot tell from a handler that answered [0,
// 0, 0].
Vector3 EntityAI::RaiseEventRetVector3(int kind, Object* other) {
  if (!HasEventHandlers(kind)) return Vector3(0.0f, 0.0f, 0.0f);
  const EntityServices& services = GEntityServices();
  GameArrayType args;
  args.Add(services.ObjectScriptValue(this));
  args.Add(services.ObjectScriptValue(other));
  const GameValue last = EvaluateEventHandlers(kind, GameValue(args));
  if (last.GetType() != ARRAY) return Vector3(0.0f, 0.0f, 0.0f);
  const GameArrayType& a = last.GetArrayConst();
  if (a.Size() != 3) return Vector3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 3; i++) {
    if (a[i].GetType() != SCALAR) return Vector3(0.0f, 0.0f, 0.0f);
  }
  // Swaps the last two elements back from script order: [1, 3, 2] becomes x 1, y 2, z 3, the
  // reverse of ScriptVector.
  return Vector3(a[0].GetScalar(), a[2].GetScalar(), a[1].GetScalar());
}

void EntityAI::OnDamaged(Object* killer, float damage, const RStringCT& ammo, bool wasDead) {
  // Small damage raises nothing: 0.04 is ignored, while 0.05 counts. The handler test comes last
  // and spares building arguments nobody would read.
  if (wasDead || damage < 0.05f || !HasEventHandlers(EEHit)) return;
  const EntityServices& services = GEntityServices();
  GameArrayType args;
  args.Add(services.ObjectScriptValue(this));
  args.Add(services.ObjectScriptValue(killer));
  args.Add(GameValue(damage));
  PostEvent(EEHit, GameValue(args));
}

// Packs all hits of one impact into a single event: an array with one entry of eleven elements per
// hit. Scripts pick elements by position, so their order must not change.
void EntityAIFull::RaiseHitPart(EntityAI* entity, int kind, const AutoArray<HitPartRecord>& hits) {
  if (!entity || !entity->HasEventHandlers(kind)) return;
  const EntityServices& services = GEntityServices();
  GameArrayType all;
  for (int i = 0; i < hits.Size(); i++) {
    const HitPartRecord& hit = hits[i];
    GameArrayType selections;
    for (int j = 0; j < hit.selections.Size(); j++) selections.Add(GameValue(hit.selections[j]));
    GameArrayType ammo;
    // Both branches add five elements, so the ammo array has the same layout with or without an
    // ammo type; without one only the hit value carries information.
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
    // Position, velocity and direction go out in script order with height last: (1, 2, 3) is
    // passed as [1, 3, 2].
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
