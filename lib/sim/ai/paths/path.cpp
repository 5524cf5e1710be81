// The path's save form; its queries are inline (sim/ai/paths/path.hpp): the armed layer below
// this library reads paths.
#include "sim/ai/paths/path.hpp"

#include <algorithm>

#include "config/archive/param_archive.hpp"
#include "sim/ai/ai_enums.hpp"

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

}  // namespace

LSError OperInfoResult::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeVector3("pos", pos, 1)) return e;
  if (LSError e = ar.Serialize("cost", cost, 1)) return e;
  if (LSError e = ar.SerializeEnumDef("type", type, 1, GetEnumNames(OperItemType{}), OITGrid)) return e;
  if (LSError e = ar.SerializeIntDef("clearance", clearance, 1, 1)) return e;
  // The road link is the landscape's and is not kept: a loaded point is found again on the
  // road network by the planner that uses it.
  if (ar.IsLoading()) road = nullptr;
  return LSOK;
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
