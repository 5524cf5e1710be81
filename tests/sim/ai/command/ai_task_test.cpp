/*
 * Checks how a team member's tasks are created, saved, loaded and ordered. Tasks are made either
 * directly or from an archive that names their type, then handed to a member, which numbers them.
 * Saved text goes back through LoadMember, whose two passes over one archive restore the tasks and
 * the references between them. Each test builds its own member, so ids start afresh unless the
 * loaded text sets the next one.
 */
#include "sim/ai/command/ai_task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "tests/support/recording_frame_functions.hpp"

using test_support::RecordingFrameFunctions;

namespace ai_task_test {

// Both loading passes over saved text, as the world's load runs them.
LSError LoadMember(const std::string& text, AITeamMember& member) {
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return LSStructure;
  if (LSError e = member.Serialize(load)) return e;
  // Both passes must use the same loader, since the text is parsed only once. A failure in the
  // first pass returns above, so the second never runs on a half-loaded member.
  load.SetPass(ParamArchive::PassSecond);
  return member.Serialize(load);
}

TEST(AITaskTypes, TheAITaskIsOnTheTaskTypesFromStartUp) {
  RecordingFrameFunctions rec;
  EXPECT_EQ(FindTaskTypeInfo("aitask"), &GAITaskTypeInfo);
  EXPECT_EQ(FindTaskTypeInfo("NoSuchTask"), nullptr);

  const std::string named = "typeInfoName=\"AITask\";\n";
  QIStrStream in(named.data(), static_cast<uint32_t>(named.size()));
  ParamArchiveLoad ar;
  ASSERT_TRUE(ar.LoadStream(in));
  Ref<Task> task = CreateTaskFromArchive(ar);
  ASSERT_TRUE(task);
  EXPECT_NE(dynamic_cast<AITask*>(task.GetRef()), nullptr);
  EXPECT_EQ(task->GetTypeInfo(), &GAITaskTypeInfo);
  // The archive held only the type name, so the id is still -1; a member gives out real ids when a
  // task is added.
  EXPECT_EQ(task->GetId(), -1);

  ParamArchiveLoad empty;
  EXPECT_FALSE(CreateTaskFromArchive(empty));
  // The recorder has run since the top of the test, so exactly one of the calls above may log, and
  // only once.
  EXPECT_EQ(rec.Logs(), std::vector<std::string>{"Error"});
}

TEST(AITeamMemberTasks, TasksSaveAndLoadByTheirTypeNameWithTheirReferences) {
  RecordingFrameFunctions rec;
  std::string text;
  {
    AITeamMember member;
    auto* patrol = new AITask(&member, &member, nullptr, RStringCT("patrol"), 5.0f);
    member.AddTask(patrol);
    member.AddTask(new AITask(&member, &member, patrol, RStringCT("sweep"), 1.0f));
    member.AddTask(new AITask(&member, &member, nullptr, RStringCT("rest"), 4.0f));
    // Running and state are set before the save so that the text carries values the checks after
    // loading can tell from those of the untouched "rest".
    patrol->SetRunning(true);
    patrol->SetState(2);
    ParamArchiveSave save(1);
    ASSERT_EQ(member.Serialize(save), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    // The text is copied out by length because the stream, the archive and the first member all
    // end with this block.
    text.assign(out.str(), out.pcount());
  }
  EXPECT_NE(text.find("typeInfoName=\"AITask\""), std::string::npos) << text;

  AITeamMember loaded;
  ASSERT_EQ(LoadMember(text, loaded), LSOK) << text;
  ASSERT_EQ(loaded.TaskCount(), 3);
  EXPECT_EQ(loaded.NextTaskId(), 3);
  // Ids follow the order of adding: patrol 0, sweep 1, rest 2.
  AITask* patrol = loaded.FindTask(0);
  AITask* sweep = loaded.FindTask(1);
  AITask* rest = loaded.FindTask(2);
  ASSERT_TRUE(patrol && sweep && rest);
  EXPECT_STREQ(patrol->GetName().CStr(), "patrol");
  EXPECT_EQ(patrol->GetPriority(), 5.0f);
  EXPECT_TRUE(patrol->IsRunning());
  EXPECT_EQ(patrol->GetState(), 2);
  // The owner has to be the member loaded into, not the one that was saved.
  EXPECT_EQ(patrol->GetOwner(), &loaded);
  EXPECT_FALSE(rest->IsRunning());
  EXPECT_EQ(sweep->GetParent(), patrol);
  ASSERT_EQ(patrol->SubtaskCount(), 1);
  EXPECT_EQ(patrol->GetSubtask(0), sweep);
  EXPECT_EQ(rest->GetParent(), nullptr);
  EXPECT_TRUE(rec.Logs().empty());
}

// Written by hand: an element of a type nobody registered loads as nothing, a reference to a
// task the member does not have loads as null, and the next id stays as saved.
TEST(AITeamMemberTasks, UnknownTypesAndMissingTasksLoadAsNothing) {
  RecordingFrameFunctions rec;
  const std::string text =
      "class Tasks\n{\n items=2;\n"
      " class Item0\n {\n  typeInfoName=\"AITask\";\n  id=4;\n  name=\"hold\";\n  priority=2;\n"
      "  class parent\n  {\n   typeInfoName=\"AITask\";\n   taskId=9;\n  };\n };\n"
      " class Item1\n {\n  typeInfoName=\"SomeoneElsesTask\";\n  id=5;\n  name=\"x\";\n };\n};\n"
      "nextTaskId=6;\n";
  AITeamMember member;
  ASSERT_EQ(LoadMember(text, member), LSOK);
  // The unknown element still takes up its place as a null task, so code that walks the tasks by
  // index must expect null.
  ASSERT_EQ(member.TaskCount(), 2);
  ASSERT_TRUE(member.GetTask(0));
  EXPECT_EQ(member.GetTask(0)->GetId(), 4);
  EXPECT_EQ(member.GetTask(0)->GetPriority(), 2.0f);
  EXPECT_EQ(member.GetTask(0)->GetParent(), nullptr);
  EXPECT_EQ(member.GetTask(1), nullptr);
  EXPECT_EQ(member.NextTaskId(), 6);
  // The next task added takes the saved next id.
  member.AddTask(new AITask(&member, &member, nullptr, RStringCT("new"), 0.0f));
  // The new task lands at index 2, behind the null one, while its id is 6: index and id are
  // separate numbers.
  EXPECT_EQ(member.GetTask(2)->GetId(), 6);
}

TEST(AITeamMemberTasks, TheTaskOrderComparesParentChainsFromTheRoot) {
  AITeamMember member;
  auto add = [&](const char* name, float priority, Task* parent = nullptr, bool running = false) {
    auto* task = new AITask(&member, &member, parent, RStringCT(name), priority);
    task->SetRunning(running);
    member.AddTask(task);
    return task;
  };
  add("a", 4.0f);                                 // id 0
  AITask* five = add("b", 5.0f);                  // id 1
  add("a", 4.0f);                                 // id 2: same as id 0 but younger
  add("M", 4.0f);                                 // id 3: after "a" without case
  add("z", 4.0f, nullptr, true);                  // id 4: running before the idle
  add("c", 0.0f, five);                           // id 5: below the root of 5
  member.SortTasks();
  std::vector<int> ids;
  for (int i = 0; i < member.TaskCount(); i++) ids.push_back(member.GetTask(i)->GetId());
  // Task 5 has priority 0 but is compared by its root, task 1 with 5, so it passes all the tasks
  // of priority 4; against that root itself, the subtask goes first.
  EXPECT_EQ(ids, (std::vector<int>{5, 1, 4, 0, 2, 3}));
}

}  // namespace ai_task_test
