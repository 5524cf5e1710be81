#include "world/environment/airport.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

namespace {

// Airports are ground features: taxi points stand on the terrain or the water over it, the ILS
// point on the highest roadway (a carrier deck, a runway object) or terrain there, raised to the
// water; 0 without a landscape.
float TaxiHeight(float x, float z) { return TheLandscape ? TheLandscape->SurfaceYAboveWater(x, z) : 0.0f; }
float IlsHeight(float x, float z) { return TheLandscape ? TheLandscape->RoadSurfaceYAboveWaterXZ(x, z) : 0.0f; }

// An array entry of the class, or null when it is missing or not an array.
const ParamEntry* FindArrayEntry(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || !e->IsArray()) return nullptr;
  return e.GetPointer();
}

// Pairs (x, z) of the array as ground points; a trailing odd item is ignored.
void ReadTaxiPath(const ParamEntry& cls, const char* name, AutoArray<Vector3>& path) {
  path.Clear();
  const ParamEntry* a = FindArrayEntry(cls, name);
  if (!a) return;
  const int n = a->GetSize();
  for (int i = 0; i + 1 < n; i += 2) {
    const float x = (*a)[i].GetFloat();
    const float z = (*a)[i + 1].GetFloat();
    path.Add(Vector3(x, TaxiHeight(x, z), z));
  }
}

}  // namespace

void AirportReader(Airport& airport, const ParamEntry& cls) {
  airport = Airport();
  airport.className = cls.GetName().CStr();
  if (const ParamEntry* a = FindArrayEntry(cls, "ilsPosition"); a && a->GetSize() >= 2) {
    const float x = (*a)[0].GetFloat();
    const float z = (*a)[1].GetFloat();
    airport.ilsPosition = Vector3(x, IlsHeight(x, z), z);
  }
  if (const ParamEntry* a = FindArrayEntry(cls, "ilsDirection"); a && a->GetSize() >= 3) {
    airport.ilsDirection = Vector3((*a)[0].GetFloat(), (*a)[1].GetFloat(), (*a)[2].GetFloat()).Normalized();
  }
  if (ParamEntryPtr e = cls.FindEntry("drawTaxiway"); e.NotNull() && !e->IsClass()) {
    airport.drawTaxiway = e->GetBool();
  }
  ReadTaxiPath(cls, "ilsTaxiIn", airport.taxiIn);
  ReadTaxiPath(cls, "ilsTaxiOff", airport.taxiOff);

  // The runway runs from the ILS position against the approach direction; the taxi points
  // tell how far it reaches and on which side, and how far out, the taxiway lies.
  const Vector3 p = airport.ilsPosition;
  airport.runwayStart = p;
  Vector3 n(-airport.ilsDirection.x, 0.0f, -airport.ilsDirection.z);
  n = n.Normalized();
  float far = 0.0f;
  bool nearSet = false;
  float nearAlong = 0.0f;
  float across = 0.0f;
  auto visit = [&](const AutoArray<Vector3>& path) {
    for (int i = 0; i < path.Size(); i++) {
      const float dx = path[i].x - p.x;
      const float dz = path[i].z - p.z;
      const float along = dx * n.x + dz * n.z;
      const float side = dz * n.x - dx * n.z;
      far = std::max(far, along);
      if (std::fabs(side) > 5.0f && (!nearSet || along < nearAlong)) {
        nearAlong = along;
        nearSet = true;
      }
      if (std::fabs(side) > std::fabs(across)) across = side;
    }
  };
  visit(airport.taxiOff);
  visit(airport.taxiIn);
  airport.taxiwayOuterOffset = std::min(0.8f * std::fabs(across), 40.0f);
  airport.taxiwayInnerOffset = std::min(0.2f * std::fabs(across), 10.0f);
  airport.runwayEnd = Vector3(p.x + n.x * far, p.y, p.z + n.z * far);
  if (nearSet) {
    const Vector3 m(-n.z, 0.0f, n.x);
    airport.taxiwayStart = Vector3(p.x + n.x * nearAlong + m.x * across, p.y, p.z + n.z * nearAlong + m.z * across);
    airport.taxiwayEnd = Vector3(p.x + n.x * far + m.x * across, p.y, p.z + n.z * far + m.z * across);
  }
}

float AirportRunwayDistance2(const Airport& airport, const Vector3& point) {
  const Vector3 a = airport.runwayStart;
  const Vector3 ab = airport.runwayEnd - a;
  const Vector3 ap = point - a;
  const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
  float t = 0.0f;
  if (len2 > 0.0f) t = std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2, 0.0f, 1.0f);
  const Vector3 d = ap - ab * t;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

namespace {

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cosine of the angle between two vectors; 0 when either has no length.
float CosineBetween(const Vector3& a, const Vector3& b) {
  const float la = Length(a);
  const float lb = Length(b);
  if (la <= 0.0f || lb <= 0.0f) return 0.0f;
  return Dot(a, b) / (la * lb);
}

}  // namespace

float AirportLandingCost(const Airport& airport, const Vector3& position, const Vector3& heading,
                         bool allowShortRunways) {
  float penalty = 0.0f;
  if (Length(airport.runwayEnd - airport.runwayStart) < kShortRunwayLength) {
    if (!allowShortRunways) return -1.0f;
    penalty = kShortRunwayPenalty;
  }
  const Vector3 offset = position - airport.ilsPosition;
  const Vector3& dir = airport.ilsDirection;
  const float v = Length(offset);
  // Distance to the unbounded ILS line (the direction is a unit vector, or zero).
  const float dirLen2 = Dot(dir, dir);
  const float along = dirLen2 > 0.0f ? Dot(offset, dir) / dirLen2 : 0.0f;
  const float u = Length(offset - dir * along);
  // An aircraft right at the ILS position is on the approach path: inside the cone.
  const float c = v > 0.0f ? CosineBetween(offset, dir) : 1.0f;
  const float w = CosineBetween(heading, dir);
  if (c < 0.5f) return 4.0f * std::max(u, v) + 4000.0f + v + penalty;
  const float headingTerm = std::clamp(2000.0f + 2000.0f * w, 0.0f, 4000.0f);
  return 4.0f * u + headingTerm + v + penalty;
}

int SelectAirport(const std::vector<Airport>& airports, const Vector3& position, const Vector3& heading,
                  const AirportSideFilter& filter, bool allowShortRunways) {
  int best = -1;
  float bestCost = 0.0f;
  for (size_t i = 0; i < airports.size(); i++) {
    const float cost = AirportLandingCost(airports[i], position, heading, allowShortRunways);
    if (cost < 0.0f) continue;
    if (filter && !filter(airports[i].side)) continue;
    if (best < 0 || cost < bestCost) {
      best = static_cast<int>(i);
      bestCost = cost;
    }
  }
  return best;
}

int NearestAirport(const std::vector<Airport>& airports, const Vector3& point, int* atIndex) {
  int best = 0;
  float bestDist2 = 0.0f;
  for (size_t i = 0; i < airports.size(); i++) {
    const float d2 = AirportRunwayDistance2(airports[i], point);
    if (i == 0 || d2 < bestDist2) {
      best = static_cast<int>(i);
      bestDist2 = d2;
    }
  }
  if (atIndex && !airports.empty() && bestDist2 < kAtAirportDistance * kAtAirportDistance) *atIndex = best;
  return best;
}
