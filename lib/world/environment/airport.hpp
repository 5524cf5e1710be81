#pragma once

// Airport: one airport of the island, as the world's airport queries read it. The primary
// airport is described by the island class itself, each secondary one by a class of its
// "SecondaryAirports". Airports are named by their index in the world's table (0 the primary).
//
// AirportReader fills a record from its class. Least form: it reads the ILS position (at the
// landscape's surface height) and direction, the two taxi paths and the draw flag, and derives
// the runway end and the taxiway line from the taxi points; the outline widths are the fixed
// defaults below until the airport code decides them.
//
// Main thread only.

#include <cstdint>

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
  float runwayWidth = kDefaultRunwayWidth;
  float taxiwayWidth = kDefaultTaxiwayWidth;
};

// Reads "ilsPosition", "ilsDirection", "drawTaxiway", "ilsTaxiIn" and "ilsTaxiOff" of an island
// or airport class into the record (side 4, draw flag 1 unless the class says otherwise).
// Missing or short arrays leave their parts at zero or empty.
void AirportReader(Airport& airport, const ParamEntry& cls);

// Squared distance from a point to an airport's runway segment (its start alone when the segment
// has no length).
float AirportRunwayDistance2(const Airport& airport, const Vector3& point);
