/*
 * Finds ground a vehicle can stand on: it shifts a point off impassable landscape squares and
 * draws random waypoints around a centre. VehicleGround packs the landscape and a vehicle type
 * into callbacks for square cost and surface height, and the searches see the ground through these
 * and the square size. PlaceWaypointRandomly draws a candidate, checks the squares around it and
 * hands it to FindNearestFreePosition, which sets the height. AIBrain::FindFreePosition runs the
 * same search for its own vehicle's type and combat mode.
 */
#include "sim/ai/paths/waypoint_placement.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"

namespace {

constexpr float kWaypointImpassableCost = 1e10f;
constexpr int kWaypointPlacementTries = 100;
// Square indices are held within this many squares of the origin: far past any map (whose
// squares outside read as the edge's), and far enough from the int range that the neighbours
// and rings around a square stay representable.
constexpr float kPlacementSquareLimit = 16777216.0f;

// A ground without a cost callback blocks nothing. The comparison is strict, so a cost of exactly
// 1e10 blocks, and so does a NaN.
bool SquarePassable(const PlacementGround& ground, int x, int z) {
  return !ground.cost || ground.cost(x, z) < kWaypointImpassableCost;
}

void SetGroundHeight(Vector3& position, const PlacementGround& ground) {
  position.y = ground.surfaceY ? ground.surfaceY(position.x, position.z) : 0.0f;
}

}  // namespace

PlacementGround VehicleGround(const Ref<EntityType>& type, int combatMode) {
  PlacementGround ground;
  const Landscape* landscape = TheLandscape;
  if (landscape && landscape->GetLandGrid() > 0.0f) ground.squareSize = landscape->GetLandGrid();
  const auto* ai = dynamic_cast<const EntityAIType*>(type.GetRef());
  if (landscape && ai) {
    // The reference keeps the type for as long as the cost is asked.
    ground.cost = [landscape, type, combatMode](int x, int z) {
      // The static cast holds because this callback is made after the dynamic cast of the same
      // type has succeeded.
      return static_cast<const EntityAIType*>(type.GetRef())->GetFieldCost(landscape->GetGeography(x, z), combatMode);
    };
  }
  ground.surfaceY = [](float x, float z) { return GLandscapeSurface().SurfaceY(x, z, nullptr, nullptr); };
  return ground;
}

PlacementGround PaperCarGround() { return VehicleGround(VehicleTypes().New("PaperCar"), 0); }

bool AIBrain::FindFreePosition(Vector3& position) const {
  const Entity* vehicle = GetVehicle();
  if (!vehicle || !TheLandscape) return true;
  const Ref<EntityType> type(vehicle->GetEntityType());
  // The search writes the surface height into its argument; working on a copy lets x and z be
  // taken over while the caller's height stays.
  Vector3 moved = position;
  if (!FindNearestFreePosition(moved, VehicleGround(type, GetCombatMode()))) return false;
  position.x = moved.x;
  position.z = moved.z;
  return true;
}

int PlacementSquareOf(float coordinate, float squareSize) {
  const float inverse = squareSize > 0.0f ? 1.0f / squareSize : 0.0f;
  // x / size - 0.5 rounded to the nearest integer, a point on a square's lower edge in it.
  const float square = std::floor(coordinate * inverse);
  // Must come before the clamp, which lets a NaN through to an integer cast that is undefined for
  // it. With 50 m squares, 125 gives square 2 and -10 gives square -1.
  if (std::isnan(square)) return 0;
  return static_cast<int>(std::clamp(square, -kPlacementSquareLimit, kPlacementSquareLimit));
}

bool FindNearestFreePosition(Vector3& position, const PlacementGround& ground,
                             const std::function<bool(int x, int z)>& accept) {
  const int sx = PlacementSquareOf(position.x, ground.squareSize);
  const int sz = PlacementSquareOf(position.z, ground.squareSize);
  auto usable = [&](int x, int z) { return SquarePassable(ground, x, z) && (!accept || accept(x, z)); };
  if (usable(sx, sz)) {
    SetGroundHeight(position, ground);
    return true;
  }
  // Ring by ring; within a ring the square whose centre is nearest to the point.
  for (int ring = 1; ring <= kFreePositionSearchSquares; ring++) {
    float best = -1.0f;
    Vector3 found;
    for (int x = sx - ring; x <= sx + ring; x++) {
      for (int z = sz - ring; z <= sz + ring; z++) {
        // Inner squares belong to earlier rings; what is left is the outline, 8 squares for ring 1
        // and 16 for ring 2.
        if (std::abs(x - sx) != ring && std::abs(z - sz) != ring) continue;
        if (!usable(x, z)) continue;
        const Vector3 centre((static_cast<float>(x) + 0.5f) * ground.squareSize, 0.0f,
                             (static_cast<float>(z) + 0.5f) * ground.squareSize);
        const float dx = centre.x - position.x;
        const float dz = centre.z - position.z;
        const float d2 = dx * dx + dz * dz;
        // Strict, so of equally near squares the first one met wins: lowest x, then lowest z.
        if (best < 0.0f || d2 < best) {
          best = d2;
          found = centre;
        }
      }
    }
    if (best >= 0.0f) {
      position = found;
      SetGroundHeight(position, ground);
      return true;
    }
  }
  return false;
}

Vector3 PlaceWaypointRandomly(const Vector3& centre, float radius, const PlacementGround& ground) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.z)) return centre;
  radius = radius > 0.0f ? std::min(radius, kMaxWaypointPlacementRadius) : 0.0f;
  for (int t = 0; t < kWaypointPlacementTries; t++) {
    const float dx = GRandGen.PlusMinus(0.0f, radius);
    const float dz = GRandGen.PlusMinus(0.0f, radius);
    // The offsets fill a square around the centre; its corners lie outside the circle and are
    // dropped, each at the cost of one try.
    if (dx * dx + dz * dz > radius * radius) continue;
    Vector3 candidate(centre.x + dx, 0.0f, centre.z + dz);
    const int sx = PlacementSquareOf(candidate.x, ground.squareSize);
    const int sz = PlacementSquareOf(candidate.z, ground.squareSize);
    bool passable = true;
    for (int i = -1; i <= 1 && passable; i++) {
      for (int j = -1; j <= 1 && passable; j++) passable = SquarePassable(ground, sx + i, sz + j);
    }
    // The middle square has just passed, so the search returns at its first test: x and z stay as
    // drawn and the height is set.
    if (passable && FindNearestFreePosition(candidate, ground)) return candidate;
  }
  Vector3 result = centre;
  FindNearestFreePosition(result, ground);
  return result;
}

Vector3 PlaceWaypointRandomly(const Vector3& centre, float radius) {
  return PlaceWaypointRandomly(centre, radius, PaperCarGround());
}
