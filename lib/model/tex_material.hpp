#pragma once

// TexMaterial: the shared surface material of model sections. Least form: its name, the
// surface description it gives hits, and the vertex data its shaders need; the material bank
// and the material files grow it into the full material.
//
// Main thread only (counts are atomic).

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring_pool.hpp"
#include "render/texture.hpp"

class TexMaterial : public RefCount {
public:
  // The requirement word of a material whose shaders ask for nothing in particular
  // (positions, normals and one set of texture coordinates).
  static constexpr int kDefaultVertexDataNeeds = 7;

  explicit TexMaterial(const char* name) : name_(RStringPooled::FromLowerCase(name)) {}

  const RStringPooled& GetName() const { return name_; }
  // Brings the material to its usable state (nothing to read in this form).
  void Load() {}
  SurfaceInfo* GetSurfaceInfo() const { return surface_; }
  void SetSurfaceInfo(SurfaceInfo* surface) { surface_ = surface; }
  // The bits of vertex data its shaders read (the vertex-data classes of a level cover them).
  int VertexDataNeeds() const { return vertexDataNeeds_; }
  void SetVertexDataNeeds(int needs) { vertexDataNeeds_ = needs; }

private:
  RStringPooled name_;
  Ref<SurfaceInfo> surface_;
  int vertexDataNeeds_ = kDefaultVertexDataNeeds;
};

// One of the fixed materials the render front makes at start (0: the material of shadow
// volumes); null for an index outside 0..5.
TexMaterial* GetFixedMaterial(int index);
