#include "world/utilities/world_utilities.hpp"

#include "entity/entity.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "world/lists/entity_list.hpp"

namespace world_utils {

namespace {

// Attachment chains are short; a longer one loops (a fault elsewhere) and is cut here.
constexpr int kMaxChainDepth = 64;
// The up hint of a shot's frame, and the one used once the flight is this steep (|y| of the
// unit direction).
const Vector3 kWorldUp(0.0f, 1.0f, 0.0f);
const Vector3 kSteepUp(0.0f, 0.0f, 1.0f);
constexpr float kSteepFlight = 0.7f;
// How far ahead along its forward axis (m) the camera must lie to count as ahead of a shot.
constexpr float kAheadMargin = 0.5f;
// An orientation's columns are left alone while their squared lengths lie within this of 1;
// one shorter than this (squared) cannot be repaired.
constexpr float kLengthTolerance = 0.1f;
constexpr float kDegenerateLength2 = 0.1f;

int ClampEnd(const EntityList& list, int to) { return to < list.Size() ? to : list.Size(); }

}  // namespace

int CameraTypeNoGunner(int cameraType) { return cameraType == kCameraGunner ? kCameraInternal : cameraType; }

bool FindEntityById(const EntityList& list, int from, int to, ObjectId id, Entity*& out) {
  for (int i = from < 0 ? 0 : from; i < ClampEnd(list, to); i++) {
    Entity* e = list[i];
    if (e && e->GetObjectId() == id) {
      out = e;
      return true;
    }
  }
  return false;
}

void ReinitializeRange(const EntityList& list, int from, int to) {
  for (int i = from < 0 ? 0 : from; i < ClampEnd(list, to); i++) {
    Entity* e = list[i];
    if (!e || !e->GetVisualState()) continue;
    // A copy: InitState may replace the state the transform is read from.
    const Matrix4P transform = e->GetVisualState()->Transform();
    e->InitState(transform, false);
  }
}

bool AppendInterval(AutoArray<IntervalRecord>& list, float start, float end, float value, int tag) {
  if (!(start < end) || list.Size() >= kMaxIntervalRecords) return false;
  IntervalRecord record;
  record.start = start;
  record.end = end;
  record.value = value;
  record.tag = tag;
  list.Add(record);
  return true;
}

void CollectNearPoint(const EntityList& list, int from, int to, const Vector3& point, float radius,
                      RefArray<Entity>& out) {
  for (int i = from < 0 ? 0 : from; i < ClampEnd(list, to); i++) {
    Entity* e = list[i];
    if (e && e->IsNearPoint(point, radius)) out.Add(Ref<Entity>(e));
  }
}

float DistanceToLine(const Vector3& p, const Vector3& a, const Vector3& d) {
  const Vector3 rel = p - a;
  const float d2 = d.SquareSize();
  if (d2 <= 0.0f) return std::sqrt(rel.SquareSize());
  const float t = rel.DotProduct(d) / d2;
  return std::sqrt((rel - d * t).SquareSize());
}

bool ShotCrackTest(const Vector3& position, const Vector3& velocity, const Vector3& camera) {
  const float speed = std::sqrt(velocity.SquareSize());
  if (!(speed > 0.0f)) return true;
  const Vector3 direction = velocity * (1.0f / speed);
  Matrix3 frame;
  frame.SetDirectionAndUp(direction, std::fabs(direction.y) >= kSteepFlight ? kSteepUp : kWorldUp);
  // The camera in the shot's frame: x and y across the flight, t along it.
  const Vector3 rel = camera - position;
  const float x = rel.DotProduct(frame.Aside());
  const float y = rel.DotProduct(frame.Up());
  const float t = rel.DotProduct(frame.Direction());
  if (t > 0.0f) return true;
  const float across = std::sqrt(x * x + y * y);
  // On the line behind the shot the camera is inside any cone.
  if (!(across > 0.0f)) return false;
  const float mach = speed / kSpeedOfSound;
  return mach > -t / across;
}

bool ShotAheadOfCamera(const Object& shot, const Vector3& camera) {
  const ObjectVisualState* state = shot.GetVisualState();
  if (!state) return false;
  return state->GetInvTransform().TransformPoint(camera).z > kAheadMargin;
}

void SanitizeOrientation(Matrix3& o) {
  const float lengths[] = {o.Aside().SquareSize(), o.Up().SquareSize(), o.Direction().SquareSize()};
  bool nearOne = true;
  bool degenerate = false;
  for (const float s : lengths) {
    // Written so that a length that is not a number counts as neither near 1 nor repairable.
    if (!(std::fabs(s - 1.0f) <= kLengthTolerance)) nearOne = false;
    if (!(s >= kDegenerateLength2)) degenerate = true;
  }
  if (nearOne) return;
  if (degenerate) {
    o.SetIdentity();
    return;
  }
  o.SetDirectionAndUp(o.Direction(), o.Up());
}

bool InAttachmentChain(const Object* start, const Object* object) {
  const Object* o = start;
  for (int depth = 0; o && depth < kMaxChainDepth; depth++) {
    if (o == object) return true;
    o = o->GetAttachedTo();
  }
  return false;
}

Object* AttachmentRoot(Object* start) {
  Object* o = start;
  for (int depth = 0; o && o->GetAttachedTo() && depth < kMaxChainDepth; depth++) o = o->GetAttachedTo();
  return o;
}

bool SideHasLivingPlayer(const AICenter& center) {
  for (int g = 0; g < center.GroupCount(); g++) {
    const AIGroup* group = center.GetGroup(g);
    if (!group) continue;
    for (int u = 0; u < group->UnitSlotCount(); u++) {
      const AIBrain* unit = group->GetUnit(u);
      if (unit && unit->IsAnyPlayer() && unit->GetLifeState() != AIBrain::kLifeDead) return true;
    }
  }
  return false;
}

RStringCT FilterTextureName(const RStringCT& name) {
  const char* text = name.CStr();
  if (text && text[0] == '#') return RStringCT();
  return name;
}

}  // namespace world_utils
