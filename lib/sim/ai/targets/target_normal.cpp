// Target knowledge: side identification, discovery, self-knowledge and the update from one
// sensing of an object.

#include "sim/ai/targets/target_normal.hpp"

#include <algorithm>
#include <cmath>

#include "app/input/difficulty_settings.hpp"
#include "core/math/random_generator.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "model/lod_shape.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/line_of_sight.hpp"
#include "sim/armed/armed_drawing.hpp"
#include "sim/armed/types/ammo_type.hpp"

namespace {

constexpr float kMaxAccuracy = 4.0f;
// AddTarget tests the same limit as a literal 1.5, so a change here has to be made there as well.
constexpr float kStrongSideAccuracy = 1.5f;
constexpr float kRecentValue = 0.06f;
constexpr float kRecentSeconds = 120.0f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }

// The cosine between a direction and an offset; 1 when the offset has no length (the target
// stands in the eye).
float CosineTo(const Vector3& direction, const Vector3& offset) {
  const float lo = Length(offset);
  const float ld = Length(direction);
  if (lo <= 0.0f || ld <= 0.0f) return 1.0f;
  return Dot(direction, offset) / (lo * ld);
}

// Values of a target without an AI type: a plain visible and audible vehicle.
const EntityAIType& PlainType() {
  // Built on first use and not deleted, so a reference to it stays valid until the process ends.
  static const EntityAIType* const plain = new EntityAIType("plain");
  return *plain;
}

// A new random direction of the position error: a unit vector in the horizontal plane.
Vector3 RandomErrorDirection() {
  // A random value from 0 to 32767 becomes an angle from 0 to just under a full turn: 8192 is a
  // quarter turn and gives (1, 0, 0).
  const float a = static_cast<float>(CRand()) * (6.2831853f / 32768.0f);
  return Vector3(std::sin(a), 0.0f, std::cos(a));
}

// Distance from the seen position to the stretch between the known position and the one
// predicted from it.
float PredictionDistance(const Vector3& predicted, const Vector3& seen, const Vector3& known) {
  const Vector3 ab = predicted - known;
  const float len2 = Dot(ab, ab);
  float t = 0.0f;
  // The clamp keeps the nearest point on the stretch. With known at the origin and predicted at
  // (10, 0, 0), a target seen at (4, 3, 0) is 3 away, and one at (14, 3, 0) is 5 away, measured
  // from the end. A target without movement leaves t at 0, which avoids a division by zero.
  if (len2 > 0.0f) t = std::clamp(Dot(seen - known, ab) / len2, 0.0f, 1.0f);
  return Length(seen - (known + ab * t));
}

bool AutoSpotEnabled() { return GDifficultySettings.IsEnabled(DTAutoSpot); }

}  // namespace

// Without a center all three questions answer false, so ComputeSideClass puts each side in class
// 0.
bool SensorContext::IsFriend(int s) const { return center && center->IsFriendly(s); }
bool SensorContext::IsEnemy(int s) const { return center && center->IsEnemy(s); }
bool SensorContext::IsNeutral(int s) const { return center && center->IsNeutral(s); }

TargetNormal::TargetNormal(EntityAI* object) : object_(object), objectIsAI_(object != nullptr) {}

// A record read from an archive is built with a null object and gets its real one here in the
// second loading pass. Both members are set together so that the AI mark matches the object.
void TargetNormal::SetObject(Entity* object) {
  object_ = object;
  objectIsAI_ = DynCast<EntityAI>(object) != nullptr;
}

const TargetNormal* AIBrain::GetTargetAssigned() const { return targetAssigned_.GetLink(); }
void AIBrain::SetTargetAssigned(TargetNormal* target) { targetAssigned_ = target; }
const TargetNormal* AIBrain::GetCurrentTarget() const { return currentTarget_.GetLink(); }
void AIBrain::SetCurrentTarget(TargetNormal* target) { currentTarget_ = target; }
const TargetNormal* AIBrain::GetTargetEnableFire() const { return targetEnableFire_.GetLink(); }
void AIBrain::SetTargetEnableFire(TargetNormal* target) { targetEnableFire_ = target; }

TargetNormal* AIBrain::FindKnownTarget(const Entity* object) const {
  const AIGroup* group = GetGroup();
  if (!group || !object) return nullptr;
  TargetNormal* target = group->GetTargets().Find(object);
  return target && target->IsKnownBySome() ? target : nullptr;
}

// Merges knowledge handed over from elsewhere into the group's record, creating one in list 0 when
// the object has none. Accuracies only rise and the position is replaced only by one with a
// smaller error, so a poor report does not spoil a good one. Without a group there is nowhere to
// store it and nothing happens.
void AIBrain::AddTarget(EntityAI* target, float accuracy, float sideAccuracy, float positionError,
                        const Vector3& seenAt, float delay) {
  AIGroup* group = GetGroup();
  if (!target || !group) return;
  TargetList& list = group->GetTargets();
  TargetNormal* t = list.Find(target);
  if (!t) t = list.Add(0, new TargetNormal(target));
  t->accuracy = std::max(t->accuracy, accuracy);
  if (sideAccuracy > t->sideAccuracy) {
    t->sideAccuracy = sideAccuracy;
    t->side = target->ApparentSide(sideAccuracy);
    // A side seen this well is confirmed: later sightings of less accuracy do not read it again
    // from the type.
    t->sideChecked = sideAccuracy >= 1.5f;
  }
  if (!t->type) t->type = const_cast<EntityAIType*>(target->ApparentType(accuracy));
  if (positionError < t->posAccuracy) {
    t->position = seenAt;
    t->posAccuracy = positionError;
    t->posAccuracyTime = now;
  }
  const Time react = now + delay;
  // The isKnown tests must run before the flag is set below: a new record takes the reaction time
  // as it is, a known one only an earlier time. At now = 100 with a delay of 2, a stored 105
  // becomes 102 and a stored 101 stays.
  if (!t->isKnown || react < t->delay) t->delay = react;
  if (!t->isKnown || react < t->delaySensor) t->delaySensor = react;
  if (!t->isKnown || react < t->delayVehicle) t->delayVehicle = react;
  t->isKnown = true;
  t->lastSeen = now;
  t->idSensor = this;
  t->AddSeen(group->GetId());
  OnTargetLearned(*t, react);
}

void AIBrain::CapFireDelay(const EntityAI* target, Time time) {
  if (EntityAI* vehicle = dynamic_cast<EntityAI*>(GetVehicle())) vehicle->CapFireDelay(target, time);
}


// Both limits must be passed before a known target stops being recent. A value of 0.03 still
// counts after 60 seconds unseen but not after 121, while a value of 0.5 counts after 300.
bool TargetNormal::IsRecent() const {
  return isKnown && !(CurrentValue() < kRecentValue && (now - lastSeen) > kRecentSeconds);
}

int TargetNormal::KnowledgeLevel(const AIGroup&) const {
  if (!isKnown) return 0;
  return IsKnownAndDelayPassed() ? 4 : 2;
}

bool TargetNormal::AcceptsSensor(const AIBrain* unit) const { return unit && unit->IsAlive(); }

bool TargetNormal::HasSeen(int groupId) const {
  for (int i = 0; i < idSeen.Size(); i++) {
    if (idSeen[i] == groupId) return true;
  }
  return false;
}

// Keeps each group id once, so HasSeen can tell UpdateFromSensor whether this is the group's first
// sighting.
void TargetNormal::AddSeen(int groupId) {
  if (!HasSeen(groupId)) idSeen.Add(groupId);
}

// Reads isKnown, destroyed and side, so callers set those first. Class 2 is an enemy, 1 a friend
// and 0 the rest, including a target that is unknown or destroyed.
void TargetNormal::ComputeSideClass(const SensorContext& context) {
  if (!isKnown || destroyed) {
    sideClass = 0;
  } else if (context.IsEnemy(side)) {
    sideClass = 2;
  } else if (context.IsFriend(side)) {
    sideClass = 1;
  } else {
    sideClass = 0;
  }
}

void TargetNormal::IdentifySide(float a, const SensorContext& context, bool forced) {
  const EntityAI* target = GetObject();
  if (!target) return;
  int s = target->ApparentSide(a);
  bool strong = a >= kStrongSideAccuracy;
  // A weaker look than the stored one is dropped unless it is strong or newly shows TEnemy. With
  // 1.4 stored, a look of 1.0 showing another side changes nothing, but one showing TEnemy
  // replaces the side. A look of 1.5 or more passes even against a stored 3.
  if (a < sideAccuracy && !strong && (s != TEnemy || s == side)) return;
  // A friend's or civilian's look on an enemy seen this well gives it away as unknown.
  if ((context.IsFriend(s) || s == TCivilian) && a >= 1.35f && context.IsEnemy(target->GetTrueSide())) {
    s = TSideUnknown;
    // Counting this as strong marks the side as checked, which keeps step 20 of UpdateFromSensor
    // from filling in the typical side of the type.
    strong = true;
  }
  const bool changed = s != side;
  side = s;
  sideChecked = strong;
  // The stored accuracy never falls here, even when a weaker look has just changed the side.
  if (changed || a >= sideAccuracy) sideAccuracy = std::max(sideAccuracy, a);
  if (changed || forced) ComputeSideClass(context);
}

void TargetNormal::MarkKnown(const SensorContext& context, Time& schedulerNext, float a) {
  if (isKnown) return;
  // Set before IdentifySide, since ComputeSideClass gives 0 for an unknown target. The forced
  // argument has the class computed even when the side stays the same.
  isKnown = true;
  IdentifySide(a, context, true);
  schedulerNext = std::min(schedulerNext, now + 0.2f);
}

// Writes complete knowledge in one go, with full accuracy, no position error and no delay left to
// wait for. The seconds move lastSeen into the future, so the time limits in IsRecent and
// PredictAimPosition start running only from then.
void TargetNormal::SetSelfKnowledge(AIBrain* unit, const SensorContext& context, float seconds) {
  EntityAI* target = GetObject();
  if (!target) return;
  type = const_cast<EntityAIType*>(target->ApparentType(kMaxAccuracy));
  const int s = target->ApparentSide(kMaxAccuracy);
  if (s != side) {
    side = s;
    isKnown = true;
    ComputeSideClass(context);
  }
  spotability = accuracy = sideAccuracy = kMaxAccuracy;
  sideChecked = true;
  posAccuracy = 0.0f;
  ageValue = 0.0f;
  spotabilityTime = posAccuracyTime = now;
  isKnown = true;
  lastSeen = now + seconds;
  if (unit) {
    // Of several units of the target the one last in the order stays named.
    AIBrain* named = idSensor.GetLink();
    // With a unit of order 3 named, one of order 2 leaves it in place and one of order 4 takes
    // over. A named unit that sits in another vehicle is always replaced.
    const bool keep = named && named->GetVehicle() == target && named->GetOrder() >= unit->GetOrder();
    if (!keep) idSensor = unit;
    if (AIGroup* group = unit->GetGroup()) AddSeen(group->GetId());
  }
  // Times in the past make the delays count as over at once.
  delay = delaySensor = delayVehicle = now - 5.0f;
  position = target->AimingPosition();
  dir = target->Orientation().Direction();
  posErrorDirection = Vector3(0.0f, 0.0f, 0.0f);
  speed = target->Speed();
  timeReported = now;
  posReported = position;
}

// Position, speed, error and time belong to one moment and are written together: the predictions
// run the speed from posAccuracyTime, and the error grows from that same time.
void TargetNormal::RefreshPosition(const EntityAI& target, float error) {
  position = target.AimingPosition();
  speed = target.Speed();
  posAccuracy = error;
  posAccuracyTime = now;
  dir = target.Orientation().Direction();
}

Vector3 TargetNormal::GetEstimatedPosition() const {
  // A time stamp in the future counts as no elapsed time. Unlike PredictAimPosition this sets no
  // upper limit: a speed of 5 along x moves the estimate 15 after 3 seconds and 300 after a
  // minute.
  const float since = std::max(0.0f, now - posAccuracyTime);
  Vector3 estimate = position + speed * since;
  // Straight extrapolation would leave a ground target above or below the terrain, so its height
  // is taken from the surface. Without a known type the extrapolated height stays.
  if (type && !type->MovesInAir()) estimate.y = GLandscapeSurface().SurfaceY(estimate.x, estimate.z, nullptr, nullptr);
  return estimate;
}

// The error grows by 1 for each second since the measurement: 0.5 measured 4 seconds ago reads
// 4.5.
float TargetNormal::GetPositionError() const { return posAccuracy + std::max(0.0f, now - posAccuracyTime); }

Vector3 TargetNormal::PredictAimPosition(float& predictionError, bool& exact) const {
  // Seen this recently the object is followed as it is; beyond that the prediction runs at most
  // this long.
  constexpr float kFollowedFor = 1.0f;
  constexpr float kLongestPrediction = 10.0f;
  const EntityAI* object = GetObject();
  Vector3 point;
  // The real position is used only while the aged error is smaller than the object itself. With an
  // error of 0.9, an object of radius 3 is followed, but one of radius 0.5 is predicted even if it
  // was seen just now.
  if (object && now < lastSeen + kFollowedFor && object->GetRadius() > GetPositionError()) {
    predictionError = 0.0f;
    exact = true;
    point = object->AimingPosition();
  } else {
    const float t = std::clamp(now - posAccuracyTime, 0.0f, kLongestPrediction);
    predictionError = speed.Size() * t;
    exact = false;
    point = position + speed * t;
  }
  // The measured error shifts the point in both cases, even when exact is true. It is the error as
  // stored, without the growth over time that GetPositionError adds.
  return point + posErrorDirection * posAccuracy;
}

bool TargetNormal::IsPositionAccurateFor(const AmmoType* ammo, const AIBrain* unit) const {
  // Unseen, the error grows by this share of the distance for every second since.
  constexpr float kUnseenErrorPerMetreSecond = 0.005f;
  float error = GetPositionError();
  const EntityAI* object = GetObject();
  if (object && unit) {
    const ArmedViewServices& view = GArmedViewServices();
    const float unseen = view.TargetUnseenFor(unit, object);
    if (unseen >= 3.4028235e38f) return false;
    if (view.TargetVisibility(unit, object, 0.0f) <= 0.0f) {
      const Entity* vehicle = unit->GetVehicle();
      const float distance = vehicle ? (vehicle->Position() - object->Position()).Size() : 0.0f;
      // At a distance of 400, 5 seconds unseen give an error of 10. Less than one second counts as
      // one, which gives 2. The larger of this and the aged error decides.
      error = std::max(error, distance * std::max(1.0f, unseen) * kUnseenErrorPerMetreSecond);
    }
  }
  const LODShape* shape = type ? type->GetShape() : nullptr;
  // Half its size: the bounding sphere's radius.
  const float half = shape ? shape->BoundingSphere() : 0.5f;
  // An ammo range of 4 and a half size of 3 allow any error below 11. Without ammo only the half
  // size remains.
  return error < 2.0f * (ammo ? ammo->indirectHitRange : 0.0f) + half;
}

// Hands back the aged error in v whatever the result, because step 22 of UpdateFromSensor needs it
// when the check fails too.
bool TargetNormal::PositionErrorCheck(float error, float& v) const {
  v = posAccuracy + std::max(0.0f, now - posAccuracyTime);
  return error < v;
}

// A unit busy with another live target reacts up to three times slower to this one, and less so
// the better it is seen: the factor is 3 at 0.75, 2 at 2.375 and 1 from 4 on.
float TargetReactionFactor(const TargetNormal& target, const AIBrain* unit, float d) {
  const TargetNormal* current = unit ? unit->GetCurrentTarget() : nullptr;
  if (!current || current == &target || !current->GetObject() || current->vanished || current->destroyed) return 1.0f;
  if (d < 0.75f) return 3.0f;
  if (d > 4.0f) return 1.0f;
  return 3.0f - (d - 0.75f) * 0.61538464f;
}

// Takes a squared distance and turns one look into an accuracy, a position error and a delay,
// which then update the record. The steps depend on their order, as later ones read what earlier
// ones wrote. The context carries results out too: nearestEnemy2 is narrowed from call to call, so
// it needs a starting value from the caller.
void TargetNormal::UpdateFromSensor(AIBrain* u, float d2, SensorContext& C, float g) {
  EntityAI* target = GetObject();
  EntityAI* sensor = C.sensor;
  if (!target || !sensor) return;
  const EntityAIType& tt = target->GetAIType() ? *target->GetAIType() : PlainType();
  const EntityAIType& st = C.sensorType ? *C.sensorType : sensor->GetAIType() ? *sensor->GetAIType() : PlainType();

  // 1. Range, widened or narrowed by the vision factor.
  const float c = std::clamp((C.visionFactor - 1.0f) * 0.4f + 1.0f, 0.001f, 1000.0f);
  d2 *= c;
  if (d2 > C.sensingRange * C.sensingRange) return;

  // 2. What sensing cannot see.
  const bool special = (tt.laserTarget && st.laserScanner) || tt.nvTarget;
  if (!target->IsPresentInScene() && !special && u != idSensor.GetLink()) return;
  if (tt.artilleryTarget) return;

  // 3.
  ageValue = g + 1.0f;
  const bool infrared =
      d2 < C.irRange * C.irRange && tt.irTarget && (st.irScanGround || target->IsAirborne());
  const bool irs = infrared || special;

  // 4. The accuracy a new knowledge needs.
  float k = irs ? 0.05f : 0.75f;
  if (u && u->GetCurrentTarget() && u->GetCurrentTarget() != this) k *= 1.2f;
  if (!C.ai) {
    // Accuracy is capped at 4, so 100 rules out discovery in step 19 for a sensor without AI when
    // auto spotting is off. Friends and neutrals remain discoverable from 0.6.
    k = AutoSpotEnabled() ? 0.75f : 100.0f;
    if (C.IsFriend(target->GetTrueSide()) || C.IsNeutral(target->GetTrueSide())) k = std::min(k, 0.6f);
  }

  // 5. View, hearing and light; the sensor's own motion blurs the view and drowns the sound.
  const LineOfSight los = QueryLineOfSight(*sensor, *target, d2);
  float V = los.visibility;
  float H = los.hearing;
  const float L = los.light;
  const Vector3 offset = target->AimingPosition() - sensor->Position();
  if (!irs) {
    const Vector3& ownSpeed = sensor->Speed();
    const float offset2 = Dot(offset, offset);
    if (Dot(ownSpeed, ownSpeed) > 100.0f && offset2 > 0.0f) {
      // This is the rate at which the target's bearing turns through the sensor's own motion.
      // Moving at 20 across a target 40 away gives 0.5, which takes a quarter off the view; at
      // most 95 percent is lost.
      const float w = Length(Cross(ownSpeed, offset)) / offset2;
      V *= 1.0f - std::min(0.5f * std::fabs(w), 0.95f);
    }
    H = std::max(H - std::min(0.005f * Length(ownSpeed), 0.8f), 0.0f);
  }
  // The accuracies below read the values before they are clamped.
  const float rawV = V;
  const float rawH = H;
  if (!irs) V = std::clamp(V, 0.0f, 10.0f);
  H = std::clamp(H, 0.0f, 120.0f);
  const float R = std::min(3.0f * V, 30.0f);
  const float N = 3.0f * H;

  // 6. Angles to the eye and to the weapon.
  const float e = CosineTo(C.eyeDirection, offset);
  const float f = C.weaponAimed ? CosineTo(C.weaponDirection, offset) : e;

  // 7. Darkness and the view cones.
  const float n = std::max(0.0f, C.darkness - target->OwnIllumination());
  const float o = 1.0f - n;
  const float T1 = C.cosWide;
  const float T2 = C.cosNormal;
  // With -1 any direction but the exact opposite passes the T3 tests.
  const float T3 = tt.laserTarget || tt.nvTarget ? -1.0f : C.cosPeripheral;
  const float T4 = C.cosExtreme;

  // 8. Visual spotting, capped by the light on the target.
  const float s0 = st.sensitivity;
  float t = 0.0f;
  // The first cone that matches decides, so the order of the tests matters. With sensitivity 1, R
  // at 3 and no darkness the eye cones give 3, 1.5 and 0.15, and outside them t stays 0. Infrared
  // and special targets skip both cones and darkness.
  if (irs) {
    t = s0 * R;
  } else if (f > T1) {
    t = s0 * C.angleFactor2 * o * R;
  } else if (e > T2) {
    t = s0 * o * R;
  } else if (e > T3) {
    t = 0.5f * o * s0 * R;
  } else if (e > T4) {
    t = 0.05f * o * s0 * R;
  }
  // The cap rises slowly and then steeply: 0.25 at a light of 0.25, 13.625 at 0.625 and 27 at 1.
  const float lightCap = L <= 0.25f ? L : L > 1.0f ? 27.0f : 0.25f + (L - 0.25f) / 0.75f * 26.75f;
  t = std::min(t, lightCap);

  // 9. Audible spotting and the evidence of the side.
  const float audibility = target->GetAudibility();
  float D = audibility * C.hearingFactor * N * 0.25f;
  // The cap of 1.35 lies below the strong limit of 1.5, so hearing alone does not confirm a side.
  float q = std::min(0.5f * D, 1.35f);
  // Taken before t is cut to 4: a t of 27 gives 4.05, cut to 4, while the cut value would yield
  // only 0.6.
  float us = std::min(0.15f * t, 4.0f);
  t = std::min(t, kMaxAccuracy);
  D = std::min(D, kMaxAccuracy);
  float S = std::max(t, D);

  // 10. A forced context knows its friends.
  AIBrain* commander = target->CommanderUnit();
  if (C.forced && C.IsFriend(target->GetTrueSide())) {
    S = kMaxAccuracy;
    if (commander) {
      q = std::max(q, 1.6f);
      us = std::max(us, 1.6f);
    }
  }

  // 11.
  if (destroyed) {
    side = TCivilian;
    sideChecked = false;
  } else {
    IdentifySide(std::max(q, us), C, false);
  }
  // Both are held from before the later writes: step 20 compares new evidence with As, and step 24
  // compares the accuracy with P0.
  const float As = sideAccuracy;
  const float P0 = CurrentValue();

  // 12. Night: how well the target is spotted without or with its lights.
  float m = 1.0f;
  if (!irs && n > 0.0f) {
    const float A = tt.spotableNightLightsOff;
    const float B = tt.spotableDarkNightLightsOff;
    const float Q = tt.spotableNightLightsOn;
    // The factor of about 500 spreads the change from A to B over the 0.002 between the limits, so
    // n = 0.998 lies halfway. With J at 0.5, lights off and n at 0.8, m becomes 0.6.
    const float J = n < 0.997f ? A : n > 0.999f ? B : A + (n - 0.997f) * (B - A) * 499.99155f;
    m = n * (J + (Q - J) * target->LightsOn() - 1.0f) + 1.0f;
  }

  // 13. Distance; near targets are seen through their camouflage.
  const float dist = std::sqrt(d2);
  float r = target->DistanceVisibility(dist);
  const float visibility = target->GetVisibility();
  if (d2 < 3600.0f && r < 1.0f) {
    const float h = std::clamp(visibility, 0.0f, 1.0f);
    // The lift fades out towards 60. At 30, full visibility raises r from 0.4 to 0.7.
    r = 1.0f - (1.0f - h * (1.0f - dist / 60.0f)) * (1.0f - r);
  }

  // 14.
  float Vf = target->RecentVisibility() * V;
  const float Hf = target->RecentNoise() * H * 0.3f;

  // 15. The visual estimate: accuracy, error and the weight of the reaction.
  float av = 0.0f;
  // The huge error stands for no position at all until view or hearing supplies one.
  float E = 1e10f;
  float W = 1.0f;
  float Ec = 1e10f;
  if (irs) {
    W = 0.5f;
    av = 1.0f;
    E = 0.0f;
  } else {
    if (V > 0.0001f) {
      if (f > T1) {
        W = 1.0f;
        av = std::max(0.5f * C.angleFactor2, 1.0f) * s0 * visibility * r * m;
        E = std::min(C.angleFactor1, 1.0f) * dist * 0.001f;
      } else if (e > T3) {
        W = 1.5f;
        av = s0 * visibility * r * m;
        E = dist * 0.001f;
      } else if (e > T4) {
        W = 3.0f;
        av = 0.1f * s0 * visibility * r * m;
        E = dist * 0.05f;
      } else {
        Vf = 0.0f;
      }
    }
    if (H * audibility * C.hearingFactor > 0.001f) Ec = 0.7f * dist;
  }

  // 16. Accuracy: the view, or the hearing when that tells more of a poorly seen target.
  const float A1 = av * rawV;
  const float A2 = rawH * audibility * C.hearingFactor;
  const float Ev = E * C.visionFactor;
  float error = Ev;
  float acc = A1;
  if (A1 < 1.0f && A1 < A2) {
    acc = A2;
    // Hearing places a target only roughly: at 200 the error is 140 with a vision factor of 1, and
    // 180 rather than 280 with a factor of 2.
    error = std::min(Ec * C.visionFactor, 0.9f * dist);
    W = 2.5f;
  }
  acc = std::min(acc, kMaxAccuracy);

  // 17. Evidence of the side from what the target shows of others.
  float es = As;
  if (std::max(Vf, Hf) > 0.8f) {
    if (EntityAI* linked = target->LinkedObject(); linked && C.targets) {
      if (const TargetNormal* known = C.targets->Find(linked)) {
        es = std::max(es, known->sideAccuracy);
        es = std::max(es, known->accuracy);
      }
    }
    C.OnTargetSeen(u, *this);
  }

  // 18. The reaction delay.
  const float rt = C.reactionTime;
  float d = rt * W;
  if (irs) {
    if (dist < C.irRange) d = std::min(d, 0.07f * rt + 3e-7f * d2);
  } else if (d2 < 10000.0f) {
    // Close targets shorten the delay. For rt = 5 and a distance of 50 it is at most 0.6 with an
    // error below 1, otherwise at most 3.
    d = error < 1.0f ? std::min(d, 0.02f * rt + 2e-4f * d2) : std::min(d, 0.1f * rt + 0.001f * d2);
  }

  // 19. Discovery, or an earlier reaction to a known target.
  const bool recent = IsRecent();
  if (!recent && acc > k) {
    posErrorDirection = RandomErrorDirection();
    if (!isKnown) {
      isKnown = true;
      ComputeSideClass(C);
    }
    RefreshPosition(*target, error);
    // Computed before the reaction factor changes d. A d of 2 gives 7.5, and a factor of 3 then
    // makes d 6 while dv stays 7.5; a d of 10 gives 27.5, which the next limit cuts to 20 at
    // factor 1.
    float dv = (d + 1.0f) * 2.5f;
    d *= TargetReactionFactor(*this, u, acc);
    dv = std::min(dv, d + 10.0f);
    if (C.forced) d = dv = 0.0f;
    delaySensor = now + d;
    delay = delayVehicle = now + dv;
    idSensor = u;
  } else if (recent && C.forced) {
    delay = delaySensor = delayVehicle = now;
  } else if (recent && CurrentValue() <= acc && C.ai) {
    const Time sooner = now + TargetReactionFactor(*this, u, acc) * d;
    if (sooner < delaySensor) {
      delaySensor = sooner;
      idSensor = u;
      if (u) u->OnTargetLearned(*this, sooner);
    }
  }

  // 20. Seen: the side, the accuracy and the type as identified.
  AIGroup* group = u ? u->GetGroup() : nullptr;
  const bool dead = target->IsDead();
  const bool deathKnown = dead && (now - target->GetDeadSince()) > C.ageLimit;
  bool seen = false;
  if (isKnown && acc > 0.02f) {
    float x = 0.02f;
    float y = 0.02f;
    if (!irs) {
      const float since = std::min(std::max(now - posAccuracyTime, 0.0f), 10.0f);
      const Vector3 predicted = position + speed * since;
      const float off = PredictionDistance(predicted, target->AimingPosition(), position);
      // A target far from its predicted path needs a clearer look to be accepted as the same one.
      // With Ev at 0.5 the limit is 10, so being 30 off, with an error of 0.5 and a radius of 3,
      // raises both thresholds.
      if (off + posAccuracy - target->GetRadius() > 20.0f * Ev) {
        x = 0.2f;
        y = 0.1f;
      }
    }
    if (A1 > x || A2 > y) {
      seen = true;
      if (group) {
        // Asked before AddSeen, which would make the first sighting look like a repeated one.
        if (!HasSeen(group->GetId())) u->OnTargetLearned(*this, now);
        AddSeen(group->GetId());
      }
      if (es > As && (!dead || deathKnown)) {
        side = target->ApparentSide(es);
        sideChecked = true;
        sideAccuracy = es;
      }
      if (S > accuracy) accuracy = S;
      type = const_cast<EntityAIType*>(target->ApparentType(accuracy));
      if (!sideChecked && !destroyed) {
        // An unconfirmed side is guessed from the type, then corrected: an inactive enemy type
        // without a commander and one with a captive commander count as civilian, and a friend
        // shows its own side.
        int Rs = type ? type->typicalSide : TSideUnknown;
        if (Rs != TSideUnknown && (!dead || deathKnown)) {
          if (!commander) {
            if (!target->IsActive() && C.IsEnemy(Rs)) Rs = TCivilian;
          } else if (commander->IsCaptive()) {
            Rs = TCivilian;
          } else if (C.IsFriend(target->ApparentSide(kMaxAccuracy))) {
            Rs = target->ApparentSide(kMaxAccuracy);
          }
          side = Rs;
        }
      }
    }
  }

  // 21. Death, once it is old enough to be known.
  if (!destroyed && deathKnown) {
    // Set before step 23, so the same sensing can already report the destruction.
    destroyed = true;
    reactedToDestruction = false;
    timeReported = Time(Time::kMin);
    posReported = Vector3(0.0f, 0.0f, 0.0f);
    side = TCivilian;
    sideChecked = false;
    ComputeSideClass(C);
  }

  if (seen) {
    // 22. The position, when this sensing knows it better (or the sensor sees it moved).
    float v = 0.0f;
    if (PositionErrorCheck(error, v)) {
      RefreshPosition(*target, error);
      // The named sensor changes only for a clear gain. Against an aged error of 3.5, an error of
      // 3 refreshes the position but keeps the sensor, while 2 also replaces it.
      if (C.ai && error < 0.8f * v && AcceptsSensor(u)) idSensor = u;
    } else if (u && u == idSensor.GetLink()) {
      const Vector3 M = target->AimingPosition();
      const float Q = v + error;
      const float since = now - posAccuracyTime;
      // The named sensor may store a worse measurement when the target has left the combined
      // error. With v = 1 and an error of 1.5 it must have moved at least 2.5, and one of the
      // further conditions must hold.
      if (Length(M - position) >= Q &&
          (error < 0.5f || posAccuracy > 0.25f || since > 5.0f || Length(M - (position + speed * since)) >= Q)) {
        RefreshPosition(*target, error);
      }
    }

    // 23. Last seen, and the report of a destruction.
    const bool commanderDead = commander && commander->GetLifeState() == AIBrain::kLifeDead;
    if (C.ai || !commanderDead) {
      lastSeen = now + g;
      if (group) AddSeen(group->GetId());
    }
    if ((destroyed || commanderDead) && (C.ai || AutoSpotEnabled())) {
      // The flag keeps the count from rising again until step 21 clears it, while the report below
      // is made at every sensing that qualifies.
      if (C.ai && !reactedToDestruction) {
        reactedToDestruction = true;
        destructionReports++;
        lastDestructionFactor = 3.0f;
      }
      C.OnTargetReported(u, commander);
    }
  }

  // 24.
  if (acc > P0) {
    spotability = acc;
    spotabilityTime = now;
  }

  // 25. Disclosure: an enemy that knows the sensing entity well has disclosed us.
  if (IsRecent() && delay <= now && C.IsEnemy(side) && !destroyed && !vanished && !hasDisclosedUs &&
      C.IsEnemy(target->GetTrueSide())) {
    const AIGroup* enemyGroup = commander ? commander->GetGroup() : nullptr;
    if (enemyGroup && enemyGroup->KnowsWell(sensor)) {
      // Set even when the unit cannot report, so the disclosure is handled once per record.
      hasDisclosedUs = true;
      if (u && u->CanReportTargets() && !u->IsCaptive()) u->ReportTarget(3, position, *this);
    }
  }

  // 26. The nearest known enemy (markers other than infrared ones do not count).
  const bool marker = (tt.laserTarget || tt.nvTarget || tt.artilleryTarget) && !tt.irTarget;
  if (C.IsEnemy(side) && IsRecent() && !marker) {
    // Measured to the remembered position, not to where the target really is.
    C.nearestEnemy2 = std::min(C.nearestEnemy2, (sensor->Position() - position).SquareSize());
  }
}

TargetNormal* TargetList::Add(int sub, TargetNormal* target) {
  // An invalid list returns null before a reference is taken, so the caller's target is not
  // stored.
  if (!ValidSub(sub)) return nullptr;
  lists_[sub].Add(Ref<TargetNormal>(target));
  // The first knowledge of a living object stays the one found.
  if (const Entity* object = target ? target->GetObject() : nullptr) {
    TargetNormal*& entry = byObject_[object];
    // The map is keyed by address, which a new object can reuse after the old one is gone. The old
    // record's link then no longer matches, and the new record takes its place.
    if (!entry || entry->GetObject() != object) entry = target;
  }
  return target;
}

TargetNormal* TargetList::Find(const Entity* object) const {
  if (!object) return nullptr;
  const auto found = byObject_.find(object);
  if (found == byObject_.end()) return nullptr;
  TargetNormal* t = found->second;
  // Guards against the same reuse of an address: a record whose object is gone is not returned for
  // its successor.
  return t->GetObject() == object ? t : nullptr;
}

void TargetList::SortSubList(int sub) {
  if (!ValidSub(sub)) return;
  RefArray<TargetNormal>& list = lists_[sub];
  // Highest cost first. The strict comparison leaves equal costs in their order, and it reads
  // through both references, so the list must hold no null.
  const auto costlier = [](const Ref<TargetNormal>& a, const Ref<TargetNormal>& b) { return a->cost > b->cost; };
  // A group knows a few targets: sorting them in place needs no buffer. Both sorts are stable,
  // so the order is the same.
  constexpr int kInPlaceSort = 32;
  if (list.Size() > kInPlaceSort) {
    std::stable_sort(list.Data(), list.Data() + list.Size(), costlier);
    return;
  }
  Ref<TargetNormal>* data = list.Data();
  for (int i = 1; i < list.Size(); i++) {
    if (!costlier(data[i], data[i - 1])) continue;
    Ref<TargetNormal> moving(std::move(data[i]));
    int at = i;
    // Costs of 5, 3 and 4 become 5, 4 and 3: the 4 is lifted out, the 3 moves up and the 5 stops
    // the loop. The slot emptied by each move is the next one written, so the comparison never
    // reads it.
    for (; at > 0 && costlier(moving, data[at - 1]); at--) data[at] = std::move(data[at - 1]);
    data[at] = std::move(moving);
  }
}
