#include "vehicles/contact_finder.hpp"

#include <cmath>

#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

int ContactFinder::Find(const Entity& entity, const ObjectVisualState& state, float tolerance) {
  contacts_.Resize(0);
  ground_ = water_ = object_ = false;
  const LODShape* shape = entity.GetShape();
  if (!shape) return 0;
  const Vector3& lo = shape->Min();
  const Vector3& hi = shape->Max();
  const Matrix4P& t = state.Transform();
  if (hi.x > lo.x && hi.y > lo.y && hi.z > lo.z) {
    for (int i = 0; i < 8; i++) {
      const Vector3 corner(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      AddPoint(t.TransformPoint(corner), tolerance);
    }
  } else {
    const Vector3 centre = t.TransformPoint(shape->BoundingCenter());
    AddPoint(centre - Vector3(0.0f, shape->BoundingSphere() * state.Scale(), 0.0f), tolerance);
  }
  return contacts_.Size();
}

void ContactFinder::AddPoint(const Vector3& point, float tolerance) {
  if (contacts_.Size() >= kMaxContacts) return;
  const DamageServices& land = GDamageServices();
  float dX = 0.0f, dZ = 0.0f;
  const float ground = land.SurfaceY(point.x, point.z, &dX, &dZ);
  const float sea = land.SeaLevel();
  if (sea > ground && point.y < sea) water_ = true;
  if (point.y >= ground + tolerance) return;
  Vector3 normal(-dX, 1.0f, -dZ);
  normal.Normalize();
  Contact c;
  c.position = point;
  c.normal = normal;
  // The surface the body rests on lies kTouchBand below the tolerance.
  c.depth = (ground + tolerance - kTouchBand - point.y) * normal.y;
  c.water = sea > ground && point.y < sea;
  contacts_.Add(c);
  ground_ = true;
}

void ContactFinder::Resolve(AutoArray<ContactPoint>& records, Vector3& correction) const {
  records.Resize(0);
  correction = Vector3();
  // The ground carries the body as one contact at the middle of the points touching it, so
  // that the contact step stops the whole approach at once and a body lying flat has no lever
  // to spin on.
  Vector3 position;
  Vector3 normal;
  float deepest = 0.0f;
  int carrying = 0;
  for (const Contact& c : contacts_) {
    // Points within the touch band only touch; those below the resting surface carry.
    if (c.depth <= 0.0f) continue;
    carrying++;
    position += c.position;
    normal += c.normal;
    if (c.depth > deepest) {
      deepest = c.depth;
      correction = c.normal * c.depth;
    }
  }
  if (carrying == 0) return;
  ContactPoint record;
  record.position = position * (1.0f / static_cast<float>(carrying));
  record.normal = normal.Normalized();
  record.weight = 1.0f;
  records.Add(record);
}
