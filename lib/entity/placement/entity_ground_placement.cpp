// Putting an entity on the ground: its land-contact plane turned onto the surface.

#include <cmath>
#include <cstring>

#include "entity/entity.hpp"
#include "entity/names/entity_names.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/animation_context.hpp"
#include "model/model_names.hpp"

namespace {

// The lowest point of a level's positions; -1 without points.
int LowestPoint(const Shape& level) {
  int best = -1;
  for (int i = 0; i < level.NVertices(); i++) {
    if (best < 0 || level.Pos(i).y < level.Pos(best).y) best = i;
  }
  return best;
}

bool HasPoints(const Shape* level) { return level && level->GetData() && level->NVertices() > 0; }

// The plane equation is normal · p + d = 0, so points above the plane give positive values; the
// supporting-plane test relies on this sign.
Plane Horizontal(float lowestY) { return Plane(Vector3(0.0f, 1.0f, 0.0f), -lowestY); }

}  // namespace

// Finds the plane the entity rests on. With a land-contact level it goes through the lowest point,
// its nearest neighbour and a third point, chosen so that no point lies noticeably below it and it
// is as level as possible. The geometry level, or too few points, gives a horizontal plane through
// the lowest point.
Plane Entity::GetLandContactPlane() const {
  LODShape* shape = GetShape();
  if (!shape) return Horizontal(0.0f);
  const int landContact = shape->FindLandContactLevel();
  const int index = landContact >= 0 ? landContact : shape->FindGeometryLevel();
  if (index < 0) {
    // The check for points comes first because LowestPoint would otherwise return -1 as an index.
    if (shape->NLevels() > 0 && HasPoints(shape->GetLevelLocked(0))) {
      const Shape& first = *shape->GetLevelLocked(0);
      return Horizontal(first.Pos(LowestPoint(first)).y);
    }
    return Horizontal(shape->Min().y);
  }
  ShapeUsed used = shape->LevelLocked(index);
  const Shape* level = used.GetShape();
  if (!HasPoints(level)) return Horizontal(shape->Min().y);
  // The points as the current state poses them.
  Entity* self = const_cast<Entity*>(this);
  // The level stays animated until Deanimate below, so a return added in between would have to
  // undo it too.
  AnimationContext animation(GetVisualState(), Transform());
  self->Animate(animation, index, false, self, 0.0f);
  auto pos = [&](int i) -> const Vector3& { return ContextPos(&animation, *level, i); };
  const int n = level->NVertices();
  int i0 = 0;
  for (int i = 1; i < n; i++) {
    if (pos(i).y < pos(i0).y) i0 = i;
  }
  const Vector3 p0 = pos(i0);
  Plane best = Horizontal(p0.y);
  if (index == landContact && n > 2) {
    int i1 = -1;
    for (int i = 0; i < n; i++) {
      if (i == i0) continue;
      if (i1 < 0 || (pos(i) - p0).SquareSize() < (pos(i1) - p0).SquareSize()) i1 = i;
    }
    const Vector3 p1 = pos(i1);
    float bestY = 0.0f;
    for (int i = 0; i < n; i++) {
      if (i == i0 || i == i1) continue;
      Vector3 normal = (p1 - p0).CrossProduct(pos(i) - p0).Normalized();
      if (normal.y < 0.0f) normal = -normal;
      // Starting from 0, this passes over vertical planes, and the negated test also rejects a
      // normal that is not a number.
      if (!(normal.y > bestY)) continue;
      const float d = -normal.DotProduct(p0);
      bool below = false;
      // Points up to 1 cm below the plane are tolerated, so slightly uneven contact points still
      // share one plane.
      for (int k = 0; k < n && !below; k++) below = normal.DotProduct(pos(k)) + d < -0.01f;
      if (below) continue;
      best = Plane(normal, d);
      bestY = normal.y;
    }
  }
  self->Deanimate(index, false);
  return best;
}

void Entity::PlaceOnSurfaceWithGradient(Matrix4P& transform, const Vector3& position, float dX, float dZ) {
  LODShape* shape = GetShape();
  if (!shape) return;
  Vector3 up(0.0f, 1.0f, 0.0f);
  // The reference keeps the temporary string alive to the end of the method, so the pointer taken
  // from it stays valid.
  const RStringCT& property = shape->GeometryLevel() ? shape->GeometryLevel()->GetProperty(EntityNamePlacement)
                                                     : RStringCT();
  const char* placement = property.CStr() ? property.CStr() : "";
  const bool upright = (shape->Special() & 0x100) != 0 || (shape->Special() & 0x800) != 0 ||
                       std::strcmp(placement, EntityNameSlope.CStr()) == 0 ||
                       std::strcmp(placement, EntityNameVertical.CStr()) == 0 ||
                       (GetEntityType() && GetEntityType()->GetPlacement() == PlacementVertical);
  // The surface normal from its gradient: a rise of 0.5 per metre along x gives (-0.5, 1, 0),
  // leaning back from the slope.
  if (!upright) up = Vector3(-dX, 1.0f, -dZ);
  Matrix3 onSurface;
  onSurface.SetUpAndDirection(up, transform.Orientation().Direction());
  if (IsStatic()) {
    transform.SetOrientation(onSurface);
    transform.SetPosition(position);
  } else {
    const Plane plane = GetLandContactPlane();
    // Height at which the contact plane crosses the model's y axis. A lowest point at -1.2 gives d
    // 1.2 and h -1.2, so the position below is raised by 1.2. A nearly vertical plane would make
    // the division blow up and counts as 0.
    const float h = std::fabs(plane.normal.y) > 0.001f ? -plane.d / plane.normal.y : 0.0f;
    Matrix3 contact;
    contact.SetUpAndDirection(plane.normal, Vector3(0.0f, 0.0f, 1.0f));
    Matrix3 inverse;
    inverse.SetTranspose(contact);
    // Undoes the tilt of the contact plane first, then turns onto the surface, so the contact
    // plane, not the model's own base, ends up parallel to the ground.
    const Matrix3 orientation = onSurface * inverse;
    transform.SetOrientation(orientation);
    transform.SetPosition(position - orientation.Up() * h);
  }
  PlaceOnSurface(GLandscapeSurface(), transform);
  // The centre offset is turned by the orientation, so this has to follow the steps that set it.
  if (IsStatic()) transform.SetPosition(transform.Position() + transform.Orientation() * shape->BoundingCenter());
}

void Entity::PlaceOnLandscape(Matrix4P& transform) {
  if (!GetShape()) return;
  const Vector3& p = transform.Position();
  float dX, dZ;
  const float y = GLandscapeSurface().SurfaceY(p.x, p.z, &dX, &dZ);
  PlaceOnSurfaceWithGradient(transform, Vector3(p.x, y, p.z), dX, dZ);
}

void Entity::PlaceOnRoadway(Matrix4P& transform) {
  LODShape* shape = GetShape();
  if (!shape) return;
  const Vector3 p = transform.Position();
  float dX, dZ;
  // Takes the whole point, height included, where PlaceOnLandscape asks with x and z only.
  const float y = GLandscapeSurface().RoadSurfaceY(p, &dX, &dZ);
  PlaceOnSurfaceWithGradient(transform, Vector3(p.x, y, p.z), dX, dZ);
  if (!GetEntityType() || !GetEntityType()->IsBackpack()) return;
  // A backpack lies on its back.
  Matrix3 down;
  down.SetRotationX(1.57f);
  // Multiplied on the right, so the quarter turn is about the model's own x axis, whatever the
  // slope or heading.
  transform.SetOrientation(transform.Orientation() * down);
  const int landContact = shape->FindLandContactLevel();
  if (landContact < 0) return;
  ShapeUsed used = shape->LevelLocked(landContact);
  const Shape* level = used.GetShape();
  if (!HasPoints(level)) return;
  float top = level->Pos(0).z;
  for (int i = 1; i < level->NVertices(); i++) top = std::fmax(top, level->Pos(i).z);
  // After the turn the model's z axis runs along its former vertical, so the largest z sets the
  // lift: 0.15 raises the backpack by 0.15.
  transform.SetPosition(transform.Position() + Vector3(0.0f, top, 0.0f));
}

Vector3 Entity::GetShapeOriginOffset() const {
  if (!GetShape()) return Vector3(0.0f, 0.0f, 0.0f);
  if (IsStatic()) return Object::GetShapeOriginOffset();
  const Plane plane = GetLandContactPlane();
  // The same height as in PlaceOnSurfaceWithGradient; the two have to stay in step.
  const float h = std::fabs(plane.normal.y) > 0.001f ? -plane.d / plane.normal.y : 0.0f;
  return Vector3(0.0f, h, 0.0f);
}
