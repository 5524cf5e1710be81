// The attack-position search: the candidate test and the search around where the target will
// be and around the two kept places.

#include "sim/ai/threat/ai_attack_position.hpp"

#include <algorithm>
#include <cmath>

#include "core/math/matrix4p.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/placement/landscape_surface.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/weapons/weapons_state.hpp"
#include "terrain/landscape.hpp"

namespace {

// Scores places to attack from and remembers the two best on the entity. SearchAttackPosition
// chooses the places and passes each to TestAttackCandidate, which prices the ground, checks
// window and sight, then sends two visitors through the turrets: one finds the best visibility,
// the other evaluates the weapons and stores improvements. The entity's kept places and scores are
// the only memory between calls, so a place and its score must change together. IsAttackStillWorth
// just reads those scores.
constexpr float kCandidateImpassable = 1e10f;
// Each of the exposure map's bytes stands for this much exposure.
constexpr float kCandidateExposureNumber = 50.0f;
constexpr int kCandidateAirClass = 2;

// Compares ground distance only, height ignored, and stays squared, so callers must compare it
// with squared ranges.
float CandidateDistance2(const Vector3& a, const Vector3& b) { return (a - b).SquareSizeXZ(); }

// The landscape cell under a place: its geography flags (none without a landscape).
int CandidateGeography(const Vector3& at) {
  if (!TheLandscape) return 0;
  const float grid = TheLandscape->GetLandGrid();
  // Written as a negation so that a NaN grid is refused along with zero and negative ones before
  // the divisions below.
  if (!(grid > 0.0f)) return 0;
  // Floor, not a plain cast: x = -10 on a 50 m grid is cell -1, while a cast would fold it into
  // cell 0.
  return TheLandscape->GetGeography(static_cast<int>(std::floor(at.x / grid)), static_cast<int>(std::floor(at.z / grid)));
}

// Seconds per metre the entity's type pays on the cell.
float CandidateCellCost(const EntityAIFull& entity, const EntityAIType& type, int geography) {
  const AIBrain* commander = entity.EffectiveCommanderBrain();
  const int mode = commander ? commander->GetCombatMode() : AIBrain::kCombatAware;
  return type.GetBaseCost(geography, false, true) * type.GetFieldCost(geography, mode);
}

// The exposure to the commander side's enemies at the place, for the entity's kind.
float CandidateExposure(const EntityAIFull& entity, const EntityAIType& type, const Vector3& at) {
  const AIBrain* commander = entity.EffectiveCommanderBrain();
  const AIGroup* group = commander ? commander->GetGroup() : nullptr;
  const AICenter* center = group ? group->GetCenter() : nullptr;
  // Without a map the place counts as unexposed, which gives the full 120 s of survival below.
  if (!center || !center->HasMap()) return 0.0f;
  const float grid = TheLandscape ? TheLandscape->GetLandGrid() : 50.0f;
  const int32_t cell = center->GetMapCell(static_cast<int>(std::floor(at.x / grid)), static_cast<int>(std::floor(at.z / grid)));
  // The clamp keeps the shift below on a byte that belongs to a type class. For kind 1 a cell of
  // 0x0300 yields 3, an exposure of 150.
  const int kind = std::clamp(type.typeClass, 0, EntityAIType::kTypeClassCount - 1);
  return static_cast<float>((cell >> (8 * kind)) & 0xFF) * kCandidateExposureNumber;
}

// How long the entity expects to live at a place of that exposure (s).
float CandidateSurvival(const EntityAIType& type, float exposure) {
  // No exposure means the longest life, and leaving here also avoids a division by zero. Otherwise
  // armour 50 under exposure 150 gives 50 / 150 * 120 = 40 s, held between 5 and 120.
  if (!(exposure > 0.0f)) return 120.0f;
  return std::clamp(type._armor / exposure * 120.0f, 5.0f, 120.0f);
}

// The best fire-angle factor of the entity for a direction in the candidate's frame.
float CandidateFireAngle(const EntityAIFull& entity, const Matrix3& frame, const Vector3& toTarget) {
  // The dot products with the frame's axes turn the world direction into the entity's own axes as
  // it would stand at the candidate, not as it stands now.
  const Vector3 local(frame.Aside().DotProduct(toTarget), frame.Up().DotProduct(toTarget),
                      frame.Direction().DotProduct(toTarget));
  return entity.GetFireAngleFactor(local);
}

// The best line-of-sight visibility of the target from the turrets' weapons at the candidate.
class VisibleFromCandidate : public ITurretFunc {
public:
  VisibleFromCandidate(const Matrix4P& frame, const EntityAI* target, const Vector3& aim)
      : frame_(frame), target_(target), aim_(aim) {}
  bool operator()(EntityAIFull& entity, TurretContext& seat) override {
    if (!seat.weapons) return false;
    // The weapon point is carried into the candidate's frame, so the sight line starts where the
    // weapon would be there. Only weapon 0 of each seat is asked.
    const Vector3 from = frame_.TransformPoint(entity.GetWeaponPoint(seat, 0));
    const float seen = TheLandscape ? TheLandscape->Visibility(from, aim_, 1.5f, &entity, target_, 0, false) : 1.0f;
    best = std::max(best, seen);
    return false;
  }
  // Starts at 0, so an entity without an armed seat fails the visibility test in
  // TestAttackCandidate.
  float best = 0.0f;

private:
  // Held by reference: the frame must outlive this visitor, as the local one in
  // TestAttackCandidate does.
  const Matrix4P& frame_;
  const EntityAI* target_;
  Vector3 aim_;
};

// Every weapon of the turrets fired from the candidate: the near and second kept results move
// to the candidate when it improves them by more than a third.
class CheckCandidateResult : public ITurretFunc {
public:
  CheckCandidateResult(const TargetNormal& target, const Vector3& at, float positionCost, const AttackShot& shot)
      : target_(target), at_(at), positionCost_(positionCost), shot_(shot) {}
  bool operator()(EntityAIFull& entity, TurretContext& seat) override {
    const EntityAI* object = target_.GetObject();
    const EntityAIType* type = target_.type ? target_.type.GetRef() : (object ? object->GetAIType() : nullptr);
    if (!object || !type || !seat.weapons || target_.vanished || target_.destroyed) return false;
    for (int i = 0; i < seat.weapons->SlotCount(); i++) {
      AttackResult r;
      if (!EvaluateAttack(entity, r, target_, seat, i, shot_, false)) continue;
      // Added before both comparisons, so the kept scores already include what their place costs.
      r.cost += positionCost_;
      // The new result is discounted so that near-equal places don't displace each other: a new
      // 100 counts as 70, which beats a kept 65 but not a kept 75. The kept score is read afresh
      // for each slot, so later weapons also compete with earlier ones from this same place.
      if (r.Net() * 0.7f > ToAttackResult(entity.attackBestNear).Net()) {
        entity.attackBestNear = ToAttackScore(r);
        entity.attackAggresivePos = at_;
        flags |= kCandidateImproved;
      }
      // Judged apart from the test above, so one shot may claim both kept places.
      if (r.Surplus() * 0.7f > ToAttackResult(entity.attackBestSecond).Surplus()) {
        entity.attackBestSecond = ToAttackScore(r);
        entity.attackEconomicalPos = at_;
        flags |= kCandidateImproved;
      }
    }
    return false;
  }
  int flags = 0;

private:
  const TargetNormal& target_;
  Vector3 at_;
  float positionCost_;
  AttackShot shot_;
};

// A height above the ground for a random candidate.
float CandidateHeight(const AttackHeights& h) {
  if (!(h.maximum > h.minimum)) return h.preferred;
  // The sum of two random values gathers around 1, which maps to the preferred height; the
  // extremes are rare. With 30 preferred and 100 highest, a sum of 1.5 gives 30 + 70 * 0.5 = 65 m.
  const float s = GRandGen.RandomValue() + GRandGen.RandomValue();
  return s > 1.0f ? h.preferred + (h.maximum - h.preferred) * (s - 1.0f) : h.minimum + (h.preferred - h.minimum) * s;
}

// Goes the given distance over the ground from the first place toward the second, keeping the
// first one's height. It doesn't stop at the second place, and if both coincide on the ground it
// returns the first.
Vector3 CandidateToward(const Vector3& from, const Vector3& to, float distance) {
  Vector3 d = to - from;
  d.y = 0.0f;
  const float size = d.Size();
  if (!(size > 0.0f)) return from;
  return from + d * (distance / size);
}

}  // namespace

// Has to carry the same fields as ToAttackScore below, since kept scores pass through both on
// their way to storage and back into comparisons.
AttackResult ToAttackResult(const EntityAIFull::AttackScore& score) {
  AttackResult r;
  r.damage = score.damage;
  r.gain = score.gain;
  r.cost = score.cost;
  r.risk = score.risk;
  r.weapon = score.weapon;
  return r;
}

EntityAIFull::AttackScore ToAttackScore(const AttackResult& result) {
  EntityAIFull::AttackScore s;
  s.damage = result.damage;
  s.gain = result.gain;
  s.cost = result.cost;
  s.risk = result.risk;
  s.weapon = result.weapon;
  return s;
}

AttackHeights AttackHeightsOf(const EntityAIFull& entity) {
  const Vector3& at = entity.Position();
  // An entity slightly below the surface counts as standing on it rather than at a negative
  // height.
  const float own = std::max(0.0f, at.y - GLandscapeSurface().SurfaceY(at.x, at.z, nullptr, nullptr));
  AttackHeights h{own, own, own};
  const EntityAIType* type = entity.GetAIType();
  if (type && type->typeClass == kCandidateAirClass) {
    h.preferred = h.minimum = 30.0f;
    // An aircraft at 12 m gets 30 for all three heights and so always tries 30 m; one at 80 m may
    // try anything from 30 to 80.
    h.maximum = std::max(30.0f, own);
  }
  return h;
}

// The cheaper refusals come first, and the sight lines and weapon evaluations run only for places
// that pass them. Only x and z of the position count: the height is rebuilt from the surface, so a
// kept place can be passed back in as it is.
int TestAttackCandidate(EntityAIFull& entity, const TargetNormal& target, const Vector3& position, float height) {
  const EntityAIType* type = entity.GetAIType();
  const EntityAI* object = target.GetObject();
  if (!type || !object) return 0;
  // The eye at the candidate, upright on the ground (an aircraft upright in the air).
  float dX = 0.0f, dZ = 0.0f;
  const float ground = GLandscapeSurface().SurfaceY(position.x, position.z, &dX, &dZ);
  const Vector3 up = type->typeClass == kCandidateAirClass ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(-dX, 1.0f, -dZ).Normalized();
  const Vector3 eye(position.x, ground + height, position.z);
  const Vector3 aim = target.GetEstimatedPosition();
  const Vector3 toTarget = aim - eye;
  Matrix3 orientation;
  // With the aim exactly at the eye there is no direction to build a frame from, so a fixed one
  // stands in.
  orientation.SetUpAndDirection(up, toTarget.SquareSize() > 0.0f ? toTarget : Vector3(0.0f, 0.0f, 1.0f));
  const Matrix4P frame(orientation, eye);
  // An impassable place; what the place costs: its lack of cover, its danger and the way there.
  const int geography = CandidateGeography(eye);
  const float cellCost = CandidateCellCost(entity, *type, geography);
  // The negated comparison turns away a NaN cost as well as one above the limit.
  if (!(cellCost <= kCandidateImpassable)) return 0;
  const float ownCost = type->cost;
  const float survival = CandidateSurvival(*type, CandidateExposure(entity, *type, eye));
  const int cover = (geography >> 7) & 3;
  // Open ground (cover 0) costs about a tenth of the entity's own cost, full cover (3) nothing.
  float cost = static_cast<float>(3 - cover) * 0.33f * ownCost * 0.1f;
  const float travel = std::sqrt(CandidateDistance2(entity.Position(), eye));
  const AIBrain* commander = entity.EffectiveCommanderBrain();
  const AIGroup* group = commander ? commander->GetGroup() : nullptr;
  if (group) {
    const AICenter* center = group->GetCenter();
    // The way is priced as the share of the expected life spent on it: 200 m at 0.1 s per metre is
    // 20 s, and with 40 s to live that is half the entity's own cost. Without a group only the
    // cover term counts.
    cost += 10.0f * (center ? center->GetThreatAt(eye) : 0.0f) + travel * cellCost * ownCost / survival;
  }
  // A place can't cost more than losing the entity itself.
  cost = std::min(cost, ownCost);
  // Within the window of the best weapon, and seen.
  FireRange range;
  AttackResult best;
  // Called here for the range it fills in, which the window test below needs.
  BestFireResult(entity, best, target, range, 30.0f, true);
  const float d2 = toTarget.SquareSize();
  // Both limits are excluded and the distance includes height: a window of 50 to 400 m accepts
  // squares between 2500 and 160000.
  if (!(range.near * range.near < d2 && d2 < range.far * range.far)) return 0;
  const float view = GEntityServices().ViewDistance();
  float seeing = view;
  const EntityAIType* theirs = object->GetAIType();
  if (theirs && theirs->irTarget && (type->irScanGround || object->IsAirborne())) {
    // Infrared can only extend the sight range beyond the view distance, never shorten it.
    seeing = std::max(seeing, type->GetIRScanRange(view));
  }
  if (d2 > seeing * seeing) return 0;
  const float angle = CandidateFireAngle(entity, orientation, toTarget);
  if (angle < 0.5f) return 0;
  VisibleFromCandidate visible(frame, object, aim);
  entity.ForEachTurret(visible);
  int flags = kCandidateInRange;
  // A place in the window that no turret sees still returns kCandidateInRange, so it counts toward
  // the search's quota although no weapon was evaluated there.
  if (visible.best < 0.55f) return flags;
  AttackShot shot;
  shot.fireAngle = angle;
  shot.timeToReach = travel * cellCost + 5.0f;
  shot.survivalTime = survival;
  shot.visibility = visible.best;
  shot.distance = std::sqrt(d2);
  shot.timeLimit = shot.timeToReach + 30.0f;
  // The eye point is what gets stored, so a kept place includes its height above the ground.
  CheckCandidateResult check(target, eye, cost, shot);
  entity.ForEachTurret(check);
  return flags | check.flags;
}

bool SearchAttackPosition(EntityAIFull& entity, const TargetNormal& target, const AttackResult& best,
                          const FireRange& range, AttackResult& outResult, Vector3& outPosition) {
  // The steps below run in a fixed order: repair the kept places, refresh them, answer early if
  // one is good enough, sample at random, then settle for less. The outputs are written only when
  // the answer is true.
  const AttackHeights heights = AttackHeightsOf(entity);
  // Where the target will be in 5 s; places it left behind are pulled in toward it.
  const Vector3 ahead = target.GetEstimatedPosition() + target.speed * 5.0f;
  const float far2 = range.far * range.far;
  if (CandidateDistance2(entity.attackAggresivePos, ahead) > far2) {
    entity.attackAggresivePos = CandidateToward(ahead, entity.attackAggresivePos, range.far * 0.7f);
    // The score belonged to the old place, so it is dropped with the move. With a far limit of 400
    // m this place lands 280 m from the target's future position, the second one 200 m.
    entity.attackBestNear = {};
  }
  if (CandidateDistance2(entity.attackEconomicalPos, ahead) > far2) {
    entity.attackEconomicalPos = CandidateToward(ahead, entity.attackEconomicalPos, range.far * 0.5f);
    entity.attackBestSecond = {};
  }
  // Every 6 s the standard candidates again, from scratch.
  if (now - entity.attackRefreshTime > 6.0f) {
    // Old scores would otherwise hold off new ones through the one-third rule, even though the
    // target and the danger have changed since.
    entity.attackBestNear = {};
    entity.attackBestSecond = {};
    const Vector3 own = entity.Position();
    // The array copies the kept places before testing starts, so a test that moves one of them
    // doesn't change the candidates still to come.
    const Vector3 candidates[] = {own, CandidateToward(ahead, own, range.best), entity.attackAggresivePos, entity.attackEconomicalPos};
    for (const Vector3& c : candidates) TestAttackCandidate(entity, target, c, heights.preferred);
    entity.attackRefreshTime = now;
  }
  const float surplus = best.Surplus();
  const float ideal = surplus - best.risk;
  // With surplus 100 and risk 20 the ideal is 80: a near place worth 72 is taken at once, below 32
  // it no longer narrows the search by itself, and 8 is the least accepted at the end.
  if (ToAttackResult(entity.attackBestNear).Net() >= 0.9f * ideal) {
    outPosition = entity.attackAggresivePos;
    outResult = ToAttackResult(entity.attackBestNear);
    return true;
  }
  // The random search: wide while neither place is worth much, else close around them.
  bool wide = true, second = true;
  if (ToAttackResult(entity.attackBestNear).Net() >= 0.4f * ideal) {
    // A fair near place is refined alone; when only the second place is fair, both are sampled
    // around.
    wide = second = false;
  } else if (ToAttackResult(entity.attackBestSecond).Surplus() >= 0.4f * surplus) {
    wide = false;
  }
  const float radius = wide ? 200.0f : 100.0f;
  const int need = wide ? 8 : 2;
  // The squared ratio and the root below spread the samples evenly over the ring's area instead of
  // crowding them near its inner edge. For a window of 100 to 400 m this is 0.0625, and random
  // values of 0 and 1 give 100 m and 400 m.
  const float inner = range.far > 0.0f ? (range.near / range.far) * (range.near / range.far) : 0.0f;
  int successes = 0;
  // Up to eight rounds when wide, two when close. The quota is checked only between rounds, so a
  // round always finishes its tests.
  for (int round = wide ? 7 : 1; round >= 0 && successes < need; round--) {
    const float angle = 2.0f * 3.14159265f * GRandGen.RandomValue();
    const float distance = range.far * std::sqrt(inner + GRandGen.RandomValue() * (1.0f - inner));
    const Vector3 ring(ahead.x + distance * std::sin(angle), ahead.y, ahead.z + distance * std::cos(angle));
    if (TestAttackCandidate(entity, target, ring, CandidateHeight(heights)) & kCandidateInRange) successes++;
    // Read again in each round, because an earlier test may have moved the kept place; the
    // sampling then follows the improvement.
    Vector3 nearby = entity.attackAggresivePos;
    nearby.x += (GRandGen.RandomValue() * 2.0f - 1.0f) * radius;
    nearby.z += (GRandGen.RandomValue() * 2.0f - 1.0f) * radius;
    if (TestAttackCandidate(entity, target, nearby, CandidateHeight(heights)) & kCandidateInRange) successes++;
    if (second && !wide) {
      Vector3 other = entity.attackEconomicalPos;
      other.x += (GRandGen.RandomValue() * 2.0f - 1.0f) * radius;
      other.z += (GRandGen.RandomValue() * 2.0f - 1.0f) * radius;
      if (TestAttackCandidate(entity, target, other, CandidateHeight(heights)) & kCandidateInRange) successes++;
    }
  }
  // The first 5 s only search.
  if (now - entity.attackStartTime < 5.0f) return false;
  // The near place is asked first and wins whenever it reaches its tenth, even if the second place
  // has the larger surplus.
  if (ToAttackResult(entity.attackBestNear).Net() >= 0.1f * ideal) {
    outPosition = entity.attackAggresivePos;
    outResult = ToAttackResult(entity.attackBestNear);
    return true;
  }
  if (ToAttackResult(entity.attackBestSecond).Surplus() >= 0.1f * surplus) {
    outPosition = entity.attackEconomicalPos;
    outResult = ToAttackResult(entity.attackBestSecond);
    return true;
  }
  return false;
}

// Compares the kept scores with a freshly computed best result but doesn't test the places again,
// so the answer is only as recent as the last search.
bool IsAttackStillWorth(EntityAIFull& entity) {
  const TargetNormal* target = entity.attackTarget.GetLink();
  if (!target) return false;
  AttackResult best;
  FireRange range;
  BestFireResult(entity, best, *target, range, 30.0f, true);
  return ToAttackResult(entity.attackBestNear).Net() >= 0.1f * best.Net() ||
         ToAttackResult(entity.attackBestSecond).Surplus() >= 0.1f * best.Surplus();
}
