// The group's save archive: the order of its keys, the remembered target knowledge
// ("targetKB"), the script variables ("Variables"), the command counter ("nextCmdId") and the
// fire missions' markers ("FireMissionMarkers").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entity/damage/damage_services.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/command/ai_command_fire.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/sim/ai/group/group_save_text.hpp"

namespace {

class GroupSaveKeysTest : public ai_test::AITest {
protected:
  AIGroup* Squad() {
    AIBrain* first = UnitOf(Vehicle(Type("soldier"), Vector3(0, 0, 0), TWest), TWest);
    AIGroup* group = first->GetGroup();
    group->SetLeader(first);
    group->AddWaypoint(Vector3(-300, 0, 0));
    return group;
  }
};

// Where a key (an entry "name=" or a class "class name") first appears in a saved text from
// `from` on (the same names occur in nested classes before).
size_t KeyAt(const std::string& text, const std::string& key, size_t from) {
  const size_t value = text.find("\n" + key + "=", from);
  const size_t array = text.find("\n" + key + "[]=", from);
  const size_t klass = text.find("class " + key + "\n", from);
  size_t at = std::string::npos;
  for (size_t found : {value, array, klass}) at = std::min(at, found);
  return at;
}

// The saved text with its indentation and carriage returns dropped, so that keys start their
// line.
std::string Unindented(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (c == '\r') continue;
    if (lineStart && (c == '\t' || c == ' ')) continue;
    lineStart = c == '\n';
    out += c;
  }
  return out;
}

TEST_F(GroupSaveKeysTest, TheKeysAreWrittenInTheirOrder) {
  AIGroup* group = Squad();
  group->SetForceCourage(0.5f);
  group->SetCombatModeMinor(CMCombat);
  group->GetVars().VarSetHere("marker", GameValue(2.0f), false);
  Ref<TargetNormal> remembered(new TargetNormal(nullptr));
  remembered->isKnown = true;
  group->GetTargetKB().Add(remembered);
  const std::string text = Unindented(GroupSaveText(*group));
  const char* order[] = {"NoTaskFSM", "MainSubgroup", "Leader",   "Center",    "Radio",
                         "combatModeMinor", "nearestEnemyDist2", "id", "groupIcons", "targetKB",
                         "Waypoints", "forceCourage", "courage", "Variables"};
  size_t previous = 0;
  for (const char* key : order) {
    const size_t at = KeyAt(text, key, previous);
    ASSERT_NE(at, std::string::npos) << key << " missing or out of order\n" << text;
    previous = at + 1;
  }
}

// A save fragment written by hand: two remembered records of which the first has no class, a
// variable of the group, and the command counter.
TEST_F(GroupSaveKeysTest, TheRememberedKnowledgeVariablesAndCommandCounterLoad) {
  AIGroup* group = Squad();
  std::string text = GroupSaveText(*group);
  const std::string fragment =
      "nextCmdId=9;\n"
      "class targetKB\n{\n items=2;\n class Item1\n {\n  isKnown=1;\n  position[]={10,0,20};\n"
      "  spotabilityTime=0;\n  side=\"EAST\";\n };\n};\n"
      "class Variables\n{\n class Variables\n {\n  items=1;\n  class Item0\n  {\n   name=\"marker\";\n"
      "   class data\n   {\n    type[]={\"SCALAR\"};\n    value=7;\n   };\n   readOnly=0;\n  };\n };\n};\n";
  // The group's own variables class is replaced by the fragment's.
  const size_t vars = text.find("class Variables");
  ASSERT_NE(vars, std::string::npos) << text;
  int depth = 0;
  size_t close = vars;
  for (size_t i = text.find('{', vars); i < text.size(); i++) {
    if (text[i] == '{') depth++;
    if (text[i] == '}' && --depth == 0) {
      close = text.find(';', i) + 1;
      break;
    }
  }
  text.replace(vars, close - vars, fragment);

  Ref<AIGroup> loaded(new AIGroup());
  LoadGroupSaveText(*loaded, text);
  EXPECT_EQ(loaded->GetNextCommandId(), 9);
  ASSERT_EQ(loaded->GetTargetKB().Size(), 1) << "the record without a class is dropped";
  const TargetNormal* record = loaded->GetTargetKB()[0].GetRef();
  EXPECT_TRUE(record->isKnown);
  EXPECT_EQ(record->position, Vector3(10, 0, 20));
  EXPECT_EQ(record->side, TEast);
  GameValue value;
  ASSERT_TRUE(loaded->GetVars().VarGet("marker", value));
  EXPECT_FLOAT_EQ(value.GetScalar(), 7.0f);

  // And what the group writes comes back the same.
  const std::string again = GroupSaveText(*loaded);
  Ref<AIGroup> twice(new AIGroup());
  LoadGroupSaveText(*twice, again);
  EXPECT_EQ(twice->GetNextCommandId(), 9);
  ASSERT_EQ(twice->GetTargetKB().Size(), 1);
  EXPECT_EQ(twice->GetTargetKB()[0]->position, Vector3(10, 0, 20));
  ASSERT_TRUE(twice->GetVars().VarGet("marker", value));
  EXPECT_FLOAT_EQ(value.GetScalar(), 7.0f);

  // A save from before these keys loads with them empty.
  std::string old = text;
  old.erase(old.find("nextCmdId=9;\n"), fragment.size());
  Ref<AIGroup> older(new AIGroup());
  LoadGroupSaveText(*older, old);
  EXPECT_EQ(older->GetNextCommandId(), 0);
  EXPECT_EQ(older->GetTargetKB().Size(), 0);
  EXPECT_FALSE(older->GetVars().VarGet("marker", value));
}

// The world's objects by their ids, as a load resolves them.
class LoadedWorldObjects : public DamageServices {
public:
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    for (Object* o : objects) {
      if (o->GetObjectId() == id) return SoftLink<Object>(o);
    }
    return SoftLink<Object>();
  }
  std::vector<Object*> objects;
};

// A fire mission's marker known to the group is one again after a load (so the mission's end
// still removes it); an object of the mission the group knows beside it never is, and a save
// from before the key makes no marker.
TEST_F(GroupSaveKeysTest, TheFireMissionsMarkersAreMarkersAgainAfterALoad) {
  CommandFireServices& fire = GCommandFireServices();
  AIGroup* group = Squad();
  EntityAIType* markerType = Type("ArtilleryTargetW");
  EntityAI* marker = Vehicle(markerType, Vector3(400, 0, 0), TEast);
  marker->SetObjectId(ObjectId(71));
  EntityAI* own = Vehicle(markerType, Vector3(500, 0, 0), TEast);
  own->SetObjectId(ObjectId(72));
  fire.AdoptFireMissionMarker(*marker);
  for (EntityAI* object : {marker, own}) group->GetTargets().Add(0, new TargetNormal(object))->isKnown = true;
  const std::string text = GroupSaveText(*group);
  ASSERT_NE(text.find("class FireMissionMarkers"), std::string::npos) << text;

  // The load's world: the same ids, made again.
  EntityAI* markerAgain = Vehicle(markerType, Vector3(400, 0, 0), TEast);
  markerAgain->SetObjectId(ObjectId(71));
  EntityAI* ownAgain = Vehicle(markerType, Vector3(500, 0, 0), TEast);
  ownAgain->SetObjectId(ObjectId(72));
  LoadedWorldObjects objects;
  objects.objects = {markerAgain, ownAgain};
  DamageServices* const previous = SetDamageServices(&objects);
  ASSERT_FALSE(fire.IsFireMissionMarker(*markerAgain));
  Ref<AIGroup> loaded(new AIGroup());
  LoadGroupSaveText(*loaded, text);
  EXPECT_TRUE(fire.IsFireMissionMarker(*markerAgain));
  EXPECT_FALSE(fire.IsFireMissionMarker(*ownAgain));
  // Saved again, the loaded group writes the marker once more.
  EXPECT_NE(GroupSaveText(*loaded).find("class FireMissionMarkers"), std::string::npos);

  std::string old = text;
  const size_t at = old.find("class FireMissionMarkers");
  old.erase(at, old.find("};", old.find("};", at) + 2) + 2 - at);
  EntityAI* markerOld = Vehicle(markerType, Vector3(400, 0, 0), TEast);
  markerOld->SetObjectId(ObjectId(71));
  objects.objects = {markerOld, ownAgain};
  Ref<AIGroup> older(new AIGroup());
  LoadGroupSaveText(*older, old);
  EXPECT_FALSE(fire.IsFireMissionMarker(*markerOld));
  SetDamageServices(previous);
}

}  // namespace
