#pragma once

// Move collision capsules: a soldier's geometry level is reshaped per move. The move names a
// small collision model whose geometry level holds one-vertex named selections; the soldier's
// geometry level has a pattern of vertices (by name) and convex components that take those
// positions and on/off states. The pattern comes from the motion type's configuration
// (`collisionVertexPattern`, `collisionGeomCompPattern`).
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

class AnimationContext;
class ConvexComponents;
class LODShape;
class ParamEntry;
class Shape;

// The pattern a motion type keeps.
struct CollisionPattern {
  AutoArray<RStringCT> vertices;
  AutoArray<int> components;

  // Reads both keys of the motion type's class; nothing when both are filled already or when
  // the class has no `collisionVertexPattern`.
  void ReadCollisionPattern(const ParamEntry& cls);
  // The same vertex names (compared without case) and components, in the same order.
  bool SameAs(const CollisionPattern& other) const;
};

class CollisionCapsule : public RefCount {
public:
  explicit CollisionCapsule(const char* modelName) : name_(modelName ? modelName : "") {}
  CollisionCapsule(const char* modelName, const CollisionPattern& pattern)
      : name_(modelName ? modelName : ""), pattern_(pattern) {}

  const RStringPooled& GetName() const { return name_; }
  // The pattern the capsule was made for (the bank's key with the name).
  const CollisionPattern& GetPattern() const { return pattern_; }
  bool IsInitialized() const { return initialized_; }
  // A load that failed is not tried again: later loads answer false without a line.
  bool HasFailed() const { return failed_; }
  const AutoArray<Vector3>& Points() const { return points_; }
  const AutoArray<uint8_t>& ComponentFlags() const { return components_; }

  // Loads the collision model (reversed, outside the shape bank) once; later calls answer true
  // at once. False ("No geometry level found in collision shape %s") without a geometry level.
  bool Load(const CollisionPattern& pattern);
  // Loads with the capsule's own pattern.
  bool Load() { return Load(pattern_); }
  // The same from a model already in memory.
  bool LoadFrom(const LODShape& model, const CollisionPattern& pattern);
  // Writes the points to the vertices of the level (index -1: not in the level) and the flags
  // to the components (index -1: none), in the context. An uninitialised capsule reports
  // "Collision capsule %s not initialized." and changes nothing.
  void Apply(AnimationContext& context, const Shape& level, const ConvexComponents* components,
             const AutoArray<int>& vertexIndexes, const AutoArray<int>& componentIndexes) const;

private:
  RStringPooled name_;
  CollisionPattern pattern_;
  bool initialized_ = false;
  bool failed_ = false;
  AutoArray<Vector3> points_;
  AutoArray<uint8_t> components_;
};

// The collision shapes of moves, one per model name (compared without case) and pattern, shared
// by counted reference by every move that names it.
namespace CollisionCapsuleBank {
// The capsule of that model for that pattern, created on first use; binding it
// (CollisionCapsule::Load) is the caller's.
Ref<CollisionCapsule> New(const char* name, const CollisionPattern& pattern);
// Asks for the model file's data without waiting; true once they are in (a missing file counts
// as ready: loading reports it). A model that has answered once, or whose capsule is bound or
// failed, is not asked for again.
bool Preload(const char* name);
int Count();
// Drops every capsule the bank holds and what it knows of preloads.
void Clear();
}  // namespace CollisionCapsuleBank
