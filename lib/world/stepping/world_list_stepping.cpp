// Stepping the entity lists within a simulation step, the removals entities request while they
// are simulated, moving entities between the four distance sub-lists (and the redistribution
// against the viewers that the entity pass runs), and the entity pass of one step.

#include <cmath>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"
#include "world/time/world_times.hpp"

namespace {

// Room for the points of interest of one redistribution.
constexpr int kMaxViewers = 128;
// In multiplayer the scene camera is one more point of interest unless a chosen one lies
// within 10 m of it (squared).
constexpr float kViewerNear2 = 100.0f;
// The age of the near and far redistributions, milliseconds of game time, after which the
// entity pass runs them again.
constexpr int64_t kNearImportanceAge = 1000;
constexpr int64_t kFarImportanceAge = 1500;
// The step each visit of the very slow list gives its member, seconds.
constexpr float kVerySlowVisitStep = 5.0f;
// Outside the interpolating mode, what lies within this distance of the scene camera (m) steps
// all its time in the remainder of a frame.
constexpr float kCameraNearRadius = 20.0f;

}  // namespace

void World::ApplyPendingRemovals(EntityList& list, int* cursor) { list.RemoveMarked(*this, cursor); }

void World::ApplyPendingRemovalsAll(EntitiesDistributed& list) {
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) ApplyPendingRemovals(list.SubList(level));
}

void World::SimulateMainLists(float deltaT, EntityStepFunc step, EntityStepFunc farStep, int cutLevel) {
  for (EntitiesDistributed* list : {&vehicles_, &animals_}) {
    ApplyPendingRemovalsAll(*list);
    SimulateDistributed(*list, deltaT, step, farStep, cutLevel);
    ApplyPendingRemovalsAll(*list);
  }
}

void World::SimulateSlowLists(float deltaT, EntityStepFunc step) {
  ApplyPendingRemovalsAll(slowVehicles_);
  SimulateDistributed(slowVehicles_, deltaT, step, step, EntitiesDistributed::kSubLists - 1);
  ApplyPendingRemovalsAll(slowVehicles_);

  // The very slow list: a slice per call, each member stepped with a 5 s step, so that every
  // member is stepped once per 5 s of simulated time. A call owes count x step x 0.2 visits;
  // only whole visits can be made, so what is owed and not yet visited (the fraction, and the
  // part of a slice cut at the end of the list) is carried to the next call. Rounding each
  // call's share instead would visit a short list far too often (3 members at 20 frames a
  // second owe 0.03 a frame) or, without the added half, never.
  EntityList& list = verySlowVehicles_;
  ApplyPendingRemovals(list, &verySlowCursor_);
  const int count = list.Size();
  // A cursor past the end (the members after it were removed) starts the next lap at once.
  if (verySlowCursor_ < 0 || verySlowCursor_ >= count) verySlowCursor_ = 0;
  if (count > 0) {
    double owed = verySlowOwed_ + static_cast<double>(count) * static_cast<double>(deltaT) * 0.2;
    // A step that is not a number owes nothing; at most one lap is ever owed.
    if (!(owed >= 0.0)) owed = 0.0;
    if (owed > count) owed = count;
    int n = static_cast<int>(std::floor(owed));
    if (n > count - verySlowCursor_) n = count - verySlowCursor_;
    verySlowOwed_ = owed - n;
    SimulateRange(list, verySlowCursor_, verySlowCursor_ + n, kVerySlowVisitStep, step, 0);
    verySlowCursor_ += n;
  } else {
    verySlowOwed_ = 0.0;
  }
  if (verySlowCursor_ >= count) verySlowCursor_ = 0;
  ApplyPendingRemovals(list, &verySlowCursor_);
}

void World::SimulateFastList(float deltaT, EntityStepFunc step) {
  ApplyPendingRemovals(fastVehicles_);
  SimulateList(fastVehicles_, deltaT, step, 0);
  ApplyPendingRemovals(fastVehicles_);
}

void World::RedistributeSubList(EntitiesDistributed& list, int level, const Vector3* viewers, int viewerCount) {
  if (level < 0 || level >= EntitiesDistributed::kSubLists) {
    LogMessage("%s", "Bad precision");
    return;
  }
  EntityList& sub = list.SubList(level);
  const int n = sub.items_.Size();
  // For each old position, its new position (-1 once moved to another sub-list).
  AutoArray<int, MemAllocLocal<int, 64>> newIndex;
  newIndex.Resize(n);
  int write = 0;
  for (int read = 0; read < n; read++) {
    Entity* e = sub.items_[read].GetRef();
    int wanted = level;
    if (e) {
      wanted = e->GetDistributionLevel(viewers, viewerCount);
      if (wanted < 0) wanted = 0;
      if (wanted > EntitiesDistributed::kSubLists - 1) wanted = EntitiesDistributed::kSubLists - 1;
    }
    if (e && wanted != level) {
      Ref<Entity> hold(std::move(sub.items_[read]));
      list.AddToSubList(wanted, e);
      // A mark (an entity that moved into a vehicle) travels with the entity; Append has
      // already marked a deleted one.
      if (!e->IsDeleted() && sub.marked_.Find(read) >= 0) list.SubList(wanted).Mark(e);
      newIndex[read] = -1;
      continue;
    }
    if (write != read) sub.items_[write] = std::move(sub.items_[read]);
    newIndex[read] = write++;
  }
  sub.items_.Resize(write);
  for (int m = sub.marked_.Size() - 1; m >= 0; m--) {
    const int old = sub.marked_[m];
    const int moved = old >= 0 && old < n ? newIndex[old] : -1;
    if (moved < 0) {
      sub.marked_.Delete(m);
    } else {
      sub.marked_[m] = moved;
    }
  }
}


int World::CollectViewerPositions(Vector3* out, int capacity) const {
  int n = 0;
  const Vector3 sceneCamera = scene_.GetCamera()->Position();
  if (cameraEffect_) {
    out[n++] = cameraEffect_->GetTransform().Position();
  } else if (mode_ != kModeMultiplayer) {
    if (const Object* object = GetCameraObject()) out[n++] = object->Position();
  } else {
    if (const Entity* person = GetPlayerPerson()) out[n++] = person->Position();
    bool near = false;
    for (int i = 0; i < n; i++) near |= (out[i] - sceneCamera).SquareSize() <= kViewerNear2;
    if (!near && n < capacity) out[n++] = sceneCamera;
  }
  if (n == 0) out[n++] = sceneCamera;
  return n;
}

void World::UpdateNearImportance() {
  Vector3 viewers[kMaxViewers];
  for (EntitiesDistributed* list : {&vehicles_, &animals_, &slowVehicles_}) {
    ApplyPendingRemovalsAll(*list);
    nearImportanceTime_ = GWorldTimes.gameTime;
    const int n = CollectViewerPositions(viewers, kMaxViewers);
    RedistributeSubList(*list, 0, viewers, n);
    RedistributeSubList(*list, 1, viewers, n);
  }
}

void World::UpdateFarImportance() {
  Vector3 viewers[kMaxViewers];
  for (EntitiesDistributed* list : {&vehicles_, &animals_, &slowVehicles_}) {
    ApplyPendingRemovalsAll(*list);
    farImportanceTime_ = GWorldTimes.gameTime;
    const int n = CollectViewerPositions(viewers, kMaxViewers);
    RedistributeSubList(*list, 2, viewers, n);
    RedistributeSubList(*list, 3, viewers, n);
  }
}

void World::RemoveVehicle(Entity* entity) {
  if (!entity) return;
  Ref<Entity> hold(entity);
  vehicles_.Remove(entity);
  if (TheLandscape) TheLandscape->UnregisterEntity(entity);
}

bool World::RemoveOutVehicle(Entity* entity) {
  // The entity may go with its last reference, and what it owns may take itself out of this
  // list as it goes: the list is changed before that.
  const Ref<Entity> keep(entity);
  return outVehicles_.RemoveValue(entity);
}

void World::AddPostponedEvent(IPostponedEvent* event) {
  // A null event keeps its place in the queue; the run skips it.
  postponedEvents_.Add(Ref<IPostponedEvent>(event));
}

void World::ProcessPostponedEvents() { RunPostponedEvents(postponedEvents_); }

namespace {

// The top of the attachment chain of an object, when that is an entity.
Entity* RootEntity(Object* object) {
  if (!object) return nullptr;
  // Bounded: a chain that loops (a fault elsewhere) must not hang the step.
  for (int depth = 0; depth < 64; depth++) {
    Object* parent = object->GetAttachedTo();
    if (!parent || parent == object) break;
    object = parent;
  }
  return dynamic_cast<Entity*>(object);
}

void BeginFrames(EntityList& list) {
  for (int i = 0; i < list.Size(); i++) {
    if (Entity* e = list[i]) e->BeginFrame();
  }
}

void EndFrames(EntityList& list) {
  for (int i = 0; i < list.Size(); i++) {
    if (Entity* e = list[i]) e->EndFrame();
  }
}

}  // namespace

Entity* World::GetCameraUnit() const {
  Object* camera = GetCameraObject();
  return RootEntity(camera ? camera : GetPlayerPerson());
}

void World::SimulateEntities(float deltaT) {
  // 1-2. The distance sub-lists follow the viewers: the invisible halves every 1.5 s of game
  // time, the visible ones every 1 s.
  const int64_t now = GWorldTimes.gameTime;
  if (now > farImportanceTime_ + kFarImportanceAge) UpdateFarImportance();
  if (now > nearImportanceTime_ + kNearImportanceAge) UpdateNearImportance();
  // 3.
  UpdatePlayerRadio();
  // 4-5. The fast movers' first hook; the per-frame list once with the whole slice.
  BeginFrames(fastVehicles_);
  SimulateTransients(deltaT);

  // 6. Fixed sub-steps while more than one remains. Repeated float subtraction leaves a hair
  // above 0.025 s (0.1 less three sub-steps is 0.0250000004): a tolerance far below any real
  // frame keeps that from becoming one more sub-step followed by a remainder of nothing.
  constexpr float kUnlimited = std::numeric_limits<float>::max();
  constexpr float kRestTolerance = 1e-6f;
  float rest = deltaT;
  while (rest > kSubStep + kRestTolerance) {
    StepVehiclesAI(kSubStep, nullptr, kUnlimited);
    SimulateMainLists(kSubStep, &Entity::StepPeriod, &Entity::StepPeriod, EntitiesDistributed::kSubLists - 1);
    // What the sub-step queued runs before the next one.
    ProcessPostponedEvents();
    SimulateFastList(kSubStep, &Entity::StepCatchUp);
    rest -= kSubStep;
  }

  // 7. The remainder, by the interpolation mode: drawn interpolated (2), everything takes the
  // interpolating policy and the camera's and the player's entities flush what they hold;
  // otherwise what is near the camera (and the camera unit) steps all it has.
  Entity* cameraUnit = GetCameraUnit();
  if (InterpolationMode == 2) {
    StepVehiclesAI(rest, cameraUnit, kUnlimited);
    SimulateMainLists(rest, &Entity::StepInterpolated, &Entity::StepInterpolated, EntitiesDistributed::kSubLists - 1);
    for (Object* object : {GetCameraObject(), static_cast<Object*>(GetPlayerPerson())}) {
      if (Entity* root = RootEntity(object)) {
        Ref<Entity> hold(root);
        root->StepAll(0.0f, root->GetPrecisionLevel());
      }
    }
  } else {
    StepVehiclesAI(rest, cameraUnit, kCameraNearRadius);
    SimulateMainLists(rest, &Entity::StepAll, &Entity::StepAdaptive, 0);
  }

  // 8. The camera unit, away from the finest importance, flushes its AI time and its
  // simulation time.
  if (cameraUnit && cameraUnit->GetPrecisionLevel() > 0) {
    Ref<Entity> hold(cameraUnit);
    const int importance = cameraUnit->GetPrecisionLevel();
    cameraUnit->StepAIAll(0.0f, importance);
    cameraUnit->StepAll(0.0f, importance);
  }

  // 9-11. Postponed events; the fast movers drain the remainder; their second hook.
  ProcessPostponedEvents();
  SimulateFastList(rest, &Entity::StepDrain);
  EndFrames(fastVehicles_);

  // 12. The slow lists with the whole slice.
  SimulateSlowLists(deltaT, &Entity::StepPeriod);
}
