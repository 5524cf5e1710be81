// The side's target knowledge: one merged record per known object, its decay, its hand-over
// to the threat map and its purge; and the centre's per-frame map step.

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"

namespace {

// Enemies faster than this (km/h) never enter the map.
constexpr float kMapTargetMaxSpeed = 150.0f;
// Seconds after the last sighting when a record leaves the map.
constexpr float kMapTargetAge = 450.0f;
// Ages of AddKnownTarget: below the first the record is fully accurate; up to the second it
// keeps the entity's heading.
constexpr float kKnownTargetForgotten = 7200.0f;
constexpr float kKnownTargetHeadingAge = 300.0f;
// The threat bytes' sum to one number.
constexpr float kThreatNumber = 0.33f * 50.0f;

// The side an entity shows as a target: CIV while captive.
int TargetSideOf(const EntityAI& entity) { return entity.IsCaptive() ? TCivilian : entity.GetTargetSide(); }

// The fallback of 50 covers both a centre without a map and a map that reports no usable size, so
// code that divides by the result never divides by zero.
float MapSquareSize(const AIMap* map) { return map && map->SquareSize() > 0.0f ? map->SquareSize() : 50.0f; }

}  // namespace

// The list and the index each hold a reference to the record. A record without an identity key
// stays in the list alone, so FindTargetInfo cannot reach it.
void AICenter::IndexTarget(AITargetInfo* info) {
  if (!info || !info->IdentityKey()) return;
  targetIndex_.Add(Ref<AITargetInfo>(info));
}

// The list is the source and the index is derived from it; null slots in the list are skipped by
// IndexTarget.
void AICenter::RebuildTargetIndex() {
  targetIndex_.Clear(true);
  for (int i = 0; i < targets_.Size(); i++) IndexTarget(targets_[i].GetRef());
}

// The position wins over a stored square that disagrees with it: the mismatch is logged and the
// square recomputed with the current map's square size.
void AICenter::CheckTargetSquares() {
  const float s = MapSquareSize(map_.get());
  for (int i = 0; i < targets_.Size(); i++) {
    AITargetInfo* info = targets_[i].GetRef();
    if (!info) continue;
    const int32_t x = AITargetInfo::SquareOf(info->pos.x, s);
    const int32_t z = AITargetInfo::SquareOf(info->pos.z, s);
    if (info->x == x && info->z == z) continue;
    LogMessage("Target square %d,%d is not that of its position %.1f,%.1f", static_cast<int>(info->x),
               static_cast<int>(info->z), info->pos.x, info->pos.z);
    info->x = x;
    info->z = z;
  }
}

// The key is the object's link tracker, not its address. A miss comes back as the index's own null
// entry, which has to be tested with IsNull before use.
AITargetInfo* AICenter::FindTargetInfo(const Object* object) const {
  if (!object) return nullptr;
  const SoftLinkTracker* key = object->GetTracker();
  if (!key) return nullptr;  // no link was ever made to it, so no record either
  const Ref<AITargetInfo>& found = targetIndex_.Find(key);
  return AITargetIndex::IsNull(found) ? nullptr : found.GetRef();
}

// Adds a record but never refreshes one that exists. An age of 600 s gives full accuracy, no
// heading and a time of now - 600, which is already past the map's 450 s limit, so the side knows
// the object without it entering the map.
void AICenter::AddKnownTarget(EntityAI* entity, float age) {
  if (!entity || FindTargetInfo(entity)) return;
  Ref<AITargetInfo> info(new AITargetInfo(entity));
  info->side = TargetSideOf(*entity);
  info->type = const_cast<EntityAIType*>(entity->GetAIType());
  info->realPos = info->pos = entity->Position();
  const float s = MapSquareSize(map_.get());
  info->x = AITargetInfo::SquareOf(info->pos.x, s);
  info->z = AITargetInfo::SquareOf(info->pos.z, s);
  const float accuracy = age < kKnownTargetForgotten ? 1.0f : 0.0f;
  info->accuracySide = info->accuracyType = accuracy;
  info->timeSide = info->timeType = info->time = now - age;
  if (age <= kKnownTargetHeadingAge) info->dir = entity->Orientation().Direction();
  targets_.Add(info);
  IndexTarget(info.GetRef());
}

// The reporting group plays no part: reports from all groups fold into the one record of the
// object.
void AICenter::TargetReported(AIGroup* group, const TargetNormal& target) { UpdateTargetInfo(target); }

void AICenter::ReportGroupTargets(AIGroup& group) {
  const TargetList& list = group.GetTargets();
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    for (int i = 0; i < list.Count(sub); i++) {
      if (const TargetNormal* t = list.Get(sub, i); t && t->isKnown) TargetReported(&group, *t);
    }
  }
}

// An unknown object gets a full record at once, while a known one is changed as Merge decides. A
// fresh record is not put in the map here; the next UpdateMapTargets pass offers it.
void AICenter::UpdateTargetInfo(const TargetNormal& target) {
  EntityAI* object = target.GetObject();
  if (!object) return;
  const float s = MapSquareSize(map_.get());
  AITargetInfo* info = FindTargetInfo(object);
  if (!info) {
    Ref<AITargetInfo> fresh(new AITargetInfo(object));
    fresh->side = target.side;
    fresh->type = target.type;
    fresh->realPos = target.GetEstimatedPosition();
    fresh->pos = target.position;
    fresh->dir = target.GetDirection();
    fresh->precisionPos = target.GetPositionError();
    fresh->x = AITargetInfo::SquareOf(fresh->pos.x, s);
    fresh->z = AITargetInfo::SquareOf(fresh->pos.z, s);
    fresh->accuracySide = target.GetSideAccuracy();
    // Side and type are stamped with the time of the report, but the record's own time is the last
    // sighting. A target last seen 500 s ago is therefore recorded, yet is too old for the map.
    fresh->timeSide = now;
    fresh->accuracyType = target.GetTypeAccuracy();
    fresh->timeType = now;
    fresh->time = target.GetLastSeen();
    fresh->vanished = target.vanished;
    fresh->destroyed = target.destroyed;
    targets_.Add(fresh);
    IndexTarget(fresh.GetRef());
    return;
  }
  AITargetMerge next;
  if (!info->Merge(target, s, next)) return;
  const bool wasInMap = info->inMap;
  // The removal must come before the fields below change, so that the map receives the record
  // while it still carries its old square, type and side.
  LeaveMap(*info);
  info->pos = info->realPos;
  info->dir = next.dir;
  info->x = next.x;
  info->z = next.z;
  info->type = next.type;
  info->side = next.side;
  // Re-entry passes the full set of tests again, so a target that turned out to be no enemy, or of
  // a type that is too fast, stays out after the merge.
  if (wasInMap) UpdateMapTargets(*info);
}

// The flag is cleared even when there is no map, and a second call does nothing.
void AICenter::LeaveMap(AITargetInfo& info) {
  if (!info.inMap) return;
  if (map_) map_->AddEvent(info, true);
  info.inMap = false;
}

void AICenter::RemoveTargetInfo(const Object* object) {
  AITargetInfo* info = FindTargetInfo(object);
  if (!info) return;
  // The list and the index may hold the last references; this one keeps the record alive until
  // both have let go of it.
  Ref<AITargetInfo> hold(info);
  LeaveMap(*info);
  targetIndex_.Remove(info->IdentityKey());
  targets_.RemoveValue(info);
}

// Both limits are inclusive: a type of exactly 150 km/h or a sighting exactly 450 s old still
// enters. The flag is set only if the map accepts the event, so a refused record is offered again
// on the next pass.
void AICenter::UpdateMapTargets(AITargetInfo& info) {
  if (!map_ || info.inMap || info.vanished || info.destroyed) return;
  if (!info.type || info.type->maxSpeed > kMapTargetMaxSpeed) return;
  if (info.time + kMapTargetAge < now || !IsEnemy(info.side)) return;
  if (map_->AddEvent(info, false)) info.inMap = true;
}

void AICenter::UpdateMapTargets() {
  for (int i = 0; i < targets_.Size(); i++) {
    if (AITargetInfo* info = targets_[i].GetRef()) UpdateMapTargets(*info);
  }
}

// The age test is the same as on entry, so a record that has just been let in is not thrown out by
// this pass.
void AICenter::RemoveStaleMapTargets() {
  for (int i = 0; i < targets_.Size(); i++) {
    AITargetInfo* info = targets_[i].GetRef();
    if (info && info->inMap && info->time + kMapTargetAge < now) LeaveMap(*info);
  }
}

// Compacts the list in place, keeping its order. With records 1 and 3 of five dropped, record 2
// moves to slot 1, record 4 to slot 2, and the list shrinks to 3. A record still in the map is
// kept whatever its age.
void AICenter::PurgeTargets() {
  int kept = 0;
  for (int i = 0; i < targets_.Size(); i++) {
    Ref<AITargetInfo> info = targets_[i];
    if (!info) continue;
    bool keep = info->inMap;
    if (!keep && !(info->time + AITargetInfo::kForgetAge < now)) {
      // An object that is gone counts while the landscape can still give it back by its id.
      keep = info->GetObject() != nullptr || info->idExact.GetId().IsStatic();
    }
    if (keep) {
      if (kept != i) targets_.Set(kept) = info;
      kept++;
    } else if (const SoftLinkTracker* key = info->IdentityKey()) {
      targetIndex_.Remove(key);
    }
  }
  targets_.Resize(kept);
}

// Group reports come first, so records made by them can reach the map in the same call. The
// hand-over and event processing are skipped while the map is busy.
void AICenter::UpdateTargetLists(bool updateMap) {
  for (int i = 0; i < groups_.Size(); i++) {
    if (AIGroup* group = groups_[i].GetRef()) ReportGroupTargets(*group);
  }
  if (updateMap && map_) {
    UpdateMapTargets();
    if (!map_->IsBusy()) {
      map_->HandOver();
      map_->SetViewDistance(GEntityServices().ViewDistance());
      map_->ProcessAllEvents();
    }
  }
}

// Sums the three low bytes of the cell and ignores the top one. A cell of 0x00030201 gives 1 + 2 +
// 3 = 6, and 6 * 16.5 = 99.
float AICenter::GetThreat(int x, int z) const {
  const int32_t cell = GetMapCell(x, z);
  const int sum = (cell & 0xFF) + ((cell >> 8) & 0xFF) + ((cell >> 16) & 0xFF);
  return static_cast<float>(sum) * kThreatNumber;
}

float AICenter::GetThreatAt(const Vector3& position) const {
  const float s = MapSquareSize(map_.get());
  // Subtracting a half before rounding picks the square that contains the point: with 50 m
  // squares, x = 120 gives 2.4 - 0.5 = 1.9, which rounds to square 2.
  const float gx = position.x / s - 0.5f, gz = position.z / s - 0.5f;
  // Written as a negated test so that NaN fails it too; the bound keeps the casts below within the
  // range of int.
  if (!(std::fabs(gx) < 1e9f && std::fabs(gz) < 1e9f)) return 0.0f;
  return GetThreat(static_cast<int>(std::nearbyint(gx)), static_cast<int>(std::nearbyint(gz)));
}

int32_t AICenter::GetMapCell(int x, int z) const { return map_ ? map_->GetCell(x, z) : 0; }

void AICenter::UpdateMap() {
  if (!map_) return;
  // List upkeep runs at most about once a second, even while the map is busy. Stale records must
  // leave the map before the purge, because the purge keeps whatever is still in it.
  if (mapTime_ + 1.0f < now) {
    mapTime_ = now;
    UpdateMapTargets();
    RemoveStaleMapTargets();
    PurgeTargets();
  }
  if (map_->IsBusy()) return;
  const bool workers = map_->WorkerCount() > 0;
  {
    FrameTimeBudgetScope slice(AIMap::kBudgetCategory, GFrameTimeBudget());
    map_->HandOver();
  }
  // The job reads its own copy: the world's value may change while it runs.
  map_->SetViewDistance(GEntityServices().ViewDistance());
  // Without workers the update runs inside this call; with them, the work is submitted at the very
  // end, after the changes have been read and cleared.
  if (!workers) map_->Update(true);
  // This is a reference to the map's own list, so ClearChanged has to wait until each subgroup has
  // been told.
  const AutoArray<ThreatChange>& changes = map_->Changed();
  for (int c = 0; c < changes.Size(); c++) {
    for (int g = 0; g < groups_.Size(); g++) {
      AIGroup* group = groups_[g].GetRef();
      if (!group) continue;
      for (int s = 0; s < group->SubgroupCount(); s++) {
        if (AISubgroup* subgroup = group->GetSubgroup(s)) subgroup->OnExposureChanged(changes[c].x, changes[c].z, changes[c].amount);
      }
    }
  }
  map_->ClearChanged();
  map_->FreeFinished();
  if (workers) map_->Submit();
}
