#pragma once

// The group's mission machine: a stack of missions (Mission), each run by a coded machine of
// the 66 GroupMissionState states that walks the group's waypoints one at a time. Each
// waypoint type has its own short sequence; every sequence ends in Sync, Countdown, Next and
// Unlock, which wait for the synchronisations and the time-out, run the waypoint's activation
// and go on to the next waypoint.
//
// Integer variables of the machine: 0 the current waypoint, 1 its type, 2 its "idObject",
// 3 its "id", 4 1 while waiting for a synchronisation, 5 the retry counter, 6 the nesting depth
// of AIGroup::SetCurrentWaypoint. Time variable 0: the end of the countdown.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/object.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/ai_machine.hpp"

class AIGroup;

class Mission : public RefCount, public SerializeClass {
public:
  Mission() = default;
  explicit Mission(MissionAction a) : action(a) {}
  // A copy keeps the action, destination and precision; the target is the running mission's own.
  Mission(const Mission& src)
      : RefCount(), SerializeClass(), action(src.action), destination(src.destination), precision(src.precision) {}
  Mission& operator=(const Mission&) = delete;

  // "action" (1), "Target", "destination" (zero), "precision" (0).
  LSError Serialize(ParamArchive& ar) override;

  MissionAction action = MANoMission;
  PinnedSoftLink<Object> target;
  Vector3 destination{0.0f, 0.0f, 0.0f};
  float precision = 0.0f;
};

inline bool AIMachineTaskRunnable(const Mission& mission) { return mission.action >= MAArcade; }

// The record handed to the mission machine's state functions.
struct AIGroupContext {
  Mission* task = nullptr;
  AIGroup* group = nullptr;
  FSM* fsm = nullptr;
};

// The machine of a mission (null: the idle machine with its single "Wait" state).
FSM* CreateMissionFSM(const Mission* mission);

using AIGroupMachine = AbstractAIMachine<Mission, AIGroupContext>;

// The nesting depth of SetCurrentWaypoint above which it stops.
constexpr int kMaxWaypointSwitchNesting = 8;
