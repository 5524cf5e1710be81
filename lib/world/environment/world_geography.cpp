// The island's place on the globe, its map grid and its airports: read when an island is
// switched in, queried by the map, the aircraft autopilots and the airport script commands.

#include <algorithm>

#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "render/sun_moon_light.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "world/world.hpp"

namespace {

constexpr float kDegToRad = 0.017453292f;

// A number of the class, or the default when the entry is missing or a class.
float ReadFloat(const ParamEntry& cls, const char* name, float defaultValue) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass()) return defaultValue;
  return e->GetFloat();
}

RStringCT ReadText(const ParamEntry& cls, const char* name) {
  ParamEntryPtr e = cls.FindEntry(name);
  if (e.IsNull() || e->IsClass()) return RStringCT();
  return e->GetValue();
}

// An empty path for the taxi queries of an island without airports.
const AutoArray<Vector3>& EmptyPath() {
  // Allocated once and never freed, so the returned reference stays valid until the process ends.
  static const AutoArray<Vector3>* const empty = new AutoArray<Vector3>();
  return *empty;
}

}  // namespace

void World::LoadGeography(const ParamEntry& terrainClass) {
  // The configuration and the defaults are in degrees, the members in radians: -40 is stored as
  // about -0.698.
  latitude_ = ReadFloat(terrainClass, "latitude", -40.0f) * kDegToRad;
  longitude_ = ReadFloat(terrainClass, "longitude", 15.0f) * kDegToRad;
  elevationOffset_ = ReadFloat(terrainClass, "elevationOffset", 0.0f);

  // Levels and offsets are reset before the lookup, so nothing of the previous island remains when
  // this one has no "Grid" class.
  gridLevels_.Clear();
  gridOffsetX_ = 0.0f;
  gridOffsetY_ = 0.0f;
  ParamEntryPtr grid = terrainClass.FindEntry("Grid");
  if (grid.NotNull() && grid->IsClass()) {
    gridOffsetX_ = ReadFloat(*grid, "offsetX", 0.0f);
    gridOffsetY_ = ReadFloat(*grid, "offsetY", 0.0f);
    for (int i = 0; i < grid->GetEntryCount(); i++) {
      ParamEntryPtr level = grid->GetEntry(i);
      // The offsets read above are plain values in the same class; only its subclasses are levels.
      if (level.IsNull() || !level->IsClass()) continue;
      GridLevel& g = gridLevels_.Append();
      g.zoomMax = ReadFloat(*level, "zoomMax", 0.0f);
      g.format = ReadText(*level, "format");
      g.formatX = ReadText(*level, "formatX");
      g.formatY = ReadText(*level, "formatY");
      g.stepX = ReadFloat(*level, "stepX", 0.0f);
      g.stepY = ReadFloat(*level, "stepY", 0.0f);
      // A zero step gets a zero inverse instead of a division by zero; a step of 100 gives 0.01.
      g.invStepX = g.stepX != 0.0f ? 1.0f / g.stepX : 0.0f;
      g.invStepY = g.stepY != 0.0f ? 1.0f / g.stepY : 0.0f;
    }
  }
  gridLevels_.Realloc(gridLevels_.Size());
  if (gridLevels_.Size() == 0) {
    // Names the entry itself if it exists but yields no levels, else the place where it was looked
    // for.
    const RStringCT context = grid.NotNull() ? grid->GetContext() : terrainClass.GetContext("Grid");
    LogMessage("No grid info given in %s", context.CStr());
  }
  // Stable, so levels with equal limits keep their configuration order.
  std::stable_sort(gridLevels_.Data(), gridLevels_.Data() + gridLevels_.Size(),
                   [](const GridLevel& a, const GridLevel& b) { return a.zoomMax < b.zoomMax; });
  // The island's colour and angle tables of its sun and moon.
  if (SunMoonLight* light = scene_.GetSunMoonLight()) light->Load(terrainClass);
}

const GridLevel* World::FindMapGrid(float zoom) const {
  for (int i = 0; i < gridLevels_.Size(); i++) {
    // Relies on the ascending order made by LoadGeography: with limits 0.1, 0.5 and 1, a zoom of
    // 0.3 gets the 0.5 level. A zoom above the largest limit gets null. The pointer refers into
    // gridLevels_, so don't keep it across another LoadGeography.
    if (gridLevels_[i].zoomMax >= zoom) return &gridLevels_[i];
  }
  return nullptr;
}

void World::AddAirport(const ParamEntry& airportClass) {
  airports_.emplace_back();
  AirportReader(airports_.back(), airportClass);
}

int World::FindNearestAirport(const Vector3& position, int* atIndex) const {
  return NearestAirport(airports_, position, atIndex);
}

bool World::IsAirportUsableBySide(int side, int ownerSide) const {
  // Civilian airports and those without a known owner are open to each side.
  if (ownerSide == kSideCivilian || ownerSide == Airport::kSideUnknown) return true;
  const AICenter* center = GetCenter(side);
  // A side without a centre has no enemies to ask about, so it may use the airport.
  return !(center && center->IsEnemy(ownerSide));
}

int World::FindAirport(const Vector3& position, const Vector3& heading, int side, bool allowShortRunways,
                       int preferred) const {
  int index = -1;
  // An unknown side searches all airports and ignores the preferred one.
  if (side == Airport::kSideUnknown) {
    index = SelectAirport(airports_, position, heading, nullptr, allowShortRunways);
  } else if (preferred >= 0 && preferred < GetAirportCount()) {
    // A valid preferred index wins outright: neither its owner nor its runway length is checked.
    return preferred;
  } else {
    index = SelectAirport(
        airports_, position, heading, [this, side](int owner) { return IsAirportUsableBySide(side, owner); },
        allowShortRunways);
    // When no airport passes the side filter, the search is repeated without it, so an aircraft
    // may be sent to an enemy airport rather than to none.
    if (index < 0) index = SelectAirport(airports_, position, heading, nullptr, allowShortRunways);
  }
  // A failed search becomes index 0, even with no airports at all, so the result alone doesn't
  // prove that an airport exists.
  return index < 0 ? 0 : index;
}

int World::FindAirport(const Vector3& position, const Vector3& heading, int side, bool allowShortRunways, int preferred,
                       Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const {
  const int index = FindAirport(position, heading, side, allowShortRunways, preferred);
  // If there is no such airport, the three outputs keep the values the caller gave them.
  if (const Airport* a = GetAirport(index)) {
    ilsPosition = a->ilsPosition;
    ilsDirection = a->ilsDirection;
    shortRunway = (a->runwayEnd - a->runwayStart).Size() < kShortRunwayLength;
  }
  return index;
}

int World::ChooseAirport(const Vector3& position, const Vector3& direction, int side, bool allowVertical,
                         int preferred, Vector3& ilsPosition, Vector3& ilsDirection, bool& shortRunway) const {
  // Without this test an island with no airports would yield FindAirport's fallback of 0; here the
  // caller gets -1 instead.
  if (airports_.empty()) return -1;
  return FindAirport(position, direction, side, allowVertical, preferred, ilsPosition, ilsDirection, shortRunway);
}

const AutoArray<Vector3>& World::GetTaxiInPath(const Vector3& position) const {
  // Tested first, so the lookup's result is used as an index only when there is at least one
  // airport.
  if (airports_.empty()) return EmptyPath();
  return airports_[static_cast<size_t>(FindNearestAirport(position))].taxiIn;
}

const AutoArray<Vector3>& World::GetTaxiOffPath(const Vector3& position) const {
  if (airports_.empty()) return EmptyPath();
  return airports_[static_cast<size_t>(FindNearestAirport(position))].taxiOff;
}

int World::GetAirportSide(int index) const {
  const Airport* a = GetAirport(index);
  return a ? a->side : Airport::kSideUnknown;
}

void World::SetAirportSide(int index, int side) {
  if (index < 0 || index >= GetAirportCount()) return;
  airports_[static_cast<size_t>(index)].side = side;
}

bool World::GetAirportOutlines(int index, Vector3 runway[4], Vector3 taxiway[4]) const {
  const Airport* a = GetAirport(index);
  if (!a) return false;
  // d points along the runway (against the approach), p across it.
  Vector3 d(-a->ilsDirection.x, 0.0f, -a->ilsDirection.z);
  // The height was left out above, so this is a horizontal unit vector and the factors applied to
  // d and p below are plain lengths.
  d = d.Normalized();
  // A quarter turn in the horizontal plane: d = (1, 0, 0) gives p = (0, 0, -1).
  const Vector3 p(d.z, 0.0f, -d.x);
  const Vector3 halfRunway = p * (a->runwayWidth * 0.5f);
  // The outline reaches beyond the stored end points, 15 before the start and 30 past the end;
  // with d running from start to end, a runway of 1000 gets an outline of 1045.
  const Vector3 start = a->runwayStart - d * 15.0f;
  const Vector3 end = a->runwayEnd + d * 30.0f;
  // The corners go round the rectangle, so neighbours in the array share an edge; the taxiway uses
  // the same order.
  runway[0] = start - halfRunway;
  runway[1] = start + halfRunway;
  runway[2] = end + halfRunway;
  runway[3] = end - halfRunway;
  const Vector3 taxi = a->taxiwayEnd - a->taxiwayStart;
  if (a->drawTaxiway && taxi.SquareSize() > 0.0f) {
    const Vector3 halfTaxi = p * (a->taxiwayWidth * 0.5f);
    taxiway[0] = a->taxiwayStart - halfTaxi;
    taxiway[1] = a->taxiwayStart + halfTaxi;
    taxiway[2] = a->taxiwayEnd + halfTaxi;
    taxiway[3] = a->taxiwayEnd - halfTaxi;
  } else {
    // The result is still true, since it reports only that the airport exists; a taxiway that is
    // switched off or has no length shows as four zero corners.
    for (int i = 0; i < 4; i++) taxiway[i] = Vector3(0.0f, 0.0f, 0.0f);
  }
  return true;
}
