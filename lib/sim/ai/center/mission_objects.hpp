#pragma once

// The rules by which mission start turns template items into objects and that every machine
// of a multiplayer game must apply alike: the plate number of a crewed vehicle, the choice of a
// unit's start among its markers, the random scatter inside its placement circle, the damage
// and crew ranks it starts with, and the bounds on the ids a mission file may give.
//
// Pure functions except PlaceRandomly and the id checks (global generator, report file).
// Main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "core/math/vector3.hpp"

// The largest number of VehiclesMap entries a mission may ask for (ids 0 .. 65535).
constexpr int kMaxVehiclesMapEntries = 65536;

// The plate text: seed = randomSeed * 871 + itemId * 4586 (32-bit wrap-around), n = the
// integer nearest to RandomFromSeed(seed) * 2^24; the format is walked left to right: "$"
// appends letters[n mod L] and divides n by L, "#" appends the digit n mod 10 and divides n by
// 10, any other character is copied. Empty letters leave "$" out. At most 255 characters.
std::string MissionPlateNumber(const char* format, const char* letters, int32_t randomSeed, int32_t itemId);
// The same walk from a given n (the draw already made).
std::string FormatPlateNumber(const char* format, const char* letters, int64_t n);

// The start choice among k alternative markers and the item's own position for a draw r in
// [0, 1]: the nearest integer to r * (k + 1) - 0.5 (ties to even), clamped to 0 .. k; k is the
// item's own position.
int PickStartIndex(float r, int markerCount);

// The damage of a created object: 1 - max(health, 0.03).
float StartDamage(float health);

// The rank of a turret's gunner: the item's rank plus the turret's `commanding` (rounded to the
// nearest integer), clamped to 0 .. 6.
int GunnerRank(int itemRank, float commanding);

// Whether a mission file's item id may index VehiclesMap (0 .. kMaxVehiclesMapEntries - 1);
// otherwise one report line names the id and false comes back.
bool AcceptVehiclesMapId(int id);

// A point inside the placement circle. A radius of at most 0.1 m is the centre itself;
// otherwise 100 uniform tries in the circle, each dropped when cost(x, z) of its own square or
// any of the 3 x 3 squares around (the caller's cost takes a square index) is above 1e10, or
// when it lies within 50 m of a filter point; of the kept ones the cheapest (those within 5 x
// the cheapest cost) are drawn from uniformly. None kept: the centre. The result has y 0.
struct PlacementCost {
  // The square size the positions are divided by, and the cost of a square.
  float squareSize = 50.0f;
  std::function<float(int x, int z)> cost;
};
Vector3 PlaceRandomly(const Vector3& centre, float radius, const PlacementCost& cost,
                      const Vector3* filter = nullptr, int filterCount = 0);
