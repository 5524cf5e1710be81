/*
 * Gathers the ground and object contacts of positive depth into one list and, alongside, a
 * per-axis push that undoes the penetration. Find clears the results of the last call, queries the
 * landscape for both kinds of contact and passes each hit to Add, which keeps contacts_ and
 * depths_ matched index for index. The results stay readable until the next Find.
 */
#include "vehicles/contact_finder.hpp"

#include <algorithm>

#include "entity/entity.hpp"
#include "entity/placement/landscape_surface.hpp"

void ContactFinder::Find(Entity& entity, const ObjectVisualState& state, float groundTolerance) {
  contacts_.Resize(0);
  depths_.Resize(0);
  groundContacts_.Resize(0);
  objectContacts_.Resize(0);
  pushUp_ = Vector3();
  pushDown_ = Vector3();
  ground_ = water_ = object_ = false;
  const LandscapeSurface& land = GLandscapeSurface();
  land.GroundContact(groundContacts_, &entity, state, groundTolerance, 0.0f, LandscapeSurface::kHintGeometry, false);
  land.ObjectCollision(objectContacts_, &entity, state, false, nullptr);
  for (const GroundContactPoint& c : groundContacts_) {
    // Written as a negation so that a NaN depth is dropped along with zero and negative ones.
    if (!(c.under > 0.0f)) continue;
    const Vector3 normal = Vector3(-c.dX, 1.0f, -c.dZ).Normalized();
    // Contact positions are the body's vertices; the push lifts them onto the surface.
    Add(c.position, normal, c.under, c.object);
    (c.water ? water_ : ground_) = true;
    if (c.object) object_ = true;
  }
  for (const CollisionContact& c : objectContacts_) {
    if (!(c.under > 0.0f)) continue;
    Add(c.position, c.direction, c.under, c.object);
    object_ = true;
  }
  // The deepest contacts when there are too many.
  if (contacts_.Size() > kMaxContacts) {
    AutoArray<int> order;
    for (int i = 0; i < contacts_.Size(); i++) order.Add(i);
    // Indices are sorted rather than contacts because the depths live in a separate array; equal
    // depths keep the order they were found in.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return depths_[a] > depths_[b]; });
    AutoArray<ContactPoint> deepest;
    for (int i = 0; i < kMaxContacts; i++) deepest.Add(contacts_[order[i]]);
    contacts_ = deepest;
  }
  // Contacts trimmed above still count here. Pushes of 0.3 and -0.1 on one axis give 0.2.
  correction_ = pushUp_ + pushDown_;
}

void ContactFinder::Add(const Vector3& position, const Vector3& normal, float depth, Object* other) {
  ContactPoint p;
  p.position = position;
  p.normal = normal;
  p.weight = 1.0f;
  p.other = other;
  contacts_.Add(p);
  depths_.Add(depth);
  const Vector3 push = normal * depth;
  pushUp_ = Vector3(std::max(pushUp_.x, push.x), std::max(pushUp_.y, push.y), std::max(pushUp_.z, push.z));
  pushDown_ = Vector3(std::min(pushDown_.x, push.x), std::min(pushDown_.y, push.y), std::min(pushDown_.z, push.z));
}
