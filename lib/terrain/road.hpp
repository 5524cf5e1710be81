#pragma once

// Road: a road piece of the landscape, an object of kind road whose type tells whether it is
// shown while the global road switch is on. Least form: the kind, the type's show flag and
// the draw rule; the terrain module grows it into the road network's pieces.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/lserror.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring_pool.hpp"
#include "entity/object.hpp"

class Road : public Object {
  SIM_CLASS_TOKEN(Road, Object)
  // `shown`: the road type is flagged to show while the switch is on.
  Road(LODShape* shape, int objectNumber, ObjectId id, bool shown);
  bool IsShownType() const { return shown_; }
  // Drawn whenever the road switch is off; with it on only when the type is flagged to show.
  int IsDrawable() const override { return !RoadSwitch() || shown_ ? 1 : 0; }

  // The global road switch (off by default).
  static bool RoadSwitch() { return roadSwitch_; }
  static void SetRoadSwitch(bool on) { roadSwitch_ = on; }

private:
  static bool roadSwitch_;
  bool shown_;
};

// RoadNet: the road network of the landscape, the road links of every land cell. Least form:
// the links as the world file stores them: a point count, the points, one flag byte per point,
// the id of the road object, then the road object's model name and transform (orientation
// columns aside, up, direction, then the position; 12 floats).
class SerializeBinStream;

struct RoadLink {
  AutoArray<Vector3> points;
  AutoArray<uint8_t> pointFlags;
  int32_t objectId = -1;
  RStringPooled model;
  Matrix4P transform;
};

class RoadNet {
public:
  // An empty network of landRange x landRange cells.
  explicit RoadNet(int landRange = 0);

  // Reads the road block: for every land cell, x outer, an int32 count and that many links.
  // Counts are checked against the bytes left; on a bad count the stream's error is 4 and the
  // remaining cells stay empty. Returns the stream's error.
  LSError Load(SerializeBinStream& f);

  int LandRange() const { return landRange_; }
  // The links of land cell (x, z); empty outside the grid.
  const AutoArray<RoadLink>& Links(int x, int z) const;
  int LinkCount() const;

private:
  int landRange_;
  AutoArray<AutoArray<RoadLink>> cells_;
};
