#include "render/textures/line_shape.hpp"

#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/texture.hpp"

namespace {
constexpr uint32_t kLineFlags = 0x280120;
constexpr uint32_t kLineVertexFlags = 0x8003F;
}  // namespace

Ref<LODShapeWithShadow> BuildLineShape(Texture* texture) {
  Ref<LODShapeWithShadow> shape(new LODShapeWithShadow());
  Ref<Shape> level(new Shape());
  shape->AddShape(level.GetRef(), 0.0f);
  shape->AddSpecialFlags(kLineFlags);
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  const Vector3 up(0.0f, 1.0f, 0.0f);
  level->AddVertex(Vector3(0.0f, 0.0f, 0.0f), up, kLineVertexFlags, 0.0f, 0.0f);
  level->AddVertex(Vector3(0.0f, 0.0f, 1.0f), up, kLineVertexFlags, 1.0f, 1.0f);
  ShapeSection section;
  section.texture = texture;
  section.special = static_cast<uint32_t>(shape->Special()) | kLineFlags;
  section.end = level->Faces().Add({0, 1});
  level->Sections().Add(section);
  level->RecalculateBounds();
  return shape;
}
