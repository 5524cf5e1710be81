#include "world/environment/airport.hpp"

#include <algorithm>
#include <cmath>

#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "terrain/landscape.hpp"
#include "world/world.hpp"

namespace {

// Airports are ground features: heights come from the landscape's surface (0 without one).
float GroundHeight(float x, float z) { return TheLandscape ? TheLandscape->SurfaceY(x, z) : 0.0f; }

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
    path.Add(Vector3(x, GroundHeight(x, z), z));
  }
}

}  // namespace

void AirportReader(Airport& airport, const ParamEntry& cls) {
  airport = Airport();
  airport.className = cls.GetName().CStr();
  if (const ParamEntry* a = FindArrayEntry(cls, "ilsPosition"); a && a->GetSize() >= 2) {
    const float x = (*a)[0].GetFloat();
    const float z = (*a)[1].GetFloat();
    airport.ilsPosition = Vector3(x, GroundHeight(x, z), z);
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
