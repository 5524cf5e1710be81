// Move requests of a soldier: by name or by action, on the main layer or the gesture layer,
// queued (play), next at once (play now) or jumped into (switch).

#include <cstring>
#include <string>

#include "app/input/difficulty_settings.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/damage/damage_services.hpp"
#include "sim/armed/types/magazine_type.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Turns a move request into a change of the soldier's main or gesture layer. Names and actions are
// first resolved to a MoveId, where a negative id means no move, and then go to PlayMoveId,
// PlayMoveIdNow or SwitchMoveId. A context rides along with its move; its progress goes to
// FinishLoadMagazineContext and its deed is done by ProcessActionContext, once the move has ended
// or, when there is no move to carry it, at once if forceContext is set.
MovesTypeMan* MovesOf(const Man& man) {
  const ManType* type = man.GetManType();
  return type ? type->GetMovesType() : nullptr;
}

}  // namespace

// The action is looked up in the action map of the current move, so the same name can lead to
// different moves as the soldier changes posture. Without a graph or a map the default MoveId is
// returned.
MoveId Man::GetActionMoveByName(const char* action) const {
  const MovesTypeMan* graph = MovesOf(*this);
  if (!graph) return MoveId();
  const ActionMap* map = graph->GetMoveActionMap(const_cast<Man*>(this)->GetCurrentMove());
  if (!map) return MoveId();
  const ActionMap::Entry& entry = map->GetAction(action);
  return MoveId(entry.move, entry.inGesture != 0);
}

namespace {

constexpr float kTwoPi = 6.28318531f;

Man::BloodPoolMaker gBloodPoolMaker = nullptr;

}  // namespace

void Man::ProcessActionContext(ActionContextBase* context) {
  if (!context) return;
  // Performing the context may drop the last other reference to it, and it is still read below.
  const Ref<ActionContextBase> held(context);
  context->Perform();
  const ActionContextDefault* plain = dynamic_cast<const ActionContextDefault*>(context);
  // Other kinds of context have done their whole deed in Perform.
  if (!plain) return;
  switch (plain->function) {
    case ActionContextBase::kLoadMagazine:
      LoadMagazineOfContext(*plain);
      break;
    case ActionContextBase::kBloodPool:
      LeaveBloodPool();
      break;
    default:
      break;
  }
}

// The magazine is identified by creator and id together, the slot by the text "weapon|muzzle".
// With "rifle|single" the bar stands at 5, so the weapon is "rifle" and the muzzle, from bar + 1,
// is "single". Nothing is changed unless both the magazine and a slot are found.
bool Man::LoadMagazineOfContext(const ActionContextDefault& context) {
  WeaponsState& weapons = GetWeapons();
  int magazine = -1;
  for (size_t i = 0; i < weapons.magazines.size() && magazine < 0; i++) {
    const Magazine* m = weapons.magazines[i].GetRef();
    if (m && m->creator == context.param && m->id == context.param2) magazine = static_cast<int>(i);
  }
  if (magazine < 0) return false;
  const char* text = context.param3.CStr();
  const char* bar = std::strchr(text, '|');
  if (!bar) return false;
  const std::string weapon(text, static_cast<size_t>(bar - text));
  for (int i = 0; i < weapons.SlotCount(); i++) {
    const MagazineSlot* slot = weapons.Slot(i);
    if (!slot || !slot->weapon || !slot->muzzle) continue;
    if (CompareNoCase(slot->weapon->GetName().CStr(), weapon.c_str()) != 0) continue;
    if (CompareNoCase(slot->muzzle->GetName().CStr(), bar + 1) != 0) continue;
    AttachMagazine(weapons, i, magazine, true);
    return true;
  }
  return false;
}

Man::BloodPoolMaker Man::SetBloodPoolMaker(BloodPoolMaker maker) {
  BloodPoolMaker previous = gBloodPoolMaker;
  gBloodPoolMaker = maker;
  return previous;
}

bool Man::LeaveBloodPool() {
  if (GDifficultySettings.blood < 2) return false;
  RandomGenerator& random = SoldierRandom();
  // A draw above 0.3 leaves no pool, so a draw from 0 to 1 leaves one about three times in ten.
  // Later draws of 0.5 would give half a turn and a lifetime of 180 + 210 = 390.
  if (random.RandomValue() > 0.3f) return false;
  const float angle = random.RandomValue() * kTwoPi;
  const float lifetime = 180.0f + 420.0f * random.RandomValue();
  Vector3 at = Position();
  at.y = GDamageServices().SurfaceY(at.x, at.z);
  Matrix3 turn;
  turn.SetRotationY(angle);
  return gBloodPoolMaker && gBloodPoolMaker(Matrix4P(turn, at), lifetime, 0.7f);
}

// A main move joins the end of the queue, while a gesture replaces the one playing. True means a
// move was accepted, not that it has begun.
bool Man::PlayMoveId(const MoveId& move, ActionContextBase* context, bool forceContext) {
  if (move.gesture) {
    const ManType* type = GetManType();
    const MovesTypeGestureMan* gestures = type ? type->GetGesturesType() : nullptr;
    if (!gestures) {
      LogMessage("No gestures available");
      return false;
    }
    if (move.id >= 0) {
      Gestures().ResetMove(GesturesBlend(), MoveRef(move.id, context));
      // AdvanceMoves raises this from 0 to 1 before it lets the gesture play.
      gestureFactor = 0.0f;
      bool changed = false;
      Gestures().SetTarget(GesturesBlend(), *gestures, changed, MoveRef(move.id), false);
      return true;
    }
  } else if (move.id >= 0) {
    queuedMoves_.Add(MoveRef(move.id, context));
    return true;
  }
  // Reached with a negative id on either layer: no move will carry the context, so its deed is
  // done now or not at all.
  if (context && forceContext) ProcessActionContext(context);
  return false;
}

bool Man::PlayMoveIdNow(const MoveId& move, ActionContextBase* context, bool forceContext) {
  // Gestures and missing moves take the ordinary path and leave the queue of main moves as it is.
  if (move.gesture || move.id < 0) return PlayMoveId(move, context, forceContext);
  queuedMoves_.Clear();
  Moves().SetExternalMove(MoveRef(move.id, context));
  return true;
}

void Man::SwitchMoveId(const MoveId& requested, ActionContextBase* context, bool forceContext) {
  if (requested.gesture) {
    LogMessage("Not implemented");
    return;
  }
  MoveBlend& blend = MovesBlend();
  // A context the current move carries ends with it: a magazine being loaded is finished.
  if (Ref<ActionContextBase> current = blend.primary.move.context) {
    // Done before ResetMove below replaces the move and with it the context.
    FinishLoadMagazineContext(current.GetRef(), 1.0f);
    ProcessActionContext(current.GetRef());
  }
  // Holds the context until the new move takes it over, and releases it at the end if nothing else
  // does.
  Ref<ActionContextBase> carried(context);
  MoveId move = requested;
  if (move.id < 0) {
    if (carried && forceContext) ProcessActionContext(carried.GetRef());
    // The default move stands in for the missing one and must not carry the context, or a deed
    // just done would be done again when that move ends.
    carried.Free();
    move = ActionMoveId(ManActDefault);
  }
  Moves().ResetMove(blend, MoveRef(move.id, carried.GetRef()));
  primaryMove = move.id;
  primaryMoveTime = now;
  ResetAimAngles();
}

void Man::FinishLoadMagazineContext(ActionContextBase* context, float progress) {
  if (!context) return;
  // Contexts of every kind get the progress; the rest applies to magazine loads.
  context->Update(progress);
  const ActionContextDefault* load = dynamic_cast<const ActionContextDefault*>(context);
  if (!load || load->function != ActionContextBase::kLoadMagazine) return;
  // "weapon|muzzle": the first slot of that weapon and muzzle takes the progress; a complete
  // load leaves it at the start.
  const char* text = load->param3.CStr();
  const char* bar = std::strchr(text, '|');
  if (!bar) return;
  const std::string weapon(text, static_cast<size_t>(bar - text));
  const char* muzzle = bar + 1;
  for (MagazineSlot& slot : GetWeapons().magazineSlots) {
    if (!slot.weapon || !slot.muzzle) continue;
    if (CompareNoCase(slot.weapon->GetName().CStr(), weapon.c_str()) != 0) continue;
    if (CompareNoCase(slot.muzzle->GetName().CStr(), muzzle) != 0) continue;
    // Progress 0.4 is stored as 0.4, while 1 or more is stored as 0, the state of a slot with no
    // reload under way.
    slot.reloadState = progress >= 1.0f ? 0.0f : progress;
    return;
  }
}

// Passes the time of the running moves to their contexts as progress. At factor 1 the primary
// alone counts, at 0 the secondary alone, at 0.3 both; if both load the same slot, the secondary's
// progress is written last and stays.
void Man::HandleBlendMoves(const MoveBlend& blend) {
  // Held while handed on: a context may end its own move.
  const Ref<ActionContextBase> primary = blend.factor > 1e-6f ? blend.primary.move.context : Ref<ActionContextBase>();
  const Ref<ActionContextBase> secondary = blend.factor < 0.999999f ? blend.secondary.move.context : Ref<ActionContextBase>();
  const float primaryTime = blend.primary.time, secondaryTime = blend.secondary.time;
  if (primary) FinishLoadMagazineContext(primary.GetRef(), primaryTime);
  if (secondary) FinishLoadMagazineContext(secondary.GetRef(), secondaryTime);
}

bool Man::PlayMove(const RStringCT& move, ActionContextBase* context, bool forceContext) {
  const MovesTypeMan* graph = MovesOf(*this);
  // Without a graph the index is -1, so nothing is queued and the context is performed if forced.
  return PlayMoveId(MoveId(graph ? graph->GetMoveIndex(move.CStr()) : -1, false), context, forceContext);
}

bool Man::PlayMoveNow(const RStringCT& move, ActionContextBase* context, bool forceContext) {
  const MovesTypeMan* graph = MovesOf(*this);
  return PlayMoveIdNow(MoveId(graph ? graph->GetMoveIndex(move.CStr()) : -1, false), context, forceContext);
}

void Man::SwitchMove(const RStringCT& move, ActionContextBase* context) {
  const MovesTypeMan* graph = MovesOf(*this);
  // The context is forced here: if the move is missing, its deed is done and the default move is
  // taken.
  SwitchMoveId(MoveId(graph ? graph->GetMoveIndex(move.CStr()) : -1, false), context, true);
}

bool Man::HasMoveForAction(const RStringCT& action) const {
  const MoveId move = GetActionMoveByName(action.CStr());
  // An action that leads to a gesture does not count as a move.
  return move.id >= 0 && !move.gesture;
}

bool Man::CanPlayMove(const RStringCT& move) const {
  const MovesTypeMan* graph = MovesOf(*this);
  // Not yet in any move (a soldier being made): nothing to ask.
  if (move.IsEmpty() || !graph || !graph->GetMoveActionMap(const_cast<Man*>(this)->GetCurrentMove())) return true;
  // The text is looked up as an action of the current move, not as a move's own name.
  return HasMoveForAction(move);
}

bool Man::PlayActionByName(const RStringCT& action, ActionContextBase* context, bool forceContext) {
  return PlayMoveId(GetActionMoveByName(action.CStr()), context, forceContext);
}

bool Man::PlayActionNowByName(const RStringCT& action, ActionContextBase* context, bool forceContext) {
  return PlayMoveIdNow(GetActionMoveByName(action.CStr()), context, forceContext);
}

void Man::SwitchActionByName(const RStringCT& action, ActionContextBase* context, bool forceContext) {
  SwitchMoveId(GetActionMoveByName(action.CStr()), context, forceContext);
}

bool Man::PlayAction(ManAction action, ActionContextBase* context, bool forceContext) {
  return PlayMoveId(ActionMoveId(action), context, forceContext);
}

bool Man::PlayActionNow(ManAction action, ActionContextBase* context, bool forceContext) {
  return PlayMoveIdNow(ActionMoveId(action), context, forceContext);
}

void Man::SwitchAction(ManAction action, ActionContextBase* context) { SwitchMoveId(ActionMoveId(action), context, true); }

bool Man::PlayGesture(const RStringCT& move) {
  const ManType* type = GetManType();
  const MovesTypeGestureMan* gestures = type ? type->GetGesturesType() : nullptr;
  return PlayMoveId(MoveId(gestures ? gestures->GetMoveIndex(move.CStr()) : -1, true), nullptr, false);
}

void Man::SwitchGesture(const RStringCT& move) { SwitchMoveId(MoveId(-1, true), nullptr, false); }

bool Man::IsMoveFree(int move) {
  // The move stands in for the current one during the test.
  MoveBlend& blend = MovesBlend();
  // The blend is the soldier's live one, so each way out after this point must put the saved phase
  // back.
  const MovePhase saved = blend.primary;
  blend.primary.move = MoveRef(move);
  // Drops the cached sample, which belongs to the move just replaced.
  blend.primary.sampleCache = -1;
  Vector3 push;
  float depth = TestObjectCollision(CurrentState(), false, &push);
  // A small push (under 0.5 m) may free it: the test is repeated from there.
  const float push2 = push.SquareSize();
  // The limit is 0.5 squared: a push of 0.3 along both x and z gives 0.18 and is tried, 0.4 along
  // both gives 0.32 and is not.
  if (depth > 0.0f && push2 > 0.0f && push2 < 0.25f) {
    // A copy is moved, so the soldier himself stays where he is.
    Ref<ObjectVisualState> moved(CurrentState().Clone());
    moved->SetPosition(moved->Position() + push);
    depth = TestObjectCollision(*moved, false, nullptr);
  }
  blend.primary = saved;
  return depth <= 0.0f;
}
