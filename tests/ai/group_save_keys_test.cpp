// The group's save archive: the order of its keys, the remembered target knowledge
// ("targetKB"), the script variables ("Variables") and the command counter ("nextCmdId").
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ai/ai_group.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/values/game_value.hpp"
#include "tests/ai/ai_fixture.hpp"
#include "tests/ai/group_save_text.hpp"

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

}  // namespace
