#pragma once

// Road: a road piece of the landscape, an object of kind road whose type tells whether it is
// shown while the global road switch is on. Least form: the kind, the type's show flag and
// the draw rule; the terrain module grows it into the road network's pieces.
//
// Main thread only.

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
