#pragma once

// TargetNormal: what a group knows about one object: where it is, what it is, which side it
// belongs to, how accurately each is known and since when. Sensing updates it (UpdateFromSensor
// weighs distance, view angles, darkness, camouflage, noise and the sensor's own motion into
// accuracies and reaction delays); an entity's knowledge of itself is exact (SetSelfKnowledge).
//
// SensorContext: the sensing side of one update: the sensing entity with its eyes, the limits
// and factors of its crew's senses, and the side queries of its centre.
//
// TargetList: a group's knowledges in three sub-lists.
//
// The field names are the keys under which a knowledge is saved. Accuracies run from 0 to 4.
// Main thread only.

#include <cfloat>
#include <cstdint>
#include <unordered_map>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"

class AICenter;
class AIGroup;
class TargetList;

// Side values.
enum TargetSide : int32_t {
  TEast = 0,
  TWest = 1,
  TGuerrila = 2,
  TCivilian = 3,
  TSideUnknown = 4,
  TEnemy = 5,
  TFriendly = 6,
  TLogic = 7,
  TEmpty = 8,
  TAmbientLife = 9,
};

class SensorContext {
public:
  SensorContext() = default;
  virtual ~SensorContext() = default;

  EntityAI* sensor = nullptr;             // the sensing entity
  const EntityAIType* sensorType = nullptr;  // its type (the sensor's own when null)
  float visionFactor = 1.0f;
  float sensingRange = 1000.0f;   // metres
  float irRange = 0.0f;           // metres
  bool ai = true;                 // clear for a player's own sensing
  Vector3 eyeDirection{0.0f, 0.0f, 1.0f};
  // The direction of the primary gunner's current weapon, when `weaponAimed`.
  Vector3 weaponDirection{0.0f, 0.0f, 1.0f};
  bool weaponAimed = false;
  float reactionTime = 1.0f;      // seconds
  float angleFactor1 = 1.0f;
  float angleFactor2 = 1.0f;
  // The cosine thresholds of the view cones, widest first: wide (T1), peripheral (T3), normal
  // (T2) and extreme (T4).
  float cosWide = 0.98f;
  float cosPeripheral = 0.5f;
  float cosNormal = 0.85f;
  float cosExtreme = 0.0f;
  float darkness = 0.0f;          // 0 daylight .. 1 dark night
  float hearingFactor = 1.0f;
  bool forced = false;
  float ageLimit = 0.0f;          // seconds after a death before it counts as known
  TargetList* targets = nullptr;  // the group's target list
  float nearestEnemy2 = FLT_MAX;  // squared distance of the nearest known enemy
  // The centre whose side standing the side queries read (null: nothing friend or enemy).
  const AICenter* center = nullptr;

  virtual bool IsFriend(int side) const;
  virtual bool IsEnemy(int side) const;
  virtual bool IsNeutral(int side) const;
  // Notices: the unit saw the target; the target's destruction was reported (commander may be
  // null).
  virtual void OnTargetSeen(AIBrain* unit, const TargetNormal& target) { seenNotices++; }
  virtual void OnTargetReported(AIBrain* unit, AIBrain* commander) { reportedNotices++; }

  int seenNotices = 0;
  int reportedNotices = 0;
};

// Units hold knowledges by LLink (their assigned and current targets), which reads null once
// the knowledge is gone.
class TargetNormal : public RemoveLLinks {
public:
  explicit TargetNormal(EntityAI* object);
  ~TargetNormal() override = default;

  // The object while it lives, when it is an armed entity (a loaded record may name another).
  EntityAI* GetObject() const { return objectIsAI_ ? static_cast<EntityAI*>(object_.GetLink()) : nullptr; }

  // Known, and not both of low value and unseen for more than 120 s.
  bool IsRecent() const;
  // Known and its delay passed.
  bool IsKnownAndDelayPassed() const { return isKnown && delay <= now; }
  // Recent, and some unit of the group may act on it: the group's delay or the vehicle
  // crew's has passed.
  bool IsKnownBySome() const { return IsRecent() && (delay <= now || delayVehicle <= now); }
  // The knowledge's current value: how well it is spotted.
  float CurrentValue() const { return spotability; }
  // The knowledge level of a group: 4 once the delay passed, 2 while it runs, 0 unknown.
  virtual int KnowledgeLevel(const AIGroup& group) const;
  // Whether the knowledge takes the unit as the one that sensed it: a unit that is alive.
  virtual bool AcceptsSensor(const AIBrain* unit) const;
  bool HasSeen(int groupId) const;
  void AddSeen(int groupId);
  // The saved record: the object ("idExact"), then, once known, what is known of it. The object
  // and the sensing unit link in the second loading pass.
  LSError Serialize(ParamArchive& ar);

  // A side identification at accuracy a; `forced` recomputes the side class even when the side
  // stays.
  void IdentifySide(float a, const SensorContext& context, bool forced);
  // Marks the target known when it is not yet, and asks the sensing scheduler (its next time)
  // to look at it again within 0.2 s.
  virtual void MarkKnown(const SensorContext& context, Time& schedulerNext, float accuracy);
  // The exact knowledge of the entity itself, seen by the unit for `seconds` more.
  void SetSelfKnowledge(AIBrain* unit, const SensorContext& context, float seconds);
  // One sensing of the target by unit u at squared distance d2, with age g.
  void UpdateFromSensor(AIBrain* u, float distance2, SensorContext& context, float age);

  // What the side's merged knowledge reads of the target. The estimated position: the stored
  // one moved by the known speed since it was stored (on the ground for a type that does not
  // fly); the position error grows by 1 m/s from the stored error.
  Vector3 GetEstimatedPosition() const;
  float GetPositionError() const;
  // Where a weapon aims at the target by this knowledge: the object's aiming position while it
  // was seen within the last second and is larger than the position error (`exact` set, no
  // prediction error); else the stored position moved by the known speed for the time since it
  // was stored (at most 10 s), that movement being the prediction error. Either way the point
  // is off by the knowledge's error direction times its stored error.
  Vector3 PredictAimPosition(float& predictionError, bool& exact) const;
  // Whether the known position is good enough to fire the ammunition (null: none) at, for the
  // unit (null: any): never for a unit that never saw the object; for one that does not see it
  // now, the error is at least 0.005 x its vehicle's distance to the object x the seconds since
  // it last saw it (at least 1). The error must stay below twice the ammunition's indirect hit
  // range plus half the size of the type's shape (0.5 m without one).
  bool IsPositionAccurateFor(const AmmoType* ammo, const AIBrain* unit) const;
  const Vector3& GetDirection() const { return dir; }
  float GetSideAccuracy() const { return sideAccuracy; }
  float GetTypeAccuracy() const { return accuracy; }
  Time GetLastSeen() const { return lastSeen; }

  // Saved fields.
  Vector3 position{0.0f, 0.0f, 0.0f};
  Vector3 dir{0.0f, 0.0f, 1.0f};
  Vector3 posErrorDirection{0.0f, 0.0f, 0.0f};
  Vector3 speed{0.0f, 0.0f, 0.0f};
  Vector3 posReported{0.0f, 0.0f, 0.0f};
  int32_t side = TSideUnknown;
  bool sideChecked = false;
  Ref<EntityAIType> type;
  float posAccuracy = 1e10f;
  Time posAccuracyTime;
  float spotability = 0.0f;
  Time spotabilityTime;
  float accuracy = 0.0f;
  float sideAccuracy = 0.0f;
  Time lastSeen;
  Time delay{Time::kMax};
  Time delaySensor{Time::kMax};
  Time delayVehicle{Time::kMax};
  Time timeReported;
  bool isKnown = false;
  bool vanished = false;
  bool destroyed = false;
  bool reactedToDestruction = false;
  bool hasDisclosedUs = false;
  // The unit that sensed it last; a link only, so that a knowledge does not keep a dead unit
  // alive (it reads null once the unit is gone).
  LLink<AIBrain> idSensor;
  // Who destroyed the object (null: nobody known).
  SoftLink<Object> idKiller;
  AutoArray<int32_t> idSeen;

  // Derived: 0 unknown or neutral, 1 friendly, 2 enemy; and the age of the last sensing.
  int sideClass = 0;
  float ageValue = 0.0f;
  // Set by the group's evaluation of its target list.
  float exposure = 0.0f;
  float cost = 0.0f;
  // The damage per minute the group's assigned units deal it (the target assignment adds each
  // unit it sends).
  float damagePerMinute = 0.0f;
  // Destruction reports given (each with its factor, the last one kept).
  int destructionReports = 0;
  float lastDestructionFactor = 0.0f;
  // The group's update told the killer's group of the destruction (not saved: a loaded
  // destroyed record counts as told).
  bool destructionAnnounced = false;

private:
  void ComputeSideClass(const SensorContext& context);
  // The stored position is refreshed from the target as seen now, with the error.
  void RefreshPosition(const EntityAI& target, float error);
  // Whether a sensing of that error is taken over the stored position; v is how far the stored
  // position may be off by now (its error grown by 1 m/s since it was stored).
  bool PositionErrorCheck(float error, float& v) const;

  // Links the object; whether it is an armed entity is read once, as its class never changes.
  void SetObject(Entity* object);

  SoftLink<Entity> object_;
  bool objectIsAI_ = false;
};

// The factor that lengthens a unit's reaction to a knowledge while it is busy with another
// valid target: 1 when it is not; else from 3 at d < 0.75 down to 1 at d > 4.
float TargetReactionFactor(const TargetNormal& target, const AIBrain* unit, float d);

class TargetList {
public:
  static constexpr int kSubListCount = 3;

  // A sub-list outside 0..2 holds nothing and takes nothing.
  int Count(int sub) const { return ValidSub(sub) ? lists_[sub].Size() : 0; }
  TargetNormal* Get(int sub, int i) const {
    return ValidSub(sub) && i >= 0 && i < lists_[sub].Size() ? lists_[sub][i].GetRef() : nullptr;
  }
  // Appends a knowledge to a sub-list; it becomes the one Find gives for its object.
  TargetNormal* Add(int sub, TargetNormal* target);
  // The knowledge of an object in any sub-list, or null; a lookup by address, so that sensing
  // costs no more than the knowledges it updates.
  TargetNormal* Find(const Entity* object) const;
  // Orders a sub-list by cost, highest first (equal costs keep their order).
  void SortSubList(int sub);
  // Sets the exposure and cost of every knowledge of a sub-list as the group weighs it, then
  // sorts it.
  void EvaluateSubList(int sub, const AIGroup& group);
  // The saved list ("targetList"): the records of sub-list 0, then 1, then 2; they load into
  // sub-list 0, and the lookup is rebuilt once their objects are linked.
  LSError Serialize(ParamArchive& ar);

  // The clustering's schedule as saved ("ReportTime", "GlobalUpdateTime", "Finished").
  LSError SerializeClustering(ParamArchive& ar);
  bool IsClusteringFinished() const { return clusteringFinished_; }

private:
  static bool ValidSub(int sub) { return sub >= 0 && sub < kSubListCount; }

  RefArray<TargetNormal> lists_[kSubListCount];
  // The knowledge of each object by the object's address when it was added. The lists hold
  // every knowledge for their whole life, so the pointers stay valid; an entry whose knowledge
  // lost its object (an address a later entity may reuse) is checked on lookup.
  std::unordered_map<const Entity*, TargetNormal*> byObject_;
  // The records as the first loading pass read them, nulls included, for the second.
  RefArray<TargetNormal> loaded_;
  // The report clustering's schedule: idle, and nothing due. The list keeps no clusters of its
  // own, so a save carries none and a loaded one is not kept.
  Time clusterReportTime_{Time::kMin};
  Time clusterUpdateTime_{Time::kMin};
  bool clusteringFinished_ = true;
};
