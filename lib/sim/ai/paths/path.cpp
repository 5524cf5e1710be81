// The path's save form; its queries are inline (sim/ai/paths/path.hpp): the armed layer below
// this library reads paths.
#include "sim/ai/paths/path.hpp"

#include <algorithm>
#include <cmath>

#include "config/archive/param_archive.hpp"
#include "core/containers/object_id.hpp"
#include "entity/object.hpp"
#include "sim/ai/ai_enums.hpp"
#include "terrain/landscape.hpp"
#include "terrain/road.hpp"

namespace {

// The last archive version whose paths keep one "maxIndex" in place of the two marks.
constexpr int kLastMaxIndexVersion = 20;

// A signed byte saved as an integer with default 0; a loaded value is cut to the byte's range.
LSError SerializeByte(ParamArchive& ar, const char* name, int8_t& value) {
  int wide = value;
  if (LSError e = ar.SerializeIntDef(name, wide, 1, 0)) return e;
  if (ar.IsLoading()) value = static_cast<int8_t>(std::clamp(wide, -128, 127));
  return LSOK;
}

// The road link of the landscape's road object `oid`: looked for among the links of the 3 x 3
// landscape squares around the object (squares outside the grid have none); null when the
// object or such a link is gone.
const RoadLink* FindRoadLinkOf(int oid) {
  if (oid == 0 || !TheLandscape) return nullptr;
  const RoadNet* net = TheLandscape->GetRoadNet();
  const Object* object = TheLandscape->StaticObjectLink(ObjectId(oid)).GetLink();
  const float grid = TheLandscape->GetLandGrid();
  if (!net || !object || !(grid > 0.0f)) return nullptr;
  const Vector3 at = object->Position();
  const float fx = std::nearbyint(at.x / grid - 0.5f), fz = std::nearbyint(at.z / grid - 0.5f);
  if (!(std::fabs(fx) < 1e6f && std::fabs(fz) < 1e6f)) return nullptr;
  const int x = static_cast<int>(fx), z = static_cast<int>(fz);
  for (int dz = -1; dz <= 1; dz++) {
    for (int dx = -1; dx <= 1; dx++) {
      const AutoArray<RoadLink>& links = net->Links(x + dx, z + dz);
      for (int i = 0; i < links.Size(); i++) {
        if (links[i].objectId == oid) return &links[i];
      }
    }
  }
  return nullptr;
}

// The point's road link as the sub-class "road" holding its road object's id ("oid"); read
// in the second pass, once the landscape's objects are there.
LSError SerializeRoad(ParamArchive& ar, const RoadLink*& road) {
  constexpr const char* kRoad = "road";
  if (ar.IsSaving()) {
    if (!road || road->objectId == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(kRoad, child)) return ar.OnError(ParamArchive::NoEntryError(), kRoad);
    int oid = road->objectId;
    const LSError result = child.SerializeIntDef("oid", oid, 1, 0);
    ar.CloseSubclass(child);
    return result;
  }
  if (ar.GetPass() == ParamArchive::PassFirst) {
    road = nullptr;
    return LSOK;
  }
  if (!ar.HasEntry(kRoad)) return LSOK;
  ParamArchive child;
  if (!ar.OpenSubclass(kRoad, child)) return LSOK;
  int oid = 0;
  // Read in the second pass: the plain transfers read in the first one only.
  child.SetPass(ParamArchive::PassFirst);
  const LSError result = child.SerializeIntDef("oid", oid, 1, 0);
  ar.CloseSubclass(child);
  if (result == LSOK) road = FindRoadLinkOf(oid);
  return result;
}

}  // namespace

LSError OperInfoResult::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  if (LSError e = ar.Serialize("cost", cost, 1)) return e;
  if (LSError e = ar.SerializeEnumDef("type", type, 1, GetEnumNames(OperItemType{}), OITGrid)) return e;
  if (LSError e = ar.SerializeIntDef("clearance", clearance, 1, 1)) return e;
  return SerializeRoad(ar, road);
}

LSError Path::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeValueArray("Path", points_, 1)) return e;
  if (ar.IsLoading() && ar.GetArVersion() <= kLastMaxIndexVersion) {
    int maxIndex = 0;
    if (LSError e = ar.SerializeIntDef("maxIndex", maxIndex, 1, 0)) return e;
    if (ar.GetPass() == ParamArchive::PassFirst) {
      const float mark = maxIndex >= 1 && maxIndex <= points_.Size() ? points_[maxIndex - 1].cost : 0.0f;
      replanCost_ = forceReplanCost_ = mark;
    }
  } else {
    if (LSError e = ar.SerializeFloatDef("costReplan", replanCost_, 1, 0.0f)) return e;
    if (LSError e = ar.SerializeFloatDef("costForceReplan", forceReplanCost_, 1, 0.0f)) return e;
  }
  if (LSError e = ar.SerializeTime("searchTime", searchTime_, 1)) return e;
  if (LSError e = ar.SerializeVector3Def("coverPos", cover_.pos, 1, Vector3(0.0f, 0.0f, 0.0f))) return e;
  if (LSError e = ar.SerializeFloatDef("coverOperHeading", cover_.heading, 1, std::numeric_limits<float>::max())) {
    return e;
  }
  if (LSError e = SerializeByte(ar, "coverOperX", cover_.operX)) return e;
  if (LSError e = SerializeByte(ar, "coverOperZ", cover_.operZ)) return e;
  if (LSError e = ar.SerializeBoolDef("openCover", openCover_, 1, false)) return e;
  if (LSError e = ar.SerializeBoolDef("completed", completed_, 1, true)) return e;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) progressCost_ = 0.0f;
  return LSOK;
}
