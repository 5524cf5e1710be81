#pragma once

// Terrain materials: the texture density a stage is drawn at (for texture requests), and the
// simple-terrain materials that draw a block of S x S squares of distant terrain with one
// combined material.
//
// Main thread.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "model/materials/material_enums.hpp"

class Landscape;
class TexMaterial;

// The density of a stage whose generator has the source and transform, on terrain squares of
// `landGrid` metres: None the largest float, Tex and Tex1 landGrid^2 / |2 x 2 determinant|,
// Pos and WorldPos 1 / |3 x 3 determinant|^(2/3). Another source is reported ("UVSource not
// implemented") and gives 0.
float TerrainTextureDensity(UVSource source, const Matrix4P& transform, float landGrid);
// The same on a road mesh: Tex and Tex1 the 2 x 2 determinant times the section's texel-area
// factor of UV set 0 or 1, Pos and WorldPos |3 x 3 determinant|^(2/3).
float RoadTextureDensity(UVSource source, const Matrix4P& transform, const float areaOverTex[2]);

// Fills the empty layer stage pairs of `into` (stages 3 + 2j, 4 + 2j) from `from`, raising the
// stage count, and joins the layer masks.
void MergeTerrainLayers(TexMaterial& into, TexMaterial& from);

// One material per block of S x S squares; blocks start at x = 0 and at the z of the first
// block row (segment offset O - S when O > 0, else O).
class SimpleTerrainMaterials {
public:
  // Rebuilds the grid for segments of `size` squares at z offset `offset`.
  void Build(const Landscape& landscape, int size, int offset);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int FirstZ() const { return firstZ_; }
  // The material of the block holding square (x, z); null for none or outside the grid.
  TexMaterial* ForSquare(int x, int z) const;
  TexMaterial* At(int column, int row) const { return grid_[row * columns_ + column].GetRef(); }

private:
  AutoArray<Ref<TexMaterial>> grid_;
  int columns_ = 0, rows_ = 0, firstZ_ = 0, size_ = 8;
};
