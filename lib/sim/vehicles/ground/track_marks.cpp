#include "sim/vehicles/ground/track_marks.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/time_values.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "terrain/landscape.hpp"

namespace {

// Marks lie a little above the terrain so that they draw over it.
constexpr float kMarkOffset = 0.02f;
// Mark lifetime (s): a mark merges segments for a tenth of it.
constexpr float kMarkLifetime = 60.0f;
// Four vertices a quad, indexed by 16 bits.
constexpr int kMaxMarkQuads = 65535 / 4;
// The section flag of faces that cast no shadow.
constexpr uint32_t kMarkNoShadow = 0x20;
// The flag of a level drawn in the blended passes: the marks fade through their constant
// colour's alpha, which only those passes blend.
constexpr uint32_t kMarkBlended = 0x100;

float Wrap(float v) { return v - std::floor(v); }

bool MarksHaveMemoryPoint(const LODShape& shape, const char* name) {
  const Shape* memory = shape.MemoryLevel();
  if (!memory || !name || !*name) return false;
  const int i = memory->FindNamedSel(name);
  return i >= 0 && memory->NamedSel(i).Points().Size() > 0;
}

class LandscapeMarksWorld : public TrackMarksWorld {
public:
  float Now() const override { return static_cast<float>(now.Ms()) * 0.001f; }
  bool MarksOn() const override { return !TheScene || TheScene->GetShadowQuality() > 0; }
  float TerrainY(float x, float z) const override { return TheLandscape ? TheLandscape->SurfaceY(x, z, nullptr, nullptr) : 0.0f; }
  float WalkableY(const Vector3& point) const override {
    return TheLandscape ? TheLandscape->RoadSurfaceY(point, nullptr, nullptr) : 0.0f;
  }
  void AddMark(TrackStep* mark) override {
    if (TheLandscape) TheLandscape->GetWorldLink().AddEntity(mark);
  }
};

}  // namespace

TrackMarksWorld& GTrackMarksWorld() {
  static LandscapeMarksWorld world;
  return world;
}

namespace {

// The strips of a holder from the class's "alphaTracks" and memory-point keys ({...L, ...R}
// names per strip): each strip whose ...L point the model has runs from its ...R point (A) to
// its ...L point (B).
void InitStrips(TrackDraw* strips, int count, const char* const (*keys)[2], const LODShape* shape,
                const ParamEntryPtr& cls, int texture) {
  for (int i = 0; i < count; i++) strips[i] = TrackDraw();
  if (!shape || cls.IsNull() || !cls->IsClass()) return;
  const ParamEntryPtr alpha = cls->FindEntry("alphaTracks");
  if (alpha.IsNull()) return;
  const auto name = [&cls](const char* key) -> RStringCT {
    const ParamEntryPtr e = cls->FindEntry(key);
    return e.NotNull() ? e->GetValue() : RStringCT();
  };
  for (int i = 0; i < count; i++) {
    const RStringCT left = name(keys[i][0]);
    if (!MarksHaveMemoryPoint(*shape, left.CStr())) continue;
    const RStringCT right = name(keys[i][1]);
    strips[i].Init(shape->MemoryPoint(right.CStr()), shape->MemoryPoint(left.CStr()), alpha->GetFloat(), texture);
  }
}

}  // namespace

void TrackMarks4::Init(const LODShape* shape, const ParamEntryPtr& cls) {
  static const char* const kKeys[4][2] = {{"memoryPointTrackFLL", "memoryPointTrackFLR"},
                                          {"memoryPointTrackFRL", "memoryPointTrackFRR"},
                                          {"memoryPointTrackBLL", "memoryPointTrackBLR"},
                                          {"memoryPointTrackBRL", "memoryPointTrackBRR"}};
  InitStrips(strips, 4, kKeys, shape, cls, kTrackMarkTextureFour);
}

namespace {

// A new shape of one empty level, drawn blended with the object's constant colour.
Ref<LODShapeWithShadow> NewMarkShape() {
  Ref<LODShapeWithShadow> shape(new LODShapeWithShadow());
  Ref<Shape> level(new Shape());
  shape->AddShape(level.GetRef(), 0.0f);
  shape->AddSpecialFlags(drawflags::kConstantColor | kMarkBlended);
  return shape;
}

}  // namespace

static_assert(kTrackMarkTexture == PreloadedTextureTrack && kTrackMarkTextureFour == PreloadedTextureTrackFour);

TrackStep::TrackStep(float alpha, float now, int textureId)
    : Entity(VehicleTypes().New("#track"), NewMarkShape().GetRef()), fade(alpha), created(now), texture(textureId) {
  SetSimulationPrecision(std::max(0.05f * kMarkLifetime, 0.1f));
  SetConstantColor(Color(1.0f, 1.0f, 1.0f, fade));
}

void TrackStep::BuildShape() {
  LODShape* shape = GetShape();
  Shape* level = shape ? shape->GetLevelLocked(0) : nullptr;
  if (!level) return;
  level->Clear();
  // The face indexes are 16-bit: quads beyond that stay undrawn.
  const int quadCount = std::min(quads.Size(), kMaxMarkQuads);
  if (quadCount == 0) return;
  float vMin = quads[0].v0, vMax = quads[0].v1;
  for (int i = 0; i < quadCount; i++) {
    vMin = std::min(vMin, quads[i].v0);
    vMax = std::max(vMax, quads[i].v1);
  }
  level->Data().uv[0].SetRange(0.0f, vMin, 1.0f, vMax);
  const Vector3 origin = Position();
  const Vector3 up(0.0f, 1.0f, 0.0f);
  FaceData& faces = level->Faces();
  faces.Reserve(quadCount * 10);
  for (int i = 0; i < quadCount; i++) {
    const TrackQuad& q = quads[i];
    // Round the quad: the last edge from A to B, the current one back from B to A.
    const int first = level->AddVertex(q.a0 - origin, up, 0, 0.0f, q.v0);
    level->AddVertex(q.b0 - origin, up, 0, 1.0f, q.v0);
    level->AddVertex(q.b1 - origin, up, 0, 1.0f, q.v1);
    level->AddVertex(q.a1 - origin, up, 0, 0.0f, q.v1);
    const int face = faces.Add({first, first + 1, first + 2, first + 3});
    if (Face::NormalNewell(*level, face).y > 0.0f) Face::Reverse(faces, face);
  }
  ShapeSection section;
  section.texture = GetPreloadedTexture(texture);
  section.special = static_cast<uint32_t>(shape->Special()) | kMarkNoShadow;
  section.end = faces.Bytes();
  level->Sections().Add(section);
  // The shape centres itself on its box: the mark moves by as much, so the marks stay in place.
  const Vector3 centre = shape->BoundingCenter();
  shape->CalculateMinMax(true);
  SetPosition(Position() + (shape->BoundingCenter() - centre));
}

void TrackStep::Simulate(float deltaT, int precision) {
  if (!GTrackMarksWorld().MarksOn()) fade = 0.0f;
  fade -= deltaT / kMarkLifetime;
  if (fade <= 0.05f) {
    fade = 0.0f;
    SetDelete();
  }
  SetConstantColor(Color(1.0f, 1.0f, 1.0f, fade));
  Entity::Simulate(deltaT, precision);
}

void TrackStep::AddQuad(const TrackQuad& quad) {
  quads.Add(quad);
  // The mark's shape is centred on its box: its radius is the farthest point from there.
  Vector3 lo = quad.a0, hi = quad.a0;
  for (const TrackQuad& q : quads) {
    for (const Vector3& p : {q.a0, q.b0, q.a1, q.b1}) {
      lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
  }
  const Vector3 centre = (lo + hi) * 0.5f;
  radius_ = 0.0f;
  for (const TrackQuad& q : quads) {
    for (const Vector3& p : {q.a0, q.b0, q.a1, q.b1}) radius_ = std::max(radius_, p.Distance(centre));
  }
}

void TrackDraw::Init(const Vector3& a, const Vector3& b, float alphaValue, int textureId) {
  pointA = a;
  pointB = b;
  alpha = alphaValue;
  texture = textureId;
  valid = true;
}

void TrackDraw::Edge(const Matrix4P& transform, const TrackMarksWorld& world, Vector3& a, Vector3& b) const {
  a = transform.TransformPoint(pointA);
  b = transform.TransformPoint(pointB);
  a.y = world.TerrainY(a.x, a.z) + kMarkOffset;
  b.y = world.TerrainY(b.x, b.z) + kMarkOffset;
}

void TrackDraw::Advance(const Matrix4P& transform, const TrackMarksWorld& world) {
  if (!valid) return;
  Vector3 a, b;
  Edge(transform, world, a, b);
  if (started) texV += 2.0f * std::sqrt(((a - lastA).SquareSize() + (b - lastB).SquareSize()) * 0.5f);
  lastA = a;
  lastB = b;
}

Ref<TrackStep> TrackDraw::MakeSegment(const Matrix4P& transform, bool force, const TrackMarksWorld& world) {
  if (!valid || !world.MarksOn()) return Ref<TrackStep>();
  Vector3 a, b;
  Edge(transform, world, a, b);
  if (!started) {
    lastA = a;
    lastB = b;
    started = true;
    texV = Wrap(texV);
  }
  const float dA = (lastA - a).SquareSize();
  const float dB = (lastB - b).SquareSize();
  const float d = std::max(dA, dB);
  // A jump of more than 25 m starts the strip anew.
  if (d > 625.0f) {
    lastA = a;
    lastB = b;
  }
  if (!step) {
    if (!(d > 0.04f || (force && d > 0.01f))) return Ref<TrackStep>();
    step = new TrackStep(alpha, world.Now(), texture);
    step->SetPosition((lastA + lastB) * 0.5f);
  }
  const float vNext = texV + 2.0f * std::sqrt((dA + dB) * 0.5f);
  step->quads.Resize(0);
  TrackQuad quad;
  quad.a0 = lastA;
  quad.b0 = lastB;
  quad.a1 = a;
  quad.b1 = b;
  quad.v0 = std::min(texV, vNext);
  quad.v1 = std::max(texV, vNext);
  step->AddQuad(quad);
  if (!(force || d > 1.0f)) return Ref<TrackStep>();
  texV = force && vNext > 1.0f ? Wrap(vNext) : vNext;
  Ref<TrackStep> done = step;
  step = nullptr;
  lastA = a;
  lastB = b;
  return done;
}

namespace {

bool AddMarkSegment(Ref<TrackStep>& current, TrackStep* segment, TrackMarksWorld& world) {
  if (!current) {
    current = segment;
    return false;
  }
  for (const TrackQuad& q : segment->quads) current->AddQuad(q);
  return current->Radius() >= 20.0f || world.Now() - current->created >= 0.1f * kMarkLifetime;
}

void FinishMarkOf(Ref<TrackStep>& current, TrackMarksWorld& world) {
  if (!current) return;
  current->created = world.Now();
  current->BuildShape();
  world.AddMark(current.GetRef());
  current = nullptr;
}

// One step of a holder's strips: `order` is the strips' order in the first pass; the forced
// pass closes them in their own order.
void UpdateStrips(TrackDraw* strips, int count, const int* order, Ref<TrackStep>& current, const Matrix4P& transform,
                  bool noLandContact, TrackMarksWorld& world) {
  Vector3 c(0, 0, 0);
  for (int i = 0; i < count; i++) c += strips[i].Center() * (1.0f / static_cast<float>(count));
  const Vector3 w = transform.TransformPoint(c) + Vector3(0, 0.1f, 0);
  // Off the ground, tipped over, or on a road, bridge or object above the terrain: no marks.
  const bool skip = noLandContact || transform.Orientation().Up().y < 0.3f ||
                    world.WalkableY(w) - world.TerrainY(w.x, w.z) > 0.01f;
  if (skip) {
    for (int i = 0; i < count; i++) strips[i].Advance(transform, world);
    FinishMarkOf(current, world);
    return;
  }
  // Once the mark is full every strip closes its segment into it and the mark is finished.
  for (int k = 0; k < count; k++) {
    Ref<TrackStep> segment = strips[order[k]].MakeSegment(transform, false, world);
    if (segment && AddMarkSegment(current, segment.GetRef(), world)) {
      for (int i = 0; i < count; i++) {
        Ref<TrackStep> last = strips[i].MakeSegment(transform, true, world);
        if (last) AddMarkSegment(current, last.GetRef(), world);
      }
      FinishMarkOf(current, world);
      return;
    }
  }
}

}  // namespace

void TrackMarks4::Update(const Matrix4P& transform, float deltaT, bool noLandContact, TrackMarksWorld& world) {
  (void)deltaT;
  // Front left, back left, front right, back right.
  static const int kOrder[4] = {0, 2, 1, 3};
  UpdateStrips(strips, 4, kOrder, current, transform, noLandContact, world);
}

bool TrackMarks4::AddSegment(TrackStep* segment, TrackMarksWorld& world) { return AddMarkSegment(current, segment, world); }

void TrackMarks4::FinishMark(TrackMarksWorld& world) { FinishMarkOf(current, world); }

void TrackMarks2::Init(const LODShape* shape, const ParamEntryPtr& cls) {
  static const char* const kKeys[2][2] = {{"memoryPointTrack1L", "memoryPointTrack1R"},
                                          {"memoryPointTrack2L", "memoryPointTrack2R"}};
  // Wheeled vehicles of the tracked kind lay the wheels' texture.
  const ParamEntryPtr wheel = cls.NotNull() && cls->IsClass() ? cls->FindEntry("textureTrackWheel") : ParamEntryPtr();
  const bool wheels = wheel.NotNull() && wheel->GetBool();
  InitStrips(strips, 2, kKeys, shape, cls, wheels ? kTrackMarkTextureFour : kTrackMarkTexture);
}

void TrackMarks2::Update(const Matrix4P& transform, float deltaT, bool noLandContact, TrackMarksWorld& world) {
  (void)deltaT;
  static const int kOrder[2] = {0, 1};
  UpdateStrips(strips, 2, kOrder, current, transform, noLandContact, world);
}
