#include "world/frame/frame_object.hpp"

#include "model/lod_shape.hpp"

namespace frame_object {

Vector3 EyePoint(const Object& object) {
  const LODShape* shape = object.GetShape();
  return shape ? shape->MemoryPoint("pilot") : Vector3(0.0f, 0.0f, 0.0f);
}

}  // namespace frame_object
