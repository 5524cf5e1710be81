#pragma once

// The cover search: an A* search over candidate positions (cells of half a metre) of an area,
// nearest to the soldier and to the area's centre first, that asks the soldier at each
// candidate whether a cover there hides him from a threat (Man::CheckCoverPosition) and keeps
// the record of the best of those that do.
//
// Main thread only.

#include <functional>

#include "core/math/vector3.hpp"
#include "sim/soldier/ai/soldier_ai.hpp"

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

// How well a cover spot {position, heading, type} covers from the sector between two points
// (0 not at all .. 1): its covered interval of directions (about the heading turned half round)
// holding the whole sector scores 0.8 plus a fifth of the type's base value (a corner's by how
// well the sector lies along its side), a part of it in proportion.
float CoverAngleQuality(int type, const Vector3& position, float heading, const Vector3& sectorFrom,
                        const Vector3& sectorTo);
// The penalty of a cover type (how much worse a cover of it is than a high right corner).
float CoverTypePenalty(int type);

// The height a candidate {position, heading, type} is handed to the check at, so that a
// corner's height class is that of its obstacle: for a corner type, the highest of the probes
// along the corner's line (from 0.1 m behind the position, two metres long, from 0.2 m above
// the ground up in steps of 0.2 m to 1.8 m) that still meets something; the ground's height
// for edges and walls, and where the lowest probe meets nothing.
float CoverCandidateHeight(const CoverProbe& probe, const Vector3& position, float heading, int type);

// The best usable cover of the area from `from`, by the check: the search walks from the
// soldier's end of the area toward its centre, collecting the candidates the check accepts,
// and ends once it has collected more than four more after reaching the centre; the one
// nearest to the centre wins, a worse type and a worse cover from the threat counting as
// farther. False when none is found within the area or the cell budget.
bool FindCover(CoverVars& out, const Vector3& from, const CoverArea& area, const CoverCheck& check,
               int maxCells = kCoverSearchCells);
// The soldier's own: candidates at CoverCandidateHeight (his own casts) checked by
// Man::CheckCoverPosition, from where he stands.
bool FindCover(CoverVars& out, const Man& soldier, const CoverArea& area);
