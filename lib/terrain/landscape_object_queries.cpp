// Object queries over the grid: a moving object's first collision, the free space of a box,
// vehicles on a collision course, lines of sight through the objects of a cell and the objects
// containing a point. Each picks its cells, prunes them and their objects by bounds first and
// then tests the objects' convex components.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "entity/collision_buffer.hpp"
#include "model/convex_component.hpp"
#include "model/geometry/convex_sweep.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_queries.hpp"
#include "terrain/object_segment_query.hpp"

namespace {

// The share of a vehicle's radius the collision prediction keeps clear, and the closing speed
// (m/s) at which the whole margin is added.
constexpr float kPredictRadiusShare = 0.8f;
constexpr float kPredictFullSpeed = 10.0f;
// Bullet penetration: a sum of resistance x length this large stops the bullet.
constexpr float kPenetrationStop = 200.0f;
// Log transparencies at or below this block a line of sight at once; products at or below the
// second let nothing through.
constexpr float kOpaqueLogTransparency = -9.0f;
constexpr float kBlockedLogTransmission = -4.6f;
// Spatial queries widen their reach by this (the largest object sticking out of its cell).
constexpr float kQueryMargin = 25.0f;

// The level a moving or colliding object shows now: its pose's level, else its geometry.
int CollisionLevel(const Object& object) {
  LODShape* shape = object.GetShape();
  if (!shape) return -1;
  return object.UseAlternativeLevel() ? object.GetAlternativeLevel() : shape->FindGeometryLevel();
}

// The loaded level with its planes and up-to-date components; null otherwise.
Shape* PreparedLevel(const Object& object, int level, ConvexComponents*& components) {
  LODShape* shape = object.GetShape();
  components = nullptr;
  if (!shape || level < 0) return nullptr;
  Shape* shapeLevel = shape->GetLevelLocked(level);
  if (!shapeLevel || !shapeLevel->GetData()) return nullptr;
  components = shape->GetConvexComponents(level);
  if (!components) return nullptr;
  if (shapeLevel->FacePlanes().Size() != shapeLevel->NFaces()) shapeLevel->RecalculatePlanes();
  components->Update(*shapeLevel);
  return shapeLevel;
}

bool PassedOverByQueries(const Object& object) {
  return object.GetKind() == KindTemporary || object.GetKind() == KindTemporaryEntity;
}

// Widens [lo, hi] to hold p.
void Extend(Vector3& lo, Vector3& hi, const Vector3& p) {
  lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
  hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

// The extent, in the query frame, of the part of a convex component (planes pointing inwards,
// in model space) inside the box [boxLo, boxHi] of the query frame; false when they share no
// volume. Every corner of that part is a point of the component inside the box or a corner of
// one of the box's faces cut down to the component.
bool ComponentExtentInBox(const ConvexComponent& component, const Shape& level, const Matrix4P& toQuery,
                          const Matrix4P& toModel, const Vector3& boxLo, const Vector3& boxHi, Vector3& lo,
                          Vector3& hi) {
  constexpr float kEpsilon = 1e-4f;
  lo = Vector3(1e30f, 1e30f, 1e30f);
  hi = Vector3(-1e30f, -1e30f, -1e30f);
  const AutoArray<Vector3>& positions = level.GetData()->positions;
  const IndexSelection& points = component.Points();
  for (int i = 0; i < points.Size(); i++) {
    const int v = points[i];
    if (v < 0 || v >= positions.Size()) continue;
    const Vector3 q = toQuery.TransformPoint(positions[v]);
    if (q.x >= boxLo.x - kEpsilon && q.x <= boxHi.x + kEpsilon && q.y >= boxLo.y - kEpsilon &&
        q.y <= boxHi.y + kEpsilon && q.z >= boxLo.z - kEpsilon && q.z <= boxHi.z + kEpsilon) {
      Extend(lo, hi, q);
    }
  }
  const AutoArray<Plane>& planes = level.FacePlanes();
  std::vector<Vector3> polygon, clipped;
  for (int axis = 0; axis < 3; axis++) {
    for (int side = 0; side < 2; side++) {
      // The face of the box at boxLo or boxHi along the axis, in model space.
      polygon.clear();
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& c : corners) {
        float p[3];
        p[axis] = side ? boxHi[axis] : boxLo[axis];
        p[u] = c[0] != 0.0f ? boxHi[u] : boxLo[u];
        p[w] = c[1] != 0.0f ? boxHi[w] : boxLo[w];
        polygon.push_back(toModel.TransformPoint(Vector3(p[0], p[1], p[2])));
      }
      for (int f = 0; f < component.NFaces() && !polygon.empty(); f++) {
        const Plane& plane = component.GetPlane(planes, f);
        clipped.clear();
        for (size_t i = 0; i < polygon.size(); i++) {
          const Vector3& a = polygon[i];
          const Vector3& b = polygon[(i + 1) % polygon.size()];
          const float da = plane.normal.DotProduct(a) + plane.d;
          const float db = plane.normal.DotProduct(b) + plane.d;
          if (da >= 0.0f) clipped.push_back(a);
          if ((da >= 0.0f) != (db >= 0.0f)) clipped.push_back(a + (b - a) * (da / (da - db)));
        }
        polygon.swap(clipped);
      }
      for (const Vector3& p : polygon) Extend(lo, hi, toQuery.TransformPoint(p));
    }
  }
  // Clamped to the box against rounding.
  lo = Vector3(std::max(lo.x, boxLo.x), std::max(lo.y, boxLo.y), std::max(lo.z, boxLo.z));
  hi = Vector3(std::min(hi.x, boxHi.x), std::min(hi.y, boxHi.y), std::min(hi.z, boxHi.z));
  return lo.x < hi.x && lo.y < hi.y && lo.z < hi.z;
}

// Whether the texture is the core black texture ("CfgCoreData" >> "textureBlack"), whose faces
// bullets pass.
bool IsCoreBlackTexture(const Texture* texture) {
  if (!texture) return false;
  ParamEntryPtr core = MainConfig().FindEntry("CfgCoreData");
  ParamEntryPtr black = core ? core->FindEntry("textureBlack") : ParamEntryPtr();
  if (!black || black->IsClass()) return false;
  std::string name = black->GetValue().CStr();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !name.empty() && name == texture->GetName().CStr();
}

// The visiting order of a cell: its objects, then the registered entities filed in it.
template <class F>
void ForCellObjects(const ObjectListFull& cell, F&& f) {
  for (int i = 0; i < cell.Size(); i++) f(cell.Get(i));
  for (const OLinkObject& link : cell.Moving()) {
    if (Object* o = link.GetLink()) f(o);
  }
}

}  // namespace

bool SphereTouchesBox(const Vector3& point, const Vector3& boxMax, const Vector3& boxMin, float radius) {
  const Vector3 centre = (boxMax + boxMin) * 0.5f;
  const Vector3 half = (boxMax - boxMin) * 0.5f;
  auto excess = [](float p, float c, float h) { return std::max(std::fabs(p - c) - h, 0.0f); };
  const float ex = excess(point.x, centre.x, half.x), ey = excess(point.y, centre.y, half.y);
  const float ez = excess(point.z, centre.z, half.z);
  return ex * ex + ey * ey + ez * ez <= radius * radius;
}

bool SegmentIntersectsBox(const Vector3& boxMin, const Vector3& boxMax, const Vector3& start, const Vector3& end) {
  const Vector3 c = (boxMin + boxMax) * 0.5f;
  const Vector3 e = (boxMax - boxMin) * 0.5f;
  const Vector3 m = (start + end) * 0.5f - c;
  const Vector3 h = (end - start) * 0.5f;
  const float ax = std::fabs(h.x), ay = std::fabs(h.y), az = std::fabs(h.z);
  if (std::fabs(m.x) > e.x + ax || std::fabs(m.y) > e.y + ay || std::fabs(m.z) > e.z + az) return false;
  // The three cross products of the segment's direction with the box axes.
  if (std::fabs(m.y * h.z - m.z * h.y) > e.y * az + e.z * ay) return false;
  if (std::fabs(m.z * h.x - m.x * h.z) > e.x * az + e.z * ax) return false;
  if (std::fabs(m.x * h.y - m.y * h.x) > e.x * ay + e.y * ax) return false;
  return true;
}

void GradientFromNormal(const Vector3& normal, float& dX, float& dZ) {
  if (std::fabs(normal.y) <= 0.01f) {
    dX = dZ = 0.0f;
    return;
  }
  dX = -normal.x / normal.y;
  dZ = -normal.z / normal.y;
}

void Landscape::ObjectCellRange(const Vector3& centre, float radius, int& x0, int& z0, int& x1, int& z1) const {
  const Vector3 lo(centre.x - radius, centre.y, centre.z - radius);
  const Vector3 hi(centre.x + radius, centre.y, centre.z + radius);
  ObjectCellOf(lo, x0, z0);
  ObjectCellOf(hi, x1, z1);
}

float Landscape::FindFirstObjectCollision(Vector3& contact, const MovingObjectQuery& query) const {
  float best = 1.0f;
  const Vector3 from = query.frame.Position();
  contact = from + query.offset;
  Object* mover = query.object;
  const int level = mover ? CollisionLevel(*mover) : -1;
  ConvexComponents* moverComponents = nullptr;
  Shape* moverLevel = mover ? PreparedLevel(*mover, level, moverComponents) : nullptr;
  if (!moverLevel) return best;
  RefileMovingObjects();
  const Vector3 to = from + query.offset;
  const float scale = std::sqrt(query.frame.Orientation().Scale2());
  const float radius = scale * mover->GetShape()->BoundingSphere();
  int x0, z0, x1, z1;
  GetObjectGridRange(to, from, radius, x0, z0, x1, z1);
  const float age = mover->VisualStateAge(*mover->GetVisualState());
  Matrix4P inverseFrame;
  inverseFrame.SetInvertScaled(query.frame);
  const Vector3 moveInB = inverseFrame.Rotate(query.offset);
  const Vector3 segment = to - from;
  const float segmentLength2 = segment.SquareSize();
  auto test = [&](Object* other) {
    if (other == mover || !other->GetShape() || PassedOverByQueries(*other)) return;
    if (query.ignoreStatic && other->IsStatic()) return;
    if (!other->IsObstacle() || other->IsHidden()) return;
    const int otherLevel = CollisionLevel(*other);
    ConvexComponents* otherComponents = nullptr;
    Shape* levelA = PreparedLevel(*other, otherLevel, otherComponents);
    if (!levelA) return;
    const ObjectVisualState& state = other->GetVisualStateAtAge(age);
    // The other's bounding sphere against the swept sphere of the mover.
    const float reach = radius + state.Scale() * other->GetShape()->BoundingSphere();
    const float s =
        segmentLength2 > 0.0f ? std::clamp((state.Position() - from).DotProduct(segment) / segmentLength2, 0.0f, 1.0f)
                              : 0.0f;
    if ((from + segment * s - state.Position()).SquareSize() > reach * reach) return;
    const Matrix4P toB = inverseFrame * state.Transform();
    for (const Ref<ConvexComponent>& a : *otherComponents) {
      for (const Ref<ConvexComponent>& b : *moverComponents) {
        float t = best;
        Vector3 normal;
        if (ComponentSweep(t, normal, nullptr, nullptr, *levelA, *moverLevel, *a, *b, toB, moveInB) != 0 &&
            t < best) {
          best = t;
          contact = from + query.offset * t;
        }
      }
    }
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) ForCellObjects(CellAt(x, z), test);
  }
  return best;
}

void Landscape::ClipBoxInFrame(Vector3& boxMin, Vector3& boxMax, const Object* ignore, const Object* query,
                               const Matrix4P& frame, bool excludeVehicles, float forwardThreshold) const {
  RefileMovingObjects();
  const float reach = std::max(boxMin.Size(), boxMax.Size());
  const Vector3& centre = frame.Position();
  int x0, z0, x1, z1;
  GetObjectGridRange(centre, centre, reach, x0, z0, x1, z1);
  Matrix4P inverseQuery;
  inverseQuery.SetInvertScaled(frame);
  auto empty = [&]() { return boxMin.x >= boxMax.x || boxMin.z >= boxMax.z; };
  auto clip = [&](Object* other) {
    if (empty() || other == query || other == ignore || !other->GetShape()) return;
    const bool primary = IsPrimaryObjectKind(*other);
    if (!primary && (excludeVehicles || other->GetKind() != KindEntity)) return;
    const float distance = (other->Position() - centre).Size();
    if (distance > reach + kQueryMargin) return;
    if (!other->IsObstacle() || other->IsHidden()) return;
    ConvexComponents* components = nullptr;
    Shape* level = PreparedLevel(*other, CollisionLevel(*other), components);
    if (!level || distance > reach + other->Scale() * other->GetShape()->BoundingSphere()) return;
    const Matrix4P toQuery = inverseQuery * other->Transform();
    Matrix4P toModel;
    toModel.SetInvertScaled(toQuery);
    for (const Ref<ConvexComponent>& component : *components) {
      if (empty()) return;
      // The component's box in the query's frame, from the eight corners of its own box.
      Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
      for (int corner = 0; corner < 8; corner++) {
        Extend(lo, hi,
               toQuery.TransformPoint(Vector3((corner & 1) ? component->Max().x : component->Min().x,
                                              (corner & 2) ? component->Max().y : component->Min().y,
                                              (corner & 4) ? component->Max().z : component->Min().z)));
      }
      if (lo.x >= boxMax.x || hi.x <= boxMin.x || lo.y >= boxMax.y || hi.y <= boxMin.y || lo.z >= boxMax.z ||
          hi.z <= boxMin.z) {
        continue;
      }
      // The extent of the component itself inside the box (a turned component's box may reach
      // into it where the component does not).
      if (!ComponentExtentInBox(*component, *level, toQuery, toModel, boxMin, boxMax, lo, hi)) continue;
      if (lo.z > forwardThreshold) {
        boxMax.z = std::min(boxMax.z, lo.z);
      } else if (hi.x < 0.0f) {
        // Whichever cut keeps more of the box: the one farther from the origin.
        if (std::fabs(hi.x) >= std::fabs(hi.z)) {
          boxMin.x = std::max(boxMin.x, hi.x);
        } else {
          boxMin.z = std::max(boxMin.z, hi.z);
        }
      } else if (lo.x > 0.0f) {
        if (std::fabs(lo.x) >= std::fabs(hi.z)) {
          boxMax.x = std::min(boxMax.x, lo.x);
        } else {
          boxMin.z = std::max(boxMin.z, hi.z);
        }
      } else {
        boxMin.z = std::max(boxMin.z, hi.z);
      }
    }
  };
  for (int z = z0; z <= z1 && !empty(); z++) {
    for (int x = x0; x <= x1 && !empty(); x++) ForCellObjects(CellAt(x, z), clip);
  }
}

void Landscape::PredictVehicleCollisions(AutoArray<PredictedCollision>& out, const Object& vehicle, float time,
                                         float margin, float minDistance) const {
  RefileMovingObjects();
  CloseApproachesInCells(out, vehicle, time, margin, minDistance, 0);
}

void Landscape::FindCloseApproaches(AutoArray<PredictedCollision>& out, const Object& vehicle, float span,
                                    float margin, float reach) const {
  if (closeApproachFiling_ != now) {
    RefileMovingObjects();
    closeApproachFiling_ = now;
  }
  CloseApproachesInCells(out, vehicle, span, margin, reach, 1);
}

void Landscape::CloseApproachesInCells(AutoArray<PredictedCollision>& out, const Object& vehicle, float time,
                                       float margin, float minDistance, int cellMargin) const {
  const Vector3& pv = vehicle.Position();
  const Vector3 vv = vehicle.Speed();
  const float travel = vv.Size() * time;
  const float reach = std::sqrt(std::max(travel * travel, minDistance * minDistance));
  const float vehicleRadius = vehicle.GetCollisionRadius(*vehicle.GetVisualState());
  int x0, z0, x1, z1;
  ObjectCellRange(pv, reach, x0, z0, x1, z1);
  const int last = GetObjectGridSize() - 1;
  x0 = std::max(x0 - cellMargin, 0);
  z0 = std::max(z0 - cellMargin, 0);
  x1 = std::min(x1 + cellMargin, last);
  z1 = std::min(z1 + cellMargin, last);
  auto test = [&](Object* other) {
    if (other == &vehicle || other->GetKind() != KindEntity) return;
    if (other->GetAttachedTo() == &vehicle || vehicle.GetAttachedTo() == other) return;
    const Vector3& pc = other->Position();
    if ((pc - pv).SquareSize() > reach * reach) return;
    ConvexComponents* components = nullptr;
    if (!PreparedLevel(*other, CollisionLevel(*other), components) || !other->IsObstacle()) return;
    const Vector3 vc = other->Speed();
    // Closest approach of the two straight-line motions within [0, time].
    const Vector3 p = pc - pv, u = vc - vv;
    const float uu = u.SquareSize();
    const float w = uu > 0.0f ? std::clamp(-p.DotProduct(u) / uu, 0.0f, time) : 0.0f;
    const Vector3 atW = p + u * w;
    const float d2 = atW.SquareSize();
    if (!(d2 < minDistance * minDistance)) return;
    const float distance = std::sqrt(d2);
    const float length = p.Size();
    const float closing = length > 0.0f ? (vv - vc).DotProduct(p * (1.0f / length)) : 0.0f;
    const float k = std::clamp(closing / kPredictFullSpeed, 0.0f, 1.0f);
    const float otherRadius = other->GetCollisionRadius(*other->GetVisualState());
    const float allowance = kPredictRadiusShare * vehicleRadius + margin * (0.2f + 0.8f * k) + otherRadius;
    if (!(allowance > distance)) return;
    PredictedCollision& c = out.Append();
    c.object = other;
    c.position = pc + vc * w;
    c.time = w;
    c.distance = distance - kPredictRadiusShare * vehicleRadius - otherRadius;
    c.lateral = vehicle.Transform().Orientation().Aside().Normalized().DotProduct(c.position - (pv + vv * w));
  };
  // The cells that hold vehicles, row by row: the object grid is walked past its empty blocks
  // and what it found is put back into row order.
  std::vector<int>& cells = closeApproachCells_;
  cells.clear();
  const int width = last + 1;
  objectGrid_.ForEachInRectExcept(x0, z0, x1 + 1, z1 + 1, nullptr, [&](int x, int z, ObjectListFull* cell) {
    if (cell->GetNonStaticCount() != 0 || cell->Moving().Size() != 0) cells.push_back(z * width + x);
  });
  std::sort(cells.begin(), cells.end());
  for (const int cell : cells) ForCellObjects(CellAt(cell % width, cell / width), test);
}

float Landscape::CellObjectsVisibility(int x, int z, const VisibilityRay& ray, int mode) const {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return 1.0f;
  const ObjectListFull* cell = ListSlot(x, z);
  if (!cell || cell->IsEmpty()) return 1.0f;
  float result = 1.0f;
  bool blocked = false;
  struct Record {
    float tIn, tOut;
    const ConvexComponent* component;
  };
  AutoArray<Record> records;
  auto through = [&](Object* o) {
    if (blocked || o == ray.ignore1 || o == ray.ignore2 || o->GetKind() == KindTemporaryEntity) return;
    // A fallen tree lets the line through.
    if (o->GetDestructionKind() == DestructTree && o->IsDestroyed()) return;
    // What rides on the second ignored object, and what it rides on.
    if (ray.ignore2 && (o->GetAttachedTo() == ray.ignore2 || ray.ignore2->GetAttachedTo() == o)) return;
    LODShape* shape = o->GetShape();
    if (!shape) return;
    // The projection of the centre on the ray must lie within the object's radius.
    const float radius = o->Scale() * shape->BoundingSphere();
    const float along = std::clamp((o->Position() - ray.origin).DotProduct(ray.direction), 0.01f, ray.length);
    if ((ray.origin + ray.direction * along - o->Position()).SquareSize() > radius * radius) return;
    // Fire or view geometry, the geometry level standing in for a missing one and then the
    // other of the two; the collision test reads the collision level alone.
    int level;
    if (mode == 0 || mode == 3) {
      if (!o->BlocksFire()) return;
      level = shape->FindFireGeometryLevel();
      if (level < 0) level = shape->FindGeometryLevel();
      if (level < 0) level = shape->FindViewGeometryLevel();
    } else if (mode == 1) {
      if (!o->BlocksView()) return;
      level = shape->FindViewGeometryLevel();
      if (level < 0) level = shape->FindGeometryLevel();
      if (level < 0) level = shape->FindFireGeometryLevel();
    } else {
      if (!o->IsObstacle()) return;
      level = CollisionLevel(*o);
    }
    ConvexComponents* components = nullptr;
    Shape* geometry = PreparedLevel(*o, level, components);
    if (!geometry) return;
    Matrix4P inverse;
    inverse.SetInvertScaled(o->Transform());
    const Vector3 p = inverse.TransformPoint(ray.origin);
    const Vector3 s = inverse.TransformPoint(ray.end) - p;
    // The ray's radius in the object's model space.
    const float grow = ray.radius > 0.0f && o->Scale() > 0.0f ? ray.radius / o->Scale() : 0.0f;
    records.Resize(0);
    for (const Ref<ConvexComponent>& component : *components) {
      SegmentClip clip;
      if (ClipSegmentByComponent(*component, geometry->FacePlanes(), p, p + s, clip, grow)) {
        records.Add(Record{clip.tIn, clip.tOut, component.GetRef()});
      }
    }
    if (records.Size() == 0) return;
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.tIn < b.tIn; });
    float factor = 1.0f;
    if (mode == 0) {
      float sum = 0.0f;
      for (const Record& r : records) {
        if (IsCoreBlackTexture(r.component->GetTexture())) continue;
        // The material's surface, else the face texture's.
        const SurfaceInfo* surface = r.component->GetSurfaceInfo();
        if (!surface && r.component->GetTexture()) surface = r.component->GetTexture()->GetSurfaceInfo();
        const float resistance = surface ? surface->GetBulletPenetrability() : 0.0f;
        if (!(resistance > 0.0f)) {
          factor = 0.0f;
          break;
        }
        float chord = (r.tOut - r.tIn) * ray.length;
        if (surface->GetThickness() > 0.0f) chord = std::min(chord, 2.0f * surface->GetThickness());
        sum += chord * resistance;
        if (sum >= kPenetrationStop) {
          factor = 0.0f;
          break;
        }
      }
    } else {
      float length = 0.0f;
      for (const Record& r : records) length += (r.tOut - r.tIn) * ray.length;
      const float t = LogTransparency(*o);
      if (mode == 3) {
        // View densities are natural logarithms per metre (negative: -100 for an opaque model),
        // so the line keeps e^(d L) of its light, with no cut-off.
        factor = std::min(1.0f, std::exp(t * length));
      } else if (t <= kOpaqueLogTransparency) {
        factor = 0.0f;
      } else {
        const float m = t * length;
        factor = m <= kBlockedLogTransmission ? 0.0f : std::min(1.0f, std::exp(m));
      }
    }
    if (factor <= 0.0f) {
      blocked = true;
      result = 0.0f;
      return;
    }
    result *= factor;
  };
  ForCellObjects(*cell, through);
  return result;
}

float Landscape::LogTransparency(const Object& object) {
  if (const auto* swaying = dynamic_cast<const ObjectWindAnim*>(&object)) return swaying->GetViewDensity();
  const LODShape* shape = object.GetShape();
  return shape ? shape->ViewDensity() : 0.0f;
}

void Landscape::CollectObjectsContainingPoint(AutoArray<OLinkObject>& out, const Object* ignore, const Vector3& point,
                                              int levelKind) const {
  RefileMovingObjects();
  int x0, z0, x1, z1;
  ObjectCellRange(point, kQueryMargin, x0, z0, x1, z1);
  const int kind = levelKind == kContainingView ? 0 : levelKind == kContainingFire ? 1 : 2;
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      ForCellObjects(CellAt(x, z), [&](Object* o) {
        if (o != ignore && o->GetShape() && o->IsPointInside(point, kind)) out.Add(OLinkObject(o));
      });
    }
  }
}

void SegmentQuery::TestObject(Object* o, const ObjectVisualState& state) {
  if (!o || !results) return;
  if (o == filter || o == ignore2 || PassedOverByQueries(*o)) return;
  if (accept && !accept(*o)) return;
  // Attached pairs: what rides on an ignored object, and what it rides on.
  const Object* on = o->GetAttachedTo();
  if (on && (on == filter || on == ignore2)) return;
  if ((filter && filter->GetAttachedTo() == o) || (ignore2 && ignore2->GetAttachedTo() == o)) return;
  LODShape* shape = o->GetShape();
  if (!shape) return;
  const float reach = halfLength + radius + state.Scale() * shape->BoundingSphere();
  if ((state.Position() - middle).SquareSize() > reach * reach) return;
  // The level of the query's kind in the object's pose; an object whose pose replaces its
  // geometry (a soldier's) is tested on that level.
  CollisionBuffer hits;
  if (levelKind != kContainingView && levelKind != kContainingFire && o->UseAlternativeLevel()) {
    ConvexComponents* components = nullptr;
    const int level = CollisionLevel(*o);
    if (PreparedLevel(*o, level, components)) {
      o->IntersectLineLevel(state, hits, from, to, radius, Object::kLineGeometry, components, level, 0);
    }
  } else {
    const int kind = levelKind == kContainingView   ? Object::kLineView
                     : levelKind == kContainingFire ? Object::kLineFire
                                                    : Object::kLineGeometry;
    o->IntersectLine(state, hits, from, to, radius, kind, 0);
  }
  float first = 2.0f;
  for (const CollisionHit& hit : hits) first = std::min(first, hit.under);
  if (first > 1.0f) return;
  SegmentHit& hit = results->Append();
  hit.object = o;
  hit.state = &state;
  hit.t = first;
  hit.point = from + (to - from) * first;
}

void Landscape::ObjectsAlongSegmentInCell(int z, int x, SegmentQuery& query) const {
  const int n = GetObjectGridSize();
  if (x < 0 || z < 0 || x >= n || z >= n) return;
  const ObjectListFull* cell = ListSlot(x, z);
  if (!cell || cell->IsEmpty()) return;
  // The query's radius widens the static box, so that a thick segment passing just beside it
  // still sees them.
  const Vector3 widen(query.radius, query.radius, query.radius);
  const bool statics = cell->Size() > 0 && SegmentIntersectsBox(cell->GetBBoxMin() - widen, cell->GetBBoxMax() + widen,
                                                                 query.from, query.to);
  if (!statics && cell->GetNonStaticCount() == 0 && cell->Moving().Size() == 0) return;
  // The static box covers the static objects of the cell's own list only: an entity registered
  // in its moving tail (a building made by a script is static too) is always tested.
  for (int i = 0; i < cell->Size(); i++) {
    Object* o = cell->Get(i);
    if (!statics && o->IsStatic()) continue;
    query.TestObject(o, o->GetVisualStateAtAge(query.age));
  }
  for (const OLinkObject& link : cell->Moving()) {
    if (Object* o = link.GetLink()) query.TestObject(o, o->GetVisualStateAtAge(query.age));
  }
}

float Landscape::GroundOrSeaDistance(const Vector3& origin, const Vector3& direction, float length) const {
  return std::min(IntersectWithGroundOrSea(nullptr, nullptr, origin, direction, 0.0f, length), length);
}

void Landscape::ObjectsAlongSegment(AutoArray<Object*>& out, const Vector3& from, const Vector3& to, float radius,
                                    const Object* ignore) const {
  RefileMovingObjects();
  int x0, z0, x1, z1;
  GetObjectGridRange(from, to, radius, x0, z0, x1, z1);
  auto take = [&](Object* object) {
    if (object && object != ignore) out.Add(object);
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) ForCellObjects(CellAt(x, z), take);
  }
}
