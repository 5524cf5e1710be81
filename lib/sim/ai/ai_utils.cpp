/*
 * Measures points against segments and angular intervals, turns positions into fine grid cells,
 * and searches the loaded configurations and the landscape's object grid. Nothing is kept between
 * calls; the two area functions read the global landscape and treat its absence as nothing to load
 * or find. Both ask it for the same 50 m cell range, so EnsureAreaObjectsLoaded covers the cells
 * that FindBuildingNearPosition scans.
 */
#include "sim/ai/ai_utils.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/diagnostics/progress.hpp"
#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/math/math_utils.hpp"
#include "core/strings/rstring.hpp"
#include "mission/mission_state.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/paths/building_paths.hpp"
#include "sim/soldier/person.hpp"
#include "terrain/landscape.hpp"

float SegmentPointDistance(const Vector3& end, const Vector3& point, const Vector3& start) {
  const Vector3 d = end - start;
  const float length2 = d.SquareSize();
  Vector3 closest = start;
  // Guards the division: with start equal to end the squared length is 0 and start stays the
  // closest point.
  if (length2 > 0.0f) {
    // The clamp keeps the projection on the segment. From (0,0,0) to (10,0,0), a point at (15,0,0)
    // gives 150 / 100 = 1.5, clamped to 1, so the distance is 5, measured to end.
    const float t = std::clamp((point - start).DotProduct(d) / length2, 0.0f, 1.0f);
    closest = start + d * t;
  }
  return (point - closest).Size();
}

bool ArePointsNearSegment(const Vector3& p1, const Vector3& start, const Vector3& end, const Vector3& p2, float limit) {
  return SegmentPointDistance(end, p1, start) < limit && SegmentPointDistance(end, p2, start) < limit;
}

float AngleCoverWeight(float a, float b, float c) {
  const float d = AngleDifference(a, c);
  const float e = AngleDifference(b, c);
  // The order of a and b matters: only a negative difference for a together with a positive one
  // for b counts as inside. Anything else is weighted by the nearer edge.
  if (d < 0 && e > 0) return 1.0f;
  const float f = std::min(std::fabs(d), std::fabs(e));
  // The factor is the reciprocal of the limit, so the weight runs continuously down to 0: half the
  // limit, about 0.196, gives 0.5.
  if (f <= 0.3926991f) return 1.0f - f * 2.546479f;
  return 0.0f;
}

namespace {
int FineIndex(float coordinate, float gridSize) {
  // Rounds down rather than toward zero, so cells keep their size across the origin. With a grid
  // size of 50, coordinate 60 gives 38 and -0.1 gives -1.
  const float scaled = std::floor(coordinate * 32.0f / gridSize);
  // Positions far outside any landscape stay within the int range.
  return static_cast<int>(std::clamp(scaled, -1e9f, 1e9f));
}
}  // namespace

FineCellRange GetFineCellBlockRange(const Vector3& a, const Vector3& b, float gridSize) {
  FineCellRange r;
  r.ax = FineIndex(a.x, gridSize);
  r.az = FineIndex(a.z, gridSize);
  r.bx = FineIndex(b.x, gridSize);
  r.bz = FineIndex(b.z, gridSize);
  // The shift divides by 32 rounding down, for negative indices too: 38 lies in block 1, and -1 in
  // block -1, not 0.
  r.blockX0 = std::min(r.ax >> 5, r.bx >> 5);
  r.blockX1 = std::max(r.ax >> 5, r.bx >> 5);
  r.blockZ0 = std::min(r.az >> 5, r.bz >> 5);
  r.blockZ1 = std::max(r.az >> 5, r.bz >> 5);
  return r;
}

bool GetFineCellInBlock(const Vector3& position, int blockX, int blockZ, float gridSize, int& x, int& z) {
  // Both outputs are written even when the answer is false, and then lie outside 0 .. 31.
  x = FineIndex(position.x, gridSize) - 32 * blockX;
  z = FineIndex(position.z, gridSize) - 32 * blockZ;
  return x >= 0 && x <= 31 && z >= 0 && z <= 31;
}

ParamEntryPtr FindConfigEntry(const char* className, const char* entryName) {
  ParamClass* roots[] = {&MissionDescription(), &CampaignDescription(), &MainConfig()};
  for (ParamClass* root : roots) {
    const ParamEntryPtr cls = root->FindEntry(className);
    // A class without the entry does not end the search, so a mission class may define some
    // entries and leave the others to the later roots.
    if (cls.IsNull() || !cls->IsClass()) continue;
    const ParamEntryPtr entry = cls->FindEntry(entryName);
    if (!entry.IsNull()) return entry;
  }
  ReportMessage("Class %s.%s not found", className, entryName);
  return ParamEntryPtr();
}

int ai_utils_detail::CompareNamesNoCase(const char* a, const char* b) { return CompareNoCase(a, b); }

bool IsHostileOccupant(const Person* person, const AIBrain* unit) {
  if (!person || !unit) return false;
  const AIGroup* group = unit->GetGroup();
  const AICenter* center = group ? group->GetCenter() : nullptr;
  // A unit without a group or a centre has no side to judge by, so nobody is hostile to it.
  if (!center || !center->IsEnemy(person->GetTrueSide())) return false;
  const AIBrain* brain = person->GetBrain();
  return !brain || !brain->IsCaptive();
}

bool EnsureAreaObjectsLoaded(const Vector3& position) {
  Landscape* land = TheLandscape;
  if (!land || !land->IsObjectStreaming()) return true;
  // Starts as an empty range, for which the loops do not run.
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  land->GetObjectGridRange(position, position, 50.0f, x0, z0, x1, z1);
  bool all = true;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      if (land->GetObjectCell(x, z) || !land->CellHasFileObjects(x, z)) continue;
      // A failed cell does not stop the pass; the others are still loaded, which leaves less for
      // the next call.
      if (!land->LoadObjectCell(x, z, true)) all = false;
    }
  }
  return all;
}

Object* FindBuildingNearPosition(const Vector3& position) {
  Landscape* land = TheLandscape;
  if (!land) return nullptr;
  int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  land->GetObjectGridRange(position, position, 50.0f, x0, z0, x1, z1);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListUsed objects = land->UseObjects(x, z, 0);
      for (int i = 0; i < objects.Size(); i++) {
        Object* object = objects[i];
        const LODShape* shape = object ? object->GetShape() : nullptr;
        if (!shape || shape->FindPaths() < 0) continue;
        const float radius = object->GetRadius();
        // Cheap rejection on squared distances before the cast and the search through the stored
        // positions.
        if ((object->Position() - position).SquareSize() > radius * radius) continue;
        const IPaths* paths = dynamic_cast<const IPaths*>(object);
        // The limit is a squared distance, 2.5 m times itself. The first match in cell order wins,
        // which need not be the nearest building.
        if (paths && paths->FindPosition(position, 6.25f) >= 0) return object;
      }
    }
  }
  return nullptr;
}

bool ResetShapeLoadState(LODShapeWithShadow* entry) {
  if (!entry) return false;
  GlobalAlive();
  ProgressRefresh();
  entry->ResetVertexBufferKind();
  return false;
}
