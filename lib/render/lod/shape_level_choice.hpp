#pragma once

// The scene's use of a model's levels: which level is ready to draw when the wanted one may not
// be (loaded geometry, built resources, textures), and the model's size for coverage.
//
// Main thread.

class LODShape;

// ((box x extent + y extent + z extent) / 6 x scale)^2; 0 without a shape.
float LodBoxSize2(const LODShape* shape, float scale);

// The levels a model is drawn with: its leading graphical levels, up to the first special one
// (geometry, shadow volumes, memory points and the like are never drawn as the model). 0
// without a shape.
int GraphicalLevelCount(const LODShape* shape);

// What the choice asks of a model's levels. The default answers from the model itself; tests
// and the preloading code may bring their own.
class ShapeLevelProbe {
public:
  virtual ~ShapeLevelProbe() = default;
  virtual int LevelCount() const = 0;
  // The levels that may stand in for one another when the model itself is drawn (the first
  // LevelCount() levels unless the probe knows of special ones).
  virtual int DrawnLevelCount() const { return LevelCount(); }
  virtual int Faces(int level) const = 0;
  // The level's geometry and drawing resources are ready (loaded when wait allows).
  virtual bool CheckLevelLoaded(int level, bool wait) = 0;
  // Ready without loading anything.
  virtual bool IsLevelReady(int level) const = 0;
  // The level's textures asked for squared distance d2: 0..1, 1 when all are ready.
  virtual float TextureReadiness(int level, float distance2) = 0;
  // Makes sure the level's data stays (it is about to be drawn).
  virtual void EnsureData(int level) {}
};

class LodShapeProbe : public ShapeLevelProbe {
public:
  explicit LodShapeProbe(LODShape* shape) : shape_(shape) {}
  int LevelCount() const override;
  int DrawnLevelCount() const override;
  int Faces(int level) const override;
  bool CheckLevelLoaded(int level, bool wait) override;
  bool IsLevelReady(int level) const override;
  float TextureReadiness(int level, float distance2) override;

private:
  LODShape* shape_;
};

// The level to draw when L may not be ready: L itself when ready with its textures, else the
// ready level nearest in faces (a finer neighbour or any coarser level), else the best partly
// ready one; with none, the coarsest (allowCoarsest) or -1.
int ReadyLevelNear(int level, ShapeLevelProbe& shape, bool allowCoarsest, int end, float distance2, int preferred);
// L when loaded (or outside [first, end)); else the ready level of [first, end) nearest in
// faces; -1 when none.
int NearestReadyLevel(int first, int level, ShapeLevelProbe& shape, int end);
// For the shadow-volume passes: a level of the shape's shadow-volume range goes through
// NearestReadyLevel within that range; any other level (or a shape without shadow volumes)
// is returned as it is.
int NearestReadyLevelInShadowRange(const LODShape& shape, int level, ShapeLevelProbe& probe);
int NearestReadyLevelInShadowRange(LODShape* shape, int level);
