#pragma once

// The named locations of a world as the landscape reads them from the world class's "Names":
// one record per subclass, in class order, with its importance (n - i) / n (i the subclass's
// position among the n entries of "Names"). The index the records go to belongs to the world
// (its locations and their types live there); the default index keeps the records itself.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

struct LandscapeLocationVariant {
  RStringCT name;
  AutoArray<RStringCT> speech;
};

struct LandscapeLocation {
  Vector3 position{0.0f, 0.0f, 0.0f};
  RStringCT type;  // a class of CfgLocationTypes ("Name" when not given)
  float radiusA = 0.0f;
  float radiusB = 0.0f;
  float angle = 0.0f;  // radians, from degrees reduced to [0, 360)
  RStringCT text;
  AutoArray<RStringCT> speech;
  AutoArray<LandscapeLocationVariant> speechVariants;
  // (n - i) / n; the index adds its type's importance.
  float importance = 0.0f;
  // The distance to the nearest location of its kind placed before it (set by the landscape).
  float isolation = 0.0f;
  // The draw style of its type ("Icon" 0, "Area" 1, "Mount" 2, "Name" 3), as the index knows it.
  int drawStyle = 3;
  // The index's own record this one was read from (ForEachLocation sets it); null otherwise.
  const void* key = nullptr;
};

class LandscapeLocationIndex {
public:
  virtual ~LandscapeLocationIndex() = default;
  // Forgets the last world's locations.
  virtual void Reset() = 0;
  virtual void Add(const LandscapeLocation& location) = 0;
  // Every location of the world was added.
  virtual void Rebuild() = 0;
  // Calls `visit` for every location held (leaf by leaf for a spatial index).
  using LocationVisitor = void (*)(const LandscapeLocation& location, void* context);
  virtual void ForEachLocation(LocationVisitor visit, void* context) const = 0;
  // Sets the isolation of the record that ForEachLocation handed out with `key`.
  virtual void SetIsolation(const void* key, float isolation) = 0;
  // Drops every location of the type (compared without case); the others keep all they hold.
  virtual void RemoveType(const char* type) = 0;
};

class ParamEntry;

// Reads the "Names" class of a world class into the index: Reset, one Add per subclass with a
// usable position, Rebuild.
void ReadWorldLocations(const ParamEntry& worldClass, LandscapeLocationIndex& index);

// The default index: the records, as read.
class LandscapeLocationRecords : public LandscapeLocationIndex {
public:
  void Reset() override { records_.Clear(); }
  void Add(const LandscapeLocation& location) override { records_.Add(location); }
  void Rebuild() override {}
  void ForEachLocation(LocationVisitor visit, void* context) const override;
  void SetIsolation(const void* key, float isolation) override;
  void RemoveType(const char* type) override;
  const AutoArray<LandscapeLocation>& Records() const { return records_; }

private:
  AutoArray<LandscapeLocation> records_;
};
