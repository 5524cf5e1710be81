#pragma once

// ForestPlain: a large forest block of the landscape. A block made for one land square is
// sheared onto one of the square's two terrain triangles when it is placed (models named
// "..._t1.t3d" onto the upper-right one, "..._t2.t3d" onto the lower-left one, "..._1.t3d" and
// "..._2.t3d" onto the one under the block's position); any other block bends each vertex onto
// the terrain of its square when drawn.
//
// Main thread only.

#include <cstdint>

#include "entity/object.hpp"

class TerrainHeights;

class ForestPlain : public Object {
  SIM_CLASS_TOKEN(ForestPlain, Object)
  // How the block follows the terrain.
  enum Skew : int32_t {
    kSkewConform = 0,    // vertex by vertex
    kSkewUpperRight = 1,  // sheared onto the triangle of corners (i+1, j), (i, j+1), (i+1, j+1)
    kSkewLowerLeft = 2,   // sheared onto the triangle of corners (i, j), (i+1, j), (i, j+1)
    kSkewByPosition = 3,  // sheared, the triangle chosen at placement
  };

  // The skew comes from the model's name.
  ForestPlain(LODShape* shape, int objectNumber, ObjectId id);
  static int SkewOfModelName(const char* name);
  int GetSkew() const { return skew_; }

  // Fits a sheared block to the terrain: the transform's orientation gets the slope of the
  // chosen triangle and its height puts the model origin on the triangle's plane. False (and
  // nothing changed) for a block that conforms per vertex.
  bool AdjustToLandscape(const TerrainHeights& terrain, Matrix4P& transform);
  // A conforming block lays every vertex of the drawn level on the terrain of its land square,
  // keeping its height above the model's base.
  void Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) override;
  // 2 (deformed per vertex) for a conforming block, else 0.
  int GetLevelDeformKind(int level) const override { return skew_ == kSkewConform ? 2 : 0; }
  // Forests are dense, whatever their model says.
  float GetViewDensity() const { return -0.024079457f; }

  // The terrain plane height of the land square (i, j) at world (x, z), on the lower-left
  // triangle when u + v <= 1, else on the upper-right one (u, v in square units).
  static float SquarePlaneHeight(const TerrainHeights& terrain, int i, int j, float x, float z);
  // The land square containing a world coordinate.
  static int SquareIndex(float coordinate, float grid);

private:
  int32_t skew_ = kSkewConform;
};
