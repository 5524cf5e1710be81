#pragma once

// Airport: one airport of the island, as the world's airport queries read it. The primary
// airport is described by the island class itself, each secondary one by a class of its
// "SecondaryAirports". Airports are named by their index in the world's table (0 the primary).
//
// AirportReader fills a record from its class: the ILS position (at the landscape's surface
// height) and direction, the two taxi paths and the draw flag, and from the taxi points the
// runway end, the taxiway line and its offsets from the runway axis; the outline widths the map
// draws with are the fixed defaults below.
//
// SelectAirport chooses the airport for a landing aircraft by a cost of distance and approach
// geometry; NearestAirport finds the airport whose runway lies nearest to a point.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class ParamEntry;

struct Airport {
  // Side of an airport that nobody owns.
  static constexpr int kSideUnknown = 4;
  static constexpr float kDefaultRunwayWidth = 40.0f;
  static constexpr float kDefaultTaxiwayWidth = 20.0f;

  RStringCT className;  // the class it was read from
  Vector3 ilsPosition{0.0f, 0.0f, 0.0f};
  Vector3 ilsDirection{0.0f, 0.0f, 1.0f};  // normalised, pointing out along the approach
  AutoArray<Vector3> taxiIn;                // taxi path after landing
  AutoArray<Vector3> taxiOff;               // taxi path to take-off
  bool drawTaxiway = true;
  int32_t side = kSideUnknown;
  // The outlines the map draws: the runway from its start (the ILS position) to its end, the
  // taxiway line, and their widths in metres.
  Vector3 runwayStart{0.0f, 0.0f, 0.0f};
  Vector3 runwayEnd{0.0f, 0.0f, 0.0f};
  Vector3 taxiwayStart{0.0f, 0.0f, 0.0f};
  Vector3 taxiwayEnd{0.0f, 0.0f, 0.0f};
  // How far the taxiway lies from the runway axis: min(0.8 |D|, 40) and min(0.2 |D|, 10) for
  // the taxi point D farthest across the axis.
  float taxiwayOuterOffset = 0.0f;
  float taxiwayInnerOffset = 0.0f;
  float runwayWidth = kDefaultRunwayWidth;
  float taxiwayWidth = kDefaultTaxiwayWidth;
};

// Whether an airport may be chosen, given its owner side.
using AirportSideFilter = std::function<bool(int ownerSide)>;

// Runways shorter than this are only chosen when asked for, and then cost extra.
inline constexpr float kShortRunwayLength = 500.0f;
inline constexpr float kShortRunwayPenalty = 2000.0f;
// Out of this distance from every runway, the nearest airport is not reported as the one the
// point is at.
inline constexpr float kAtAirportDistance = 200.0f;

// Reads "ilsPosition", "ilsDirection", "drawTaxiway", "ilsTaxiIn" and "ilsTaxiOff" of an island
// or airport class into the record (side 4, draw flag 1 unless the class says otherwise).
// Missing or short arrays leave their parts at zero or empty.
void AirportReader(Airport& airport, const ParamEntry& cls);

// Squared distance from a point to an airport's runway segment (its start alone when the segment
// has no length).
float AirportRunwayDistance2(const Airport& airport, const Vector3& point);

// The cost of landing at the airport for an aircraft at `position` flying along `heading`, or a
// negative value when the airport is skipped (a short runway while short ones are not allowed).
// Outside the 60-degree cone around the approach path: 4 max(u, v) + 4000 + v; inside it:
// 4 u + a heading term from 0 (flying towards the runway) to 4000 (flying away) + v, with u the
// distance to the ILS line and v the distance to the ILS position; short runways add 2000.
float AirportLandingCost(const Airport& airport, const Vector3& position, const Vector3& heading,
                         bool allowShortRunways);
// The index of the cheapest airport that the filter passes (the first of equal costs), or -1.
int SelectAirport(const std::vector<Airport>& airports, const Vector3& position, const Vector3& heading,
                  const AirportSideFilter& filter, bool allowShortRunways);
// The index of the airport whose runway lies nearest to the point (the first of equal
// distances; 0 without airports). `atIndex`, when given, is written only when that runway lies
// within kAtAirportDistance.
int NearestAirport(const std::vector<Airport>& airports, const Vector3& point, int* atIndex = nullptr);
