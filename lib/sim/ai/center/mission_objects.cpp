/*
 * Computes the start values of mission items: plate text, start index, damage, gunner rank, id
 * check and scattered position. The plate goes from a seed through one draw to the format walk, so
 * equal inputs give equal text. The scatter instead advances the shared GRandGen, so its result
 * depends on the draws made before it. Nothing else is kept between calls.
 */
#include "sim/ai/center/mission_objects.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "core/math/random_generator.hpp"

namespace {
constexpr size_t kMaxPlateLength = 255;
constexpr float kImpassableCost = 1e10f;
constexpr int kPlacementTries = 100;
constexpr float kFilterDistance2 = 2500.0f;
}  // namespace

// Consumes n from its lowest digit up, in mixed bases: "$##" with letters "ABC" and n = 47 gives C
// (47 mod 3 = 2, n becomes 15), then 5, then 1, so "C51". n must not be negative, or the remainder
// would index before the letters.
std::string FormatPlateNumber(const char* format, const char* letters, int64_t n) {
  std::string out;
  if (!format) return out;
  const int64_t count = letters ? static_cast<int64_t>(std::strlen(letters)) : 0;
  for (const char* c = format; *c && out.size() < kMaxPlateLength; c++) {
    if (*c == '$') {
      // Without letters a letter mark stays empty (and n unchanged).
      if (count == 0) continue;
      out += letters[n % count];
      n /= count;
    } else if (*c == '#') {
      out += static_cast<char>('0' + n % 10);
      n /= 10;
    } else {
      out += *c;
    }
  }
  return out;
}

std::string MissionPlateNumber(const char* format, const char* letters, int32_t randomSeed, int32_t itemId) {
  // Unsigned arithmetic wraps the same on every machine.
  const uint32_t seed = static_cast<uint32_t>(randomSeed) * 871u + static_cast<uint32_t>(itemId) * 4586u;
  const float r = RandomFromSeed(static_cast<int32_t>(seed));
  // r * 2^24 is exact in single precision (a power of two); lrint rounds ties to even.
  const int64_t n = std::lrint(static_cast<double>(r * 16777216.0f));
  return FormatPlateNumber(format, letters, n);
}

int PickStartIndex(float r, int markerCount) {
  if (markerCount <= 0) return 0;
  // The clamp matters at r = 1: with 3 markers 3.5 rounds to 4 and is brought back to 3.
  const int i = ToIntFast(r * static_cast<float>(markerCount + 1) - 0.5f);
  return std::clamp(i, 0, markerCount);
}

float StartDamage(float health) { return 1.0f - std::max(health, 0.03f); }

int GunnerRank(int itemRank, float commanding) {
  const int rank = itemRank + static_cast<int>(std::lrint(commanding));
  return std::clamp(rank, 0, 6);
}

// Callers check here before growing VehiclesMap to id + 1, which bounds the table's size.
bool AcceptVehiclesMapId(int id) {
  if (id >= 0 && id < kMaxVehiclesMapEntries) return true;
  LogMessage("Mission item id %d outside 0 .. %d: the item is not listed", id, kMaxVehiclesMapEntries - 1);
  return false;
}

Vector3 PlaceRandomly(const Vector3& centre, float radius, const PlacementCost& cost, const Vector3* filter,
                      int filterCount) {
  // This return keeps the centre's y and makes no draw.
  if (radius <= 0.1f) return centre;
  struct Candidate {
    float x, z, cost;
  };
  std::vector<Candidate> kept;
  const float inverse = cost.squareSize > 0.0f ? 1.0f / cost.squareSize : 0.0f;
  for (int t = 0; t < kPlacementTries; t++) {
    const float dx = GRandGen.PlusMinus(0.0f, radius);
    const float dz = GRandGen.PlusMinus(0.0f, radius);
    // A miss outside the circle still uses up one of the tries, so fewer than 100 candidates may
    // remain.
    if (dx * dx + dz * dz > radius * radius) continue;
    const float x = centre.x + dx;
    const float z = centre.z + dz;
    const int sx = ToIntFast(x * inverse);
    const int sz = ToIntFast(z * inverse);
    float own = 1.0f;
    bool passable = true;
    if (cost.cost) {
      for (int i = -1; i <= 1 && passable; i++) {
        for (int j = -1; j <= 1 && passable; j++) {
          const float c = cost.cost(sx + i, sz + j);
          if (c > kImpassableCost) passable = false;
          if (i == 0 && j == 0) own = c;
        }
      }
    }
    if (!passable) continue;
    bool nearFilter = false;
    for (int f = 0; f < filterCount && !nearFilter; f++) {
      const float fx = x - filter[f].x;
      const float fz = z - filter[f].z;
      nearFilter = fx * fx + fz * fz < kFilterDistance2;
    }
    if (nearFilter) continue;
    kept.push_back({x, z, own});
  }
  if (kept.empty()) return centre;
  // Stable, so equal costs stay in draw order and the pick repeats for the same draws.
  std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
  // Costs 1, 4 and 6 give a limit of 5, leaving the first two to draw from.
  const float limit = 5.0f * kept.front().cost;
  int n = 0;
  while (n < static_cast<int>(kept.size()) && kept[n].cost <= limit) n++;
  const int pick = std::clamp(ToIntFast(GRandGen.RandomValue() * static_cast<float>(n) - 0.5f), 0, n - 1);
  return Vector3(kept[pick].x, 0.0f, kept[pick].z);
}
