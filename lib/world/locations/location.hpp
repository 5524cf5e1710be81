#pragma once

// Location: a named place on the map (town, hill, local name, marked area). Static locations
// belong to the island and live in a LocationTree; dynamic ones are made by scripts and kept
// in the world's list. A DynamicLocation also carries a script variable space.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/io/lserror.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "entity/object.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "world/locations/location_type.hpp"

class CStaticMap;
class ParamArchive;

struct LocationSpeechVariant {
  RStringCT name;
  AutoArray<RStringCT> speech;
};

class Location : public RemoveLLinks {
public:
  // The side of a location no script gave one.
  static constexpr int kNoSide = 4;

  Location() = default;
  Location(LocationType* type, const Vector3& position, float a, float b);
  ~Location() override = default;

  // The variable space of a dynamic location; none here.
  virtual GameVarSpace* GetVariables() { return nullptr; }
  // "type", "position", "attached", "a", "b", "angle", "rectangular", "importance", "text",
  // "side", "varName", "id".
  virtual LSError Serialize(ParamArchive& ar);
  // A reference to this location: "x", "y" and "id" for a tree location, "id" alone (negative:
  // entry -id - 1 of the world's dynamic list) otherwise.
  LSError SerializeReference(ParamArchive& ar);
  // Reads a reference saved by SerializeReference; null when it names no known location.
  static Location* LoadReference(ParamArchive& ar);

  // Whether the point lies in the area (heights ignored).
  bool IsInside(const Vector3& point) const;
  // The attached object's position while there is one, else the stored position.
  Vector3 CurrentPosition() const;
  // Draws the location on the map by its type's draw style, at the stored position (or the
  // current one) raised by heightOffset. Nothing without a type.
  void Draw(CStaticMap& map, bool useStoredPosition, float heightOffset) const;

  bool IsDynamic() const { return index_ < 0; }

  Ref<LocationType> type;
  Vector3 position{0.0f, 0.0f, 0.0f};  // x, height, z
  OLinkObject attached;
  float a = 0.0f;  // half size along the location's own x axis (metres)
  float b = 0.0f;  // half size along its z axis
  float direction = 0.0f;  // radians
  bool rectangular = false;
  float importance = 0.0f;
  // The distance to the nearest location of the same draw style placed before it (the
  // landscape's analysis sets it).
  float isolation = 0.0f;
  RStringCT text;
  AutoArray<RStringCT> speech;
  AutoArray<LocationSpeechVariant> speechVariants;
  int32_t side = kNoSide;
  RStringCT name;
  // Position in the tree cell; -1 while not in a tree (negative list positions before saving).
  int32_t index_ = -1;
};

class DynamicLocation : public Location {
public:
  DynamicLocation(LocationType* type, const Vector3& position, float a, float b)
      : Location(type, position, a, b) {}
  GameVarSpace* GetVariables() override { return &variables_; }
  LSError Serialize(ParamArchive& ar) override;

private:
  GameVarSpace variables_;
};

// The world's list of dynamic locations, in creation order.
using LocationList = RefArray<Location>;

// The nearest location with speech: the world's dynamic ones first, then the island's static
// ones within the best distance found so far (a static result wins). Used to name places on
// the radio.
Location* NearestLocationWithSpeech(const Vector3& point, float maxDist2);
