/*
 * Supplies the terrain code's constant names and numbers through accessors over function-local
 * statics, so a table is built on the first call that needs it and its address then stays the
 * same. The two distance functions share one ring table: one reads a squared radius by index, the
 * other searches for the index.
 */
#include "terrain/terrain_tables.hpp"

#include <cmath>

namespace terrain_tables {

namespace {

struct Rings {
  float radius2[kDistanceRings];
  float logBase = std::log(100.0f);
  float invLog2 = 1.0f / std::log(2.0f);
  Rings() {
    for (int i = 0; i < kDistanceRings; i++) {
      const float r = 10.0f * std::pow(2.0f, static_cast<float>(i) * 0.5f);
      radius2[i] = r * r;
    }
  }
};

const Rings& TheRings() {
  static const Rings rings;
  return rings;
}

struct Sines {
  float v[kSineTableSize];
  Sines() {
    for (int i = 0; i < kSineTableSize; i++) v[i] = std::sin(static_cast<float>(i) * 0.024543693f);
  }
};

}  // namespace

const RStringPooled* WorldFileClassNames() {
  static const RStringPooled names[kWorldFileClasses] = {
      RStringPooled("house"),    RStringPooled("church"),   RStringPooled("tower"),    RStringPooled("vehicle"),
      RStringPooled("bushsoft"), RStringPooled("bushhard"), RStringPooled("treesoft"), RStringPooled("treehard")};
  return names;
}

const RStringPooled* LandscapeObjectClassNames() {
  // The order differs from the world-file list, so indexes are not interchangeable: "house" is 3
  // here and 0 there.
  static const RStringPooled names[kLandscapeObjectClasses] = {
      RStringPooled("forest"),  RStringPooled("road"),     RStringPooled("streetlamp"), RStringPooled("house"),
      RStringPooled("vehicle"), RStringPooled("church"),   RStringPooled("tower"),      RStringPooled("treehard"),
      RStringPooled("treesoft"), RStringPooled("bushhard"), RStringPooled("bushsoft")};
  return names;
}

const RStringPooled& ForestClassName() {
  static const RStringPooled name("forest");
  return name;
}

const ValueNameEntry* StreetLampStateNames() {
  static const ValueNameEntry table[] = {ValueNameEntry(0, "OFF"), ValueNameEntry(1, "ON"), ValueNameEntry(2, "AUTO"),
                                         ValueNameEntry()};
  return table;
}

float DistanceRing2(int ring) {
  if (ring < 0) ring = 0;
  if (ring >= kDistanceRings) ring = kDistanceRings - 1;
  return TheRings().radius2[ring];
}

int DistanceRingOf(float distance2) {
  const Rings& r = TheRings();
  // The negated test also sends NaN to ring 0 and keeps zero and negative input away from the
  // logarithm.
  if (!(distance2 > r.radius2[0])) return 0;
  // log2(d2 / 100), rounded up; the table decides at the edges.
  int ring = static_cast<int>(std::ceil((std::log(distance2) - r.logBase) * r.invLog2));
  // Clamped before the loops index the table. They then correct rounding in the logarithms: 500
  // gives ceil(2.32) = 3, which stands because 400 < 500 <= 800.
  if (ring >= kDistanceRings) return kDistanceRings - 1;
  while (ring > 0 && r.radius2[ring - 1] >= distance2) ring--;
  while (ring < kDistanceRings - 1 && r.radius2[ring] < distance2) ring++;
  return ring;
}

float RoadDistanceConstant() {
  static const float value = std::log(1200.0f);
  return value;
}

const float* SineTableData() {
  static const Sines sines;
  return sines.v;
}

// The mask wraps any index, negative ones too (-1 reads entry 255), and needs a power-of-two table
// size.
float SineTable(int i) { return SineTableData()[i & (kSineTableSize - 1)]; }

}  // namespace terrain_tables
