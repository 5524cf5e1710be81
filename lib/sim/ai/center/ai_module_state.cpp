/*
 * Keeps the AI tables that are not owned by any one centre, saves and loads them, and turns
 * distances and directions into radio words. The tables live in a single function-local object:
 * waypoint registration fills the synchronisation records, SerializeAIGlobals walks all four
 * tables with the statistics in a fixed order, and ClearMissionTables empties them between
 * missions. The word lookups share no state with that; they compute an index and read constant
 * tables, answering with an empty word when the index has no entry. Static objects set up the
 * tables and the type registrations before the entry point.
 */
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/stats/ai_stats.hpp"

#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "entity/archive/object_link.hpp"
#include "sim/ai/command/ai_task.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"

// Fields are walked in a fixed order and the first error ends the walk; the same pattern holds for
// the other records here.
LSError SynchronizedGroup::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeLink("Group", group, 0)) return e;
  return ar.Serialize("active", active, 0);
}

LSError SynchronizedSensor::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeLink("Sensor", sensor, 0)) return e;
  return ar.Serialize("active", active, 0);
}

LSError SynchronizedItem::Serialize(ParamArchive& ar) {
  if (LSError e = ar.SerializeValueArray("Groups", groups, 0)) return e;
  return ar.SerializeValueArray("Sensors", sensors, 0);
}

// Leaves the statistics alone; ClearMissionTables deals with their mission part.
void AIModuleTables::Clear() {
  synchronized.Clear();
  vehiclesMap.Clear();
  sensorsMap.Clear();
  markers.Clear();
}

namespace {

// The word tables come first: the module's objects are built in this file's order and freed in
// reverse.
const RStringPooled* ClockWords() {
  static const RStringPooled words[kClockWordCount] = {
      RStringPooled("at12"), RStringPooled("at1"), RStringPooled("at2"),  RStringPooled("at3"),  RStringPooled("at4"),
      RStringPooled("at5"),  RStringPooled("at6"), RStringPooled("at7"),  RStringPooled("at8"),  RStringPooled("at9"),
      RStringPooled("at10"), RStringPooled("at11"), RStringPooled("at12"),
  };
  return words;
}

const RStringPooled* DistanceWords() {
  // Indexed by hundreds of metres: 0 is dist50, 1 is dist100, 2 to 3 dist200, 4 to 6 dist500, 7 to
  // 15 dist1000, 16 to 25 dist2000, and 26 is far.
  static const RStringPooled words[kDistanceWordCount] = {
      RStringPooled("dist50"),   RStringPooled("dist100"),  RStringPooled("dist200"),  RStringPooled("dist200"),
      RStringPooled("dist500"),  RStringPooled("dist500"),  RStringPooled("dist500"),  RStringPooled("dist1000"),
      RStringPooled("dist1000"), RStringPooled("dist1000"), RStringPooled("dist1000"), RStringPooled("dist1000"),
      RStringPooled("dist1000"), RStringPooled("dist1000"), RStringPooled("dist1000"), RStringPooled("dist1000"),
      RStringPooled("dist2000"), RStringPooled("dist2000"), RStringPooled("dist2000"), RStringPooled("dist2000"),
      RStringPooled("dist2000"), RStringPooled("dist2000"), RStringPooled("dist2000"), RStringPooled("dist2000"),
      RStringPooled("dist2000"), RStringPooled("dist2000"), RStringPooled("far"),
  };
  return words;
}

// Gives the lookups that return a reference something lasting to return when there is no word.
const RStringPooled& NoWord() {
  static const RStringPooled empty;
  return empty;
}

// The factory receives no arguments, so the machine starts without a type, person or parent
// variables.
FSM* CreateAIBrainFSMScripted() { return new AIBrainFSMScripted(nullptr, nullptr, nullptr); }

// The module's statistics; a save without them (or with an empty class) loads and leaves them
// as they are.
LSError SerializeStats(ParamArchive& ar) {
  ParamArchive child;
  // A missing class is an error when saving but normal when loading, where the current statistics
  // then stay in place.
  if (!ar.OpenSubclass("Stats", child)) return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), "Stats") : LSOK;
  const LSError e = GStats().Serialize(child);
  // Closed before the result is returned, so an error inside the class does not leave it open.
  ar.CloseSubclass(child);
  return e;
}

struct ModuleStateAtStart {
  // Touching each function-local static here fixes the order they are built in. Destruction runs
  // in reverse, so the module tables are freed while the pooled words still exist.
  ModuleStateAtStart() {
    ClockWords();
    DistanceWords();
    NoWord();
    GAIModuleTables();
  }
} gModuleStateAtStart;

}  // namespace

FSMTypeInfo GAIBrainFSMScriptedTypeInfo("AIBrainFSMScripted", CreateAIBrainFSMScripted);

const FSMTypeInfo* AIBrainFSMScripted::GetTypeInfo() const { return &GAIBrainFSMScriptedTypeInfo; }

// Saved AI tasks are made again by this name (SimpleTask, the diary's, registers beside it).
TaskTypeInfo GAITaskTypeInfo("AITask", CreateAITask, FindAITaskFromArchive);

// Built on the first call, so it can be used from another file's static initialiser whatever the
// order of initialisation.
AIModuleTables& GAIModuleTables() {
  static AIModuleTables tables;
  return tables;
}

void ClearMissionTables() {
  GAIModuleTables().Clear();
  // The mission's events and score rows go with it (the campaign's totals stay).
  GStats().mission.Clear();
  ForgetUnresolvedRemoteCommandFiles();
}

void RegisterGroupSynchronizations(AIGroup* group, AIModuleTables& tables) {
  for (int w = 0; w < group->WaypointCount(); w++) {
    const AutoArray<int>& ids = group->GetWaypoint(w).synchronizations;
    for (int i = 0; i < ids.Size(); i++) {
      const int id = ids[i];
      // Checked before the table grows, since an id sets its size: id 3 on an empty table adds
      // records 0 to 3.
      if (id < 0 || id >= kMaxSynchronizationId) {
        LogMessage("Waypoint synchronization %d out of range", id);
        continue;
      }
      while (tables.synchronized.Size() <= id) tables.synchronized.Add(SynchronizedItem());
      // Taken after the growth above, which may move the records and would leave an earlier
      // reference dangling.
      AutoArray<SynchronizedGroup>& groups = tables.synchronized[id].groups;
      bool present = false;
      // Walks backwards because Delete shifts the later entries down; going forwards would skip
      // the one after each deletion.
      for (int g = groups.Size() - 1; g >= 0; g--) {
        if (groups[g].group.GetLink() == nullptr) {
          groups.Delete(g);
        } else if (groups[g].group.GetLink() == group) {
          present = true;
        }
      }
      // A group whose waypoints carry the same id twice is entered once.
      if (present) continue;
      SynchronizedGroup entry;
      entry.group = group;
      groups.Add(entry);
    }
  }
}

LSError SerializeAIGlobals(ParamArchive& ar) { return SerializeAIGlobals(ar, GAIModuleTables()); }

// The order of the calls is the order of the block, and the first error stops the walk, leaving
// the later tables untouched.
LSError SerializeAIGlobals(ParamArchive& ar, AIModuleTables& t) {
  if (LSError e = ar.SerializeValueArray("Synchronized", t.synchronized, 0)) return e;
  if (LSError e = ar.SerializeLinkArray("VehiclesMap", t.vehiclesMap, 0)) return e;
  if (LSError e = ar.SerializeLinkArray("SensorsMap", t.sensorsMap, 0)) return e;
  if (LSError e = SerializeStats(ar)) return e;
  return ar.SerializeValueArray("Markers", t.markers, 0);
}

const RStringPooled& ClockWord(int index) {
  return index >= 0 && index < kClockWordCount ? ClockWords()[index] : NoWord();
}

const char* ClockWordKey(int index) {
  static const char* const kKeys[kClockWordCount] = {
      "STR_WORD_AT12", "STR_WORD_AT1", "STR_WORD_AT2", "STR_WORD_AT3",  "STR_WORD_AT4",  "STR_WORD_AT5", "STR_WORD_AT6",
      "STR_WORD_AT7",  "STR_WORD_AT8", "STR_WORD_AT9", "STR_WORD_AT10", "STR_WORD_AT11", "STR_WORD_AT12",
  };
  return index >= 0 && index < kClockWordCount ? kKeys[index] : "";
}

const RStringPooled& DistanceWord(int index) {
  return index >= 0 && index < kDistanceWordCount ? DistanceWords()[index] : NoWord();
}

const RStringPooled& SentenceDistanceWord(float metres) {
  // Far beyond the table (or not a number) the product leaves the range ToIntFast is valid in.
  const float scaled = metres * 0.01f;
  // The negated comparison sends NaN to the last index as well. A distance of 320 m scales to 3.2,
  // index 3, which is dist200; 5000 m scales to 50 and is clamped to 26, far.
  int index = !(scaled < 1e6f) ? kDistanceWordCount - 1 : scaled > -1e6f ? ToIntFast(scaled) : 0;
  if (index < 0) index = 0;
  if (index > kDistanceWordCount - 1) index = kDistanceWordCount - 1;
  return DistanceWords()[index];
}

int SentenceDirectionIndex(float radians) {
  const float product = radians * 1.9098593f;
  // NaN and huge angles stop here, before the conversion to int.
  if (!(product > -1e6f && product < 1e6f)) return -1;
  int index = ToIntFast(product);
  // Tests the product and not the index, so an angle just left of ahead, which converts to 0,
  // becomes 12 and still reads at12. An angle of 1.6 rad gives 3.06, index 3; -1.6 rad gives -3 +
  // 12 = 9.
  if (product < 0) index += 12;
  // Angles are not wrapped: 7 rad gives 13.4 and so no word.
  return index >= 0 && index <= 12 ? index : -1;
}

const RStringPooled& SentenceDirectionWord(float radians) { return ClockWord(SentenceDirectionIndex(radians)); }
