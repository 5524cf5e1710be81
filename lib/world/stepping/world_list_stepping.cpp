// Stepping the entity lists within a simulation step, the removals entities request while they
// are simulated, moving entities between the four distance sub-lists (and the redistribution
// against the viewers that the entity pass runs), and the entity pass of one step.

#include <cmath>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"
#include "world/time/world_times.hpp"

void World::ApplyPendingRemovals(EntityList& list, int* cursor) { list.RemoveMarked(*this, cursor); }

void World::ApplyPendingRemovalsAll(EntitiesDistributed& list) {
  for (int level = 0; level < EntitiesDistributed::kSubLists; level++) ApplyPendingRemovals(list.SubList(level));
}

void World::SimulateMainLists(float deltaT, EntityStepFunc step, EntityStepFunc farStep, int cutLevel) {
  ApplyPendingRemovalsAll(vehicles_);
  ApplyPendingRemovalsAll(animals_);
  SimulateDistributed(vehicles_, deltaT, step, farStep, cutLevel);
  SimulateDistributed(animals_, deltaT, step, farStep, cutLevel);
  ApplyPendingRemovalsAll(vehicles_);
  ApplyPendingRemovalsAll(animals_);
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
    const int end = verySlowCursor_ + n;
    for (int i = verySlowCursor_; i < end && i < list.Size(); i++) {
      Ref<Entity> e(list[i]);
      if (!e || e->IsAttached()) continue;
      e->SetPrecisionLevel(0);
      ((*e).*step)(5.0f, 0);
    }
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

}  // namespace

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

bool World::RemoveOutVehicle(Entity* entity) { return outVehicles_.RemoveValue(entity); }

void World::QueueAction(DeferredAction* action) {
  if (action) deferredActions_.Add(Ref<DeferredAction>(action));
}

void World::RunQueuedActions() {
  // Actions queued by an action run in the same pass, behind the current one.
  for (int i = 0; i < deferredActions_.Size(); i++) {
    Ref<DeferredAction> action(std::move(deferredActions_[i]));
    if (action) action->Execute();
  }
  deferredActions_.Clear();
}

void World::SimulateEntities(float deltaT) {
  // The distance sub-lists follow the viewers: the invisible halves every 1.5 s of game time,
  // the visible ones every 1 s.
  const int64_t now = GWorldTimes.gameTime;
  if (now > farImportanceTime_ + kFarImportanceAge) UpdateFarImportance();
  if (now > nearImportanceTime_ + kNearImportanceAge) UpdateNearImportance();
  UpdatePlayerRadio();
  SimulateTransients(deltaT);

  constexpr float kUnlimited = std::numeric_limits<float>::max();
  // Repeated float subtraction leaves a hair above 0.025 s (0.1 less three sub-steps is
  // 0.0250000004): a tolerance far below any real frame keeps that from becoming one more
  // sub-step followed by a remainder of nothing.
  constexpr float kRestTolerance = 1e-6f;
  float rest = deltaT;
  while (rest > kSubStep + kRestTolerance) {
    SimulateVehiclesVisual(kSubStep, nullptr, kUnlimited);
    SimulateMainLists(kSubStep, &Entity::SimulateStepped, &Entity::SimulateStepped, EntitiesDistributed::kSubLists - 1);
    SimulateFastList(kSubStep, &Entity::SimulateStepped);
    rest -= kSubStep;
  }

  // The remainder: without a distance limit in the interpolating modes; otherwise only the
  // fast list and what lies within 20 m of the camera catch up at once.
  if (InterpolationMode % 3 == 2) {
    SimulateVehiclesVisual(rest, nullptr, kUnlimited);
    SimulateMainLists(rest, &Entity::SimulateStepped, &Entity::SimulateStepped, EntitiesDistributed::kSubLists - 1);
  } else {
    Entity* focus = dynamic_cast<Entity*>(GetCameraObject());
    SimulateVehiclesVisual(rest, focus, 20.0f);
    SimulateMainLists(rest, &Entity::SimulateAll, &Entity::SimulateStepped, 0);
  }
  SimulateFastList(rest, &Entity::SimulateAll);

  RunQueuedActions();
  SimulateSlowLists(deltaT, &Entity::SimulateStepped);
}
