// Ground and object contact of a soldier: his contacts with the ground and the water, the legs
// transform that bends his lower body to the slope, the impact of landing on a surface and the
// push that frees him from objects he ended up inside.

#include <cmath>
#include <cstring>

#include "entity/physics/impulse_list.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render_base/surface_info.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

float Length(const Vector3& v) { return std::sqrt(v.SquareSize()); }

// Trees, bushes and forests: the models whose class is one of the plants' or the forest's.
bool IsVegetation(const Object* object) {
  const LODShape* shape = object ? object->GetShape() : nullptr;
  if (!shape || !shape->GeometryLevel()) return false;
  const char* cls = shape->GetNamedProperty("class").CStr();
  if (!cls || !*cls) return false;
  for (const char* plant : {"forest", "bushsoft", "bushhard", "treesoft", "treehard"}) {
    if (std::strcmp(cls, plant) == 0) return true;
  }
  return false;
}

}  // namespace

float Man::GetLandAlignment() {
  const ManType* type = GetManType();
  const MovesTypeMan* graph = type ? type->GetMovesType() : nullptr;
  if (!graph) return 0.0f;
  const MoveBlend& blend = MovesBlend();
  const auto curve = [&](const MovePhase& phase) {
    const MoveInfoMan* info = static_cast<const MoveInfoMan*>(graph->GetMoveInfo(phase.move.id));
    if (!info) return 0.0f;
    return (info->onLandBeg ? 1.0f : 0.0f) * (1.0f - phase.time) + (info->onLandEnd ? 1.0f : 0.0f) * phase.time;
  };
  const float f = blend.factor;
  return f >= 1.0f ? curve(blend.primary) : curve(blend.primary) * f + curve(blend.secondary) * (1.0f - f);
}

Matrix3 Man::LegsTransformForSlope(float slopeX, float slopeZ, float alignment) {
  // The feet follow the slope while the body stays upright...
  const Matrix3 shear(Vector3(1.0f, slopeX, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, slopeZ, 1.0f));
  if (alignment <= 0.00001f) return shear;
  // ...and a body on the ground (lying) turns to the surface normal.
  Matrix3 tilt;
  tilt.SetUpAndDirection(Vector3(-slopeX, 1.0f, -slopeZ), Vector3(0.0f, 0.0f, 1.0f));
  return shear * (1.0f - alignment) + tilt * alignment;
}

float Man::ApplyGroundContacts(const AutoArray<GroundContactPoint>& contacts, float speedForward, float dt,
                               bool& landContact, bool& waterContact, float tolerance, bool afterCollision,
                               bool deepWaterRule) {
  landContact = waterContact = false;
  float best = afterCollision ? -tolerance : -tolerance - std::fabs(speedForward) * dt;
  if (!IsDead() || afterCollision) {
    waterDepth = 0.0f;
    for (int i = 0; i < contacts.Size(); i++) {
      const GroundContactPoint& c = contacts[i];
      const float d = c.under - tolerance;
      if (c.water) {
        if (d > waterDepth) waterDepth = d;
        waterLift_ = d;
        if (!waterContact || c.position[1] > waterSurfaceY) waterSurfaceY = c.position[1];
        waterContact = true;
        continue;
      }
      if (d > best) {
        best = d;
        landContact = true;
        groundContactPos = c.position;
        surfaceSlopeX = c.dX;
        surfaceSlopeZ = c.dZ;
        groundSoundClass = c.surface ? c.surface->GetSoundEnvironment() : RStringCT();
      }
      if (d < 0.0f) inDeepWater = false;
    }
  } else {
    for (int i = 0; i < contacts.Size(); i++) {
      const GroundContactPoint& c = contacts[i];
      if (c.under < 0.0f) continue;
      const float d = c.under - tolerance;
      if (c.water) {
        if (d > waterDepth) waterDepth = d;
        waterContact = true;
        continue;
      }
      landContact = true;
      groundContactPos = c.position;
      surfaceSlopeX = c.dX;
      surfaceSlopeZ = c.dZ;
      if (d > best) best = d;
    }
  }
  // Standing in water, his steps are in water.
  if (waterContact && !landContact) groundSoundClass = RStringCT("water");
  if (deepWaterRule) ApplyDeepWater();
  return best;
}

void Man::ApplyDeepWater() {
  // Deep water carries a soldier whose legs can still swim.
  const ManType* type = GetManType();
  if (waterDepth > 1.4f && GetHitPointDamage(type ? type->hitPointLegs : -1) < 0.9f) inDeepWater = true;
}

void Man::ApplyCrashDamage(float amount) { CrashDamageScaled(amount, Vector3(0.0f, 0.0f, 0.0f)); }

void Man::ApplyDrowningDamage(float amount) {
  if (!IsLocal()) return;
  const LODShape* shape = GetShape();
  CrashDamage(Vector3(0.0f, 0.0f, 0.0f), amount, shape ? shape->BoundingSphere() : GetRadius());
}

void Man::SettleDeadBody(float dt) {
  // The body turns onto the slope under it, each component of its up axis by at most dt.
  float dx = 0.0f, dz = 0.0f;
  GLandscapeSurface().RoadSurfaceY(Position() + Vector3(0.0f, 0.5f, 0.0f), &dx, &dz);
  Vector3 normal(-dx, 1.0f, -dz);
  normal.Normalize();
  const Matrix4P& old = Transform();
  Vector3 up = old.Orientation().Up();
  for (int i = 0; i < 3; i++) up[i] += std::fmin(std::fmax(normal[i] - up[i], -dt), dt);
  Matrix3 orientation;
  orientation.SetUpAndDirection(up, old.Orientation().Direction());
  SetTransform(Matrix4P(orientation, old.Position()));
}

void Man::QueryGroundContacts(AutoArray<GroundContactPoint>& contacts, float tolerance) {
  const int points = GLandscapeSurface().GroundContact(contacts, this, CurrentState(), tolerance, 0.0f,
                                                       LandscapeSurface::kHintLandContact, true);
  if (points > 0 || contacts.Size() > 0) return;
  // A model without contact points stands on the surface under his feet.
  const Vector3 feet = Position();
  GroundContactPoint c;
  const float y = GLandscapeSurface().RoadSurfaceY(feet, &c.dX, &c.dZ);
  c.position = Vector3(feet[0], y, feet[2]);
  c.under = y + tolerance - feet[1];
  contacts.Add(c);
}

void Man::ApplyGroundCorrection(float best, bool land, bool water, bool correction) {
  if (land && correction) {
    const Matrix4P& state = Transform();
    Vector3 position = state.Position();
    // Lifted by the depth; a contact at his feet sets him onto the surface's own height.
    const float gap = groundContactPos[1] - position[1];
    position[1] = std::fabs(best - gap) < 1e-4f ? groundContactPos[1] : position[1] + best;
    // The water was measured where he was before the lift.
    const float lift = position[1] - state.Position()[1];
    if (lift > 0.0f) {
      waterDepth = std::fmax(waterDepth - lift, 0.0f);
      waterLift_ -= lift;
    }
    SetTransform(Matrix4P(state.Orientation(), position));
  }
  ApplyDeepWater();
  // The water lifts a swimmer whose legs can swim to its surface.
  if (inDeepWater && IsSwimming() && water && waterLift_ > 0.0f) {
    const Matrix4P& state = Transform();
    SetTransform(Matrix4P(state.Orientation(), state.Position() + Vector3(0.0f, waterLift_, 0.0f)));
  }
  SetLandContact(land ? 1 : 0);
  SetWaterContact(water ? 1 : 0);
  if (!land) {
    legsTransform = M3Identity;
    return;
  }
  // The slope in the soldier's own frame bends his legs: groundSlopeX rises along his heading,
  // groundSlopeZ to his side; the legs take them in model axes (x aside, z forward).
  const Matrix3& orientation = Transform().Orientation();
  const Vector3 normal(-surfaceSlopeX, 1.0f, -surfaceSlopeZ);
  const float up = orientation.Up().DotProduct(normal);
  groundSlopeX = up > 1e-6f ? -orientation.Direction().DotProduct(normal) / up : 0.0f;
  groundSlopeZ = up > 1e-6f ? -orientation.Aside().DotProduct(normal) / up : 0.0f;
  legsTransform = LegsTransformForSlope(groundSlopeZ, groundSlopeX, GetLandAlignment());
}

void Man::CheckGroundContact(float dt, bool correction) {
  if (correction && IsDead()) SettleDeadBody(dt);
  AutoArray<GroundContactPoint> contacts;
  // A body being hidden sinks into the ground; past half of it he still touches the ground
  // where he lies, so that the hidden body is removed in time.
  const float tolerance = std::fmax(0.5f - hideBody, 0.0f);
  QueryGroundContacts(contacts, tolerance);
  bool land = false, water = false;
  const float forward = Speed().DotProduct(Transform().Orientation().Direction());
  const float best = ApplyGroundContacts(contacts, forward, dt, land, water, tolerance, false, false);
  ApplyGroundCorrection(best, land, water, correction);
}

void Man::UpdateGroundContact() {
  AutoArray<GroundContactPoint> contacts;
  QueryGroundContacts(contacts, 0.05f);
  bool land = false, water = false;
  const float best = ApplyGroundContacts(contacts, 0.0f, 0.0f, land, water, 0.05f, true, false);
  ApplyGroundCorrection(best, land, water, true);
}

void Man::SimulateDrowning(float dt) {
  const ManType* type = GetManType();
  const LODShape* shape = GetShape();
  const Shape* memory = shape ? shape->MemoryLevel() : nullptr;
  const int head = type && memory && type->headPoint >= 0 && type->headPoint < memory->NVertices() ? type->headPoint : -1;
  const ManVisualState* state = DynCast<const ManVisualState>(GetVisualState());
  if (!state) return;
  const int posture = CurrentUpDegree(*state);
  float rate = 0.0f;
  if (head < 0) {
    inWater = waterDepth > 0.0f;
    const bool lying = posture == ManPosBinocLying || posture == ManPosLyingNoWeapon || posture == ManPosLying ||
                       posture == ManPosHandGunLying;
    const float tolerated = lying ? 0.6f : 1.2f;
    if (waterDepth > tolerated) rate = std::fmin(2.0f, 2.0f * (waterDepth - tolerated));
  } else if (posture != ManPosSwimming) {
    inWater = waterDepth > 0.0f;
    // The head where the moves put it.
    const float headY = state->Transform().TransformPoint(AnimatePoint(*state, shape->FindMemoryLevel(), head))[1];
    if (inWater && waterSurfaceY > headY) rate = std::fmin(2.0f, waterSurfaceY - headY);
  }
  if (rate > 0.0f && IsLocal()) ApplyDrowningDamage(rate * dt * 0.05f);
}

Vector3 Man::ApplyGroundImpact(const Vector3& speed, bool protectedFromDamage) {
  Vector3 n(-surfaceSlopeX, 1.0f, -surfaceSlopeZ);
  n.Normalize();
  const float v = -speed.DotProduct(n);
  const bool damage = IsLocal() && !protectedFromDamage;
  if (damage && v >= 7.0f) ApplyCrashDamage(3.0f * (v - 7.0f) * 0.3f);
  const Vector3 along = speed + n * v;
  const float s = Length(along);
  if (damage && s >= 10.0f) ApplyCrashDamage(3.0f * (s - 10.0f) * 0.15f);
  if (v <= 0.0f) return speed;
  // The speed into the surface is lost; sliding along it loses up to 0.4 of that.
  Vector3 result = along;
  if (s > 0.001f) result = result - along * (std::fmin(0.4f * v, s) / s);
  return result;
}

Vector3 Man::FindPushOut(const AutoArray<PushContactGroup>& groups, const Vector3* groundNormal) {
  const Vector3 zero(0.0f, 0.0f, 0.0f);
  // On the ground a soldier is pushed along it: the normals lose their part along the ground
  // normal, and a contact left with too little of a normal counts for nothing.
  AutoArray<PushContactGroup> work = groups;
  if (groundNormal) {
    for (int g = 0; g < work.Size(); g++) {
      bool usable = false;
      for (int i = 0; i < work[g].Size(); i++) {
        PushContact& c = work[g][i];
        c.normal = c.normal - *groundNormal * c.normal.DotProduct(*groundNormal);
        const float len = Length(c.normal);
        if (len <= 0.1f) {
          c.normal = zero;
          c.depth = 0.0f;
        } else {
          c.normal = c.normal * (1.0f / len);
          c.depth /= len;
          usable = true;
        }
      }
      if (!usable) return zero;
    }
  }

  Vector3 push = zero;
  bool found = false;
  if (work.Size() < 8) {
    // The shortest push: one contact plane per group, depth first in group order.
    Vector3 best = zero;
    float bestLength = 100000.0f;
    AutoArray<Vector3> chosen;
    const auto search = [&](auto&& self, int g, const Vector3& so) -> void {
      if (g == work.Size()) {
        bestLength = Length(so);
        best = so;
        found = true;
        return;
      }
      for (int i = 0; i < work[g].Size(); i++) {
        const PushContact& c = work[g][i];
        bool against = false;
        for (int k = 0; k < chosen.Size() && !against; k++) against = chosen[k].DotProduct(c.normal) < -0.01f;
        if (against) continue;
        const float lack = c.depth - so.DotProduct(c.normal);
        const Vector3 next = lack > 0.0f ? so + c.normal * lack : so;
        if (Length(next) >= bestLength) continue;
        chosen.Add(c.normal);
        self(self, g + 1, next);
        chosen.Resize(chosen.Size() - 1);
      }
    };
    search(search, 0, zero);
    push = best;
  }
  if (!found) {
    // Too many groups (or no solution): each group's shallowest real contact, in group order.
    push = zero;
    for (int g = 0; g < work.Size(); g++) {
      int pick = -1;
      for (int i = 0; i < work[g].Size(); i++) {
        if (work[g][i].depth > 0.0f && (pick < 0 || work[g][i].depth < work[g][pick].depth)) pick = i;
      }
      if (pick < 0) continue;
      const Vector3& n = work[g][pick].normal;
      const float v = work[g][pick].depth - push.DotProduct(n);
      if (v <= 0.0f) continue;
      if (push.DotProduct(n) < 0.0f) {
        const Vector3 dir = push * (1.0f / Length(push));
        const Vector3 side = n - dir * n.DotProduct(dir);
        const float along = side.DotProduct(n);
        if (along < 0.1f) return zero;
        push = push + side * (v / along);
      } else {
        push = push + n * v;
      }
    }
  }
  const float len = Length(push);
  if (len > 0.0f) push = push * ((len + 0.01f) / len);
  return push;
}

float Man::TestObjectCollision(const ObjectVisualState& state, bool updateFlags, Vector3* push,
                              AutoArray<Object*>* found) {
  if (push) *push = Vector3(0.0f, 0.0f, 0.0f);
  // Only the machine that simulates the soldier (or a remote player's) tests; a stuck soldier
  // no longer collides, nor a body dead for more than 5 s.
  if (!(IsLocal() || HasRemotePlayer()) || stuck) return 0.0f;
  if (IsDead() && deathTime != Time() && now - deathTime > 5.0f && !quickUpdate) return 0.0f;
  AutoArray<CollisionContact> contacts;
  GLandscapeSurface().ObjectCollision(contacts, this, state, false, nullptr);
  // Brushing through vegetation is heard (the soldier's sounds read the time).
  for (int i = 0; i < contacts.Size(); i++) {
    if (!IsVegetation(contacts[i].object)) continue;
    vegetationContactTime = now;
    break;
  }

  // The contacts grouped by (object, component), in order.
  struct Group {
    Object* object;
    int component;
    PushContactGroup contacts;
    float depth;
  };
  AutoArray<Group> groups;
  // Groups he can step onto (an object's roadway a little over the contact, low over the
  // ground he stands on) are no obstacle: he walks onto them.
  AutoArray<Object*> steppedOn;
  AutoArray<int> steppedOnComponent;
  Vector3 groundNormal(-surfaceSlopeX, 1.0f, -surfaceSlopeZ);
  groundNormal.Normalize();
  const bool onGround = GetLandContact() && groundContactPos[1] > -1e5f;
  const auto canStepOnto = [&](const CollisionContact& c) {
    if (quickUpdate || !c.object) return false;
    const LODShape* shape = c.object->GetShape();
    if (!shape || !shape->RoadwayLevel()) return false;
    const float o = GLandscapeSurface().ObjectRoadwayOver(c.object, c.position);
    if (!(o > -0.3f)) return false;
    if (onGround) {
      const Vector3 raised = c.position + Vector3(0.0f, o, 0.0f);
      return (raised - groundContactPos).DotProduct(groundNormal) < 0.5f * groundNormal[1];
    }
    return o < 0.5f;
  };
  for (int i = 0; i < contacts.Size(); i++) {
    const CollisionContact& c = contacts[i];
    bool excluded = false;
    for (int k = 0; k < steppedOn.Size() && !excluded; k++)
      excluded = steppedOn[k] == c.object && steppedOnComponent[k] == c.otherComponent;
    if (excluded) continue;
    int g = 0;
    while (g < groups.Size() && !(groups[g].object == c.object && groups[g].component == c.otherComponent)) g++;
    if (g == groups.Size()) {
      if (canStepOnto(c)) {
        steppedOn.Add(c.object);
        steppedOnComponent.Add(c.otherComponent);
        continue;
      }
      groups.Add(Group{c.object, c.otherComponent, PushContactGroup(), 1e6f});
    }
    groups[g].contacts.Add(PushContact{c.direction, c.under});
    if (c.under < groups[g].depth) groups[g].depth = c.under;
  }
  if (updateFlags) {
    contactOnlySoldiers = true;
    contactMovable = contactSolid = contactStaticTop = false;
    for (int g = 0; g < groups.Size(); g++) {
      const Object* o = groups[g].object;
      if (!o || !DynCast<const Man>(o)) contactOnlySoldiers = false;
      const bool isStatic = !o || o->IsStatic();
      if (!isStatic) contactMovable = contactSolid = true;
      if (isStatic) contactStaticTop = true;
    }
  }
  if (found) {
    for (int g = 0; g < groups.Size(); g++) {
      Object* o = groups[g].object;
      bool known = o == nullptr;
      for (int k = 0; k < found->Size() && !known; k++) known = (*found)[k] == o;
      if (!known) found->Add(o);
    }
  }
  if (groups.Size() == 0) return 0.0f;
  float result = 0.0f;
  int deepest = 0;
  for (int g = 0; g < groups.Size(); g++) {
    if (groups[g].depth > result) deepest = g;
    result = std::fmax(result, groups[g].depth);
  }
  // The object touched most deeply may start the player's automatic ladder action.
  if (updateFlags) CheckAutoAction(groups[deepest].object);
  if (push) {
    AutoArray<PushContactGroup> planes;
    for (int g = 0; g < groups.Size(); g++) planes.Add(groups[g].contacts);
    *push = FindPushOut(planes, landed ? &groundNormal : nullptr);
  }
  return result;
}

float Man::ApplyPushOut(float depth, const Vector3& push, bool afterCollision) {
  // Try the pushed-out position with its ground contact there; a push that leaves the soldier
  // deeper inside is dropped.
  const Matrix4P before = Transform();
  SetTransform(Matrix4P(before.Orientation(), before.Position() + push));
  if (afterCollision) UpdateGroundContact();
  else CheckGroundContact(0.0f, true);
  const float after = TestObjectCollision(CurrentState(), false, nullptr);
  if (after > depth) {
    SetTransform(before);
    if (afterCollision) UpdateGroundContact();
    else CheckGroundContact(0.0f, false);
    return depth;
  }
  return after;
}

float Man::ResolveObjectCollision(AutoArray<Object*>* found, Vector3* applied, float* beforePush) {
  Vector3 push;
  if (applied) *applied = Vector3(0.0f, 0.0f, 0.0f);
  const float depth = TestObjectCollision(CurrentState(), true, &push, found);
  if (beforePush) *beforePush = depth;
  if (depth <= 0.0f || push.SquareSize() <= 0.0f) return depth;
  const Vector3 start = Position();
  const float after = ApplyPushOut(depth, push, true);
  if (applied) *applied = Position() - start;
  return after;
}

float Man::TryPushOut(float pushFactor) {
  Vector3 push;
  const float depth = TestObjectCollision(CurrentState(), false, &push);
  contactStaticTopPrev = contactStaticTop;
  if (depth <= 0.0f || push.SquareSize() <= 0.0f) return depth;
  // A push along his way may be longer than one against it; at speed the way counts ten times.
  const Vector3 speed = Speed();
  const float speedSize = Length(speed);
  float c = speedSize > 0.0f ? push.DotProduct(speed) / (Length(push) * speedSize) : 0.0f;
  if (speedSize > 10.0f) c *= 10.0f;
  const float allowed = pushFactor * (15.0f - c);
  const float length = Length(push);
  if (length > allowed) push = push * (std::fmax(allowed, 0.0f) / length);
  const Matrix4P before = Transform();
  const float after = ApplyPushOut(depth, push);
  if (Transform().Position() != before.Position()) contactStaticTopPrev = contactStaticTop;
  return after;
}

Vector3 Man::PushTouchedEntities(const AutoArray<Object*>& found, const Vector3& direction) {
  const Vector3 zero(0.0f, 0.0f, 0.0f);
  float invMasses = 0.0f, masses = 0.0f;
  Vector3 speeds = zero;
  int movable = 0;
  for (int i = 0; i < found.Size(); i++) {
    const Object* o = found[i];
    if (!o || o->IsStatic() || !DynCast<const Entity>(o)) continue;
    invMasses += o->GetInvMass();
    masses += o->GetMass();
    speeds = speeds + o->Speed();
    movable++;
  }
  if (movable == 0) return zero;
  const Vector3 relative = Speed() - speeds * (1.0f / static_cast<float>(movable));
  Vector3 d = zero;
  if (direction.SquareSize() >= 1e-4f) d = direction * (1.0f / Length(direction));
  else if (relative.SquareSize() > 1e-4f) d = relative * (1.0f / Length(relative));
  const float j = -d.DotProduct(relative);
  if (j <= 0.0f) return zero;
  const float mass = GetMass();
  const float k = j / (GetInvMass() + invMasses);
  Vector3 impulse = d * k;
  // Friction against the sliding along the contact.
  const Vector3 slide = relative + d * j;
  const float slideLength = Length(slide);
  if (slideLength > 1e-4f) impulse = impulse - slide * (std::fmin(0.4f * k, mass * slideLength) / slideLength);
  if (EntityVisualState* state = dynamic_cast<EntityVisualState*>(&CurrentState())) {
    state->SetSpeed(Speed() + impulse * GetInvMass());
  }
  const bool strong = IsLocal() && GetInvMass() * (Length(impulse) - 5.0f * mass) > 5.0f;
  ImpulseList impulses;
  for (int i = 0; i < found.Size(); i++) {
    Object* o = found[i];
    Entity* entity = o ? DynCast<Entity>(o) : nullptr;
    if (!entity || (DynCast<const Man>(o) && !strong)) continue;
    const float share = o->IsStatic() || masses <= 0.0f ? 1.0f / static_cast<float>(found.Size()) : o->GetMass() / masses;
    impulses.Add(entity, impulse * -share, zero);
  }
  impulses.Flush();
  return impulse;
}
