// The way graphs of road links without bridge neighbours: for each shape type the ways, each
// way's steps in order, and the way a mover arriving through each arm is placed on. A step is
// "stay k" (way k of the same link) or "leave by arm a" (into the neighbour joined at point a).

#include <algorithm>

#include "terrain/road.hpp"

namespace {

// A step: k >= 0 stays on way k, -(a + 1) leaves by arm a; kNone ends the list.
constexpr int8_t kNone = 100;
constexpr int8_t L(int arm) { return static_cast<int8_t>(-(arm + 1)); }

struct WayGraph {
  int ways;
  int8_t steps[12][2];
  int8_t arrival[4];
};

// Vehicles: a junction is circled way by way, each way offering one arm.
constexpr WayGraph kVehicle[8] = {
    {1, {{kNone, kNone}}, {-1, -1, -1, -1}},
    {1, {{kNone, kNone}}, {-1, -1, -1, -1}},
    {2, {{kNone, kNone}, {L(0), kNone}}, {0, -1, -1, -1}},
    {2, {{kNone, kNone}, {L(0), kNone}}, {0, -1, -1, -1}},
    {2, {{L(1), kNone}, {L(0), kNone}}, {0, 1, -1, -1}},
    {3, {{1, L(0)}, {2, L(2)}, {0, L(1)}}, {1, 0, 2, -1}},
    {3, {{2, L(1)}, {0, L(0)}, {1, L(2)}}, {0, 2, 1, -1}},
    {4, {{2, L(3)}, {0, L(0)}, {3, L(1)}, {1, L(2)}}, {0, 3, 1, 2}},
};

// Walkers: the two sides of a road, and the corners of a junction.
constexpr WayGraph kPedestrian[8] = {
    {1, {{kNone, kNone}}, {-1, -1, -1, -1}},
    {1, {{kNone, kNone}}, {-1, -1, -1, -1}},
    {2, {{1, L(0)}, {0, kNone}}, {1, -1, -1, -1}},
    {2, {{1, L(0)}, {0, kNone}}, {1, -1, -1, -1}},
    {2, {{1, L(0)}, {0, L(1)}}, {1, 0, -1, -1}},
    {9,
     {{6, kNone}, {3, kNone}, {8, kNone}, {4, L(0)}, {3, 0}, {6, 2}, {5, L(1)}, {8, 1}, {7, L(2)}},
     {4, 5, 7, -1}},
    {9,
     {{3, kNone}, {7, kNone}, {6, kNone}, {4, L(0)}, {3, 1}, {6, 0}, {5, L(1)}, {8, L(2)}, {7, 2}},
     {4, 5, 8, -1}},
    {12,
     {{4, kNone}, {8, kNone}, {11, kNone}, {7, kNone}, {5, L(0)}, {4, 1}, {7, 2}, {6, L(1)}, {9, L(2)}, {8, 3},
      {11, 0}, {10, L(3)}},
     {5, 6, 9, 10}},
};

const WayGraph& GraphOf(const RoadLink& link, bool pedestrian) {
  const int type = std::clamp(link.GetShapeType(), 0, 7);
  return pedestrian ? kPedestrian[type] : kVehicle[type];
}

// Whether a step exists: a stay always does, a leave only through an arm with a neighbour.
bool StepExists(const RoadLink& link, int8_t step) {
  if (step == kNone) return false;
  if (step >= 0) return true;
  const int arm = -step - 1;
  return arm < link.PointCount() && link.connections[arm] != nullptr;
}

}  // namespace

int RoadLink::GetWayCount(bool pedestrian) const { return GraphOf(*this, pedestrian).ways; }

int RoadLink::GetStepCount(int way, bool pedestrian) const {
  const WayGraph& g = GraphOf(*this, pedestrian);
  if (way < 0 || way >= g.ways) return 0;
  int n = 0;
  for (const int8_t step : g.steps[way]) n += StepExists(*this, step);
  return n;
}

RoadWay RoadLink::GetNextWay(int way, bool pedestrian, int step) const {
  const WayGraph& g = GraphOf(*this, pedestrian);
  const int type = GetShapeType();
  if (type <= 1 || way < 0 || way >= g.ways || step < 0) return RoadWay{};
  for (const int8_t s : g.steps[way]) {
    if (!StepExists(*this, s)) continue;
    if (step-- > 0) continue;
    if (s >= 0) return RoadWay{this, s};
    const RoadLink* next = connections[-s - 1];
    const int entered = next->EnterFrom(this, pedestrian);
    return entered >= 0 ? RoadWay{next, entered} : RoadWay{};
  }
  return RoadWay{};
}

int RoadLink::EnterFrom(const RoadLink* previous, bool pedestrian) const {
  const int type = GetShapeType();
  if (type <= 1 || !previous) return -1;
  const WayGraph& g = GraphOf(*this, pedestrian);
  for (int arm = 0; arm < PointCount() && arm < kMaxPoints; arm++) {
    if (connections[arm] == previous) return g.arrival[arm];
  }
  return -1;
}

float RoadLaneOffset(float road, float vehicle, bool pedestrian) {
  if (pedestrian) return road * 0.5f + 0.1f;
  if (!(vehicle < road)) return 0.0f;
  return std::min((road - vehicle) * 0.5f - 0.3f, road * 0.25f);
}
