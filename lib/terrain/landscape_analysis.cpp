// Landscape analysis: what the AI, the sound and the map read of a world whose file does not store
// it: the 16-bit geography word and the four environment weights of every land cell, the
// mountain peaks as "Mount" locations and every location's isolation distance.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <strings.h>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/progress.hpp"
#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/shape_bank.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/analysis/triangulation.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"

namespace {

// Derives a geography word and an environment byte per land cell, peak locations and isolation
// distances from the height grid and the placed objects. AnalyseLandscape runs the steps in a
// fixed order: geography, object replacement, environment, which reads the geography's depth bits,
// and peaks last, because their presence marks the work as done. The geography therefore describes
// the objects before replacement, the environment those after it. ForgetPeaks clears that mark so
// the analysis can run again. Location records hand out their own addresses as keys, which carry
// the isolation results back to them.
constexpr int kMapTreeType = 0;
constexpr int kMapSmallTreeType = 1;
constexpr int kMapForestBorderType = 5;
constexpr int kMapForestTriangleType = 6;
constexpr int kMapForestSquareType = 7;

// The limits are exclusive: a height of exactly -0.5 is still class 0, and -2.5 is class 2. The
// result fits the two bits GeographyWord gives it.
int DepthClass(float h) {
  if (h < -2.5f) return 3;
  if (h < -1.0f) return 2;
  if (h < -0.5f) return 1;
  return 0;
}

// Yields 0 to 7, which fits three bits. The limits run from steep to flat, so the first one
// reached decides: 0.3 misses 0.95, 0.6 and 0.4, reaches 0.25 at index 3 and gives 4.
int SlopeClass(float g) {
  g = std::fabs(g);
  static const float kLimits[7] = {0.95f, 0.6f, 0.4f, 0.25f, 0.15f, 0.1f, 0.05f};
  for (int i = 0; i < 7; i++) {
    if (g >= kLimits[i]) return 7 - i;
  }
  return 0;
}

// The third term is the slope along the diagonal, (a + b) / sqrt(2), which wins when both axis
// slopes are similar: 0.3 and 0.3 give about 0.42, while 0.6 and 0.1 stay at 0.6.
float Steepness(float a, float b) { return std::max({a, b, (a + b) * 0.5f * 1.4142135f}); }

bool IsMount(const LandscapeLocation& l) { return strcasecmp(l.type.CStr(), "Mount") == 0; }

// Returns copies, so a caller can sort them or point into them without touching the index; the key
// in a copy leads back to its record.
std::vector<LandscapeLocation> AllLocations(const LandscapeLocationIndex& index) {
  std::vector<LandscapeLocation> all;
  index.ForEachLocation(
      [](const LandscapeLocation& l, void* c) { static_cast<std::vector<LandscapeLocation>*>(c)->push_back(l); },
      &all);
  return all;
}

// The class CfgWorlds >> world >> sub (no sub: the world's class) of the main configuration, null
// when any of them is missing.
ParamEntryPtr WorldSubclass(const char* world, const char* sub = nullptr) {
  ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  if (worlds.IsNull() || !worlds->IsClass()) return ParamEntryPtr();
  ParamEntryPtr cls = worlds->FindEntry(world);
  // Without a sub the world's own class is the answer. A scalar or array of that name counts as
  // missing.
  if (cls.IsNull() || !cls->IsClass() || !sub) return cls.NotNull() && cls->IsClass() ? cls : ParamEntryPtr();
  ParamEntryPtr found = cls->FindEntry(sub);
  return found.NotNull() && found->IsClass() ? found : ParamEntryPtr();
}

// The world class the analysis reads: the current world's, else the world file's name without
// folder and extension.
std::string AnalysisWorldName(const RStringCT& fileName) {
  if (!GStartupOptions.WorldName.empty()) return GStartupOptions.WorldName;
  std::string name = fileName.CStr();
  // The folder goes first, so a dot in a folder name is not taken for the start of the extension.
  // Only the last extension is cut: a/b.c.wrp gives b.c.
  if (const size_t slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

void LandscapeLocationRecords::ForEachLocation(LocationVisitor visit, void* context) const {
  for (const LandscapeLocation& l : records_) {
    LandscapeLocation record = l;
    // The key is the address of the stored record, not of this copy. It is good only until
    // records_ changes, so collect keys again after adding or removing records.
    record.key = &l;
    visit(record, context);
  }
}

// Finds the record by address; a key that matches no record changes nothing.
void LandscapeLocationRecords::SetIsolation(const void* key, float isolation) {
  for (LandscapeLocation& l : records_) {
    if (&l == key) l.isolation = isolation;
  }
}

// Compares without regard to case and rebuilds the array from the records that stay, so keys
// handed out earlier no longer identify them.
void LandscapeLocationRecords::RemoveType(const char* type) {
  AutoArray<LandscapeLocation> kept;
  for (const LandscapeLocation& l : records_) {
    if (strcasecmp(l.type.CStr(), type) != 0) kept.Add(l);
  }
  records_ = kept;
}

// The byte packs four 2-bit levels, type 0 in the lowest bits, and level 3 means weight 1. For
// 0x24, type 1 reads level 1 (1/3), type 2 reads level 2 (2/3), and types 0 and 3 read 0.
float EnvironmentWeight(uint8_t byte, int type) {
  if (type < 0 || type > 3) {
    ReportMessage("Bad EnvType");
    return 0.0f;
  }
  return float((byte >> (2 * type)) & 3) * (1.0f / 3.0f);
}

uint8_t SetEnvironmentWeight(uint8_t byte, int type, float weight) {
  if (type < 0 || type > 3) {
    ReportMessage("Bad EnvType");
    return byte;
  }
  // Rounds to the nearest third and caps sums above 1: 0.5 becomes level 2, 0.1 becomes level 0,
  // and 1.7 is held at 3.
  const int level = std::clamp(int(std::lround(3.0f * weight)), 0, 3);
  const int shift = 2 * type;
  // Clears the type's two bits before setting them, so the other three weights keep their values.
  return uint8_t((byte & ~(3 << shift)) | (level << shift));
}

bool Landscape::HasPeaks() const {
  bool found = false;
  locations_->ForEachLocation([](const LandscapeLocation& l, void* c) { *static_cast<bool*>(c) |= IsMount(l); },
                              &found);
  return found;
}

// The order matters: ComputeEnvironment reads the geography, and it has to see the objects
// ReplaceObjects has put in place. A world in which no peak is found stays unmarked, so another
// call repeats the work.
void Landscape::AnalyseLandscape() {
  // 1. Done once: the peaks mark it.
  if (HasPeaks()) return;
  // 2. The road network of the landscape's road objects.
  roadNet_ = std::make_unique<RoadNet>(landRange_);
  roadNet_->Build(*this);
  // 3. The world's class.
  const std::string name = AnalysisWorldName(worldFileName_);
  // 4. The terrain editor's worlds need no class: without one their geography stays empty.
  bool geography = true;
  // The zeroed words also leave the sea weight at 0 everywhere, since ComputeEnvironment takes the
  // sea from their depth bits. The object replacement is skipped along with the geography.
  if (ViewerMode() && !name.empty() && WorldSubclass(name.c_str()).IsNull()) {
    geography = false;
    for (int z = 0; z < landRange_; z++) {
      for (int x = 0; x < landRange_; x++) geography_.Set(x, z, 0);
    }
  }
  if (geography) {
    // 5. The geography of every land cell.
    for (int z = 0; z < landRange_; z++) {
      ProgressRefresh();
      for (int x = 0; x < landRange_; x++) geography_.Set(x, z, GeographyWord(x, z));
    }
    // 6.
    if (!name.empty()) ReplaceObjects(name.c_str());
  }
  // 7.
  ProgressRefresh();
  ComputeEnvironment();
  ProgressRefresh();
  FindPeaks();
}

// Bit layout: 0-1 depth of the highest vertex, 2 full, 3 forest, 4 road, 5-6 depth of the lowest
// vertex, 7-8 density, 9-10 hard density, 11-13 slope, 14 roadway, 15 any object. The steps below
// depend on their order, since the road step lowers values set before it.
uint16_t Landscape::GeographyWord(int x, int z) const {
  const int k = std::max(1, terrainRange_ / landRange_);
  uint32_t word = 0;
  // 1. The depth classes of the highest and the lowest vertex.
  float hmax = -1e30f, hmin = 1e30f;
  // Both ends are included, so neighbouring cells share their edge vertices: with k = 4 a cell
  // reads 25 vertices for its 16 terrain squares. The last cells reach past the grid, hence
  // HeightOutsideGrid.
  for (int j = z * k; j <= (z + 1) * k; j++) {
    for (int i = x * k; i <= (x + 1) * k; i++) {
      const float h = HeightOutsideGrid(i, j);
      hmax = std::max(hmax, h);
      hmin = std::min(hmin, h);
    }
  }
  word |= uint32_t(DepthClass(hmax));
  // A shore cell from 1 down to -3 gets class 0 for the top and 3 for the bottom, which sets 0x60.
  word |= uint32_t(DepthClass(hmin)) << 5;
  // 2. The slope, on dry cells only.
  if ((word & 3) == 0) {
    const float s = 1.0f / terrainGrid_;
    float steepest = 0.0f;
    for (int j = z * k; j < (z + 1) * k; j++) {
      for (int i = x * k; i < (x + 1) * k; i++) {
        const float h00 = HeightOutsideGrid(i, j), h10 = HeightOutsideGrid(i + 1, j);
        const float h01 = HeightOutsideGrid(i, j + 1), h11 = HeightOutsideGrid(i + 1, j + 1);
        // Each terrain square is two triangles split along the h10-h01 diagonal. This line takes
        // the slopes of the one at h00, the next those of the one at h11.
        steepest = std::max(steepest, Steepness(std::fabs(h10 - h00) * s, std::fabs(h01 - h00) * s));
        steepest = std::max(steepest, Steepness(std::fabs(h11 - h01) * s, std::fabs(h11 - h10) * s));
      }
    }
    word |= uint32_t(SlopeClass(steepest)) << 11;
  }
  // 3. The objects of the 3 x 3 cells around.
  const float A = landGrid_ * landGrid_;
  const float cx0 = x * landGrid_, cx1 = (x + 1) * landGrid_;
  const float cz0 = z * landGrid_, cz1 = (z + 1) * landGrid_;
  float covered = 0.0f, hardArea = 0.0f;
  int count = 0, hardCount = 0, trees = 0;
  // An object is filed in one cell but may reach into the next, so the neighbours' objects count
  // with the part that overlaps this cell. Roads, trees and forest pieces mark only the cell that
  // holds them.
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++) {
      const int ox = x + dx, oz = z + dz;
      if (ox < 0 || oz < 0 || ox >= objectGrid_.Width() || oz >= objectGrid_.Width()) continue;
      const ObjectListFull* list = ListSlot(ox, oz);
      if (!list) continue;
      const bool own = dx == 0 && dz == 0;
      for (const Ref<Object>& o : list->Objects()) {
        const LODShape* shape = o->GetShape();
        if (!shape) continue;
        if (own) {
          if (strcasecmp(shape->GetClassName().CStr(), "road") == 0) {
            // A road in its own cell only sets the bit; the continue keeps its area out of the
            // cover.
            word |= 0x10;
            continue;
          }
          const int type = shape->MapType();
          if (type == kMapTreeType || type == kMapSmallTreeType) trees++;
          if (type == kMapForestBorderType) continue;
          if (type == kMapForestTriangleType || type == kMapForestSquareType) word |= 0x08;
        }
        if (o->GetKind() != KindPrimary || shape->Mass() < 10.0f) continue;
        const int geometry = shape->FindGeometryLevel();
        const ConvexComponents* components = geometry >= 0 ? shape->GetConvexComponents(geometry) : nullptr;
        if (!components || components->Size() == 0) continue;
        // Models whose lowest point is more than 4 up do not count as cover of the ground.
        if (shape->Min().y + shape->BoundingCenter().y > 4.0f) continue;
        const Vector3 centre = o->Transform() * shape->GeometryCenter();
        // The footprint is a square around the geometry centre, sized by the larger half extent,
        // so the object's heading plays no part. With half 5 and a centre 3 outside the left edge,
        // w is 2.
        const float half = std::max(shape->Max().x, shape->Max().z);
        const float w = std::min(centre.x + half, cx1) - std::max(centre.x - half, cx0);
        const float d = std::min(centre.z + half, cz1) - std::max(centre.z - half, cz0);
        // A footprint that misses the cell or merely touches its edge adds neither area nor count.
        if (w <= 0.0f || d <= 0.0f) continue;
        const float a = w * d;
        covered += a;
        count++;
        // Forest pieces have already added to the cover; they leave before the hard sums.
        if (DynCast<ForestPlain>(o.GetRef())) continue;
        const int destruction = o->GetDestructionKind();
        if (destruction == 0) {
          // Kind 0 weighs four times its area and counts double, so one such object on a twelfth
          // of the cell already reaches the top hard class.
          hardArea += 4.0f * a;
          hardCount += 2;
        } else if (destruction != 3 && destruction != 4) {
          hardArea += a;
          hardCount += 1;
        }
      }
    }
  }
  // 4. Objects of the cell itself, and a roadway among them.
  const ObjectListFull* own = x < objectGrid_.Width() && z < objectGrid_.Width() ? ListSlot(x, z) : nullptr;
  if (own && own->Objects().Size() > 0) {
    word |= 0x8000;
    for (const Ref<Object>& o : own->Objects()) {
      if (o->GetShape() && o->GetShape()->FindRoadwayLevel() >= 0) {
        word |= 0x4000;
        break;
      }
    }
  }
  // 5. and 6. Density and hard density.
  int density = 0;
  // Overlapping footprints are summed twice, so covered may exceed A. Area or count alone can
  // raise the class: in a cell of 2500, twelve objects covering 300 give density 2 through their
  // count.
  if (covered >= 0.9f * A) {
    word |= 0x04;
  } else if (covered >= 0.5f * A || count >= 20) {
    density = 3;
  } else if (covered >= 0.25f * A || count >= 10) {
    density = 2;
  } else if (count > 0) {
    density = 1;
  }
  int hard = 0;
  if (hardArea >= A / 3.0f || hardCount >= 8) hard = 3;
  else if (hardArea >= A / 6.0f || hardCount >= 4) hard = 2;
  else if (hardCount > 0) hard = 1;
  // 7. Roads keep their cells passable.
  if (word & 0x10) {
    word &= ~0x04u;
    // Slope classes 6 and 7 drop to 5, the other bits stay: 0x3810 becomes 0x2810.
    if (((word >> 11) & 7) > 5) word = (word & ~(7u << 11)) | (5u << 11);
    if (density == 3) density = 2;
  }
  // The densities are merged only here because the road step may still lower the first one.
  // Density 2 and hard density 3 add 0x100 and 0x600.
  word |= uint32_t(density) << 7;
  word |= uint32_t(hard) << 9;
  // 8. Enough trees make a forest.
  if (minTreesInForestSquare_ > 0 && trees >= minTreesInForestSquare_) word |= 0x08;
  return uint16_t(word);
}

// Raises the weight in a square of cells and never lowers it, so overlapping sources leave the
// strongest one rather than a sum, whatever the order of the calls. Cells outside the map are
// skipped.
void Landscape::SpreadEnvironment(int x, int z, int radius, int type, float weight) {
  for (int dz = -radius; dz <= radius; dz++) {
    for (int dx = -radius; dx <= radius; dx++) {
      const int cx = x + dx, cz = z + dz;
      if (cx < 0 || cz < 0 || cx >= landRange_ || cz >= landRange_) continue;
      const uint8_t byte = cellFlags_.Get(cx, cz);
      if (EnvironmentWeight(byte, type) < weight) cellFlags_.Set(cx, cz, SetEnvironmentWeight(byte, type, weight));
    }
  }
}

void Landscape::ComputeEnvironment() {
  // 1.
  for (int z = 0; z < landRange_; z++) {
    // The clearing is needed because SpreadEnvironment only raises weights; old values would
    // survive otherwise.
    for (int x = 0; x < landRange_; x++) cellFlags_.Set(x, z, 0);
  }
  // 2. Forests and houses by the models' classes.
  struct ClassWeight {
    const char* name;
    float forest, houses;
  };
  // The weights of a cell's objects add up before rounding: one bushhard (0.1) rounds to nothing,
  // two (0.2) give level 1, and two treesoft (0.66) give level 2.
  static const ClassWeight kWeights[] = {{"treehard", 0.5f, 0.0f}, {"treesoft", 0.33f, 0.0f},
                                         {"bushhard", 0.1f, 0.0f}, {"bushsoft", 0.03f, 0.0f},
                                         {"forest", 1.0f, 0.0f},   {"house", 0.0f, 0.5f},
                                         {"church", 0.0f, 1.0f}};
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      const ObjectListFull* list = x < objectGrid_.Width() && z < objectGrid_.Width() ? ListSlot(x, z) : nullptr;
      if (!list) continue;
      float forest = 0.0f, houses = 0.0f;
      for (const Ref<Object>& o : list->Objects()) {
        if (!o->GetShape()) continue;
        const char* cls = o->GetShape()->GetClassName().CStr();
        for (const ClassWeight& w : kWeights) {
          if (strcasecmp(cls, w.name) == 0) {
            forest += w.forest;
            houses += w.houses;
          }
        }
      }
      // Radius 1 covers 3 x 3 cells. Type 1 is forest and type 3 houses; below, type 0 is sea and
      // type 2 meadow.
      if (forest > 0.0f) SpreadEnvironment(x, z, 1, 1, forest);
      if (houses > 0.0f) SpreadEnvironment(x, z, 1, 3, houses);
    }
  }
  // 3. The sea around every cell part of which lies deeper than 0.5 m.
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      // 0x60 holds the depth class of the lowest vertex, so one deep corner is enough. The sea
      // reaches two cells out, 5 x 5 in all.
      if ((geography_.Get(x, z) & 0x60) != 0) SpreadEnvironment(x, z, 2, 0, 1.0f);
    }
  }
  // 4. Meadow is what is left.
  for (int z = 0; z < landRange_; z++) {
    for (int x = 0; x < landRange_; x++) {
      const uint8_t b = cellFlags_.Get(x, z);
      // Has to run after all spreading, since it reads the final weights. No sea, forest 2/3 and
      // houses 1/3 leave 1 * 1/3 * 2/3 = 0.22, stored as level 1.
      const float meadow = (1.0f - EnvironmentWeight(b, 0)) * (1.0f - EnvironmentWeight(b, 1)) *
                           (1.0f - EnvironmentWeight(b, 3));
      cellFlags_.Set(x, z, SetEnvironmentWeight(b, 2, meadow));
    }
  }
}

void Landscape::FindPeaks() {
  const float spacing = terrainGrid_;
  // The outermost vertices are left out so that all eight neighbours exist.
  for (int z = 1; z <= terrainRange_ - 2; z++) {
    for (int x = 1; x <= terrainRange_ - 2; x++) {
      const float h = heights_.Height(x, z);
      if (!(h > 0.0f)) continue;
      // The four neighbours scanned earlier must be lower, the four later ones may be equal. Of
      // two equal summits side by side only the first in scan order becomes a peak, not both and
      // not neither.
      const bool strictly = h > heights_.Height(x - 1, z - 1) && h > heights_.Height(x, z - 1) &&
                            h > heights_.Height(x + 1, z - 1) && h > heights_.Height(x - 1, z);
      const bool atLeast = h >= heights_.Height(x + 1, z) && h >= heights_.Height(x - 1, z + 1) &&
                           h >= heights_.Height(x, z + 1) && h >= heights_.Height(x + 1, z + 1);
      if (!strictly || !atLeast) continue;
      LandscapeLocation peak;
      peak.position = Vector3(x * spacing, h, z * spacing);
      peak.type = "Mount";
      // The height serves as importance, so ComputeLocationIsolation inserts higher peaks first.
      peak.importance = h;
      peak.drawStyle = 2;
      locations_->Add(peak);
    }
  }
  locations_->Rebuild();
  ComputeLocationIsolation();
}

void Landscape::ComputeLocationIsolation() {
  // The array is not resized after this, so the pointers collected below stay valid.
  std::vector<LandscapeLocation> all = AllLocations(*locations_);
  if (all.empty()) return;
  // One list per draw style of the locations' types.
  for (int style = 0; style < 4; style++) {
    std::vector<LandscapeLocation*> list;
    for (LandscapeLocation& l : all) {
      if (l.drawStyle == style) list.push_back(&l);
    }
    if (list.empty()) continue;
    auto ground = [this](const LandscapeLocation* l) {
      return SurfaceY(std::round(l->position.x), std::round(l->position.z));
    };
    // Insertion order decides the result: the more important location goes in first and is
    // measured against fewer others. Ground height breaks ties, and the stable sort keeps the
    // index's order for what is still equal.
    std::stable_sort(list.begin(), list.end(), [&](const LandscapeLocation* a, const LandscapeLocation* b) {
      if (a->importance != b->importance) return a->importance > b->importance;
      return ground(a) > ground(b);
    });
    float xmin = 1e30f, xmax = -1e30f, zmin = 1e30f, zmax = -1e30f;
    for (const LandscapeLocation* l : list) {
      xmin = std::min(xmin, l->position.x);
      xmax = std::max(xmax, l->position.x);
      zmin = std::min(zmin, l->position.z);
      zmax = std::max(zmax, l->position.z);
    }
    const float W = xmax - xmin, H = zmax - zmin;
    // The margins grow with the box: W = 1000 and H = 400 give D of about 1616, a = 250 and b =
    // 100, so the lower corners lie about 1866 beyond the box on either side.
    const float D = std::sqrt((1.5f * W) * (1.5f * W) + (1.5f * H) * (1.5f * H));
    const float a = 0.25f * W, b = 0.25f * H;
    // The starting triangle encloses the list's bounding box; each location's isolation is its
    // distance to the nearest location of the list inserted before it (or to a corner).
    Triangulation triangulation;
    triangulation.Create(TriPoint{xmin - a - D, zmin - b}, TriPoint{xmax + a + D, zmin - b},
                         TriPoint{(xmin + xmax) * 0.5f, zmax + b + D});
    for (LandscapeLocation* l : list) {
      locations_->SetIsolation(l->key, triangulation.InsertSite(TriPoint{l->position.x, l->position.z}));
    }
  }
}

// Other locations may have been measured against a peak, so the distances are computed anew once
// the peaks are gone. The road network goes too; AnalyseLandscape builds another.
void Landscape::ForgetPeaks() {
  locations_->RemoveType("Mount");
  ComputeLocationIsolation();
  roadNet_.reset();
}

void Landscape::ReplaceObjects(const char* worldClassName) {
  // 1.
  ClearDynamicObjectIds();
  // 2. The entries.
  ParamEntryPtr replace = WorldSubclass(worldClassName, "ReplaceObjects");
  if (replace.IsNull()) return;
  // with and withNames run in parallel. An empty name keeps its place as a null model, so the
  // indices match.
  struct Entry {
    Ref<LODShapeWithShadow> replace;
    std::vector<Ref<LODShapeWithShadow>> with;
    std::vector<RStringCT> withNames;
    bool center = false;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < replace->GetEntryCount(); i++) {
    ParamEntryPtr cls = replace->GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    Entry e;
    if (ParamEntryPtr r = cls->FindEntry("replace"); r.NotNull() && !r->IsClass() && !r->IsArray()) {
      RStringCT model = r->GetValue();
      model.Lower();
      // Objects are matched by shape pointer below, so the name must lead to the very shape the
      // placed objects use.
      e.replace = ShapeBank::Global().New(model.CStr(), 2);
    }
    if (ParamEntryPtr w = cls->FindEntry("with"); w.NotNull() && w->IsArray()) {
      for (int k = 0; k < w->GetSize(); k++) {
        RStringCT model = (*w)[k].GetValue();
        model.Lower();
        e.withNames.push_back(model);
        e.with.push_back(model.IsEmpty() ? Ref<LODShapeWithShadow>() : ShapeBank::Global().New(model.CStr(), 2));
      }
    }
    if (ParamEntryPtr c = cls->FindEntry("center"); c.NotNull() && !c->IsClass() && !c->IsArray()) e.center = c->GetBool();
    // An entry without a model to replace is dropped. One with an empty "with" list stays and
    // simply removes its objects.
    if (e.replace.NotNull()) entries.push_back(std::move(e));
  }
  if (entries.empty()) return;
  // 3. Cell by cell.
  for (int z = 0; z < objectGrid_.Width(); z++) {
    ProgressRefresh();
    for (int x = 0; x < objectGrid_.Width(); x++) {
      const ObjectListFull* list = ListSlot(x, z);
      if (!list) continue;
      // Removing and creating objects changes the cell's list, so the loop runs over a copy. Its
      // references also keep each old object alive after removal, while its shape is still read.
      const std::vector<Ref<Object>> copy(list->Objects().Data(), list->Objects().Data() + list->Objects().Size());
      for (const Ref<Object>& old : copy) {
        const LODShape* shape = old->GetShape();
        if (!shape) continue;
        const Entry* entry = nullptr;
        for (const Entry& e : entries) {
          // The first matching entry wins; later ones for the same model have no effect.
          if (e.replace.GetRef() == shape) {
            entry = &e;
            break;
          }
        }
        if (!entry) continue;
        const Matrix4P oldTransform = old->Transform();
        const int oldId = old->GetObjectNumber();
        RemoveObject(old.GetRef());
        bool first = true;
        for (size_t k = 0; k < entry->with.size(); k++) {
          const LODShapeWithShadow* model = entry->with[k].GetRef();
          if (!model) continue;
          // The first model that exists inherits the old number, further ones draw new numbers.
          // With old number 120, counter 900 and models {none, a, b}, a gets 120 and b gets 901.
          const int fileId = first ? oldId : ++objectIdCounter_;
          first = false;
          Matrix4P t = oldTransform;
          const Matrix3& o = oldTransform.Orientation();
          // Turns a model-space offset into world space by the old object's axes, without its
          // position.
          auto turn = [&o](const Vector3& v) { return o.Aside() * v.x + o.Up() * v.y + o.Direction() * v.z; };
          if (entry->center) {
            // The cell's middle at ground height: with a grid of 50, cell 3 gives 175. The old
            // position is ignored, its orientation kept.
            const float px = landGrid_ * (x + 0.5f), pz = landGrid_ * (z + 0.5f);
            t.SetPosition(Vector3(px, SurfaceY(px, pz), pz) + turn(model->BoundingCenter()));
          } else {
            // Shifts by the difference of the bounding centres, so both models share one origin.
            // Centres at heights 4 and 6 raise the new position by 2 along the object's up axis.
            t.SetPosition(oldTransform.Position() + turn(model->BoundingCenter() - shape->BoundingCenter()));
          }
          CreateStaticObject(fileId, entry->withNames[k], 2, t, x, z, false);
        }
      }
    }
  }
}
