#pragma once

// Random placement of waypoints on ground a vehicle can reach: the squares a light wheeled
// vehicle ("PaperCar", which the world loads at start-up) may stand on, found on the landscape
// grid. Main thread only (the draws come from the shared generator).

#include <functional>

#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "sim/ai/center/mission_objects.hpp"

// The ground a placement searches: the squares' size and cost (PlacementCost), and the height
// of the surface a vehicle stands on at a point.
struct PlacementGround : PlacementCost {
  std::function<float(float x, float z)> surfaceY;
};

class EntityType;

// The loaded landscape for a vehicle type in a combat mode: its field cost of each square (every
// square passable without an AI type or a landscape), height 0 without a landscape.
PlacementGround VehicleGround(const Ref<EntityType>& type, int combatMode);

// The loaded landscape for the "PaperCar" type: every square passable without the type, height 0
// without a landscape.
PlacementGround PaperCarGround();

// The landscape square of a point's coordinate: coordinate / size - 0.5 rounded to the nearest
// integer (a point on a square's lower edge belongs to it). Far-off coordinates give a square
// within 2^24 of the origin on their side, a NaN square 0.
int PlacementSquareOf(float coordinate, float squareSize);

// When the point's own square is impassable, moves it to the centre of the nearest passable
// square (that `accept` takes, when given) within kFreePositionSearchSquares; the height
// becomes the surface's there. False when none is found (the point is left as it was).
constexpr int kFreePositionSearchSquares = 8;
bool FindNearestFreePosition(Vector3& position, const PlacementGround& ground,
                             const std::function<bool(int x, int z)>& accept = {});

// A random point within `radius` of `centre` that the ground's vehicle can reach: up to 100
// tries in the circle, each dropped when any of the 3 x 3 squares around it costs 1e10 or more
// or when no free position is found for it; after 100 dropped tries the centre as the free
// position search moves it (moved or not). A radius above kMaxWaypointPlacementRadius is taken
// as that (a NaN or negative one as 0); a centre off the number line is returned as it is.
constexpr float kMaxWaypointPlacementRadius = 100000.0f;
Vector3 PlaceWaypointRandomly(const Vector3& centre, float radius, const PlacementGround& ground);
Vector3 PlaceWaypointRandomly(const Vector3& centre, float radius);
