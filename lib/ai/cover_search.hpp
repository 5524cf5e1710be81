#pragma once

// The cover search: an A* search over candidate positions (cells of half a metre) of an area,
// nearest to the soldier and to the area's centre first, that asks the soldier at each
// candidate whether a cover there hides him from a threat (Man::CheckCoverPosition) and keeps
// the record of the first one that does.
//
// Main thread only.

#include <functional>

#include "core/math/vector3.hpp"
#include "soldier/soldier_ai.hpp"

class Man;

// Where to look for cover: the area (centre and radius) and the point to be covered from.
struct CoverArea {
  Vector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 10.0f;
  Vector3 threat{0.0f, 0.0f, 0.0f};
};

// The check of one candidate {position, heading, cover type}: fills the record when usable.
using CoverCheck = std::function<bool(CoverVars& out, const Vector3& position, float heading, int type)>;

// Candidates of the search are this far apart (m), and at most this many are tried.
constexpr float kCoverCellSize = 0.5f;
constexpr int kCoverSearchCells = 1500;

// The first usable cover of the area from `from`, by the check; false when none is found
// within the area or the cell budget.
bool FindCover(CoverVars& out, const Vector3& from, const CoverArea& area, const CoverCheck& check,
               int maxCells = kCoverSearchCells);
// The soldier's own: candidates checked by Man::CheckCoverPosition, from where he stands.
bool FindCover(CoverVars& out, const Man& soldier, const CoverArea& area);
