// Roadway surfaces of objects combined with the terrain and the sea: the highest walkable
// surface at or below a point, the highest surface at (x, z), the water surface with
// water-textured roadway faces, the surface of the roadway face under a point and the roadway
// objects around a cell.
//
// Drawing jobs call these with object-loading mode 2: nothing is loaded, refiled, built or
// recalculated then; every posed level lives in an animation context on the caller's stack.

#include <algorithm>
#include <cmath>

#include "model/animation_context.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/geometry/roadway_faces.hpp"
#include "render_base/surface_info.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"

namespace {

// Faces turned less than this towards the up direction (-(up . normal)) are not walkable.
constexpr float kRoadwayFacingUp = 0.1f;
// Level hint bit: every point of the level lies on the terrain.
constexpr uint32_t kLevelOnSurface = 0x100;
// Geography bit of a cell holding an object with a roadway level (read while its list is not
// loaded).
constexpr uint16_t kGeographyRoadway = 0x4000;
constexpr float kNoRoadway = -1e10f;
constexpr float kRoadwayFound = -1000.0f;
constexpr float kSeaCompareHeight = 1.75f;
// Proxies nested deeper than this are not searched (a model naming itself as its own proxy).
constexpr int kMaxRoadwayProxyDepth = 16;

// The roadway level of an object's model when it is loaded, with its planes; null otherwise.
Shape* LoadedRoadway(const Object& object, int* index = nullptr) {
  LODShape* shape = object.GetShape();
  if (!shape) return nullptr;
  const int level = shape->FindRoadwayLevel();
  if (level < 0) return nullptr;
  Shape* roadway = shape->GetLevelLocked(level);
  if (!roadway || !roadway->GetFaces() || !roadway->GetData()) return nullptr;
  // A level read from a binary model comes without planes: they are made on first use.
  if (roadway->FacePlanes().Size() != roadway->NFaces()) roadway->RecalculatePlanes();
  if (roadway->FacePlanes().Size() != roadway->NFaces()) return nullptr;
  if (index) *index = level;
  return roadway;
}

// Whether the object's roadway may be walked on now. Destruction takes the roadway away from a
// fallen tree and a flattened tent only: a destroyed building sinks and squashes through its
// transform, which the roadway follows, and the other kinds keep their shape.
bool IsRoadwayUsable(const Object& object) {
  if (!object.IsDestroyed()) return true;
  const int kind = object.GetDestructionKind();
  return kind != DestructTree && kind != DestructTent;
}

// How far from its position an object's model reaches in its frame: the model's bounding radius
// scaled by the frame's longest axis (a road piece is its 1 m model stretched along its segment).
float FrameReach(const Matrix4P& transform, float radius) {
  float mean2, bound2;
  transform.Orientation().ScaleStatistics(mean2, bound2);
  return radius * std::sqrt(bound2);
}

bool LiesOnTerrain(const Shape& roadway) { return (roadway.AndHint() & kLevelOnSurface) != 0; }

// The face world gradient from a model gradient (gx, gz) and a model-to-world orientation.
void RotateGradient(const Matrix3& orientation, float& dX, float& dZ) {
  const Vector3 n = orientation * Vector3(-dX, 1.0f, -dZ);
  if (std::fabs(n.y) > 0.01f) {
    dX = -n.x / n.y;
    dZ = -n.z / n.y;
  } else {
    dX = dZ = 0.0f;
  }
}

// Calls f(face offset, face index, section index) for every face of the level, section by section.
template <class F>
void ForEachSectionFace(const Shape& level, F&& f) {
  const FaceData& faces = *level.GetFaces();
  int index = 0;
  for (int s = 0; s < level.NSections(); s++) {
    const ShapeSection& section = level.Sections()[s];
    for (int o = section.beg; o < section.end; o = faces.Next(o), index++) f(o, index, s);
  }
}

// A level posed for one query: the object's animation of it in a context on the stack.
class PosedRoadway {
public:
  PosedRoadway(Object& object, int level, const Shape& roadway)
      : object_(object), level_(level), roadway_(roadway),
        context_(object.GetVisualState(), object.Transform()) {
    object_.Animate(context_, level_, false, &object_, 0.0f);
  }
  ~PosedRoadway() { object_.Deanimate(level_, false); }
  PosedRoadway(const PosedRoadway&) = delete;
  PosedRoadway& operator=(const PosedRoadway&) = delete;

  const AutoArray<Vector3>& Positions() const {
    return context_.IsActive() ? context_.Positions() : roadway_.GetData()->positions;
  }
  const AutoArray<Plane>& Planes() const { return context_.Planes(roadway_); }
  const ShapeSection& Section(int s) const { return context_.Section(roadway_, s); }

private:
  Object& object_;
  int level_;
  const Shape& roadway_;
  AnimationContext context_;
};

// Calls f(proxy, placed, inverse of placed, point in the proxy's space) for the proxies of the
// object's roadway level that carry a roadway of their own, placed by their current transform in
// the object's model space. Proxies whose section the posed level hides, whose transform is
// degenerate or whose roadway does not reach over the point in x and z are passed over.
template <class F>
void ForEachDeckProxy(const Object& object, int level, const Shape& roadway, const PosedRoadway& posed,
                      const Vector3& point, F&& f) {
  EntityType* type = object.GetEntityType();
  const int proxies = type ? type->ProxyCount(level) : 0;
  for (int i = 0; i < proxies; i++) {
    Object* proxy = type->ProxyObject(level, i);
    const Shape* deck = proxy ? LoadedRoadway(*proxy) : nullptr;
    if (!deck) continue;
    const int section = type->ProxySection(level, i);
    if (section >= 0 && section < roadway.NSections() &&
        (posed.Section(section).special & drawflags::kSectionHidden) != 0) {
      continue;
    }
    const Matrix4P placed = object.GetProxyTransform(level, i, proxy->Transform(), M4Identity);
    const Matrix3& m = placed.Orientation();
    if (std::fabs(m.Aside().DotProduct(m.Up().CrossProduct(m.Direction()))) < 0.001f) continue;
    Matrix4P inverse;
    inverse.SetInvertGeneral(placed);
    const Vector3 inner = inverse.TransformPoint(point);
    if (inner.x < deck->Min().x || inner.x > deck->Max().x || inner.z < deck->Min().z || inner.z > deck->Max().z) {
      continue;
    }
    f(*proxy, placed, inverse, inner);
  }
}

}  // namespace

void Landscape::RoadwayBest::WorldGradient(float& gx, float& gz) const {
  gx = dX;
  gz = dZ;
  if (rotateBy) RotateGradient(rotation, gx, gz);
}

template <class F>
void Landscape::ForEachRoadwayCellObject(const Vector3& position, int mode, F&& f) const {
  if (mode != 2) RefileMovingObjects();
  int x0, z0, x1, z1;
  GetObjectGridRange(position, position, 0.0f, x0, z0, x1, z1);
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull* list = ListSlot(x, z);
      const bool statics = list ? list->GetRoadwayCount() > 0 : (GetGeography(x, z) & kGeographyRoadway) != 0;
      // Registered entities (ships, trailers) carry roadways of their own.
      const bool moving = list && list->Moving().Size() > 0;
      if (!statics && !moving) continue;
      if (statics) {
        ObjectListUsed used = const_cast<Landscape*>(this)->UseObjects(x, z, mode);
        if (ObjectListFull* cell = used.GetList()) {
          for (int i = 0; i < cell->Size(); i++) f(cell->Get(i));
        }
      }
      if (moving) {
        for (const OLinkObject& link : list->Moving()) {
          if (Object* o = link.GetLink()) f(o);
        }
      }
    }
  }
}

void Landscape::TestObjectRoadway(Object* object, const Matrix4P& transform, const Vector3& position, float terrainY,
                                  float terrainDX, float terrainDZ, RoadwayBest& best, int depth) const {
  int index = -1;
  Shape* roadway = object ? LoadedRoadway(*object, &index) : nullptr;
  if (!roadway) return;
  LODShape* shape = object->GetShape();
  const float dx = transform.Position().x - position.x, dz = transform.Position().z - position.z;
  const float radius = FrameReach(transform, shape->BoundingSphere());
  if (dx * dx + dz * dz > radius * radius) return;
  if (!IsRoadwayUsable(*object)) return;
  Matrix4P inverse;
  inverse.SetInvertGeneral(transform);
  const Vector3 local = inverse.TransformPoint(position);
  const bool onTerrain = LiesOnTerrain(*roadway);
  const Vector3 up = inverse.Rotate(Vector3(0.0f, 1.0f, 0.0f));
  if (local.x >= roadway->Min().x && local.x <= roadway->Max().x && local.z >= roadway->Min().z &&
      local.z <= roadway->Max().z) {
    PosedRoadway posed(*object, index, *roadway);
    const AutoArray<Vector3>& positions = posed.Positions();
    const AutoArray<Plane>& planes = posed.Planes();
    ForEachSectionFace(*roadway, [&](int offset, int face, int section) {
      if (face >= planes.Size()) return;
      const Plane& plane = planes[face];
      if (-up.DotProduct(plane.normal) < kRoadwayFacingUp) return;
      float h, gx, gz;
      if (!FaceContainsXZ(FacePolygon(*roadway->GetFaces(), offset), positions, plane, local, &h, &gx, &gz)) return;
      const ShapeSection& s = posed.Section(section);
      if (onTerrain) {
        if (terrainY < best.height) return;
        best.height = terrainY;
        best.point = Vector3(position.x, terrainY, position.z);
        best.dX = terrainDX;
        best.dZ = terrainDZ;
        best.rotateBy = nullptr;
      } else {
        const Vector3 world = transform.TransformPoint(Vector3(local.x, h, local.z));
        if (world.y < best.height || world.y > position.y) return;
        best.height = world.y;
        best.point = world;
        best.dX = gx;
        best.dZ = gz;
        best.rotateBy = object;
        best.rotation = transform.Orientation();
      }
      best.texture = s.texture.GetRef();
      best.surface = s.GetSurfaceInfo();
      best.standOn = object;
    });
  }

  // Proxies of the roadway level: the query repeats in the object's model space.
  EntityType* type = object->GetEntityType();
  const int proxies = type && depth < kMaxRoadwayProxyDepth ? type->ProxyCount(index) : 0;
  for (int i = 0; i < proxies; i++) {
    Object* proxy = type->ProxyObject(index, i);
    if (!proxy || !LoadedRoadway(*proxy)) continue;
    const Matrix4P& placed = proxy->Transform();
    if (placed.Orientation().Scale2() < 0.001f) continue;
    RoadwayBest inner;
    inner.height = best.height > kRoadwayFound ? inverse.TransformPoint(best.point).y : kNoRoadway;
    const Vector3 innerTerrain = inverse.Rotate(Vector3(-terrainDX, 1.0f, -terrainDZ));
    const float tdx = std::fabs(innerTerrain.y) > 0.01f ? -innerTerrain.x / innerTerrain.y : 0.0f;
    const float tdz = std::fabs(innerTerrain.y) > 0.01f ? -innerTerrain.z / innerTerrain.y : 0.0f;
    const float innerTerrainY = inverse.TransformPoint(Vector3(position.x, terrainY, position.z)).y;
    const float before = inner.height;
    TestObjectRoadway(proxy, placed, local, innerTerrainY, tdx, tdz, inner, depth + 1);
    if (!(inner.height > before) || inner.standOn != proxy) continue;
    const Vector3 world = transform.TransformPoint(inner.point);
    if (world.y < best.height) continue;
    best.height = world.y;
    best.point = world;
    best.dX = inner.dX;
    best.dZ = inner.dZ;
    if (inner.rotateBy) RotateGradient(inner.rotation, best.dX, best.dZ);
    best.rotateBy = object;
    best.rotation = transform.Orientation();
    best.texture = inner.texture;
    best.surface = inner.surface;
    best.standOn = object;
  }
}

float Landscape::RoadSurfaceY(const Vector3& position, float* dX, float* dZ, Texture** texture, int mode,
                              Object** standOn, const Object* ignore, SurfaceInfo** surface) const {
  float tdx = 0.0f, tdz = 0.0f;
  Texture* terrainTexture = nullptr;
  const float terrainY = SurfaceYWithGradient(position.x, position.z, &tdx, &tdz, texture ? &terrainTexture : nullptr);
  RoadwayBest best;
  ForEachRoadwayCellObject(position, mode, [&](Object* o) {
    if (o != ignore) TestObjectRoadway(o, o->Transform(), position, terrainY, tdx, tdz, best);
  });
  if (best.height >= kRoadwayFound && best.height >= terrainY) {
    if (dX || dZ) {
      float gx, gz;
      best.WorldGradient(gx, gz);
      if (dX) *dX = gx;
      if (dZ) *dZ = gz;
    }
    if (texture) *texture = best.texture;
    if (standOn) *standOn = best.standOn;
    if (surface) *surface = best.surface;
    return best.height;
  }
  if (dX) *dX = tdx;
  if (dZ) *dZ = tdz;
  if (texture) *texture = terrainTexture;
  if (standOn) *standOn = nullptr;
  if (surface) *surface = GetSurface(position.x, position.z);
  return terrainY;
}

float Landscape::RoadSurfaceY(const Vector3& position, float* dX, float* dZ) const {
  return RoadSurfaceY(position, dX, dZ, nullptr, 0, nullptr, nullptr);
}

float Landscape::HighestRoadSurfaceY(float x, float z, float* dX, float* dZ, Texture** texture, int mode,
                                     const Object* ignore) const {
  float tdx = 0.0f, tdz = 0.0f;
  Texture* terrainTexture = nullptr;
  const float terrainY = SurfaceYWithGradient(x, z, &tdx, &tdz, texture ? &terrainTexture : nullptr);
  const Vector3 position(x, terrainY, z);
  float best = kNoRoadway, gx = 0.0f, gz = 0.0f;
  Texture* bestTexture = nullptr;
  ForEachRoadwayCellObject(position, mode, [&](Object* o) {
    int index = -1;
    Shape* roadway = o != ignore ? LoadedRoadway(*o, &index) : nullptr;
    if (!roadway) return;
    const Matrix4P& transform = o->Transform();
    const float ox = transform.Position().x - x, oz = transform.Position().z - z;
    const float radius = FrameReach(transform, o->GetShape()->BoundingSphere());
    if (ox * ox + oz * oz > radius * radius) return;
    Matrix4P inverse;
    inverse.SetInvertGeneral(transform);
    const Vector3 local = inverse.TransformPoint(position);
    const Vector3 up = inverse.Rotate(Vector3(0.0f, 1.0f, 0.0f));
    const bool onTerrain = LiesOnTerrain(*roadway);
    PosedRoadway posed(*o, index, *roadway);
    const AutoArray<Plane>& planes = posed.Planes();
    // The object's highest face in model space first.
    float top = kNoRoadway, fx = 0.0f, fz = 0.0f;
    Texture* topTexture = nullptr;
    ForEachSectionFace(*roadway, [&](int offset, int face, int section) {
      if (face >= planes.Size() || -up.DotProduct(planes[face].normal) < kRoadwayFacingUp) return;
      float h, hx, hz;
      if (!FaceContainsXZ(FacePolygon(*roadway->GetFaces(), offset), posed.Positions(), planes[face], local, &h,
                          &hx, &hz)) {
        return;
      }
      if (h <= top) return;
      top = h;
      fx = hx;
      fz = hz;
      topTexture = posed.Section(section).texture.GetRef();
    });
    if (top <= kNoRoadway) return;
    if (onTerrain) {
      const float y = terrainY + top;
      if (y < best) return;
      best = y;
      gx = tdx;
      gz = tdz;
    } else {
      const float y = transform.TransformPoint(Vector3(local.x, top, local.z)).y;
      if (!(y > best)) return;
      best = y;
      gx = fx;
      gz = fz;
    }
    bestTexture = topTexture;
  });
  if (best >= kRoadwayFound && best >= terrainY) {
    if (dX) *dX = gx;
    if (dZ) *dZ = gz;
    if (texture) *texture = bestTexture;
    return best;
  }
  if (dX) *dX = tdx;
  if (dZ) *dZ = tdz;
  if (texture) *texture = terrainTexture;
  return terrainY;
}

float Landscape::RaiseToWaves(float x, float z, float y, float* dX, float* dZ, Texture** texture) const {
  if (y < kSeaCompareHeight && MaxSeaSurfaceY() > y) {
    const float s = WaveSurfaceY(x, z);
    if (s > y) {
      if (dX) *dX = 0.0f;
      if (dZ) *dZ = 0.0f;
      if (texture) *texture = GetSeaTexture();
      return s;
    }
  }
  return y;
}

float Landscape::RoadSurfaceYAboveWater(const Vector3& position, float* dX, float* dZ, Texture** texture, int mode,
                                        const Object* ignore) const {
  const float y = RoadSurfaceY(position, dX, dZ, texture, mode, nullptr, ignore);
  return RaiseToWaves(position.x, position.z, y, dX, dZ, texture);
}

float Landscape::RoadSurfaceYAboveWaterXZ(float x, float z, float* dX, float* dZ, Texture** texture, int mode,
                                          const Object* ignore) const {
  const float y = HighestRoadSurfaceY(x, z, dX, dZ, texture, mode, ignore);
  return RaiseToWaves(x, z, y, dX, dZ, texture);
}

float Landscape::WaterSurfaceY(const Vector3& position) const {
  float s = WaveSurfaceY(position.x, position.z);
  ForEachRoadwayCellObject(position, 0, [&](Object* o) {
    int index = -1;
    Shape* roadway = LoadedRoadway(*o, &index);
    if (!roadway) return;
    const Matrix4P& transform = o->Transform();
    const float ox = transform.Position().x - position.x, oz = transform.Position().z - position.z;
    const float radius = FrameReach(transform, o->GetShape()->BoundingSphere());
    if (ox * ox + oz * oz > radius * radius) return;
    auto isWater = [](const ShapeSection& section) {
      const SurfaceInfo* surface = section.GetSurfaceInfo();
      return surface && surface->IsWater();
    };
    bool anyWater = false;
    for (const ShapeSection& section : roadway->Sections()) anyWater = anyWater || isWater(section);
    if (!anyWater) return;
    Matrix4P inverse;
    inverse.SetInvertGeneral(transform);
    const Vector3 local = inverse.TransformPoint(position);
    const Vector3 up = inverse.Rotate(Vector3(0.0f, 1.0f, 0.0f));
    const bool onTerrain = LiesOnTerrain(*roadway);
    PosedRoadway posed(*o, index, *roadway);
    const AutoArray<Plane>& planes = posed.Planes();
    ForEachSectionFace(*roadway, [&](int offset, int face, int section) {
      if (!isWater(posed.Section(section))) return;
      if (face >= planes.Size() || -up.DotProduct(planes[face].normal) < kRoadwayFacingUp) return;
      float h;
      if (!FaceContainsXZ(FacePolygon(*roadway->GetFaces(), offset), posed.Positions(), planes[face], local, &h)) {
        return;
      }
      s = std::max(s, onTerrain ? SurfaceY(position.x, position.z)
                                : transform.TransformPoint(Vector3(local.x, h, local.z)).y);
    });
  });
  return s;
}

SurfaceInfo* Landscape::RoadwaySurfaceAt(const AutoArray<Object*>& objects, const Vector3& position) const {
  for (Object* o : objects) {
    int index = -1;
    Shape* roadway = o ? LoadedRoadway(*o, &index) : nullptr;
    if (!roadway) continue;
    LODShape* shape = o->GetShape();
    const Matrix4P& transform = o->Transform();
    const float ox = transform.Position().x - position.x, oz = transform.Position().z - position.z;
    const float radius = FrameReach(transform, shape->BoundingSphere());
    if (ox * ox + oz * oz > radius * radius) continue;
    Matrix4P inverse;
    inverse.SetInvertGeneral(transform);
    const Vector3 local = inverse.TransformPoint(position);
    const bool onTerrain = LiesOnTerrain(*roadway);
    const FaceData& faces = *roadway->GetFaces();
    const AutoArray<Plane>& planes = roadway->FacePlanes();
    const AutoArray<Vector3>& positions = roadway->GetData()->positions;
    SurfaceInfo* found = nullptr;
    auto test = [&](int offset, int face, int section) {
      if (found || face >= planes.Size()) return;
      float h;
      if (!FaceContainsXZ(FacePolygon(faces, offset), positions, planes[face], local, &h)) return;
      if (!onTerrain && h > local.y + 1.5f) return;
      found = roadway->Sections()[section].GetSurfaceInfo();
    };
    if (o->GetLevelDeformKind(index) != 0) {
      ForEachSectionFace(*roadway, test);
    } else if (RoadwayFaces* tree = shape->GetRoadwayFaces()) {
      const float x0 = local.x, x1 = local.x + 0.0001f, z0 = local.z, z1 = local.z + 0.0001f;
      tree->Tree().ForEachNear(x0, x1, z0, z1, [&](const RoadwayFace& item) {
        // Rectangles that only touch do not count.
        if (std::max(x0, item.xMin) < std::min(x1, item.xMax) && std::max(z0, item.zMin) < std::min(z1, item.zMax)) {
          test(item.offset, item.index, item.section);
        }
      });
    }
    if (found) return found;
  }
  return nullptr;
}

void Landscape::CollectRoadwayObjects(int cx, int cz, AutoArray<Object*>& out) const {
  const int n = GetObjectGridSize();
  for (int z = std::max(cz - 1, 0); z <= std::min(cz + 1, n - 1); z++) {
    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, n - 1); x++) {
      const ObjectListFull* list = ListSlot(x, z);
      if (!list || list->GetRoadwayCount() == 0) continue;
      for (int i = 0; i < list->Size(); i++) {
        Object* o = list->Get(i);
        if (ObjectListFull::IsRoadwayCapable(*o)) out.Add(o);
      }
    }
  }
}

float Landscape::ObjectRoadwayOver(Object* object, const Vector3& point) const {
  constexpr float kNone = -100.0f;
  constexpr float kBelow = 0.3f, kAbove = 2.0f;
  if (!object) return kNone;
  Matrix4P inverse;
  inverse.SetInvertGeneral(object->Transform());
  const Vector3 low = inverse.TransformPoint(point - Vector3(0.0f, kBelow, 0.0f));
  const Vector3 high = inverse.TransformPoint(point + Vector3(0.0f, kAbove, 0.0f));
  const float h = EntityRoadwayHeight(object, low, high, nullptr, nullptr, nullptr);
  return h <= kNone ? kNone : h - kBelow;
}

float Landscape::EntityRoadwayHeight(Object* entity, const Vector3& point, const Vector3& upper, float* dX, float* dZ,
                                     SurfaceInfo** surface) const {
  constexpr float kNoDeck = -100.0f;
  constexpr float kFacingTolerance = 0.0001f;
  int index = -1;
  Shape* roadway = entity ? LoadedRoadway(*entity, &index) : nullptr;
  if (!roadway) return kNoDeck;
  const Matrix4P& transform = entity->Transform();
  const Vector3 worldPoint = transform.TransformPoint(point);
  PosedRoadway posed(*entity, index, *roadway);
  const AutoArray<Plane>& planes = posed.Planes();
  const FaceData& faces = *roadway->GetFaces();
  float best = -1e10f, gx = 0.0f, gz = 0.0f;
  SurfaceInfo* bestSurface = nullptr;
  if (LiesOnTerrain(*roadway)) {
    // The faces follow the terrain: the smallest rise of the terrain over the point not below
    // -1 m wins.
    float lowest = 1e10f;
    ForEachSectionFace(*roadway, [&](int offset, int face, int section) {
      if (face >= planes.Size() || planes[face].normal.y > -kFacingTolerance) return;
      if (!FaceContainsXZ(FacePolygon(faces, offset), posed.Positions(), planes[face], point)) return;
      float tdx, tdz;
      const float rise = SurfaceYWithGradient(worldPoint.x, worldPoint.z, &tdx, &tdz) - worldPoint.y;
      if (rise < -1.0f || rise >= lowest) return;
      lowest = rise;
      gx = tdx;
      gz = tdz;
      bestSurface = posed.Section(section).GetSurfaceInfo();
    });
    if (!(lowest < 1000.0f)) return kNoDeck;
    if (dX) *dX = gx;
    if (dZ) *dZ = gz;
    if (surface) *surface = bestSurface;
    return lowest;
  }
  // The highest face facing up over the point between it and the upper point.
  auto test = [&](int offset, int face, int section) {
    if (face >= planes.Size() || planes[face].normal.y > -kFacingTolerance) return;
    float h;
    if (!FaceContainsXZ(FacePolygon(faces, offset), posed.Positions(), planes[face], point, &h)) return;
    if (h < point.y || h > upper.y || h <= best) return;
    best = h;
    GradientFromNormal(transform.Rotate(planes[face].normal), gx, gz);
    bestSurface = posed.Section(section).GetSurfaceInfo();
  };
  LODShape* shape = entity->GetShape();
  if (entity->GetLevelDeformKind(index) != 0) {
    ForEachSectionFace(*roadway, test);
  } else if (RoadwayFaces* tree = shape->GetRoadwayFaces()) {
    constexpr float kNear = 0.01f;
    tree->Tree().ForEachNear(point.x - kNear, point.x + kNear, point.z - kNear, point.z + kNear,
                             [&](const RoadwayFace& item) { test(item.offset, item.index, item.section); });
  }
  float bestWorld = best > -1e9f ? transform.TransformPoint(Vector3(point.x, best, point.z)).y : -1e10f;
  // Decks that are proxies of the entity's type, in their own frames.
  ForEachDeckProxy(*entity, index, *roadway, posed, point,
                   [&](Object& proxy, const Matrix4P& placed, const Matrix4P& inverse, const Vector3& inner) {
                     float px = 0.0f, pz = 0.0f;
                     SurfaceInfo* ps = nullptr;
                     const float relative =
                         ProxyDeckHeight(proxy, inner, inverse.TransformPoint(upper), px, pz, ps, 1);
                     if (relative <= -100.0f) return;
                     // The proxy's face in the entity's model space, then in the world.
                     const Vector3 face = placed.TransformPoint(Vector3(inner.x, inner.y + relative, inner.z));
                     const float world = transform.TransformPoint(face).y;
                     if (world <= bestWorld) return;
                     bestWorld = world;
                     RotateGradient(transform.Orientation() * placed.Orientation(), px, pz);
                     gx = px;
                     gz = pz;
                     bestSurface = ps;
                   });
  if (bestWorld < -1000.0f) return kNoDeck;
  if (dX) *dX = gx;
  if (dZ) *dZ = gz;
  if (surface) *surface = bestSurface;
  return bestWorld - worldPoint.y;
}

float Landscape::ProxyDeckHeight(Object& proxy, const Vector3& point, const Vector3& upper, float& dX, float& dZ,
                                 SurfaceInfo*& surface, int depth) const {
  // The proxy's faces in its model space (no terrain) and those of its own proxies: the highest
  // face facing up between the two points, relative to the point; -100 for none.
  int index = -1;
  Shape* roadway = LoadedRoadway(proxy, &index);
  if (!roadway) return -100.0f;
  PosedRoadway posed(proxy, index, *roadway);
  const AutoArray<Plane>& planes = posed.Planes();
  float best = -1e10f;
  ForEachSectionFace(*roadway, [&](int offset, int face, int section) {
    if (face >= planes.Size() || planes[face].normal.y > -0.0001f) return;
    float h, hx, hz;
    if (!FaceContainsXZ(FacePolygon(*roadway->GetFaces(), offset), posed.Positions(), planes[face], point, &h, &hx,
                        &hz)) {
      return;
    }
    if (h < point.y || h > upper.y || h <= best) return;
    best = h;
    dX = hx;
    dZ = hz;
    surface = posed.Section(section).GetSurfaceInfo();
  });
  if (depth < kMaxRoadwayProxyDepth) {
    ForEachDeckProxy(proxy, index, *roadway, posed, point,
                     [&](Object& inner, const Matrix4P& placed, const Matrix4P& inverse, const Vector3& at) {
                       float px = 0.0f, pz = 0.0f;
                       SurfaceInfo* ps = nullptr;
                       const float relative =
                           ProxyDeckHeight(inner, at, inverse.TransformPoint(upper), px, pz, ps, depth + 1);
                       if (relative <= -100.0f) return;
                       const float h = placed.TransformPoint(Vector3(at.x, at.y + relative, at.z)).y;
                       if (h <= best) return;
                       best = h;
                       RotateGradient(placed.Orientation(), px, pz);
                       dX = px;
                       dZ = pz;
                       surface = ps;
                     });
  }
  return best > -1e9f ? best - point.y : -100.0f;
}
