#include "entity/placement/object_contacts.hpp"

#include <algorithm>
#include <cmath>

#include "entity/collision_buffer.hpp"
#include "entity/object.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/geometry/convex_sweep.hpp"

namespace {

constexpr int kPairIndexBase = 100000;

// The level an object collides with now: its pose's (a soldier's) or its geometry level.
int ContactLevel(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return -1;
  return object.UseAlternativeLevel() ? object.GetAlternativeLevel() : shape->FindGeometryLevel();
}

// The box of [lo, hi] carried by the transform.
void CarryBox(const Matrix4P& t, const Vector3& lo, const Vector3& hi, Vector3& outLo, Vector3& outHi) {
  for (int c = 0; c < 8; c++) {
    const Vector3 p = t.TransformPoint(Vector3(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z));
    if (c == 0) {
      outLo = outHi = p;
      continue;
    }
    outLo = Vector3(std::min(outLo.x, p.x), std::min(outLo.y, p.y), std::min(outLo.z, p.z));
    outHi = Vector3(std::max(outHi.x, p.x), std::max(outHi.y, p.y), std::max(outHi.z, p.z));
  }
}

bool BoxesOverlap(const Vector3& aLo, const Vector3& aHi, const Vector3& bLo, const Vector3& bHi) {
  return aLo.x <= bHi.x && bLo.x <= aHi.x && aLo.y <= bHi.y && bLo.y <= aHi.y && aLo.z <= bHi.z && bLo.z <= aHi.z;
}

// A copy of the object's current state carrying the transform.
Ref<ObjectVisualState> StateWith(const Object& object, const Matrix4P& transform) {
  Ref<ObjectVisualState> state(object.GetVisualState()->Clone());
  state->SetTransformPossiblySkewed(transform);
  return state;
}

// The component pairs of the two posed levels.
void PairContacts(CollisionBuffer& buffer, Object& vehicle, Object& other, const ObjectVisualState& vehicleState,
                  const ObjectVisualState& otherState, int levelA, int levelB, int depth) {
  LODShape* shapeA = vehicle.GetShape();
  LODShape* shapeB = other.GetShape();
  const ShapeUsed usedA = shapeA->LevelLocked(levelA);
  const ShapeUsed usedB = shapeB->LevelLocked(levelB);
  Shape* a = usedA.GetShape();
  Shape* b = usedB.GetShape();
  ConvexComponents* componentsA = shapeA->GetConvexComponents(levelA);
  ConvexComponents* componentsB = shapeB->GetConvexComponents(levelB);
  if (!a || !b || !a->GetData() || !b->GetData() || !componentsA || !componentsB || componentsA->Size() == 0 ||
      componentsB->Size() == 0) {
    return;
  }
  if (a->FacePlanes().Size() != a->NFaces()) a->RecalculatePlanes();
  if (b->FacePlanes().Size() != b->NFaces()) b->RecalculatePlanes();
  componentsA->Update(*a);
  componentsB->Update(*b);
  // 1. Both levels in their poses.
  AnimationContext contextA(&vehicleState, vehicleState.Transform());
  AnimationContext contextB(&otherState, otherState.Transform());
  vehicle.Animate(contextA, levelA, false, &vehicle, 0.0f);
  other.Animate(contextB, levelB, false, &other, 0.0f);
  // 2. The other object in the vehicle's frame, and the two overall boxes there.
  const Matrix4P& worldA = vehicleState.Transform();
  const Matrix4P& worldB = otherState.Transform();
  const Matrix4P toA = vehicleState.GetInvTransform() * worldB;
  const Matrix4P toB = otherState.GetInvTransform() * worldA;
  Vector3 boxA[2], boxB[2], lo, hi;
  vehicle.GetBoundingInfo(vehicleState, boxA, true);
  other.GetBoundingInfo(otherState, boxB, true);
  CarryBox(toA, boxB[0], boxB[1], lo, hi);
  if (BoxesOverlap(boxA[0], boxA[1], lo, hi)) {
    // 3. Scales; 4. the pairs. A posed component has moved from its stored box and sphere:
    // those prefilters hold only for levels the pose left alone.
    const float scaleA = Object::EffectiveScale(vehicleState);
    const float scaleB = Object::EffectiveScale(otherState);
    const bool storedA = !contextA.IsActive(), storedB = !contextB.IsActive();
    const float otherRadius = other.GetRadius(otherState);
    AutoArray<ContactRecord> records;
    for (int i = 0; i < componentsA->Size(); i++) {
      if (!contextA.IsComponentEnabled(i)) continue;
      const ConvexComponent& ca = *(*componentsA)[i];
      const Vector3 centreA = worldA.TransformPoint(ca.GetCenter());
      const float radiusA = ca.GetRadius() * scaleA;
      if (storedA) {
        const float reach = radiusA + otherRadius;
        if ((centreA - otherState.Position()).SquareSize() > reach * reach) continue;
      }
      for (int j = 0; j < componentsB->Size(); j++) {
        if (!contextB.IsComponentEnabled(j)) continue;
        const ConvexComponent& cb = *(*componentsB)[j];
        if (storedA && storedB) {
          const float reach = radiusA + cb.GetRadius() * scaleB;
          if ((centreA - worldB.TransformPoint(cb.GetCenter())).SquareSize() > reach * reach) continue;
          CarryBox(toA, cb.Min(), cb.Max(), lo, hi);
          if (!BoxesOverlap(ca.Min(), ca.Max(), lo, hi)) continue;
        }
        records.Resize(0);
        // The other's component as the routine's first: the contact points come on the
        // vehicle's component, in the other's space, their normals out of the other.
        if (!ComponentContacts(toA, records, cb.GetSurfaceInfo(), &contextB, &contextA, *b, *a, cb, ca, toB, i)) {
          continue;
        }
        // 5. Into world space; the depth as the state's scale leaves it.
        for (const ContactRecord& r : records) {
          CollisionHit& hit = buffer.Append();
          const Vector3 push = worldB.Rotate(r.direction * r.depth);
          hit.under = push.Size();
          hit.direction = hit.under > 0.0f ? push * (1.0f / hit.under) : worldB.Rotate(r.direction).Normalized();
          hit.normal = hit.direction;
          hit.position = worldB.TransformPoint(r.position);
          hit.surface = r.surface.GetRef();
          hit.object = &other;
          hit.depth = depth;
          hit.component = kPairIndexBase * i + j;
          hit.level = -1;
        }
      }
    }
  }
  // 6. The poses undone.
  vehicle.Deanimate(levelA, false);
  other.Deanimate(levelB, false);
}

// Records from `first` on, found in a frame that `t` carries into world space.
void CarryRecords(CollisionBuffer& buffer, int first, const Matrix4P& t) {
  for (int k = first; k < buffer.Size(); k++) {
    CollisionHit& hit = buffer[k];
    hit.position = t.TransformPoint(hit.position);
    hit.direction = t.Rotate(hit.direction).Normalized();
    hit.normal = t.Rotate(hit.normal).Normalized();
  }
}

// The search with the nesting of proxies on both sides counted (`depth` counts the vehicle's
// side only, as the records carry it).
void FindNested(CollisionBuffer& buffer, Object& vehicle, Object& other, const ObjectVisualState& vehicleState,
                const ObjectVisualState& otherState, int depth, int nesting) {
  // 1. Both need a model; 2. the two collision spheres.
  if (!vehicle.GetShape() || !other.GetShape()) return;
  const float r = vehicle.GetCollisionRadius(vehicleState);
  const float reach = r + other.GetCollisionRadius(otherState);
  const float distance2 = (vehicleState.Position() - otherState.Position()).SquareSize();
  if (distance2 > reach * reach) return;
  // 3. The levels.
  const int levelA = ContactLevel(vehicle);
  const int levelB = ContactLevel(other);
  if (levelA < 0 || levelB < 0) return;
  // 4. The vehicle's sphere against the other's full box.
  Vector3 box[2];
  other.GetBoundingInfo(otherState, box, true);
  const float bounds[6] = {r - box[0].x, r + box[1].x, r - box[0].y, r + box[1].y, r - box[0].z, r + box[1].z};
  bool within = false;
  for (float b : bounds) within = within || distance2 <= b * b;
  if (!within) return;
  // 5, 6. The component pairs.
  PairContacts(buffer, vehicle, other, vehicleState, otherState, levelA, levelB, depth);
  if (nesting >= Object::kMaxProxyDepth) return;
  // 7. The vehicle's proxies against the other, in the vehicle's model frame.
  const int proxiesA = vehicle.GetProxyCount(levelA);
  if (proxiesA > 0) {
    Matrix4P inverse;
    inverse.SetInvertGeneral(vehicleState.Transform());
    const Ref<ObjectVisualState> otherLocal = StateWith(other, inverse * otherState.Transform());
    for (int k = 0; k < proxiesA; k++) {
      Object* proxy = vehicle.GetProxyObject(levelA, k);
      if (!proxy || !proxy->GetShape()) continue;
      const Matrix4P t = vehicle.GetProxyTransform(levelA, k, proxy->Transform(), M4Identity);
      const Ref<ObjectVisualState> placed = StateWith(*proxy, t);
      if (placed->Scale() < 1e-6f) continue;
      const int first = buffer.Size();
      FindNested(buffer, *proxy, other, *placed, *otherLocal, depth + 1, nesting + 1);
      for (int h = first; h < buffer.Size(); h++) buffer[h].parentObject = &vehicle;
      CarryRecords(buffer, first, vehicleState.Transform());
    }
  }
  // 8. The other's proxies (its crew) against the vehicle, in the other's model frame.
  const int proxiesB = other.GetProxyCount(levelB);
  if (proxiesB > 0) {
    Matrix4P inverse;
    inverse.SetInvertGeneral(otherState.Transform());
    const Ref<ObjectVisualState> vehicleLocal = StateWith(vehicle, inverse * vehicleState.Transform());
    for (int k = 0; k < proxiesB; k++) {
      Object* proxy = other.GetProxyObject(levelB, k);
      if (!proxy || !proxy->GetShape()) continue;
      const Matrix4P t = other.GetProxyTransform(levelB, k, proxy->Transform(), M4Identity);
      const Ref<ObjectVisualState> placed = StateWith(*proxy, t);
      if (placed->Scale() < 1e-6f) continue;
      const int first = buffer.Size();
      FindNested(buffer, vehicle, *proxy, *vehicleLocal, *placed, depth, nesting + 1);
      CarryRecords(buffer, first, otherState.Transform());
    }
  }
}

}  // namespace

void FindObjectContacts(CollisionBuffer& buffer, Object& vehicle, Object& other, const ObjectVisualState& vehicleState,
                        const ObjectVisualState& otherState, int depth) {
  FindNested(buffer, vehicle, other, vehicleState, otherState, depth, 0);
}

namespace {

// The level the sweep tests use: the geometry level, or the one of resolution 2.1e16 for an
// object that says it uses that.
int SweepLevel(const Object& object) {
  const LODShape* shape = object.GetShape();
  if (!shape) return -1;
  return object.UsesSecondaryGeometry() ? shape->FindLevelByResolution(2.1e16f) : shape->FindGeometryLevel();
}

}  // namespace

int Object::IntersectObject(float& fraction, Vector3& contact, const ObjectVisualState& state, Object& other,
                            const ObjectVisualState& otherState, const Vector3& sweep, int depth) {
  // 1. Both need a model; the two collision spheres, the other's widened by the sweep (a sweep
  // that starts apart would be rejected by the spheres alone).
  LODShape* shapeA = GetShape();
  LODShape* shapeB = other.GetShape();
  if (!shapeA || !shapeB) return 0;
  const float reach = GetCollisionRadius(state) + other.GetCollisionRadius(otherState) + sweep.Size();
  if ((state.Position() - otherState.Position()).SquareSize() > reach * reach) return 0;
  // 2. The levels, with their components.
  const int levelA = SweepLevel(*this);
  const int levelB = SweepLevel(other);
  if (levelA < 0 || levelB < 0) return 0;
  int result = 0;
  {
    const ShapeUsed usedA = shapeA->LevelLocked(levelA);
    const ShapeUsed usedB = shapeB->LevelLocked(levelB);
    Shape* a = usedA.GetShape();
    Shape* b = usedB.GetShape();
    ConvexComponents* componentsA = shapeA->GetConvexComponents(levelA);
    ConvexComponents* componentsB = shapeB->GetConvexComponents(levelB);
    if (a && b && a->GetData() && b->GetData() && componentsA && componentsB && componentsA->Size() > 0 &&
        componentsB->Size() > 0) {
      if (a->FacePlanes().Size() != a->NFaces()) a->RecalculatePlanes();
      if (b->FacePlanes().Size() != b->NFaces()) b->RecalculatePlanes();
      componentsA->Update(*a);
      componentsB->Update(*b);
      // 3. Both levels in their poses.
      AnimationContext contextA(&state, state.Transform());
      AnimationContext contextB(&otherState, otherState.Transform());
      Animate(contextA, levelA, false, this, 0.0f);
      other.Animate(contextB, levelB, false, &other, 0.0f);
      // 4. The other's boxes in this object's space, grown by the sweep.
      const Matrix4P toA = state.GetInvTransform() * otherState.Transform();
      const Matrix4P toB = otherState.GetInvTransform() * state.Transform();
      const Vector3 sweepA = state.GetInvTransform().Rotate(sweep);
      const Vector3 sweepB = otherState.GetInvTransform().Rotate(sweep);
      Vector3 boxA[2], boxB[2], lo, hi, sweptLo, sweptHi;
      GetBoundingInfo(state, boxA, true);
      other.GetBoundingInfo(otherState, boxB, true);
      CarryBox(toA, boxB[0], boxB[1], lo, hi);
      SweptBox(lo, hi, sweepA, sweptLo, sweptHi);
      if (BoxesOverlap(boxA[0], boxA[1], sweptLo, sweptHi)) {
        // A posed component has moved from its stored box: the pair boxes hold only for
        // levels the pose left alone.
        const bool stored = !contextA.IsActive() && !contextB.IsActive();
        for (int i = 0; i < componentsA->Size(); i++) {
          if (!contextA.IsComponentEnabled(i)) continue;
          const ConvexComponent& ca = *(*componentsA)[i];
          for (int j = 0; j < componentsB->Size(); j++) {
            if (!contextB.IsComponentEnabled(j)) continue;
            const ConvexComponent& cb = *(*componentsB)[j];
            if (stored) {
              CarryBox(toA, cb.Min(), cb.Max(), lo, hi);
              SweptBox(lo, hi, sweepA, sweptLo, sweptHi);
              if (!BoxesOverlap(ca.Min(), ca.Max(), sweptLo, sweptHi)) continue;
            }
            float t = 1.0f;
            Vector3 normal;
            if (ComponentSweep(t, normal, &contextA, &contextB, *a, *b, ca, cb, toB, sweepB) == 0) continue;
            if (t < fraction) {
              fraction = t;
              contact = otherState.Position() + sweep * t;
              result = i;
            }
          }
        }
      }
      // 5. The poses undone.
      Deanimate(levelA, false);
      other.Deanimate(levelB, false);
    }
  }
  // 6. This object's proxies, each in its own pose under this state's transform; a proxy
  // that finds an earlier contact gives the result.
  if (depth >= kMaxProxyDepth) return result;
  const int proxies = GetProxyCount(levelA);
  const float age = VisualStateAge(state);
  for (int k = 0; k < proxies; k++) {
    Object* proxy = GetProxyObject(levelA, k);
    if (!proxy || !proxy->GetShape()) continue;
    if (proxy->GetVisualStateAtAge(age).Scale() < 0.001f) continue;
    const Ref<ObjectVisualState> placed =
        StateWith(*proxy, GetProxyTransform(levelA, k, proxy->Transform(), state.Transform()));
    if (placed->Scale() < 0.001f) continue;
    const float before = fraction;
    const int hit = proxy->IntersectObject(fraction, contact, *placed, other, otherState, sweep, depth + 1);
    if (fraction > 1.0f) fraction = 1.0f;
    if (fraction < before) result = hit;
  }
  return result;
}
