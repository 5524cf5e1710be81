#pragma once

// Small functions the AI units, the crewed vehicles and the path planners share: distances to a
// segment, angle differences and the cover weight of a direction, the fine cells of the
// landscape grid, the order of records by a first float, and the look-up of a configuration
// entry in the mission's, the campaign's and the main configuration.
//
// No state of their own. Main thread only (FindConfigEntry reads the loaded configurations).

#include "config/tree/param_entry.hpp"
#include "core/math/math_utils.hpp"  // AngleDifference
#include "core/math/vector3.hpp"

// The distance from `point` to the segment from `start` to `end` (argument order as the callers
// pass it). A segment of no length measures to `start`.
float SegmentPointDistance(const Vector3& end, const Vector3& point, const Vector3& start);
// Both points closer than `limit` to the segment from `start` to `end`.
bool ArePointsNearSegment(const Vector3& p1, const Vector3& start, const Vector3& end, const Vector3& p2, float limit);
// How well direction c lies in the angular interval from a to b: 1 inside, falling linearly to 0
// at pi/8 outside the nearer edge.
float AngleCoverWeight(float a, float b, float c);

// The fine cells of the landscape grid: 32 x 32 per grid square of `gridSize` metres, a fine
// index being floor(coordinate x 32 / gridSize); a block holds 32 x 32 fine cells.
struct FineCellRange {
  int ax = 0, az = 0, bx = 0, bz = 0;  // fine indices of the two positions
  int blockX0 = 0, blockX1 = 0, blockZ0 = 0, blockZ1 = 0;  // blocks holding them, smaller first
};
FineCellRange GetFineCellBlockRange(const Vector3& a, const Vector3& b, float gridSize);
// The fine cell of `position` relative to the block; true when both indices lie in 0 .. 31.
bool GetFineCellInBlock(const Vector3& position, int blockX, int blockZ, float gridSize, int& x, int& z);

// Links two nodes of a building's path network: node `a` gets the record {x, y, ia} and node
// `b` the record {ia, ib, x}, each appended to the node's `links` (an array of records of three
// ints, the node type's `Link`).
template <class Node>
void ConnectPathNodes(Node& a, int ia, Node& b, int ib, int x, int y) {
  a.links.Add(typename Node::Link{x, y, ia});
  b.links.Add(typename Node::Link{ia, ib, x});
}

// Makes sure the objects of the landscape around `position` (50 m and the object grid's own
// margin) are loaded: every cell of that range with objects in the world file that is not
// loaded yet is loaded at once where its data are ready. False when some cell could not be
// loaded now (the caller asks again later). True without a landscape or without streaming.
bool EnsureAreaObjectsLoaded(const Vector3& position);

// The first object around `position` (the object-grid cells within 50 m and the grid's margin)
// whose model has a path level, whose bounding radius reaches the position and which, as a
// building (IPaths), stores a position within 2.5 m of it; null when there is none.
class Object;
Object* FindBuildingNearPosition(const Vector3& position);

// The per-entry function of the shape bank's reset pass: for an entry that holds a model, the
// main thread's alive signal, a refresh of the start-up progress display, and the model's
// state set again from its kind (LODShape::ResetVertexBufferKind). Always false, so the pass
// visits every entry; an empty entry changes nothing.
class LODShapeWithShadow;
bool ResetShapeLoadState(LODShapeWithShadow* entry);

// For records whose first field is a float: 1 when b's is greater, -1 when smaller, else 0 (the
// descending order of a sort that takes a negative, zero or positive answer).
template <class Record>
int CompareByFirstValueDescending(const Record& a, const Record& b) {
  if (b.value > a.value) return 1;
  if (b.value < a.value) return -1;
  return 0;
}

// The order of AI task entries, for a sort that takes a negative, zero or positive answer
// (negative: a first). Entry provides `priority`, `parent` (a pointer to its parent entry, null
// at the root), `flag`, `name` (a C string or a string with CStr()) and `id`. The priorities of
// each entry's chain are compared from the root down, the higher first; a deeper entry comes
// before its equal-chained ancestor; then a set flag first, the names without case, the ids.
template <class Entry>
int CompareAITasks(const Entry& a, const Entry& b);

// Whether `unit` treats `person` as an occupant to fight: the unit's side holds the person's side
// as an enemy and the person is not a captive (a person without a brain counts as hostile).
// False without a person or a unit.
class Person;
class AIBrain;
bool IsHostileOccupant(const Person* person, const AIBrain* unit);

// The entry `entryName` of the class `className` in the first of the mission's description, the
// campaign's description and the main configuration that has it; otherwise the report line
// "Class %s.%s not found" and a null entry.
ParamEntryPtr FindConfigEntry(const char* className, const char* entryName);

namespace ai_utils_detail {
inline const char* TaskName(const char* name) { return name ? name : ""; }
template <class S>
const char* TaskName(const S& name) {
  return name.CStr();
}
int CompareNamesNoCase(const char* a, const char* b);
}  // namespace ai_utils_detail

template <class Entry>
int CompareAITasks(const Entry& a, const Entry& b) {
  // The chains, the entry's own priority first; compared from their ends.
  constexpr int kMaxDepth = 64;
  float chainA[kMaxDepth];
  float chainB[kMaxDepth];
  int na = 0;
  int nb = 0;
  for (const Entry* e = &a; e && na < kMaxDepth; e = e->parent) chainA[na++] = e->priority;
  for (const Entry* e = &b; e && nb < kMaxDepth; e = e->parent) chainB[nb++] = e->priority;
  int ia = na - 1;
  int ib = nb - 1;
  for (; ia >= 0 && ib >= 0; ia--, ib--) {
    if (chainA[ia] > chainB[ib]) return -1;
    if (chainA[ia] < chainB[ib]) return 1;
  }
  if (ia >= 0) return -1;  // a is the deeper entry
  if (ib >= 0) return 1;
  if (a.flag != b.flag) return a.flag ? -1 : 1;
  if (const int byName = ai_utils_detail::CompareNamesNoCase(ai_utils_detail::TaskName(a.name),
                                                            ai_utils_detail::TaskName(b.name))) {
    return byName;
  }
  return a.id - b.id;
}
