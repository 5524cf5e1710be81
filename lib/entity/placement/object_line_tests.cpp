// Line tests of an object's geometry: a segment clipped by the convex components of one level,
// animated into the pose of a visual state, and by the levels of the proxies it shows.

#include <algorithm>
#include <cmath>

#include "entity/collision_buffer.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"

// Cuts the segment face by face, keeping the part where each plane value is at least 0, since the
// plane normals point into the component. A positive grow moves the faces outwards. With faces at
// x = 0 and x = 2, a segment from x = -1 to x = 3 is left with tIn 0.25 and tOut 0.75. The clip
// has meaning only when the result is true.
bool ClipSegmentByComponent(const ConvexComponent& component, const AutoArray<Plane>& planes, const Vector3& from,
                            const Vector3& to, SegmentClip& clip, float grow) {
  clip = SegmentClip{};
  // Without faces nothing would cut the segment, and all of it would count as inside.
  if (component.NFaces() == 0) return false;
  const Vector3 delta = to - from;
  for (int i = 0; i < component.NFaces(); i++) {
    const Plane& plane = component.GetPlane(planes, i);
    const float start = plane.normal.DotProduct(from) + plane.d + grow;
    const float rate = plane.normal.DotProduct(delta);
    // The face's values at the ends of what is left of the segment.
    const float a = start + rate * clip.tIn;
    const float b = start + rate * clip.tOut;
    // What is left lies wholly outside one face, so it misses the convex component.
    if (a < 0.0f && b < 0.0f) return false;
    if (a >= 0.0f && b >= 0.0f) continue;
    // The signs differ here, but the segment runs almost parallel to the face, so the crossing is
    // not worth a cut.
    if (std::fabs(rate * (clip.tOut - clip.tIn)) < 1e-6f) continue;
    const float t = clip.tIn + (clip.tOut - clip.tIn) * (a / (a - b));
    // Outside at the near end means the segment comes in through this face. Each such cut moves
    // tIn forward, so the last entryFace is the one really entered; a segment that starts inside
    // sets none.
    if (a < 0.0f) {
      clip.tIn = t;
      clip.entryFace = i;
      clip.entered = true;
    } else {
      clip.tOut = t;
      clip.exited = true;
    }
  }
  return true;
}

// Fire tests fall back from fire geometry to view geometry to plain geometry, view tests start at
// view geometry, and other kinds use plain geometry directly. The result is negative when there is
// no usable level.
int Object::LineTestLevel(int kind) const {
  const LODShape* shape = GetShape();
  if (!shape) return -1;
  int level = -1;
  if (kind == kLineFire || kind == kLineFireAndView) level = shape->FindFireGeometryLevel();
  if (level < 0 && (kind == kLineFire || kind == kLineFireAndView || kind == kLineView)) {
    level = shape->FindViewGeometryLevel();
  }
  if (level < 0) level = shape->FindGeometryLevel();
  return level;
}

void Object::IntersectLineAtAge(float age, CollisionBuffer& buffer, const Vector3& from, const Vector3& to,
                                float radius, int kind) {
  IntersectLine(GetVisualStateAtAge(age), buffer, from, to, radius, kind, 0);
}

void Object::IntersectLine(const ObjectVisualState& state, CollisionBuffer& buffer, const Vector3& from,
                           const Vector3& to, float radius, int kind, int depth) {
  LODShape* shape = GetShape();
  // Written as a negated comparison so that a NaN scale is rejected along with zero and negative
  // ones.
  if (!shape || !(state.Scale() > 0.0f)) return;
  if (IsDestroyed() && (destructionKind_ == DestructTree || destructionKind_ == DestructTent)) return;
  const int level = LineTestLevel(kind);
  if (level < 0) return;
  IntersectLineLevel(state, buffer, from, to, radius, kind, shape->GetConvexComponents(level), level, depth);
}

namespace {

// The point of the segment nearest to p (the start for a segment of zero length).
Vector3 NearestOnSegment(const Vector3& from, const Vector3& to, const Vector3& p) {
  const Vector3 d = to - from;
  const float length2 = d.SquareSize();
  if (!(length2 > 0.0f)) return from;
  float t = (p - from).DotProduct(d) / length2;
  // Clamping keeps the point on the segment when p projects beyond either end.
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return from + d * t;
}

// Narrows the range t0 to t1 of the segment axis by axis; it crosses the box while the range is
// not empty. Touching a side counts as crossing.
bool SegmentCrossesBox(const Vector3& from, const Vector3& to, const Vector3& lo, const Vector3& hi) {
  float t0 = 0.0f, t1 = 1.0f;
  for (int k = 0; k < 3; k++) {
    const float d = to[k] - from[k];
    // No movement along this axis: dividing by d is impossible, and the start alone decides.
    if (d == 0.0f) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    float a = (lo[k] - from[k]) / d, b = (hi[k] - from[k]) / d;
    // A segment running towards lower values meets hi first: from 4 to 0 against 1 to 2 gives 0.75
    // and 0.5, swapped to 0.5 and 0.75.
    if (a > b) std::swap(a, b);
    t0 = a > t0 ? a : t0;
    t1 = b < t1 ? b : t1;
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

// Appends one hit for each enabled component that the segment passes through, then recurses
// through IntersectLine for the proxies. The hits are in component order, not sorted by distance.
void Object::IntersectLineLevel(const ObjectVisualState& state, CollisionBuffer& buffer, const Vector3& from,
                                const Vector3& to, float radius, int kind, const ConvexComponents* components,
                                int level, int depth) {
  LODShape* shape = GetShape();
  if (!shape || level < 0 || level >= shape->NLevels()) return;
  const ShapeUsed used = shape->LevelLocked(level);
  Shape* s = used.GetShape();
  if (!s) return;
  // At the depth limit the proxies are left out, which ends the recursion.
  const int proxies = depth < kMaxProxyDepth ? GetProxyCount(level) : 0;
  const bool hasComponents = components && components->Size() > 0 && s->GetData();
  if (!hasComponents && proxies == 0) return;
  // 1. The object's sphere, the level's sphere and the full box, before anything is animated.
  const float reach = GetCollisionRadius(state);
  if ((NearestOnSegment(from, to, state.Position()) - state.Position()).SquareSize() > reach * reach) return;
  Vector3 centre;
  float levelRadius = 0.0f;
  GetLevelBoundingSphere(level, centre, levelRadius, state.Transform(), EffectiveScale(state));
  if ((NearestOnSegment(from, to, centre) - centre).SquareSize() > levelRadius * levelRadius) return;
  const Matrix4P inverse = state.GetInvTransform();
  // The clipping runs in model space. The transform keeps fractions along the segment, so tIn and
  // tOut hold for the original segment too.
  const Vector3 a = inverse.TransformPoint(from);
  const Vector3 b = inverse.TransformPoint(to);
  Vector3 box[2];
  GetBoundingInfo(state, box, true);
  if (!SegmentCrossesBox(a, b, box[0], box[1])) return;
  // 2. The level in the state's pose.
  AnimationContext context(&state, state.Transform());
  // From here on the level is posed until Deanimate at the end, so an early return in between
  // would leave it posed.
  Animate(context, level, false, this, 0.0f);
  if (hasComponents) {
    if (s->FacePlanes().Size() != s->NFaces()) s->RecalculatePlanes();
    const_cast<ConvexComponents*>(components)->Update(*s);
    // Taken from the context, so that the clip uses the planes of the pose; they must be read
    // after the stored planes are brought up to date.
    const AutoArray<Plane>& planes = context.Planes(*s);
    // An animated pose moves the components: their stored boxes no longer bound them.
    const bool boxesHold = !context.IsActive();
    const Matrix3& rotate = state.Orientation();
    for (int i = 0; i < components->Size(); i++) {
      if (!context.IsComponentEnabled(i)) continue;
      const ConvexComponent& component = *(*components)[i];
      if (boxesHold && !SegmentCrossesBox(a, b, component.Min(), component.Max())) continue;
      SegmentClip clip;
      // Components index the planes by face, so a plane array of another size cannot be used.
      if (planes.Size() != s->NFaces() || !ClipSegmentByComponent(component, planes, a, b, clip)) continue;
      const Vector3 enter = a + (b - a) * clip.tIn;
      const Vector3 exit = a + (b - a) * clip.tOut;
      CollisionHit& hit = buffer.Append();
      hit.texture = component.GetTexture();
      hit.surface = component.GetSurfaceInfo();
      hit.position = state.Transform().TransformPoint(enter);
      // The stretch from entry to exit, not a unit vector.
      hit.direction = rotate * (exit - enter);
      // Negated because the planes face inwards, so the normal points out of the component. It
      // stays zero when the segment starts inside.
      hit.normal = clip.entryFace >= 0 ? -(rotate * component.GetPlane(planes, clip.entryFace).normal).Normalized() : Vector3();
      hit.depth = depth;
      hit.object = this;
      // Here this is the fraction of the segment at the entry, whereas FindObjectContacts stores a
      // depth in the same field.
      hit.under = clip.tIn;
      hit.component = i;
      hit.entered = clip.entered;
      hit.exited = clip.exited;
      hit.level = level;
    }
  }
  // 3. The proxies the level shows, each in its own pose under this state's transform.
  const float age = VisualStateAge(state);
  for (int i = 0; i < proxies; i++) {
    Object* proxy = GetProxyObject(level, i);
    if (!proxy || !proxy->GetShape()) continue;
    if (proxy->GetVisualStateAtAge(age).Scale() < 0.001f) continue;
    // Composed with this state's transform, so the proxy takes the same from and to, and its hits
    // need no carrying back.
    const Matrix4P transform = GetProxyTransform(level, i, proxy->Transform(), state.Transform());
    Ref<ObjectVisualState> placed(proxy->GetVisualState()->Clone());
    placed->SetTransformPossiblySkewed(transform);
    if (placed->Scale() < 0.001f) continue;
    const int first = buffer.Size();
    proxy->IntersectLine(*placed, buffer, from, to, radius, kind, depth + 1);
    // Runs again at each level as the recursion returns, so a hit in a nested proxy ends up with
    // the outermost object as its parent.
    for (int k = first; k < buffer.Size(); k++) buffer[k].parentObject = this;
  }
  Deanimate(level, false);
}

// An entity found in the cone decides the result at once, even if the ground is nearer. Otherwise
// it is the nearer of the ground and the objects along the line, with objects measured to their
// positions, not their surfaces.
float Object::DistanceAlongView(float radius, const Object* ignore, const Vector3& origin, const Vector3& direction,
                                float coneFraction, float coneRange, float minimum) {
  constexpr float kFarthest = 100.0f;
  const Vector3 d = direction.Normalized();
  // 1. An entity in the view cone.
  const float narrowing = coneFraction <= 0.00001f ? 100000.0f : 1.0f / coneFraction - 1.0f;
  // The narrowing grows as the cone fraction shrinks: 0.25 gives 3, and fractions near zero are
  // held at 100000 to avoid the division.
  if (const Object* seen = GEntityServices().FindEntityInViewCone(origin, d, ignore, narrowing, coneRange, minimum)) {
    return (seen->Position() - origin).Size();
  }
  // 2. The ground or the sea, within the view distance and 100 m.
  const LandscapeSurface& landscape = GLandscapeSurface();
  const float reach = std::min(GEntityServices().ObjectViewDistance(), kFarthest);
  float result = std::max(minimum, landscape.GroundOrSeaDistance(origin, d, reach));
  // 3. The nearest object along the line, between the minimum and that.
  AutoArray<Object*> objects;
  // Searched over the full reach, so objects behind the ground hit can be listed too; the distance
  // check below drops them.
  landscape.ObjectsAlongSegment(objects, origin, origin + d * reach, radius, ignore);
  float best2 = result * result;
  for (const Object* object : objects) {
    const float distance2 = (object->Position() - origin).SquareSize();
    // Squared distances avoid a root for each rejected object. With minimum 5 and ground at 60,
    // objects at 3 and 70 are passed over and one at 40 becomes the result.
    if (distance2 >= minimum * minimum && distance2 <= best2) {
      best2 = distance2;
      result = std::sqrt(distance2);
    }
  }
  return result;
}
