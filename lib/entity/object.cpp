/*
 * Implements the common base of everything placed in the world, with or without a model. The
 * constructor derives the object's kind and manner of destruction from its model, and later
 * queries for size, network id and animated points build on these and on the current placement.
 * Operations that only entities support, such as attaching or being given a network id, just log a
 * message here and change nothing. Queries on an object without a shape return neutral values
 * instead of failing.
 */
#include "entity/object.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/damage/damage_record.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/shadow_cache.hpp"
#include "model/shape.hpp"

SIM_DEFINE_CLASS_TOKEN(Object)

namespace {

// Models at least this heavy fall as buildings when their destruction property names no kind.
constexpr float kBuildingMass = 10000.0f;

// A named kind wins over the mass. An unknown or empty property falls back to it: a model of 2500
// falls as a tree, one of exactly 10000 as a building.
int DestructionKindOf(const LODShape& shape) {
  const char* d = shape.GetDestructionType().CStr();
  if (std::strcmp(d, "no") == 0) return DestructNo;
  if (std::strcmp(d, "engine") == 0) return DestructEngine;
  if (std::strcmp(d, "wreck") == 0) return DestructWreck;
  if (std::strcmp(d, "building") == 0) return DestructBuilding;
  if (std::strcmp(d, "tree") == 0) return DestructTree;
  if (std::strcmp(d, "tent") == 0) return DestructTent;
  return shape.GetMass() < kBuildingMass ? DestructTree : DestructBuilding;
}

// Speed() returns a reference, so the zero it hands out has to outlive the call.
const Vector3 kZeroSpeed(0.0f, 0.0f, 0.0f);

}  // namespace

Object::Object() : Object(nullptr, -1, ObjectId(), true) {}

Object::Object(LODShape* shape, int objectNumber, ObjectId id, bool createVisualState)
    : shape_(shape), objectNumber_(objectNumber), id_(id) {
  destructionKind_ = DestructBuilding;
  if (createVisualState) visualState_ = new ObjectVisualState();
  // A model without a name counts as no model: the object becomes temporary and cannot be
  // destroyed.
  kind_ = shape && !shape->GetName().IsEmpty() ? KindPrimary : KindTemporary;
  destructionKind_ = kind_ == KindPrimary ? static_cast<uint8_t>(DestructionKindOf(*shape)) : static_cast<uint8_t>(DestructNo);
}

// The damage record belongs to the object; deleting null is harmless when it never had one.
Object::~Object() { delete damage_; }

RStringCT Object::GetDebugName() const {
  const char* name = "<no shape>";
  if (shape_) {
    name = shape_->GetName().CStr();
    // Keeps the part after the last backslash, so "data\house" shows as "house". Without a
    // backslash a drive prefix is cut instead, and "c:tree" shows as "tree".
    if (const char* slash = std::strrchr(name, '\\')) {
      name = slash + 1;
    } else if (name[0] != '\0' && name[1] == ':') {
      name += 2;
    }
  }
  if (objectNumber_ < 0) return FormatRString("NOID %s", name);
  return FormatRString("%d: %s", objectNumber_, name);
}

void Object::SetNetworkId(const NetworkId&) { LogMessage("%s", "Cannot set network id"); }

NetworkId Object::GetNetworkId() const {
  // Only landscape objects and roads are named by their object id on every machine. Any other
  // kind asking is a caller's mistake: it is logged and answered with no id, since {1, its
  // object id} could name a real landscape object or an entity's id on another machine.
  if (kind_ != KindPrimary && kind_ != KindRoad) {
    LogMessage("Type is not primary for object %s", GetDebugName().CStr());
    return NetworkId{};
  }
  return NetworkId{1, id_.Value()};
}

void Object::SetLocal(bool) { LogMessage("%s", "Object is always local"); }

void Object::DestroyObject() { LogMessage("%s", "Cannot remove primary object"); }

float Object::GetRadius() const { return shape_ ? shape_->BoundingSphere() * Scale() : 0.0f; }
float Object::GetRadius(const ObjectVisualState& state) const {
  return shape_ ? shape_->BoundingSphere() * state.Scale() : 0.0f;
}

// Tells how much a model may outgrow its bounding sphere when its shape changes. The first match
// wins and factors are not combined, so a surface-following model that is also being destroyed
// gets 1.3, not 1.5.
float Object::ShapeChangeFactor() const {
  if (!shape_) return 1.0f;
  if ((shape_->OrHints() & (kHintOnSurface | kHintKeepHeight)) && LandscapeInstalled()) return 1.3f;
  if (IsDestructionAnimated()) return 1.5f;
  if (shape_->ModelKind() != 0) return 1.2f;
  return 1.0f;
}

float Object::GetCollisionRadius(const ObjectVisualState& state) const {
  if (!shape_) return 0.0f;
  // A sphere of 4 at scale 1 gives 6 while the destruction is animated.
  return shape_->BoundingSphere() * EffectiveScale(state) * ShapeChangeFactor();
}

float Object::GetGeometrySize() const {
  const Shape* geometry = shape_ ? shape_->GeometryLevel() : nullptr;
  if (!geometry) return 0.0f;
  // Half the horizontal diagonal; height does not count. A footprint of 6 by 8 has a diagonal of
  // 10 and gives 5 at scale 1.
  const Vector3 extent = geometry->Max() - geometry->Min();
  const float diagonal2 = extent.x * extent.x + extent.z * extent.z;
  if (diagonal2 <= std::numeric_limits<float>::min()) return 0.0f;
  return Scale() * std::sqrt(diagonal2) * 0.5f;
}

const Vector3& Object::Speed() const { return kZeroSpeed; }

void Object::AttachTo(Object* parent, const Vector3&, int, int) {
  if (!parent) return;
  LogMessage("%s: Cannot attach to object %s - entity needed", parent->GetDebugName().CStr(), GetDebugName().CStr());
}

void Object::SetConstantColor(const Color&) {
  LogMessage("SetConstantColor not supported on %s", GetDebugName().CStr());
}

bool Object::IsComponentSolid(int, int) const {
  const LODShape* shape = GetShape();
  return shape && shape->ModelKind() == 1;
}

Vector3 Object::AnimatePoint(const ObjectVisualState& state, int index) const {
  const LODShape* shape = GetShape();
  return shape ? AnimatePoint(state, shape->FindMemoryLevel(), index) : Vector3();
}

Vector3 Object::AnimatePoint(const ObjectVisualState&, int level, int index) const {
  const LODShape* shape = GetShape();
  // The level comes straight from FindMemoryLevel in the overload above, so a value out of range
  // must end here as the zero vector.
  if (!shape || level < 0 || level >= shape->NLevels()) return Vector3();
  // The level stays locked for the call only.
  const ShapeUsed used = shape->LevelLocked(level);
  const Shape* s = used.GetShape();
  if (!s || !s->IsGeometryLoaded() || index < 0 || index >= s->NVertices()) return Vector3();
  const Vector3& point = s->Pos(index);
  // Other models need no terrain correction, so their point is returned in model space as stored.
  if (shape->ModelKind() != 1 || !(shape->OrHints() & (kHintOnSurface | kHintKeepHeight)) || !LandscapeInstalled()) {
    return point;
  }
  const VertexTableData* data = s->GetData();
  // Without flags per vertex, the shape's combined hints stand in, and then a hint set anywhere in
  // the shape applies to the point asked for.
  const uint32_t flags = data && index < data->clipFlags.Size() ? s->Clip(index) : s->OrHint();
  // The object's own placement counts, whatever state was asked for: the terrain lies under
  // where the object stands now.
  const Matrix4P& transform = Transform();
  Vector3 world = transform.TransformPoint(point);
  const float ground = GLandscapeSurface().SurfaceY(world.x, world.z, nullptr, nullptr);
  // KeepHeight is tested first and wins when both hints are set. With ground at 50, a bounding
  // centre at 2 and the point at 1, it gives 53, while OnSurface gives 50.
  if (flags & kHintKeepHeight) {
    world.y = ground + shape->BoundingCenter().y + point.y;
  } else if (flags & kHintOnSurface) {
    world.y = ground;
  }
  LogMessage("Object::AnimatePoint %s - KeepHeight: Function is quite slow", shape->GetName().CStr());
  // Callers expect model space, so the adjusted point is taken back. The general inverse is used
  // because the transform may carry a scale.
  Matrix4P inverse;
  inverse.SetInvertGeneral(transform);
  return inverse.TransformPoint(world);
}
