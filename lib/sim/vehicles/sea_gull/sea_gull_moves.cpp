// The bird's moves: a bird type with a move set starts each bird on the set's "default" move,
// an action switches the wanted move through the set's action maps, the moves advance each
// step, and the skeleton is posed by the move that dominates the blend. And the voice the bird
// carries for voice over the network.

#include "audio/sound_scene.hpp"
#include "entity/entity_services.hpp"
#include "model/lod_shape.hpp"
#include "net/network_manager.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"
#include "sim/vehicles/vehicle_visual_states.hpp"

namespace {

const MovesTypeBase* MoveSetOf(const Entity& bird) {
  const auto* type = DynCast<const SeaGullType>(bird.GetEntityType());
  return type ? type->moveSet.GetRef() : nullptr;
}

}  // namespace

void SeaGullAuto::SwitchAction(int i) {
  const MovesTypeBase* set = MoveSetOf(*this);
  auto* state = DynCast<SeaGullVisualState>(&CurrentState());
  if (!set || !state) return;
  const MovePhase& current = state->moves.primary;
  // The current move's map, else the first of the set's maps for its up degree; before the
  // first move there is none to look in.
  if (current.move.id < 0) return;
  const ActionMap* map = set->GetMoveActionMap(current.move.id);
  const ActionMap::Entry& entry =
      map ? map->GetAction(i) : set->FindActionMove(movesState.GetUpDegree(current, *set), i);
  if (entry.move < 0) return;
  movesState.SetWantedMove(MoveRef(entry.move), false);
}

void SeaGullAuto::AdvanceMoves(float dt) {
  const MovesTypeBase* set = MoveSetOf(*this);
  auto* state = DynCast<SeaGullVisualState>(&CurrentState());
  if (!set || !state) return;
  MoveBlend& blend = state->moves;
  if (blend.primary.move.id < 0) {
    const int start = set->GetMoveIndex("default");
    if (start >= 0) movesState.SetPrimaryMove(blend, *set, MoveRef(start));
  }
  const MoveRef& wanted = movesState.GetWantedMove();
  if (wanted.id >= 0) {
    bool changed = false;
    movesState.SetTarget(blend, *set, changed, wanted, false);
  }
  MoveStepInfo info;
  bool finished = false;
  movesState.Advance(blend, *set, dt, 1.0f, info, finished);
}

bool SeaGullAuto::GetBoneMatrices(const ObjectVisualState& state, int level, Matrix4P* out, int max,
                                  int& count) const {
  const MovesTypeBase* set = MoveSetOf(*this);
  const auto* bird = DynCast<const SeaGullVisualState>(&state);
  const LODShape* shape = GetShape();
  if (!set || !bird || !shape || !shape->GetSkeleton() || level < 0 || level >= shape->NLevels()) {
    return SeaGull::GetBoneMatrices(state, level, out, max, count);
  }
  const MovePhase& shown = bird->moves.factor >= 0.5f ? bird->moves.primary : bird->moves.secondary;
  AnimationRT* animation = set->GetMoveAnimation(shown.move.id);
  if (!animation || animation->GetPhaseCount() <= 0) return SeaGull::GetBoneMatrices(state, level, out, max, count);
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  count = 0;
  if (!s) return false;
  return animation->PoseLevel(*s, shown.time, out, max, count);
}

void SeaGullAuto::UpdateVoice() {
  INetworkManager* network = GetNetworkManager();
  if (!network) return;
  if (GetManual()) {
    // This machine listens from the bird in its hands.
    Vector3 camera = CurrentState().Position();
    GEntityServices().CameraPosition(camera);
    network->SetVoiceListener(camera, Speed());
  } else if (player != 1) {
    // Another player's bird carries his voice.
    network->SetPlayerVoiceValues(player, 1.0f, 1.0f, 0.0f);
    network->SetPlayerVoiceLevels(player, 1.0f, GetSoundScene().Accomodation());
  }
}
