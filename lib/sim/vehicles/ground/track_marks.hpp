#pragma once

// Wheel and track marks: each strip of a vehicle (a wheel line or track) lays one quad per
// stretch of travel between its last and its current edge; the quads of all strips are merged
// into one mark until it spans 20 m or is 6 s old, and a finished mark fades on its own (1/60
// of opacity per second, gone at 0.05). Nothing is laid while the vehicle is off the ground,
// tipped over, or on a road or object surface above the terrain.
//
// Main thread only (the vehicles' steps).

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "entity/entity.hpp"

// One quad of a strip, world space: from the last edge (a0, b0) at texture v0 to the current
// edge (a1, b1) at v1.
struct TrackQuad {
  Vector3 a0, b0, a1, b1;
  float v0 = 0.0f, v1 = 0.0f;
};

// The preloaded textures of the marks (PreloadedTextureTrack, PreloadedTextureTrackFour: the
// configuration's "textureTrack" and "textureTrackFour").
constexpr int kTrackMarkTexture = 30;
constexpr int kTrackMarkTextureFour = 31;

// A mark mesh: its quads, its age, its fading opacity and its texture.
class TrackStep : public Entity {
public:
  // Opacity `alpha`, created `now` (seconds), drawn with the preloaded texture; steps every 3 s.
  TrackStep(float alpha, float now, int texture = kTrackMarkTextureFour);
  // Fades by deltaT / 60 (at once to nothing when marks are off); at 0.05 it is gone and asks
  // to be deleted.
  void Simulate(float deltaT, int precision) override;
  // Adds a quad; the mark's radius is the largest distance of a quad point from the centre of
  // their box (where the mark's shape has its origin).
  void AddQuad(const TrackQuad& quad);
  float Radius() const { return radius_; }
  // Lays the quads into the mark's own one-level shape, in the mark's model space: one face of
  // four vertices each (u 0 on the A side, 1 on the B side), facing up, with the marks'
  // texture; drawn alpha-blended at the mark's fading opacity, without shadow.
  void BuildShape();

  AutoArray<TrackQuad> quads;
  float fade = 0.0f;
  float created = 0.0f;
  int texture = kTrackMarkTextureFour;

private:
  float radius_ = 0.0f;
};

// What the marks ask of the world: the time, whether marks are on (the scene's shadow quality
// above 0), the terrain and walkable heights, and where a finished mark goes.
class TrackMarksWorld {
public:
  virtual ~TrackMarksWorld() = default;
  virtual float Now() const = 0;
  virtual bool MarksOn() const { return true; }
  virtual float TerrainY(float x, float z) const = 0;
  // The terrain or a roadway face of an object under the point.
  virtual float WalkableY(const Vector3& point) const = 0;
  virtual void AddMark(TrackStep* mark) = 0;
};

// One strip: its two edge points (model space), the last edge it laid and the texture
// coordinate along it.
class TrackDraw {
public:
  void Init(const Vector3& a, const Vector3& b, float alpha, int texture = kTrackMarkTextureFour);
  bool valid = false;
  bool started = false;
  Vector3 pointA, pointB;
  Vector3 lastA, lastB;
  float texV = 0.0f;
  float alpha = 0.0f;
  int texture = kTrackMarkTextureFour;
  Ref<TrackStep> step;

  Vector3 Center() const { return (pointA + pointB) * 0.5f; }
  // The strip's edge for the transform, on the terrain.
  void Edge(const Matrix4P& transform, const TrackMarksWorld& world, Vector3& a, Vector3& b) const;
  // A skipped step: the texture coordinate counts the distance; nothing is laid.
  void Advance(const Matrix4P& transform, const TrackMarksWorld& world);
  // The quad since the last edge; a finished segment (force, or more than 1 m) is returned.
  Ref<TrackStep> MakeSegment(const Matrix4P& transform, bool force, const TrackMarksWorld& world);
};

// The world of the running game: the world's clock, the scene's shadow quality, the landscape's
// terrain and roadways, and the world's entities for finished marks.
TrackMarksWorld& GTrackMarksWorld();

// The two strips of a tank or a motorcycle (one per track or wheel line).
class TrackMarks2 {
public:
  // The strips of the vehicle class: "alphaTracks" and the memory points named by
  // "memoryPointTrack1L"/"...1R" (strip 1) and "memoryPointTrack2L"/"...2R" (strip 2); a strip
  // whose ...L point the model lacks stays invalid and lays nothing, as does every strip of a
  // class without "alphaTracks". They lay "textureTrackFour" when "textureTrackWheel" is true,
  // else (and without the key) "textureTrack".
  void Init(const LODShape* shape, const ParamEntryPtr& cls);
  TrackDraw strips[2];
  Ref<TrackStep> current;
  // One step near the camera with the render transform.
  void Update(const Matrix4P& transform, float deltaT, bool noLandContact, TrackMarksWorld& world);
};

// The four wheel strips of a car: front left, front right, back left, back right.
class TrackMarks4 {
public:
  // The strips of the vehicle class: "alphaTracks" and the memory points named by
  // "memoryPointTrackFLL"/"...FLR" (front left) to "...BRL"/"...BRR" (back right); a strip whose
  // ...L point the model lacks stays invalid and lays nothing, as does every strip of a class
  // without "alphaTracks". They lay "textureTrackFour".
  void Init(const LODShape* shape, const ParamEntryPtr& cls);
  TrackDraw strips[4];
  Ref<TrackStep> current;
  // One step near the camera with the render transform.
  void Update(const Matrix4P& transform, float deltaT, bool noLandContact, TrackMarksWorld& world);

private:
  bool AddSegment(TrackStep* segment, TrackMarksWorld& world);
  void FinishMark(TrackMarksWorld& world);
};
