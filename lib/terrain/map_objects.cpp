/*
 * Builds the small records the 2-D map draws, from landscape objects, density squares or a binary
 * stream. The type number fixes the layout once, in the constructor, and the layout then decides
 * which members Load reads and which points CreateMapObject fills in. Records read from a stream
 * are gathered in a list that owns them and deletes them when its last use is dropped.
 */
#include "terrain/map_objects.hpp"

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"

namespace {

// A type without a case falls to kPos, so kMapHide (22) is stored as one point of two floats. The
// layout is not part of the binary record, so moving a type to another case changes how many bytes
// Load consumes and shifts every record after it.
MapObject::Layout LayoutOf(int32_t type) {
  using L = MapObject::Layout;
  switch (type) {
    case 5:
    case 7:
      return L::kPlain;
    case 6:
      return L::kAngle;
    case 3: case 4: case 8: case 9: case 18: case 19: case 20: case 21: case 28: case 29:
      return L::kRectColored;
    case kMapRoad:
    case kMapTrack:
    case kMapMainRoad:
      return L::kRect;
    case kMapForest:
    case kMapRocks:
      return L::kForest;
    case kMapPowerLines:
      return L::kLine;
    case kMapRailway:
      return L::kRailWay;
    default:
      return L::kPos;
  }
}

// Floats after type and id per layout (the forest's come after its four bytes).
int FloatCount(MapObject::Layout layout) {
  using L = MapObject::Layout;
  // No count may exceed the 8 slots of values_, which Load fills by index.
  switch (layout) {
    case L::kPlain: return 0;
    case L::kPos: return 2;
    case L::kAngle: return 1;
    case L::kLine: return 4;
    case L::kRailWay: return 6;
    case L::kRect:
    case L::kRectColored: return 8;
    case L::kForest: return 4;
  }
  return 0;
}

bool ReadFloat(QIStream& in, float& v) { return in.Read(&v, 4) == 4; }

// Point i takes slots 2i and 2i + 1, so point 3 lands in 6 and 7. The height is dropped.
void SetXZ(MapObject& o, int i, const Vector3& p) {
  o.SetValue(2 * i, p.x);
  o.SetValue(2 * i + 1, p.z);
}

}  // namespace

MapObject::MapObject(int32_t type) : type_(type), layout_(LayoutOf(type)) {}

bool MapObject::Load(QIStream& in) {
  id_ = in.ReadInt32();
  if (layout_ == Layout::kForest) {
    for (uint8_t& b : bytes_) {
      const int c = in.GetByte();
      if (c < 0) return false;
      b = static_cast<uint8_t>(c);
    }
  }
  for (int i = 0; i < FloatCount(layout_); i++) {
    if (!ReadFloat(in, values_[i])) return false;
  }
  // The railway's byte follows its floats, whereas the forest's bytes precede them. It fills the
  // slot where CreateMapObject puts its third-point flag.
  if (layout_ == Layout::kRailWay) {
    const int c = in.GetByte();
    if (c < 0) return false;
    bytes_[0] = static_cast<uint8_t>(c);
  }
  if (layout_ == Layout::kRectColored) {
    uint32_t c = 0;
    if (in.Read(&c, 4) != 4) return false;
    int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // One factor for all three channels keeps their proportions: (200, 100, 50) has top 200 and f
    // = 0.64, which gives (128, 64, 32). A colour whose brightest channel is 128 or less keeps its
    // channels.
    const int top = std::max({r, g, b});
    if (top > 128) {
      const float f = 128.0f / static_cast<float>(top);
      r = static_cast<int>(std::lround(r * f));
      g = static_cast<int>(std::lround(g * f));
      b = static_cast<int>(std::lround(b * f));
    }
    color_ = 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
  }
  // A kPlain record has nothing after its id, so a failed read of the id is noticed only here.
  return !in.fail();
}

MapObject* MapObjectFactory(int32_t type) {
  if (type < 0 || type >= kMapTypeCount) {
    LogMessage("Unknown map type loaded");
    return nullptr;
  }
  return new MapObject(type);
}

MapObject* CreateMapObject(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return nullptr;
  const Matrix4P& t = object.Transform();
  MapObject* result = nullptr;
  if (object.GetKind() == KindRoad) {
    Vector3 c[4];
    if (shape->FindMemoryLevel() >= 0) {
      c[0] = shape->MemoryPoint("LB");
      c[1] = shape->MemoryPoint("PB");
      c[2] = shape->MemoryPoint("LE");
      c[3] = shape->MemoryPoint("PE");
    } else if (const Shape* geometry = shape->GeometryLevel()) {
      // Without a memory level the corners come from the geometry's box, at its top height. Their
      // order matches the named points: low x then high x at low z, then the same at high z.
      const Vector3& lo = geometry->Min();
      const Vector3& hi = geometry->Max();
      c[0] = Vector3(lo.x, hi.y, lo.z);
      c[1] = Vector3(hi.x, hi.y, lo.z);
      c[2] = Vector3(lo.x, hi.y, hi.z);
      c[3] = Vector3(hi.x, hi.y, hi.z);
    }
    const int type = shape->MapType();
    if (type == kMapHide) {
      result = new MapObject(kMapHide);
      SetXZ(*result, 0, object.Position());
    } else {
      // A road piece with some other map type, say 5, is recorded as kMapRoad. The layout is
      // therefore kRect in each case, with slots for all four corners.
      result = new MapObject(type == kMapRoad || type == kMapTrack || type == kMapMainRoad ? type : kMapRoad);
      for (int i = 0; i < 4; i++) SetXZ(*result, i, t.TransformPoint(c[i]));
    }
  } else if (object.GetKind() == KindPrimary) {
    const int type = shape->MapType();
    // Road types are made by the branch above and the two square types by CreateMapSquare, so a
    // primary object that carries one of them gets no record, just like a type out of range.
    if (type < 0 || type >= kMapTypeCount || type == kMapRoad || type == kMapForest || type == kMapTrack ||
        type == kMapMainRoad || type == kMapRocks) {
      LogMessage("Unknown map type");
      return nullptr;
    }
    result = new MapObject(type);
    switch (result->GetLayout()) {
      case MapObject::Layout::kRectColored: {
        const Vector3& lo = shape->Min();
        const Vector3& hi = shape->Max();
        SetXZ(*result, 0, t.TransformPoint(Vector3(lo.x, 0, lo.z)));
        SetXZ(*result, 1, t.TransformPoint(Vector3(hi.x, 0, lo.z)));
        SetXZ(*result, 2, t.TransformPoint(Vector3(lo.x, 0, hi.z)));
        SetXZ(*result, 3, t.TransformPoint(Vector3(hi.x, 0, hi.z)));
        result->SetColor(shape->Color());
        break;
      }
      case MapObject::Layout::kAngle:
        // The angle is measured from +z towards +x: a direction along +z gives 0, one along +x
        // about 1.57.
        result->SetValue(0, std::atan2(t.Direction().x, t.Direction().z));
        break;
      case MapObject::Layout::kLine:
        SetXZ(*result, 0, t.TransformPoint(shape->MemoryPoint("map1")));
        SetXZ(*result, 1, t.TransformPoint(shape->MemoryPoint("map2")));
        break;
      case MapObject::Layout::kRailWay: {
        // The third point is tested in model space, because the transform would turn a zero point
        // into the object's position. Byte 0 tells whether the point is real; its slots are filled
        // either way.
        const Vector3 third = shape->MemoryPoint("map3");
        SetXZ(*result, 0, t.TransformPoint(shape->MemoryPoint("map1")));
        SetXZ(*result, 1, t.TransformPoint(shape->MemoryPoint("map2")));
        SetXZ(*result, 2, t.TransformPoint(third));
        result->SetByte(0, third.x != 0.0f || third.y != 0.0f || third.z != 0.0f ? 1 : 0);
        break;
      }
      case MapObject::Layout::kPos:
        SetXZ(*result, 0, object.Position());
        break;
      default:
        break;
    }
  } else {
    return nullptr;
  }
  result->SetId(object.GetObjectId().Value());
  return result;
}

MapObject* CreateMapSquare(int32_t kind, int z, int x, int n, const float densities[4]) {
  // The position and n are cut to one byte each, so they must lie in 0..255; 256 would be stored
  // as 0. The id stays at -1, as no single object stands behind a square.
  MapObject* o = new MapObject(kind);
  o->SetByte(0, static_cast<uint8_t>(z));
  o->SetByte(1, static_cast<uint8_t>(x));
  o->SetByte(2, static_cast<uint8_t>(n));
  o->SetByte(3, static_cast<uint8_t>(n));
  for (int i = 0; i < 4; i++) o->SetValue(i, densities[i]);
  return o;
}

MapObjectListFull* ReadMapObjectRecords(QIStream& in, int64_t end, int32_t& badType) {
  badType = 0;
  MapObjectListFull* list = nullptr;
  // The end is tested only between records, so a record that starts before it is read whole.
  while (in.Tell() < end && !in.fail()) {
    const int32_t type = in.ReadInt32();
    if (in.fail()) break;
    if (type < 0 || type >= kMapTypeCount) {
      badType = type;  // never 0, a good type
      break;
    }
    // The range test above is the same as the factory's, so the result is not null here.
    MapObject* object = MapObjectFactory(type);
    // Only the incomplete record is discarded; those read before it are still returned.
    if (!object->Load(in)) {
      delete object;
      break;
    }
    if (!list) list = new MapObjectListFull();
    list->Add(object);
  }
  if (list) list->Compact();
  return list;
}

void MapObjectListFull::DeleteObjects() {
  for (MapObject* o : objects_) delete o;
  objects_.Clear();
}

int MapObjectListFull::ReleaseUse() {
  // Only the step from 1 to 0 deletes the objects. The list itself stays, empty, for its holder to
  // free.
  if (--used_ == 0) DeleteObjects();
  return used_;
}

int MapObjectListFull::GetMemoryUsed() const {
  int bytes = objects_.MaxSize() * static_cast<int>(sizeof(MapObject*)) + static_cast<int>(sizeof(*this));
  for (const MapObject* o : objects_) bytes += o->GetMemoryUsed();
  return bytes;
}
