/*
 * Find turns one body state into physics contacts in stages. Raw ground and object contacts are
 * gathered first, from the landscape's queries or from a few points of the bounding shape. Those
 * deep enough become entries of contacts_, which Resolve condenses into records_ and correction_.
 * All of these and the touch flags are members that Find rebuilds, so the accessors describe the
 * state given to the latest call.
 */
#include "sim/vehicles/ground/contact_finder.hpp"

#include <algorithm>

#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"

int ContactFinder::Find(Entity& entity, const ObjectVisualState& state, float groundTolerance) {
  contacts_.Resize(0);
  groundContacts_.Resize(0);
  objectContacts_.Resize(0);
  ground_ = water_ = object_ = false;
  if (const LODShape* shape = entity.GetShape()) {
    const LandscapeSurface& land = GLandscapeSurface();
    if (entity.UseAlternativeLevel() || shape->FindGeometryLevel() >= 0) {
      land.GroundContact(groundContacts_, &entity, state, groundTolerance, 0.0f, LandscapeSurface::kHintGeometry,
                         false);
      land.ObjectCollision(objectContacts_, &entity, state, false, nullptr);
    } else {
      // This path fills groundContacts_ only, so a body without a geometry level gets no object
      // collisions.
      PrimitiveContacts(entity, state, groundTolerance);
    }
  }
  for (const GroundContactPoint& c : groundContacts_) {
    if (!(c.under > 0.0f)) continue;
    (c.water ? water_ : ground_) = true;
    if (c.object) object_ = true;
    // Within the touch band the point only touches; below it the surface carries it.
    const float depth = c.under - kTouchBand;
    // With a tolerance of 0.05, a point 0.03 above the surface has under = 0.02 and only sets its
    // flag, while one 0.02 below it has under = 0.07 and is pushed by 0.02.
    if (!(depth > 0.0f)) continue;
    const Vector3 normal = Vector3(-c.dX, 1.0f, -c.dZ).Normalized();
    // Contact positions are the body's vertices; the push lifts them onto the surface.
    Add(c.position, normal, depth, c.object, c.water ? kWater : kGround);
  }
  for (const CollisionContact& c : objectContacts_) {
    if (!(c.under > 0.0f)) continue;
    Add(c.position, c.direction, c.under, c.object, kCollision);
    object_ = true;
  }
  // The deepest contacts when there are too many.
  if (contacts_.Size() > kMaxContacts) {
    std::stable_sort(contacts_.begin(), contacts_.end(),
                     [](const Contact& a, const Contact& b) { return a.depth > b.depth; });
    // The touch flags were set before this cut and so cover dropped contacts too; Resolve sees
    // only the kept ones.
    contacts_.Resize(kMaxContacts);
  }
  Resolve();
  return records_.Size();
}

void ContactFinder::PrimitiveContacts(const Entity& entity, const ObjectVisualState& state, float groundTolerance) {
  const LODShape& shape = *entity.GetShape();
  const Vector3& lo = shape.Min();
  const Vector3& hi = shape.Max();
  const Matrix4P& t = state.Transform();
  if (hi.x > lo.x && hi.y > lo.y && hi.z > lo.z) {
    for (int i = 0; i < 8; i++) {
      // The bits of i pick the side on each axis: i = 5 gives hi.x, lo.y, hi.z.
      const Vector3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      AddPrimitivePoint(t.TransformPoint(corner), groundTolerance);
    }
  } else {
    const Vector3 centre = t.TransformPoint(shape.BoundingCenter());
    // The scaled radius is taken off in world space, after the transform, so this is the lowest
    // point however the body is turned.
    AddPrimitivePoint(centre - Vector3(0.0f, shape.BoundingSphere() * state.Scale(), 0.0f), groundTolerance);
  }
}

void ContactFinder::AddPrimitivePoint(const Vector3& point, float groundTolerance) {
  // Records as the landscape's ground-contact query gives them: the sea where it lies over the
  // terrain, and the terrain.
  float dX = 0.0f, dZ = 0.0f;
  const float ground = GLandscapeSurface().SurfaceY(point.x, point.z, &dX, &dZ);
  const float sea = GDamageServices().SeaLevel();
  GroundContactPoint c;
  c.position = point;
  if (sea > ground) {
    c.under = sea + groundTolerance - point.y;
    c.water = 1;
    if (c.under > 0.0f) groundContacts_.Add(c);
  }
  c.under = ground + groundTolerance - point.y;
  c.dX = dX;
  c.dZ = dZ;
  c.water = 0;
  if (c.under > 0.0f) groundContacts_.Add(c);
}

void ContactFinder::Add(const Vector3& position, const Vector3& normal, float depth, Object* other, int kind) {
  Contact c;
  c.position = position;
  c.normal = normal;
  c.depth = depth;
  c.other = other;
  c.kind = kind;
  contacts_.Add(c);
}

void ContactFinder::Resolve() {
  records_.Resize(0);
  Vector3 up, down;
  // Of each record: its surface's kind and the number of contacts it gathers.
  AutoArray<int> kinds;
  AutoArray<int> shares;
  for (const Contact& c : contacts_) {
    const Vector3 push = c.normal * c.depth;
    // Keeping the extremes instead of a sum stops many contacts on one surface from adding up:
    // upward pushes of 0.1 and 0.3 give 0.3, not 0.4. Opposite pushes partly cancel at the end:
    // +0.2 and -0.5 give -0.3.
    up = Vector3(std::max(up.x, push.x), std::max(up.y, push.y), std::max(up.z, push.z));
    down = Vector3(std::min(down.x, push.x), std::min(down.y, push.y), std::min(down.z, push.z));
    int k = 0;
    while (k < records_.Size() && (records_[k].other != c.other || kinds[k] != c.kind)) k++;
    // The kind is part of the key, so an object touched on both its roadway and its geometry gets
    // two records. kinds and shares must grow together with records_, because k indexes all three.
    if (k == records_.Size()) {
      kinds.Add(c.kind);
      ContactPoint record;
      record.weight = 1.0f;
      record.other = c.other;
      records_.Add(record);
      shares.Add(0);
    }
    records_[k].position += c.position;
    records_[k].normal += c.normal;
    shares[k]++;
  }
  for (int k = 0; k < records_.Size(); k++) {
    records_[k].position = records_[k].position * (1.0f / static_cast<float>(shares[k]));
    records_[k].normal = records_[k].normal.Normalized();
  }
  correction_ = up + down;
}
