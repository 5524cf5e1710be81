#include "terrain/road.hpp"

SIM_DEFINE_CLASS_TOKEN(Road)

bool Road::roadSwitch_ = false;

Road::Road(LODShape* shape, int objectNumber, ObjectId id, bool shown)
    : Object(shape, objectNumber, id, true), shown_(shown) {
  kind_ = KindRoad;
}
