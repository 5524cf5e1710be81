#pragma once

// The records of a centre's guarding and support bookkeeping, saved with the centre.
//
// Guarding: groups at a GUARD waypoint put themselves at the centre's disposal
// (GuardingGroupRecord); each recomputation sends the free ones against the costliest known
// enemy vehicles (GuardingVehicleRecord) and then to the guarded points (GuardingPointRecord).
// Support: groups at a SUPPORT waypoint offer services (SupportGroupRecord); groups that need
// one ask for it (SupportTargetRecord); the centre pairs each idle supporter with the nearest
// group that needs what it offers.
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "sim/radio/radio_channel.hpp"

class AIGroup;
class Entity;
class Object;

struct GuardingGroupRecord {
  LLink<AIGroup> group;
  // Set while the group has a guard task, and for a group that is gone or has no units, so
  // that it is never chosen.
  bool guarding = false;
  LSError Serialize(ParamArchive& ar);
};

struct GuardingVehicleRecord {
  static constexpr bool kArrayPinned = true;
  PinnedSoftLink<Object> vehicle;
  LLink<AIGroup> by;
  LSError Serialize(ParamArchive& ar);
};

struct GuardingPointRecord {
  Vector3 position{0.0f, 0.0f, 0.0f};
  LLink<AIGroup> by;
  LSError Serialize(ParamArchive& ar);
};

// A group's request for services, with its leader's position at the last request.
struct SupportTargetRecord {
  LLink<AIGroup> group;
  Vector3 pos{0.0f, 0.0f, 0.0f};
  bool medic = false;
  bool ambulance = false;
  bool repair = false;
  bool rearm = false;
  bool refuel = false;
  bool requestedMedic = false;
  LSError Serialize(ParamArchive& ar);
};

// A group's offer of services, and the group it serves now.
struct SupportGroupRecord {
  LLink<AIGroup> group;
  bool ambulance = false;
  bool repair = false;
  bool rearm = false;
  bool refuel = false;
  bool medic = false;
  LLink<AIGroup> assigned;
  LSError Serialize(ParamArchive& ar);
};

// The answer to a guarding group: nothing (kNone), an enemy vehicle or a point.
struct GuardTask {
  enum Kind : int32_t { kNone = 0, kVehicle = 1, kPoint = 2 };
  static constexpr bool kArrayPinned = true;
  int32_t kind = kNone;
  PinnedSoftLink<Object> vehicle;
  Vector3 position{0.0f, 0.0f, 0.0f};
};

// One healing order of a supplying group: its medic to the wounded patient (a person, or the
// vehicle a wounded unit sits in) at the destination, by the time limit.
struct SupportHealOrder {
  class AIBrain* medic = nullptr;
  Entity* patient = nullptr;
  Vector3 destination{0.0f, 0.0f, 0.0f};
  Time timeLimit;
};

// The user-action values by which requests name a service (0: any).
enum SupportAction : int32_t {
  kSupportAny = 0,
  kSupportHeal = 7,         // ambulance
  kSupportRepair = 8,
  kSupportRefuel = 9,
  kSupportRearm = 10,
  kSupportHealSoldier = 91  // medic
};

// "SUPPORT NOT AVAILABLE": the centre's answer on its command channel to a request nobody can
// serve (radio message type 38), carrying the group that asked.
class RadioMessageSupportNotAvailable : public RadioMessage {
public:
  static constexpr int kType = 38;
  explicit RadioMessageSupportNotAvailable(AIGroup* group) : group_(group) {}
  AIGroup* GetGroup() const { return group_.GetLink(); }

private:
  LLink<AIGroup> group_;
};

// "SUPPORT CONFIRM" (type 32): a supporting group tells its centre's command channel that it is
// on its way to the group it serves; "SUPPORT READY" (type 33): that it has arrived and supplies.
// Both carry the supporting group and have no effect of their own when transmitted.
class RadioMessageSupportConfirm : public RadioMessage {
public:
  static constexpr int kType = 32;
  explicit RadioMessageSupportConfirm(AIGroup* from) : from_(from) {}
  int GetRadioMessageType() const override { return kType; }
  AIGroup* GetFrom() const { return from_.GetLink(); }

private:
  LLink<AIGroup> from_;
};

// "SUPPORT ASK" (type 31): a group asks its centre, on the centre's command channel, for a
// service (a SupportAction); once said, the centre records the request (AddSupportRequest).
// "SUPPORT DONE" (type 34): the group needs nothing any more; once said, the centre drops its
// request (RemoveSupportRequest). Both come from the group's leader.
class RadioMessageSupportAsk : public RadioMessage {
public:
  static constexpr int kType = 31;
  RadioMessageSupportAsk(AIGroup* from, int action) : from_(from), action_(action) {}
  int GetRadioMessageType() const override { return kType; }
  void Transmitted(int channelKind) override;
  AIGroup* GetFrom() const { return from_.GetLink(); }
  int GetAction() const { return action_; }

private:
  LLink<AIGroup> from_;
  int action_;
};

class RadioMessageSupportDone : public RadioMessage {
public:
  static constexpr int kType = 34;
  explicit RadioMessageSupportDone(AIGroup* from) : from_(from) {}
  int GetRadioMessageType() const override { return kType; }
  void Transmitted(int channelKind) override;
  AIGroup* GetFrom() const { return from_.GetLink(); }

private:
  LLink<AIGroup> from_;
};

class RadioMessageSupportReady : public RadioMessage {
public:
  static constexpr int kType = 33;
  explicit RadioMessageSupportReady(AIGroup* from) : from_(from) {}
  int GetRadioMessageType() const override { return kType; }
  AIGroup* GetFrom() const { return from_.GetLink(); }

private:
  LLink<AIGroup> from_;
};
