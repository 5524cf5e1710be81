#pragma once

// The software path of level drawing: a level that the engine cannot draw from a vertex buffer
// is moved to camera space on the processor, its faces culled and clipped against the view
// volume (or, for sections on the surface, cut along the terrain cells and laid on the
// terrain), and the polygons handed to the engine section by section (Shape::DrawSoftware).
//
// A face list with sections: faces back to back in a FaceData and one section record per
// source section whose [beg, end) covers its faces there.
//
// Main thread only (the immediate context).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/matrix4p.hpp"
#include "model/shape.hpp"

class Camera;
class TerrainHeights;
class TLVertexTable;

struct SectionedFaces {
  Ref<FaceData> faces;
  AutoArray<ShapeSection> sections;
};

// The faces of every source section, back faces skipped when `cull` is set (the eye on the
// outer side of the plane of the first three vertices), clipped by the planes among `planes`
// that the stored clip codes name; faces that keep 3 or more vertices are appended to `out`.
void ClipFacesToFrustum(const FaceData& faces, const AutoArray<ShapeSection>& sections, TLVertexTable& table,
                        const Camera& camera, uint32_t planes, bool cull, SectionedFaces& out);
// Faces of sections on the surface (section flag 0x2) are cut along the terrain's finest grid
// cells and their diagonals in camera space, laid on the terrain at `offset` and clipped by
// the view volume; the others are only clipped.
void SplitFacesOnSurface(const FaceData& faces, const AutoArray<ShapeSection>& sections, TLVertexTable& table,
                         const Camera& camera, const TerrainHeights& terrain, float offset, SectionedFaces& out);
// Hands a section's texture to the texture bank (the finest level with flag 0x800000, else
// whatever is loaded) and sets texture and material in the engine.
void PrepareSectionTexture(int context, Texture* texture, TexMaterial* material, uint32_t flags);
