#pragma once

// The AI module's state that outlives missions, its save block, the registrations of the brain's
// scripted behaviour machine ("AIBrainFSMScripted") and of the AI task ("AITask", ai_task.hpp),
// and the word tables of radio sentences.
//
// Module-wide tables (constructed empty before the entry point; mission start fills them, the
// world's save and load walk them through SerializeAIGlobals):
//   - VehiclesMap, SensorsMap: links to the mission's vehicles and triggers by mission id;
//   - Synchronized: one record per synchronisation of waypoints and triggers;
//   - Markers: the mission's map markers.
// The statistics ("Stats") are the module's AIStats; a save without them loads.
//
// Sentence words: a distance in metres and a direction relative to the speaker become the words
// "dist50" .. "far" and "at12" .. "at11" (with the displayed words' string keys).
//
// Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "entity/archive/object_link.hpp"  // how its object links save
#include "entity/object.hpp"
#include "mission/arcade_template.hpp"
#include "script/fsm/fsm_scripted.hpp"

// One group or trigger taking part in a synchronisation ("Group" or "Sensor", a link), with
// whether it has reached it ("active").
struct SynchronizedGroup {
  LLink<AIGroup> group;
  bool active = false;
  LSError Serialize(ParamArchive& ar);
};
struct SynchronizedSensor {
  SoftLink<Object> sensor;
  bool active = false;
  LSError Serialize(ParamArchive& ar);
};
// One synchronisation: the groups and the triggers that wait for each other.
struct SynchronizedItem {
  AutoArray<SynchronizedGroup> groups;
  AutoArray<SynchronizedSensor> sensors;
  LSError Serialize(ParamArchive& ar);
};

struct AIModuleTables {
  AutoArray<SynchronizedItem> synchronized;
  AutoArray<SoftLink<Object>> vehiclesMap;
  AutoArray<SoftLink<Object>> sensorsMap;
  AutoArray<ArcadeMarkerInfo> markers;

  void Clear();
};

// The module's tables (one, alive from before the entry point until exit).
AIModuleTables& GAIModuleTables();
// Empties the module's four mission-wide tables and the mission's statistics as a mission is
// torn down (and forgets the remote command files that did not resolve).
void ClearMissionTables();

// Enters the group in the synchronisation record of each id its waypoints carry, growing the
// table as needed (ids outside 0 .. kMaxSynchronizationId - 1 are reported and skipped). The
// entries of groups that are gone (a previous mission's) leave those records first.
void RegisterGroupSynchronizations(AIGroup* group, AIModuleTables& tables = GAIModuleTables());

// The AI module's block of the saved world, in this order: "Synchronized", "VehiclesMap",
// "SensorsMap", "Stats" (a class), "Markers". Empty arrays are not written.
LSError SerializeAIGlobals(ParamArchive& ar);
// The same walk over other tables (a save being checked leaves the module's own alone).
LSError SerializeAIGlobals(ParamArchive& ar, AIModuleTables& tables);

// A scripted behaviour machine bound to a person (the brain's formation and danger machines);
// registered as "AIBrainFSMScripted", so a saved one is made again by that type name.
class AIBrainFSMScripted : public FSMScripted {
public:
  AIBrainFSMScripted(FSMScriptedType* type, RefCount* person, GameVarSpace* parentVars)
      : FSMScripted(type, person, parentVars) {}
  const FSMTypeInfo* GetTypeInfo() const override;
};
extern FSMTypeInfo GAIBrainFSMScriptedTypeInfo;

// The clock words, index 0 .. 12 ("at12" at both ends), and their displayed words' keys.
inline constexpr int kClockWordCount = 13;
const RStringPooled& ClockWord(int index);
const char* ClockWordKey(int index);
// The distance words, index 0 .. 26.
inline constexpr int kDistanceWordCount = 27;
const RStringPooled& DistanceWord(int index);

// The distance word of `metres`: index ToIntFast(metres * 0.01) clamped to 0 .. 26.
const RStringPooled& SentenceDistanceWord(float metres);
// The clock index of a direction in radians (0 ahead, growing to the right): ToIntFast(angle *
// 6/pi), plus 12 for a negative product; -1 when it falls outside 0 .. 12 (no word).
int SentenceDirectionIndex(float radians);
// Its word, empty when there is none.
const RStringPooled& SentenceDirectionWord(float radians);
