/*
 * Answers where a location is, whether a point lies in its area and how it appears on the map, and
 * writes it to or reads it from an archive. A location has a stored position and may have an
 * attached object; drawing can use either place, while the area test uses the stored one. Saved
 * data takes two forms: the full record, and a short reference that other values keep and turn
 * back into a pointer through TheWorld once the locations exist.
 */
#include "world/locations/location.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "config/archive/param_archive.hpp"
#include "ui/map/static_map.hpp"
#include "world/locations/location_tree.hpp"
#include "world/world.hpp"

// Importance is copied from the type here, so changing the type later leaves it as it was. A null
// type is accepted and gives 0.
Location::Location(LocationType* type, const Vector3& position, float a, float b)
    : type(type), position(position), a(a), b(b), importance(type ? type->GetImportance() : 0.0f) {}

Vector3 Location::CurrentPosition() const {
  if (const Object* object = attached.GetLink()) return object->Position();
  return position;
}

bool Location::IsInside(const Vector3& point) const {
  float sa = a;
  float sb = b;
  float angle = direction;
  // The ellipse test needs the longer half axis first, or the focus would be the root of a
  // negative number. The added quarter turn keeps the shape: a = 1, b = 3 at angle 0 becomes 3 by
  // 1 at 90 degrees.
  if (sa < sb) {
    std::swap(sa, sb);
    angle += 1.5707964f;
  }
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float dx = point.x - position.x;
  const float dz = point.z - position.z;
  if (rectangular) {
    // Axes u = a (cos, -sin) and v = b (sin, cos) in (x, z).
    const float ux = sa * c, uz = -sa * s;
    const float vx = sb * s, vz = sb * c;
    const float u2 = ux * ux + uz * uz;
    const float v2 = vx * vx + vz * vz;
    // A zero half size would divide by zero below. Written as a negation, the test also turns away
    // NaN.
    if (!(u2 > 0.0f) || !(v2 > 0.0f)) return false;
    const float pu = (dx * ux + dz * uz) / u2;
    const float pv = (dx * vx + dz * vz) / v2;
    return pu >= -1.0f && pu <= 1.0f && pv >= -1.0f && pv <= 1.0f;
  }
  // A point is in the ellipse when its distances to the two foci add up to at most the long axis.
  // Half sizes 5 and 3 put the foci 4 from the centre; the end of the short axis is 5 from both,
  // and 5 + 5 = 10 still counts as inside.
  const float focus = std::sqrt(sa * sa - sb * sb);
  const float fx = focus * c, fz = -focus * s;
  const float d1 = std::sqrt((dx - fx) * (dx - fx) + (dz - fz) * (dz - fz));
  const float d2 = std::sqrt((dx + fx) * (dx + fx) + (dz + fz) * (dz + fz));
  return d1 + d2 <= 2.0f * sa;
}

void Location::Draw(CStaticMap& map, bool useStoredPosition, float heightOffset) const {
  const LocationType* t = type.GetRef();
  if (!t) return;
  Vector3 pos = useStoredPosition ? position : CurrentPosition();
  pos.y += heightOffset;
  switch (t->GetDrawStyle()) {
    case LocationDrawStyle::Icon:
      map.DrawIcon(t->GetTexture(), t->GetColor(), pos, t->GetSize(), direction, text, t->GetFont(), t->GetTextSize(),
                   t->GetShadow());
      break;
    case LocationDrawStyle::Area:
      map.DrawArea(rectangular, pos, a, b, direction, t->GetColor(), t->GetTexture());
      if (!text.IsEmpty()) {
        // The name goes east of the area, past its extent along the x axis.
        Vector3 at = pos;
        // With a = 100 and b = 50, direction 0 adds 100 and a quarter turn adds 50.
        at.x += std::fabs(std::cos(direction) * a) + std::fabs(std::sin(direction) * b);
        map.DrawText(at, text, t->GetFont(), t->GetTextSize(), t->GetColor(), t->GetShadow());
      }
      break;
    case LocationDrawStyle::Mount: {
      char height[64];
      std::snprintf(height, sizeof height, "%.0f", pos.y);
      map.DrawText(pos, RStringCT(height), t->GetFont(), t->GetTextSize(), t->GetColor(), t->GetShadow());
      break;
    }
    case LocationDrawStyle::Name:
      map.DrawText(pos, text, t->GetFont(), t->GetTextSize(), t->GetColor(), t->GetShadow());
      break;
  }
}

LSError Location::Serialize(ParamArchive& ar) {
  RStringCT typeName = type ? type->GetName() : RStringCT();
  if (LSError e = ar.Serialize("type", typeName, 1)) return e;
  // The name is looked up in the first pass; a later pass leaves the type alone.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) type = FindLocationType(typeName.CStr());
  if (LSError e = ar.SerializeVector3("position", position, 1)) return e;

  // The attached object by its id ("oid"); an id that no longer names an object loads as none.
  if (ar.IsSaving()) {
    if (const Object* object = attached.GetLink()) {
      ParamArchive child;
      if (ar.OpenSubclass("attached", child)) {
        int oid = object->GetObjectId().Value();
        if (LSError e = child.Serialize("oid", oid, 1)) return e;
        ar.CloseSubclass(child);
      }
    }
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    attached = OLinkObject();
    ParamArchive child;
    if (ar.HasEntry("attached") && ar.OpenSubclass("attached", child)) {
      int oid = 0;
      if (child.Serialize("oid", oid, 1) == LSOK && oid != 0 && TheWorld) {
        attached = TheWorld->FindObjectLink(ObjectId(oid));
      }
      ar.CloseSubclass(child);
    }
  }

  if (LSError e = ar.Serialize("a", a, 1)) return e;
  if (LSError e = ar.Serialize("b", b, 1)) return e;
  if (LSError e = ar.Serialize("angle", direction, 1)) return e;
  if (LSError e = ar.Serialize("rectangular", rectangular, 1)) return e;
  if (LSError e = ar.Serialize("importance", importance, 1)) return e;
  if (LSError e = ar.Serialize("text", text, 1)) return e;
  int s = side;
  if (LSError e = ar.SerializeIntDef("side", s, 1, kNoSide)) return e;
  side = s;
  if (LSError e = ar.SerializeStringDefCStr("varName", name, 1, "")) return e;
  int id = index_;
  if (LSError e = ar.Serialize("id", id, 1)) return e;
  index_ = id;
  return LSOK;
}

LSError DynamicLocation::Serialize(ParamArchive& ar) {
  if (LSError e = Location::Serialize(ar)) return e;
  return variables_.Serialize(ar);
}

LSError Location::SerializeReference(ParamArchive& ar) {
  int id = index_;
  if (id >= 0) {
    // The entry "y" holds the second horizontal coordinate, position.z, and not the height.
    // LoadReference rounds both to whole numbers to search the tree.
    float x = position.x;
    float y = position.z;
    if (LSError e = ar.Serialize("x", x, 1)) return e;
    if (LSError e = ar.Serialize("y", y, 1)) return e;
  }
  return ar.Serialize("id", id, 1);
}

Location* Location::LoadReference(ParamArchive& ar) {
  if (!TheWorld) return nullptr;
  int id = 0;
  if (ar.Serialize("id", id, 1) != LSOK) return nullptr;
  if (id < 0) {
    // Entry -id - 1 of the dynamic list; computed in 64 bits so that INT_MIN cannot overflow.
    const long long i = -static_cast<long long>(id) - 1;
    const LocationList& list = TheWorld->GetDynamicLocations();
    // Id -1 gives entry 0 and -3 gives entry 2; a position past the end gives null.
    return i < list.Size() ? list[static_cast<int>(i)].GetRef() : nullptr;
  }
  float x = 0.0f, y = 0.0f;
  if (ar.Serialize("x", x, 1) != LSOK || ar.Serialize("y", y, 1) != LSOK) return nullptr;
  // The limit of 1e9 keeps the rounded values inside a 32-bit int, which ends at 2147483647; NaN
  // and infinities have no integer value at all.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f) return nullptr;
  return TheWorld->GetStaticLocations().Find(static_cast<int>(std::lrint(x)), static_cast<int>(std::lrint(y)), id);
}
