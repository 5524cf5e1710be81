// Ground contacts of a body and object collisions over the object grid.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/entity_filters.hpp"
#include "model/animation_context.hpp"
#include "model/convex_component.hpp"
#include "model/geometry/convex_sweep.hpp"
#include "entity/collision_buffer.hpp"
#include "entity/placement/object_contacts.hpp"
#include "terrain/landscape.hpp"

namespace {

// A body uses its land-contact level only while it stands this upright (cosine of the tilt).
constexpr float kUprightCosine = 0.86f;
// Roadway probes: results further above the surface are no contact; from the reference point
// (not from the contact vertex) the point must lie nearly on the surface.
constexpr float kRoadwayLowest = -1.5f;
// Negative limits mean a vertex may hover above the roadway and still get a contact, so "under"
// can be below zero for roadways.
constexpr float kRoadwayLowestFromReference = -0.15f;
// Roadway faces up to this far above a contact point (a step up) still carry it.
constexpr float kStepUp = 0.5f;

// Looks for the vertex's contact with an object (roadway true) or with the bare ground (false);
// sea contacts without an object are never returned. The search starts at first, so contacts the
// caller already had stay untouched.
int FindContact(const AutoArray<GroundContactPoint>& contacts, int first, int vertex, bool roadway) {
  for (int k = first; k < contacts.Size(); k++) {
    const GroundContactPoint& c = contacts[k];
    if (c.vertex != vertex) continue;
    if (roadway ? c.object != nullptr : (c.object == nullptr && c.water == 0)) return k;
  }
  return -1;
}

}  // namespace

// Appends to contacts and returns the number of vertices of the tested level, not of contacts; 0
// means there was no level to test. A vertex can hold a sea contact, a ground contact and one
// roadway contact, though a roadway may displace the ground one.
int Landscape::GroundContact(AutoArray<GroundContactPoint>& contacts, Object* entity, const ObjectVisualState& state,
                             float heightOffset, float stepHeight, int levelHint, bool useLandContact) const {
  LODShape* shape = entity ? entity->GetShape() : nullptr;
  if (!shape) return 0;
  int index;
  // The entity's own alternative level overrides both the hint and useLandContact.
  if (entity->UseAlternativeLevel()) {
    index = entity->GetAlternativeLevel();
  } else if (useLandContact) {
    index = shape->FindLandContactLevel();
  } else {
    index = shape->FindGeometryLevel();
    const int landContact = shape->FindLandContactLevel();
    if (levelHint == kHintLandContact && landContact >= 0) {
      const Vector3& p = state.Position();
      float dX, dZ;
      const float h = SurfaceY(p.x, p.z, &dX, &dZ);
      // Over water the surface under the body is level.
      const Vector3 normal = seaLevel_ > h || GetWaveHeight(p.x, p.z) > h ? Vector3(0.0f, 1.0f, 0.0f)
                                                                          : Vector3(-dX, 1.0f, -dZ);
      // The tilt is measured against the ground's normal, not the vertical, so a body lying along
      // a steep slope still counts as upright. 0.86 allows about 31 degrees.
      if (Vector3::CosAngle(normal, state.Orientation().Up()) >= kUprightCosine) index = landContact;
    }
  }
  if (index < 0) return 0;
  ShapeUsed used = shape->LevelLocked(index);
  Shape* level = used.GetShape();
  if (!level) {
    LogMessage("!withShape");
    return 0;
  }
  const int n = level->NVertices();
  // Reports the vertex count but adds no contacts.
  if (!level->IsGeometryAvailable()) return n;

  // The level posed as drawing poses it; its positions are read through the context.
  AnimationContext animation(&state, state.Transform());
  // Has to come before the first vertex is read, and is paired with Deanimate at the end; an early
  // return between them would skip that call.
  entity->Animate(animation, index, false, entity, 0.0f);
  const Matrix4P& t = state.Transform();
  auto vertex = [&](int i) { return t.TransformPoint(ContextPos(&animation, *level, i)); };

  // Terrain and sea under every vertex; a body that may climb steps stands on roads too.
  const bool withRoads = stepHeight > 0.0f;
  const int first = contacts.Size();
  for (int i = 0; i < n; i++) {
    const Vector3 w = vertex(i);
    float dX, dZ;
    float h = SurfaceY(w.x, w.z, &dX, &dZ);
    SurfaceInfo* surface = GetSurface(w.x, w.z);
    // The sea contact does not replace the ground one. With the wave at 0, the bottom at -2, no
    // offset and a vertex at -3, the vertex gets 3 for water and 1 for ground.
    if (seaLevel_ > h) {
      const float wave = GetWaveHeight(w.x, w.z);
      const float under = wave + heightOffset - w.y;
      if (under > 0.0f) contacts.Add({surface, nullptr, Vector3(w.x, wave, w.z), under, 0.0f, 0.0f, i, index, 1});
    }
    // Replaces height, slope and surface together, so the contact below describes the road rather
    // than the terrain. It is still stored without an object.
    if (withRoads) h = RoadSurfaceY(w + Vector3(0.0f, kStepUp, 0.0f), &dX, &dZ, nullptr, 0, nullptr, entity, &surface);
    const float under = h + heightOffset - w.y;
    if (under > 0.0f) contacts.Add({surface, nullptr, w, under, dX, dZ, i, index, 0});
  }

  // Roadways of the objects near the body.
  RefileMovingObjects();
  // The moving objects were refiled just before, so the cells read below list them where they are
  // now.
  const Vector3& centre = state.Position();
  const float radius = entity->GetCollisionRadius(state);
  const float age = entity->VisualStateAge(state);
  int x0, z0, x1, z1;
  GetObjectGridRange(centre, centre, radius, x0, z0, x1, z1);
  auto probe = [&](Object* o) {
    if (!o || o == entity || !o->IsObstacle() || !o->GetShape() || o->GetShape()->FindRoadwayLevel() < 0) return;
    // The other object as it stood when the body's state was taken.
    const ObjectVisualState& other = o->GetVisualStateAtAge(age);
    // A cheap sphere test that spares far objects the probe per vertex.
    const float reach = radius + other.Scale() * o->GetShape()->BoundingSphere();
    if ((other.Position() - centre).SquareSize() > reach * reach) return;
    float terrainY = 0.0f, terrainDX = 0.0f, terrainDZ = 0.0f;
    for (int i = 0; i < n; i++) {
      const Vector3 w = vertex(i);
      // From the reference point the probe starts at the body's own height, so a vertex that has
      // sunk through a floor still finds it from above. With land contact it starts at the vertex
      // itself.
      const Vector3 start = useLandContact ? w : Vector3(w.x, centre.y, w.z);
      terrainY = SurfaceYWithGradient(w.x, w.z, &terrainDX, &terrainDZ);
      RoadwayBest best;
      TestObjectRoadway(o, other.Transform(), start + Vector3(0.0f, kStepUp, 0.0f), terrainY, terrainDX, terrainDZ,
                        best);
      if (best.standOn != o) continue;
      const float y = best.height;
      float dX, dZ;
      best.WorldGradient(dX, dZ);
      SurfaceInfo* surface = best.surface;
      const float d = y + heightOffset - w.y;
      // With land contact a vertex may be up to 1.5 above the roadway, otherwise only 0.15. The
      // negated comparison also drops a d that is not a number.
      if (!(d > kRoadwayLowest) || (!useLandContact && d < kRoadwayLowestFromReference)) continue;
      const int water = IsWaterSurface(surface) ? 1 : 0;
      if (!water) {
        const int k = FindContact(contacts, first, i, false);
        if (k >= 0) {
          // The ground keeps the vertex if it lies deeper by more than half a step. With step 0.4
          // and ground depth 0.5, a roadway depth of 0.2 is skipped, while 0.35 replaces the
          // ground contact.
          if (contacts[k].under > stepHeight * 0.5f + d) continue;
          contacts.Delete(k);
        }
      }
      const GroundContactPoint contact{surface, o, w, d, dX, dZ, i, index, water};
      // Searched again because the deletion above shifts the indices. Of several roadways the
      // deepest stays, and on a tie the later one.
      const int k = FindContact(contacts, first, i, true);
      if (k >= 0) {
        if (d >= contacts[k].under) contacts[k] = contact;
        continue;
      }
      contacts.Add(contact);
    }
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull& cell = CellAt(x, z);
      for (const Ref<Object>& o : cell.Objects()) probe(o.GetRef());
      for (const OLinkObject& o : cell.Moving()) probe(o.GetLink());
    }
  }
  entity->Deanimate(index, false);
  return n;
}

// Appends contacts of the object, posed as in state, with the others at the same age.
// touchedStatic is cleared on entry and set only when an object from a cell's static list adds a
// contact, so it stays false under ignoreStatic.
void Landscape::ObjectCollision(AutoArray<CollisionContact>& contacts, Object* object, const ObjectVisualState& state,
                                bool ignoreStatic, bool* touchedStatic) const {
  if (touchedStatic) *touchedStatic = false;
  LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape) return;
  const int index = object->UseAlternativeLevel() ? object->GetAlternativeLevel() : shape->FindGeometryLevel();
  if (index < 0 || !shape->GetLevelLocked(index)) return;
  RefileMovingObjects();
  const float radius = object->GetRadius();
  const Vector3& centre = state.Position();
  const float age = object->VisualStateAge(state);
  int x0, z0, x1, z1;
  // The range runs from the object's present position to the tested one, so cells along the move
  // are included.
  GetObjectGridRange(object->Position(), centre, radius, x0, z0, x1, z1);
  // Only the object's own cell can hold it as its one moving object.
  int ownX, ownZ;
  ObjectCellOf(object->Position(), ownX, ownZ);
  auto visit = [&](Object* other, bool isStatic) {
    if (!other || !FilterIgnoreOne(object)(*other)) return;
    // CollideWithObject returns nothing, so growth of the array is the sign of a hit.
    const int before = contacts.Size();
    CollideWithObject(object, state, other, other->GetVisualStateAtAge(age), ignoreStatic, contacts);
    if (isStatic && contacts.Size() > before && touchedStatic) *touchedStatic = true;
  };
  for (int z = z0; z <= z1; z++) {
    for (int x = x0; x <= x1; x++) {
      const ObjectListFull& cell = CellAt(x, z);
      // Compares the object's bounding sphere, as a box, with the box of the cell. A miss on one
      // axis is enough to skip the static objects.
      const bool missesStatics = centre.x + radius < cell.GetBBoxMin().x || centre.x - radius > cell.GetBBoxMax().x ||
                                 centre.y + radius < cell.GetBBoxMin().y || centre.y - radius > cell.GetBBoxMax().y ||
                                 centre.z + radius < cell.GetBBoxMin().z || centre.z - radius > cell.GetBBoxMax().z;
      const bool onlyMoving = ignoreStatic || missesStatics;
      // Without this test the object's own entry would keep its otherwise empty cell from being
      // skipped.
      const bool onlyItself = x == ownX && z == ownZ && cell.Moving().Size() == 1 && cell.Moving()[0].GetLink() == object;
      if (onlyMoving && (cell.Moving().Size() == 0 || onlyItself)) {
        continue;
      }
      // Last to first: the moving tail, then (when they count) the static objects.
      for (int k = cell.Moving().Size() - 1; k >= 0; k--) visit(cell.Moving()[k].GetLink(), false);
      if (onlyMoving) continue;
      for (int k = cell.Objects().Size() - 1; k >= 0; k--) visit(cell.Objects()[k].GetRef(), true);
    }
  }
}

void Landscape::CollideWithObject(Object* object, const ObjectVisualState& state, Object* other,
                                  const ObjectVisualState& otherState, bool ignoreStatic,
                                  AutoArray<CollisionContact>& contacts) const {
  // Tested per object as well, since the moving lists are visited even when statics are ignored.
  if (ignoreStatic && (other->IsStatic() || other->IgnoredWithStatics())) return;
  if (other->GetKind() == KindTemporary || other->GetKind() == KindTemporaryEntity) return;
  LODShape* otherShape = other->GetShape();
  LODShape* shape = object->GetShape();
  if (!otherShape || !shape || !other->IsObstacle() || !FilterIgnoreOne(object)(*other)) return;
  // The vehicles' contact search, the tested object as the vehicle.
  CollisionBuffer hits;
  FindObjectContacts(hits, *object, *other, state, otherState, 0);
  for (const CollisionHit& hit : hits) {
    CollisionContact& c = contacts.Append();
    c = CollisionContact();
    c.object = hit.object.GetRef();
    c.position = hit.position;
    c.direction = hit.direction;
    c.under = hit.under;
    c.surface = hit.surface;
    // The hit packs two component numbers into one, the tested object's times 100000 plus the
    // other's: 300007 gives 3 here and 7 below.
    c.component = hit.component / 100000;
    c.otherComponent = hit.component % 100000;
  }
}
