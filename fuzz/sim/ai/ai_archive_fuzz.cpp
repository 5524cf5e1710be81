// Loads arbitrary bytes as saved-state text and runs the AI module's archive readers over it in
// both loading passes: the module block ("Synchronized", "VehiclesMap", "SensorsMap", "Stats",
// "Markers") and a record using every shared form (enum fields by name with and without
// defaults, compact times, orientations, transforms, four-float records, colour lists, an owned
// score row, and arrays of value records, owned objects and links), and a team member's tasks
// (made by their type names, with their parent and subtask references), and a group's target
// list. What loaded is saved and loaded again, twice: every save must load, and the last two
// loads give the same state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive_forms.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "fuzz/sim/ai/archive_round_trip.hpp"
#include "sim/ai/ai_enums.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/command/ai_task.hpp"
#include "sim/ai/targets/target_normal.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

struct Counter {
  int value = 0;
  LSError Serialize(ParamArchive& ar) { return ar.SerializeIntDef("value", value, 0, 0); }
};

struct Member : RefCount {
  int id = 0;
  WatchMode watch = WMNo;
  LSError Serialize(ParamArchive& ar) {
    if (LSError e = ar.SerializeIntDef("id", id, 0, 0)) return e;
    return SerializeEnumDef(ar, "watchMode", watch, 0, WMNo);
  }
};

// A score row: owned, made local before it reads.
struct ScoreRow : Member {
  bool local = false;
  void SetLocal(bool on) { local = on; }
};

struct Record {
  AICenterMode mode = AICMArcade;
  Team team = TeamMain;
  CommandMessage message = CmdNoCommand;
  int16_t seen = 0;
  Matrix3 orientation = Matrix3(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
  Matrix4P transform;
  Color colour;
  AutoArray<Color> colours;
  AutoArray<Counter> counters;
  AutoArray<Ref<Member>> members;
  AutoArray<SoftLink<Object>> links;
  Ref<ScoreRow> row;

  LSError Serialize(ParamArchive& ar) {
    if (LSError e = SerializeEnumDef(ar, "mode", mode, 0, AICMArcade)) return e;
    if (LSError e = SerializeEnumDef(ar, "team", team, 0, TeamMain)) return e;
    if (LSError e = SerializeEnumValue(ar, "message", message, 0)) return e;
    if (LSError e = ar.SerializeTime16("seen", seen, 0)) return e;
    if (LSError e = ar.SerializeMatrix3("Orientation", orientation, 0)) return e;
    if (LSError e = ar.SerializeMatrix4("Transform", transform, 0)) return e;
    if (LSError e = ar.SerializeVector4("colour", colour, 0)) return e;
    if (LSError e = ar.SerializeColorList("Colours", colours, 0)) return e;
    if (LSError e = ar.SerializeValueArray("Counters", counters, 0)) return e;
    if (LSError e = ar.SerializeOwnedArray("Members", members, 0, [] { return Ref<Member>(new Member()); })) return e;
    if (LSError e = ar.SerializeOwnedStatsRow("Row", row, 0)) return e;
    return ar.SerializeLinkArray("Links", links, 0);
  }

  std::string Describe() const {
    std::string text = std::to_string(mode) + "|" + std::to_string(team) + "|" + std::to_string(message) + "|" +
                       std::to_string(seen) + "|" + std::to_string(colours.Size()) + "|" +
                       std::to_string(counters.Size()) + "|" + std::to_string(members.Size()) + "|";
    for (const Counter& c : counters) text += std::to_string(c.value) + ",";
    for (const Ref<Member>& m : members) text += m ? std::to_string(m->id) + ":" + std::to_string(m->watch) + "," : "-,";
    text += row ? "row" + std::to_string(row->id) + (row->local ? "L" : "R") : "norow";
    const AIModuleTables& t = GAIModuleTables();
    text += "|" + std::to_string(t.synchronized.Size()) + "|" + std::to_string(t.markers.Size());
    for (const SynchronizedItem& s : t.synchronized) {
      text += "/" + std::to_string(s.groups.Size()) + "," + std::to_string(s.sensors.Size());
    }
    return text;
  }
};

// The tasks of a team member: ids, names, priorities, running flags and their parents' ids.
std::string DescribeTasks(const AITeamMember& member) {
  std::string text = "|next" + std::to_string(member.NextTaskId());
  for (int i = 0; i < member.TaskCount(); i++) {
    const AITask* task = member.GetTask(i);
    if (!task) {
      text += ";-";
      continue;
    }
    text += ";" + std::to_string(task->GetId()) + ":" + task->GetName().CStr() + ":" +
            std::to_string(task->GetPriority()) + (task->IsRunning() ? "R" : "") + ":" +
            (task->GetParent() ? std::to_string(task->GetParent()->GetId()) : "root") + ":" +
            std::to_string(task->SubtaskCount());
  }
  return text;
}

// A group's target list: per record what it knows (its object does not resolve here).
std::string DescribeTargets(const TargetList& targets) {
  std::string text = "|targets";
  for (int sub = 0; sub < TargetList::kSubListCount; sub++) {
    text += "/" + std::to_string(targets.Count(sub));
    for (int i = 0; i < targets.Count(sub); i++) {
      const TargetNormal* t = targets.Get(sub, i);
      text += ";" + std::to_string(t->isKnown) + "," + std::to_string(t->side) + "," + std::to_string(t->sideChecked) +
              "," + std::to_string(t->accuracy) + "," + std::to_string(t->position.x) + "," +
              std::to_string(t->idSeen.Size()) + "," + std::to_string(t->destroyed) + "," +
              (t->type ? t->type->GetName().CStr() : "-");
    }
  }
  return text;
}

struct State {
  Record record;
  AITeamMember member;
  TargetList targets;
  std::string Describe() const { return record.Describe() + DescribeTasks(member) + DescribeTargets(targets); }
};

LSError Walk(ParamArchive& ar, State& state) {
  if (LSError e = SerializeAIGlobals(ar)) return e;
  ParamArchive child;
  if (!ar.OpenSubclass("Record", child)) return ar.IsSaving() ? LSStructure : LSOK;
  LSError result = state.record.Serialize(child);
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  ParamArchive member;
  if (!ar.OpenSubclass("Member", member)) return ar.IsSaving() ? LSStructure : LSOK;
  result = state.member.Serialize(member);
  ar.CloseSubclass(member);
  if (result != LSOK) return result;
  ParamArchive targets;
  if (!ar.OpenSubclass("Targets", targets)) return ar.IsSaving() ? LSStructure : LSOK;
  result = state.targets.Serialize(targets);
  ar.CloseSubclass(targets);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (!fuzz_archive::RoundTrip<State>(data, size, 1)) return 0;
  GAIModuleTables().Clear();
  return 0;
}
