/*
 * Gives road pieces a shared type per model and keeps the net of road links, filed by land cell,
 * that position queries search. A piece looks its type up by model name when it is built and makes
 * one if none exists; the type decides from the model's collision geometry whether the piece can
 * be destroyed. The net is filled by Add or from a stream by Load, which makes the joins once all
 * cells are read. The queries share one walk over the 3 x 3 cells around a position and differ in
 * what they do with each segment.
 */
#include "terrain/road.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include <string>

#include "config/main/main_config.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/path_utils.hpp"
#include "entity/object_subclasses.hpp"
#include "model/convex_component.hpp"
#include "model/shape.hpp"
#include "model/shape_bank.hpp"
#include "terrain/terrain_tables.hpp"

SIM_DEFINE_CLASS_TOKEN(Road)

namespace {

// Every road type made so far; a world has a few dozen road models at most.
AutoArray<Ref<RoadType>>& RoadTypes() {
  // Built on first call, so it does not depend on the order in which other files' statics are set
  // up.
  static AutoArray<Ref<RoadType>> types;
  return types;
}

}  // namespace

// Compares names without regard to case and skips types that have no model. The pointer is not
// counted: the list keeps the type alive until ClearAll.
RoadType* RoadType::Find(const char* modelName) {
  AutoArray<Ref<RoadType>>& types = RoadTypes();
  for (int i = 0; i < types.Size(); i++) {
    LODShape* model = types[i]->GetModel();
    if (model && strcasecmp(model->GetName().CStr(), modelName) == 0) return types[i].GetRef();
  }
  return nullptr;
}

RoadType* RoadType::Create(const char* modelName) {
  Ref<LODShapeWithShadow> model = ShapeBank::Global().New(modelName, 2);
  return Create(model.GetRef());
}

// Adds without looking for an existing type, so call Find first. After a second Create for the
// same model, Find still returns the earlier type.
RoadType* RoadType::Create(LODShape* model) {
  Ref<RoadType> type(new RoadType(model));
  RoadTypes().Add(type);
  return type.GetRef();
}

// Drops the list's references only. A type that is still referenced elsewhere lives on, but Find
// no longer sees it, and the next piece of that model makes a new one.
void RoadType::ClearAll() { RoadTypes().Clear(); }

RoadType::RoadType(LODShape* model) : model_(model) {
  if (!model) return;
  const int geometry = model->FindGeometryLevel();
  const ConvexComponents* components = geometry >= 0 ? model->GetConvexComponents(geometry) : nullptr;
  if (components && components->Size() > 0) {
    // Something can hit it: it can be destroyed, and falls apart as its class describes.
    char title[256];
    GetFileTitle(title, model->GetName().CStr(), sizeof(title));
    // A model titled "dirt road" looks for the class "Land_dirt_road"; spaces are replaced because
    // a config class name cannot contain them.
    std::string name = std::string("Land_") + title;
    for (char& c : name) {
      if (c == ' ') c = '_';
    }
    const ParamEntryPtr root = MainConfig().FindEntry("CfgNonAIVehicles");
    const ParamEntryPtr cls = root.NotNull() && root->IsClass() ? root->FindEntry(name.c_str()) : ParamEntryPtr();
    if (cls.NotNull() && cls->IsClass()) {
      const ParamEntryPtr destruction = cls->FindEntry("destruction");
      if (destruction.NotNull() && destruction->IsClass()) destroyAnim_ = new ObjectDestroyAnim(model, *destruction);
    }
    // Set even when the config has no such class or no destruction entry: the piece can then be
    // destroyed but has no animation.
    destructible_ = 1;
    return;
  }
  // Nothing can hit it: a flat, never-animated piece whose drawing every piece shares.
  model->OrSpecial(0x32);
  // These flags are written into the model itself, so they hold for everything that draws it, not
  // just for this type.
  for (int level = 0; level < model->NLevels(); level++) {
    if (Shape* shape = model->GetLevelLocked(level)) shape->SetSpecial(shape->Special() | 0x100);
  }
  if (model->ModelKind() == 1) model->SetModelKind(0);
  destructible_ = 0;
}

RoadType::~RoadType() = default;

bool Road::roadSwitch_ = false;

Road::Road(LODShape* shape, int objectNumber, ObjectId id, bool shown)
    : Object(shape, objectNumber, id, true), shown_(shown) {
  // This is one of the primary kinds, so the object grid's functions treat the piece as an object
  // of the world file.
  kind_ = KindRoad;
  if (shape) {
    type_ = RoadType::Find(shape->GetName().CStr());
    if (!type_) type_ = RoadType::Create(shape);
  }
  destructionKind_ = IsDestructible() ? DestructBuilding : DestructNo;
}

// An animation with no entries counts as none, so callers need only test for null.
const ObjectDestroyAnim* Road::GetDestructionAnimation() const {
  const ObjectDestroyAnim* anim = type_ ? type_->GetDestroyAnim() : nullptr;
  return anim && anim->Size() > 0 ? anim : nullptr;
}

float Road::GetLogArmor() { return terrain_tables::RoadDistanceConstant(); }

// A negative range becomes 0, which gives a net without cells: Links then answers the empty list
// and Add does nothing.
RoadNet::RoadNet(int landRange) : landRange_(landRange > 0 ? landRange : 0) {
  cells_.Resize(landRange_ * landRange_);
}

// Cells outside the net give a shared empty list, so searches at the map's edge need no bounds
// checks. Cells lie row by row in z: with a range of 256, cell (3, 2) is index 2 * 256 + 3 = 515.
const AutoArray<RoadLink>& RoadNet::Links(int x, int z) const {
  static const AutoArray<RoadLink> kNone;
  if (x < 0 || z < 0 || x >= landRange_ || z >= landRange_) return kNone;
  return cells_[z * landRange_ + x];
}

void RoadNet::Add(int x, int z, const RoadLink& link) {
  if (x < 0 || z < 0 || x >= landRange_ || z >= landRange_) return;
  cells_[z * landRange_ + x].Add(link);
}

namespace {

// The centre line's point nearest p horizontally on segment a-b (parameter in t), its height
// along the segment.
Vector3 NearestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p, float* t = nullptr) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // When both ends coincide horizontally u is 0 and the result is a, which avoids dividing by
  // zero. For a = (0, 0, 0), b = (10, 2, 0) and p = (4, 5, 3), u = 40 / 100 = 0.4 and the point is
  // (4, 0.8, 0).
  float u = len2 > 0.0f ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / len2 : 0.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  if (t) *t = u;
  return a + (b - a) * u;
}

float DistanceXZ(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Calls f(a, b) for every centre-line segment of the links in the 3 x 3 land cells around p
// (cells by z, then x); stops when f answers true.
template <class F>
bool ForSegmentsAround(const RoadNet& net, const Vector3& p, float landGrid, F&& f) {
  // Written as a negated test so that a NaN cell size is refused along with zero and negative
  // ones.
  if (!(landGrid > 0.0f)) return false;
  // floor, not a plain cast, keeps positions just below 0 in cell -1 instead of pulling them into
  // cell 0.
  const int cx = static_cast<int>(std::floor(p.x / landGrid));
  const int cz = static_cast<int>(std::floor(p.z / landGrid));
  for (int z = cz - 1; z <= cz + 1; z++) {
    for (int x = cx - 1; x <= cx + 1; x++) {
      const AutoArray<RoadLink>& links = net.Links(x, z);
      for (int i = 0; i < links.Size(); i++) {
        const AutoArray<Vector3>& points = links[i].points;
        // A link with a single point is passed as a segment of no length; one without points is
        // never passed to f.
        if (points.Size() == 1 && f(links[i], points[0], points[0])) return true;
        for (int k = 0; k + 1 < points.Size(); k++) {
          if (f(links[i], points[k], points[k + 1])) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

// Returns the first link within reach in walk order, which need not be the nearest. The pointer
// leads into the cell's own array, so changing that cell's links can invalidate it.
const RoadLink* RoadNet::FindRoadAt(const Vector3& position, float tolerance, float landGrid) const {
  const RoadLink* found = nullptr;
  ForSegmentsAround(*this, position, landGrid, [&](const RoadLink& link, const Vector3& a, const Vector3& b) {
    if (DistanceXZ(NearestOnSegment(a, b, position), position) > kRoadHalfWidth + tolerance) return false;
    found = &link;
    return true;
  });
  return found;
}

void RoadNet::FindRoadsAt(const Vector3& position, float tolerance, float landGrid,
                          std::vector<const RoadLink*>& out) const {
  out.clear();
  ForSegmentsAround(*this, position, landGrid, [&](const RoadLink& link, const Vector3& a, const Vector3& b) {
    // A link's segments arrive one after another, so comparing with the last entry is enough to
    // list it once.
    if (!out.empty() && out.back() == &link) return false;
    if (DistanceXZ(NearestOnSegment(a, b, position), position) <= kRoadHalfWidth + tolerance) out.push_back(&link);
    return false;
  });
}

// Keeps two candidates in one walk: the road point nearest the target, and the nearest one at
// least leastAhead along the way from front to target. The second wins even when it is farther
// from the target. When no segment is around, the result is false and point stays unchanged.
bool RoadNet::FindRoadPointNear(Vector3& point, const Vector3& target, const Vector3& front, float leastAhead,
                                float width, float length, bool onFoot, float landGrid) const {
  (void)width;
  (void)length;
  (void)onFoot;
  float dx = target.x - front.x, dz = target.z - front.z;
  const float d = std::hypot(dx, dz);
  // With front and target within a millimetre of each other there is no direction to measure
  // along, so only the plain nearest point counts.
  const bool hasWay = d > 1e-3f;
  if (hasWay) dx /= d, dz /= d;
  const auto ahead = [&](const Vector3& q) { return (q.x - front.x) * dx + (q.z - front.z) * dz; };
  bool haveAhead = false, haveAny = false;
  float bestAhead = 0.0f, bestAny = 0.0f;
  Vector3 pointAhead, pointAny;
  ForSegmentsAround(*this, target, landGrid, [&](const RoadLink&, const Vector3& a, const Vector3& b) {
    const Vector3 nearest = NearestOnSegment(a, b, target);
    const float gap = DistanceXZ(nearest, target);
    if (!haveAny || gap < bestAny) {
      haveAny = true;
      bestAny = gap;
      pointAny = nearest;
    }
    if (!hasWay) return false;
    // The nearest point of the segment that lies far enough ahead: the nearest itself, or where
    // the segment crosses the least distance ahead.
    Vector3 candidate = nearest;
    if (ahead(candidate) < leastAhead) {
      const float ha = ahead(a), hb = ahead(b);
      if (std::max(ha, hb) < leastAhead) return false;
      // Equal values would make the division below divide by zero.
      if (ha == hb) return false;
      // Distance to the target grows steadily away from the nearest point, so the closest allowed
      // point is where the limit is crossed. With leastAhead 5, ha 2 and hb 8, u = 3 / 6 = 0.5,
      // the middle of the segment.
      const float u = std::clamp((leastAhead - ha) / (hb - ha), 0.0f, 1.0f);
      candidate = a + (b - a) * u;
    }
    const float gapAhead = DistanceXZ(candidate, target);
    if (!haveAhead || gapAhead < bestAhead) {
      haveAhead = true;
      bestAhead = gapAhead;
      pointAhead = candidate;
    }
    return false;
  });
  if (!haveAny) return false;
  point = haveAhead ? pointAhead : pointAny;
  return true;
}

// Counts entries, so a link filed in two cells counts twice.
int RoadNet::LinkCount() const {
  int n = 0;
  for (int i = 0; i < cells_.Size(); i++) n += cells_[i].Size();
  return n;
}

LSError RoadNet::Load(SerializeBinStream& f) {
  // The point types come with version 24, the model name and transform with version 16.
  const int version = f.GetVersion();
  const bool types = version > 23, placed = version >= 16;
  // The smallest link: its point count, the object id, an empty model name and the transform.
  const int linkBytes = 2 + 4 + (placed ? 1 + 48 : 0);
  const int pointBytes = 3 * 4 + (types ? 1 : 0);
  // The file runs through z within each x, while cells_ is indexed by rows of z; swapping the
  // loops would put links into the wrong cells.
  for (int x = 0; x < landRange_; x++) {
    for (int z = 0; z < landRange_; z++) {
      int32_t count = 0;
      f.TransferInt32(count);
      // Checked before the resize, so a damaged count cannot ask for more links than the remaining
      // bytes could hold. From version 16 on a link takes at least 55 bytes.
      if (count < 0 || !f.CheckLoadCount(count, linkBytes, "Road links")) {
        if (count < 0) {
          LogMessage("Road links: bad count %d in cell %d,%d", count, x, z);
          f.SetError(LSUnsupportedFormat);
        }
        return f.GetError();
      }
      AutoArray<RoadLink>& links = cells_[z * landRange_ + x];
      links.Resize(count);
      for (int i = 0; i < count; i++) {
        RoadLink& link = links[i];
        uint8_t n[2] = {0, 0};
        f.Transfer(n, 2);
        // The count is 16 bits, low byte first: bytes 4 and 0 give 4.
        const int points = n[0] | n[1] << 8;
        // A link holds at most four connection points.
        if (points > RoadLink::kMaxPoints) {
          LogMessage("Road links: %d points in a link of cell %d,%d (at most %d)", points, x, z, RoadLink::kMaxPoints);
          f.SetError(LSUnsupportedFormat);
          // Keeps the links of this cell that were read whole and drops the current one and those
          // after it.
          links.Resize(i);
          return f.GetError();
        }
        if (!f.CheckLoadCount(points, pointBytes, "Road link points")) return f.GetError();
        link.points.Resize(points);
        Vector3 mean(0.0f, 0.0f, 0.0f);
        for (int p = 0; p < points; p++) {
          float v[3];
          for (float& c : v) {
            int32_t bits = 0;
            f.TransferInt32(bits);
            std::memcpy(&c, &bits, 4);
          }
          link.points[p] = Vector3(v[0], v[1], v[2]);
          // Adds each point's share as it goes; a link without points skips the loop and its mean
          // stays at the origin.
          mean = mean + link.points[p] * (1.0f / static_cast<float>(points));
        }
        link.pointTypes.Resize(points);
        if (types && points > 0) {
          f.Transfer(link.pointTypes.Data(), points);
        } else {
          // -1 marks a point whose type the file does not give.
          for (int p = 0; p < points; p++) link.pointTypes[p] = -1;
        }
        f.TransferInt32(link.objectId);
        if (!placed) {
          // Older files place the link by its points alone.
          link.transform = Matrix4P(M3Identity, mean);
          continue;
        }
        f.TransferString(link.model);
        float m[12];
        for (float& c : m) {
          int32_t bits = 0;
          f.TransferInt32(bits);
          std::memcpy(&c, &bits, 4);
        }
        link.transform = Matrix4P(
            Matrix3(Vector3(m[0], m[1], m[2]), Vector3(m[3], m[4], m[5]), Vector3(m[6], m[7], m[8])),
            Vector3(m[9], m[10], m[11]));
      }
      // Stops at the first cell with a read error, so later cells are not filled from a failed
      // stream.
      if (f.GetError() != LSOK) return f.GetError();
    }
  }
  // The joins are not stored: the exact ones are made again.
  if (f.GetError() == LSOK) Connect(true);
  return f.GetError();
}
