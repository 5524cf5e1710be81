// Subgroup commands and their machine: how a command is stacked by its context, the direction
// taken from the leader, the command's save form, the machine's hook and state order (on a
// recording machine), the shipped factory's machines and the remote (mirror) forms.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "script/fsm/fsm_scripted.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/values/game_value.hpp"
#include "script/vm/script_vm.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/command/ai_command_services.hpp"
#include "sim/ai/group/ai_group.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/soldier/person.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/sim/ai/ai_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// Fields other than these three keep Command's defaults, so a test that needs a destination, a
// target or a network id sets it on the returned value.
Command Make(CommandMessage message, CommandContext context, int id = -1) {
  Command c;
  c.message = message;
  c.context = context;
  c.id = id;
  return c;
}

// The stack from the bottom as "type/context" pairs.
std::string Stack(const AISubgroup& s) {
  // Index 0 is the bottom and Size() - 1 the top, so the last pair is the command being run. "12/6
  // 1/1 3/5" reads as a MISSION FIRE at the bottom, an automatic WAIT above it and an ESCAPE HIDE
  // on top; an empty stack gives "".
  std::string text;
  for (int i = 0; i < s.Size(); i++) {
    text += (i ? " " : "") + std::to_string(s.GetTask(i)->message) + "/" + std::to_string(s.GetTask(i)->context);
  }
  return text;
}

// Each case builds its starting stack through ReceiveCommand too, so the order in "before" already
// follows the rules under test. In the second case MOVE (4/6), WAIT (1/1) and HIDE (3/5) stack
// upwards; the new MISSION FIRE then removes 4/6 and goes in at the bottom, leaving "12/6 1/1
// 3/5".
TEST(SubgroupCommands, ContextsDecideHowCommandsAreStacked) {
  struct Case {
    const char* name;
    std::vector<Command> before;
    Command received;
    const char* stack;
  };
  const Case cases[] = {
      {"UI replaces everything, MISSION included",
       {Make(CmdMove, CCMission), Make(CmdWait, CCAuto)}, Make(CmdStop, CCUI), "14/7"},
      {"MISSION goes below all and replaces only the previous MISSION",
       {Make(CmdMove, CCMission), Make(CmdWait, CCAuto), Make(CmdHide, CCEscape)}, Make(CmdFire, CCMission),
       "12/6 1/1 3/5"},
      {"ESCAPE replaces the previous ESCAPE wherever it is and goes on top",
       {Make(CmdHide, CCEscape), Make(CmdWait, CCAuto)}, Make(CmdMove, CCEscape), "1/1 4/5"},
      {"automatic commands go on top", {Make(CmdMove, CCMission)}, Make(CmdJoin, CCAutoJoin), "4/6 10/4"},
      {"an undefined context is dropped", {Make(CmdMove, CCMission)}, Make(CmdMove, CCUndefined), "4/6"},
      {"a command without type is ignored", {}, Make(CmdNoCommand, CCAuto), ""},
  };
  for (const Case& c : cases) {
    // A fresh subgroup for each case keeps one case's commands out of the next one's stack.
    Ref<AISubgroup> s(new AISubgroup());
    for (const Command& b : c.before) s->ReceiveCommand(b);
    s->ReceiveCommand(c.received);
    EXPECT_EQ(Stack(*s), c.stack) << c.name;
  }
}

// Adds nothing to the shared AI fixture; it gives these tests a suite name of their own while
// keeping helpers such as Vehicle and Type.
class LeaderDirectionTest : public ai_test::AITest {};

// The limit between "nearly zero" and a real direction lies somewhere between the two squared
// lengths tried here, 0.04 and 0.25. The first direction is replaced, the second is kept.
TEST_F(LeaderDirectionTest, NearlyZeroDirectionsComeFromTheLeader) {
  ai_test::TestVehicle* vehicle = Vehicle(Type("soldier"), Vector3(10, 0, 10), TWest);
  Ref<AIUnit> leader(new AIUnit(vehicle));
  Ref<AISubgroup> s(new AISubgroup());
  // The leader has to be set before the command arrives: the direction is filled in on receipt, as
  // the checks read it without running the machine.
  s->SetLeader(leader.GetRef());
  Command c = Make(CmdMove, CCAuto);
  c.destination = Vector3(10, 0, 30);
  c.direction = Vector3(0, 0.2f, 0);  // squared length 0.04
  s->ReceiveCommand(c);
  // The leader stands at (10, 0, 10) and the destination is 20 m away along z, so the expected
  // direction is the unit vector (0, 0, 1), with the given height of 0.2 gone.
  EXPECT_FLOAT_EQ(s->GetTop()->direction.z, 1.0f);
  EXPECT_FLOAT_EQ(s->GetTop()->direction.y, 0.0f);
  c.direction = Vector3(0, 0, 0.5f);
  // The destination now lies due east. Had the direction been worked out towards it, x would be 1;
  // x staying 0 and z staying 0.5 show that the given direction is kept and is not normalised
  // either.
  c.destination = Vector3(30, 0, 10);
  s->ReceiveCommand(c);
  EXPECT_FLOAT_EQ(s->GetTop()->direction.z, 0.5f);
  EXPECT_FLOAT_EQ(s->GetTop()->direction.x, 0.0f);
}

// Covers which type numbers count as commands, then a save and load of the fields, then types that
// have no name.
TEST(SubgroupCommands, CommandTypesAndSaveForm) {
  for (int t : {22, 23, 24}) EXPECT_TRUE(Command::IsValidType(t)) << t;
  for (int t = 25; t <= 30; t++) EXPECT_FALSE(Command::IsValidType(t)) << t;
  EXPECT_FALSE(Command::IsValidType(0));
  EXPECT_TRUE(Command::IsValidType(CmdRepairVehicle));
  EXPECT_FALSE(Command::IsValidType(33));

  Command c = Make(CmdMove, CCMission, 12);
  c.movement = CMoveFastCover;
  c.destination = Vector3(1, 2, 3);
  c.strParam = RStringCT("x");
  c.action = kUAGear;
  ParamArchiveSave save(1);
  ASSERT_EQ(c.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  // The text is built from pointer and length, so it does not depend on a terminating zero in the
  // stream's buffer.
  const std::string text(out.str(), out.pcount());
  // The movement is written by name but the action by number, so renumbering the actions would
  // change what existing saves mean.
  EXPECT_NE(text.find("movement=\"FAST COVER\""), std::string::npos) << text;
  EXPECT_NE(text.find("action=90;"), std::string::npos) << text;
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  load.SetPass(ParamArchive::PassFirst);
  Command back;
  ASSERT_EQ(back.Serialize(load), LSOK);
  EXPECT_EQ(back.movement, CMoveFastCover);
  EXPECT_EQ(back.message, CmdMove);
  EXPECT_EQ(back.context, CCMission);
  EXPECT_EQ(back.id, 12);
  EXPECT_FLOAT_EQ(back.destination.y, 2.0f);
  // Nobody set intParam, so -1 shows that an untouched default survives the round trip.
  EXPECT_EQ(back.intParam, -1);
  EXPECT_EQ(back.action, kUAGear);

  // A valid type without a name goes by number and comes back; an unknown name is an error.
  for (const char* text : {"version=1;\nmessage=\"23\";\ntime=0;\n", "version=1;\nmessage=\"BOGUS\";\ntime=0;\n"}) {
    QIStrStream typed(text, static_cast<uint32_t>(std::strlen(text)));
    ParamArchiveLoad ar;
    ASSERT_TRUE(ar.LoadStream(typed));
    ar.SetPass(ParamArchive::PassFirst);
    Command read;
    // Preset to a real action, so that kUANone below can only come from the load having written
    // the field.
    read.action = kUAGear;
    const LSError e = read.Serialize(ar);
    // Index 20 is the first character of the message's value: the version line takes 0 to 9, the
    // newline 10, and message=" 11 to 19. It is '2' for "23", which must load, and 'B' for
    // "BOGUS", which must fail.
    EXPECT_EQ(e == LSOK, text[20] == '2') << text << " " << e << " " << ParamArchive::GetErrorContext().CStr();
    if (e == LSOK) {
      EXPECT_EQ(static_cast<int>(read.message), 23);
      EXPECT_EQ(read.action, kUANone);  // an older save without "action" means no action
    }
  }
  // The writing side of the same rule: type 23 goes out as the quoted number "23", the form the
  // loop above has just read.
  Command unnamed = Make(static_cast<CommandMessage>(23), CCAuto);
  ParamArchiveSave typedSave(1);
  ASSERT_EQ(unnamed.Serialize(typedSave), LSOK);
  QOStrStream typedOut;
  ASSERT_TRUE(typedSave.SaveToStream(typedOut));
  EXPECT_NE(std::string(typedOut.str(), typedOut.pcount()).find("message=\"23\""), std::string::npos);
}

// A ladder action's ladder and end are saved with the command; a save without them loads as no
// ladder with the end the action starts from.
TEST(SubgroupCommands, ALadderActionsLadderAndEndAreSavedAndLoaded) {
  Command c = Make(CmdAction, CCAuto);
  c.action = kUALadderOnDown;
  c.actionLadder = 2;
  c.actionLadderEnd = Command::kLadderBottom;
  ParamArchiveSave save(1);
  ASSERT_EQ(c.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  EXPECT_NE(text.find("actionLadder=2;"), std::string::npos) << text;
  QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  ASSERT_TRUE(load.LoadStream(in));
  load.SetPass(ParamArchive::PassFirst);
  Command back;
  // Starts from the opposite end, so kLadderBottom below must have been read from the save.
  back.actionLadderEnd = Command::kLadderTop;
  ASSERT_EQ(back.Serialize(load), LSOK);
  EXPECT_EQ(back.action, kUALadderOnDown);
  EXPECT_EQ(back.actionLadder, 2);
  EXPECT_EQ(back.actionLadderEnd, Command::kLadderBottom);
  // The copy constructor has to carry the ladder fields as well, or a copied command would lose
  // which ladder and end it is for.
  const Command copy(back);
  EXPECT_EQ(copy.actionLadder, 2);
  EXPECT_EQ(copy.actionLadderEnd, Command::kLadderBottom);

  // 58 is the saved number of kUALadderOnDown, as the check after loading confirms; the two ladder
  // keys are left out.
  const char* older = "version=1;\nmessage=\"ACTION\";\ntime=0;\naction=58;\n";
  QIStrStream olderIn(older, static_cast<uint32_t>(std::strlen(older)));
  ParamArchiveLoad olderLoad;
  ASSERT_TRUE(olderLoad.LoadStream(olderIn));
  olderLoad.SetPass(ParamArchive::PassFirst);
  Command read;
  // Both fields start with values other than the defaults. Missing ladder keys must reset them,
  // unlike a missing network id, which leaves the old one in place.
  read.actionLadder = 5;
  read.actionLadderEnd = Command::kLadderTop;
  ASSERT_EQ(read.Serialize(olderLoad), LSOK);
  EXPECT_EQ(read.action, kUALadderOnDown);
  EXPECT_EQ(read.actionLadder, -1);
  EXPECT_EQ(read.actionLadderEnd, Command::kLadderEndOfAction);
}

// The network id is saved as the class "NetworkId"; a save of the older plain keys still loads,
// and a save with neither keeps the id as it was.
TEST(SubgroupCommands, TheNetworkIdIsSavedAsItsClassAndOlderKeysStillLoad) {
  Command c = Make(CmdMove, CCMission);
  c.SetNetworkId(NetworkId{2, 9});
  ParamArchiveSave save(1);
  ASSERT_EQ(c.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string saved(out.str(), out.pcount());
  EXPECT_NE(saved.find("class NetworkId"), std::string::npos) << saved;
  // The older plain keys are read but no longer written.
  EXPECT_EQ(saved.find("networkCreator"), std::string::npos) << saved;
  const struct {
    std::string text;
    NetworkId expected;
  } cases[] = {
      {saved, NetworkId{2, 9}},
      {"version=1;\nmessage=\"MOVE\";\ntime=0;\nnetworkCreator=3;\nnetworkId=11;\n", NetworkId{3, 11}},
      {"version=1;\nmessage=\"MOVE\";\ntime=0;\n", NetworkId{7, 7}},
  };
  for (const auto& row : cases) {
    QIStrStream in(row.text.data(), static_cast<uint32_t>(row.text.size()));
    ParamArchiveLoad ar;
    ASSERT_TRUE(ar.LoadStream(in));
    ar.SetPass(ParamArchive::PassFirst);
    Command back;
    // {7, 7} appears in none of the saved texts. It must be overwritten by the first two rows and
    // still be there after the third, which has no id in either form.
    back.SetNetworkId(NetworkId{7, 7});
    ASSERT_EQ(back.Serialize(ar), LSOK) << row.text;
    EXPECT_EQ(back.GetNetworkId(), row.expected) << row.text;
  }
}

// The subgroup a command joins is saved as its place: side, group id and index; it is found
// again in the second pass through the saved centres, and is null once its group is gone.
TEST(SubgroupCommands, TheJoinLinkIsSavedAsTheSubgroupsPlace) {
  Ref<AICenter> center(new AICenter(TGuerrila, AICMArcade));
  // Two groups, so that the saved group id 2 tells the second apart from the first; with a single
  // group a wrong id could go unnoticed.
  Ref<AIGroup> first(new AIGroup()), second(new AIGroup());
  center->AddGroup(first.GetRef());
  center->AddGroup(second.GetRef());
  Command c = Make(CmdMove, CCAuto);
  c.join = second->GetMainSubgroup();
  ParamArchiveSave save(1);
  ASSERT_EQ(c.Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  for (const char* key : {"class JoinTo", "side=2;", "idGroup=2;", "index=0;"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
  }
  // A subgroup outside any group is saved as no place at all.
  {
    // With no group to name, the place is written as side 4 with -1 for both group and index, and
    // saving still succeeds.
    Ref<AISubgroup> lone(new AISubgroup());
    Command d = Make(CmdMove, CCAuto);
    d.join = lone.GetRef();
    ParamArchiveSave loneSave(1);
    ASSERT_EQ(d.Serialize(loneSave), LSOK);
    QOStrStream loneOut;
    ASSERT_TRUE(loneSave.SaveToStream(loneOut));
    const std::string loneText(loneOut.str(), loneOut.pcount());
    for (const char* key : {"side=4;", "idGroup=-1;", "index=-1;"}) {
      EXPECT_NE(loneText.find(key), std::string::npos) << key << "\n" << loneText;
    }
  }
  // The lookup is global and captures the local centre by reference, so it has to be put back
  // before this test returns.
  SavedCenterLookup previous = SetSavedCenterLookup([&center](int side) {
    return side == TGuerrila ? center.GetRef() : nullptr;
  });
  // Runs both passes over one archive and one command: the first reads the saved place, the second
  // turns it into a link. An ASSERT failing in here leaves just the lambda, so the lookup is still
  // restored at the end.
  const auto load = [&text](Command& back) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad ar;
    ASSERT_TRUE(ar.LoadStream(in));
    ar.SetPass(ParamArchive::PassFirst);
    ASSERT_EQ(back.Serialize(ar), LSOK);
    ar.SetPass(ParamArchive::PassSecond);
    ASSERT_EQ(back.Serialize(ar), LSOK);
  };
  Command back;
  load(back);
  EXPECT_EQ(back.join.GetLink(), second->GetMainSubgroup());
  center->RemoveGroup(second.GetRef());
  Command orphan;
  // Starts with a live link to the first group's subgroup. The text still names group 2, now
  // removed, so the load must write null over the old link and not leave it standing.
  orphan.join = first->GetMainSubgroup();
  load(orphan);
  EXPECT_EQ(orphan.join.GetLink(), nullptr);
  SetSavedCenterLookup(std::move(previous));
}

// ---- The machine template on a recording machine.

struct RecTask : RefCount {
  // The type steers the machine: 0 or less is not runnable, 99 gets no machine from RecFactory,
  // and others run. The name does nothing but mark the task in the log.
  int type = 1;
  int name = 0;
};
bool AIMachineTaskRunnable(const RecTask& task) { return task.type > 0; }

// The test never fills these in. The machine sets them before it calls a state or hook function,
// with a null task standing for the idle machine.
struct RecContext {
  RecTask* task = nullptr;
  FSM* fsm = nullptr;
};

// Shared by the state functions, hooks and callbacks, so one list shows their order relative to
// each other. Joined empties it after each check.
std::vector<std::string> gLog;
// The state functions get their context as void*, so the machine has to be run with a RecContext;
// any other type would make this cast invalid.
std::string Who(void* context) {
  const RecTask* task = static_cast<RecContext*>(context)->task;
  return task ? std::to_string(task->name) : "idle";
}
void Enter0(void* c) { gLog.push_back(Who(c) + ":enter0"); }
void Check0(void* c) { gLog.push_back(Who(c) + ":check0"); }
void Enter1(void* c) { gLog.push_back(Who(c) + ":enter1"); }
// Moving to kNoState is what ends the machine. The Update that ran this function then pops the
// task and resumes what lies below.
void Finish(void* c) {
  gLog.push_back(Who(c) + ":finish");
  static_cast<RecContext*>(c)->fsm->SetState(FSM::kNoState, c);
}
void Hook0(void* c) { gLog.push_back(Who(c) + ":hook-in"); }
void Hook1(void* c) { gLog.push_back(Who(c) + ":hook-out"); }
// Each state is a name, an entry function and a check function. Check0 changes no state, so a task
// stays in "A" until the test moves it to "B", whose check ends it.
const FSMCoded::StateInfo kRecStates[] = {{"A", Enter0, Check0}, {"B", Enter1, Finish}};
const FSMCoded::StateFunction kRecHooks[] = {Hook0, Hook1};
// A null task asks for the idle machine, which here has the same states and hooks as a real one.
// Returning null for type 99 makes the push of such a task a no-op.
FSM* RecFactory(const RecTask* task) {
  if (task && task->type == 99) return nullptr;
  return new FSMCoded(kRecStates, 2, kRecHooks, 2);
}

// The callbacks name the task they are given and not the context's, because a task can be enqueued
// or deleted below the top while another one is current.
class RecMachine : public AbstractAIMachine<RecTask, RecContext> {
public:
  RecMachine() : AbstractAIMachine(RecFactory) {}
  void OnTaskCreated(RecTask* t, bool enqueued) override {
    gLog.push_back(std::to_string(t->name) + (enqueued ? ":created-enqueued" : ":created"));
  }
  void OnTaskDeleted(RecTask* t) override { gLog.push_back(std::to_string(t->name) + ":deleted"); }
};

RecTask Task(int name, int type = 1) {
  RecTask t;
  t.name = name;
  t.type = type;
  return t;
}

// Taking the log also clears it, so each check covers just the steps since the previous one, and
// an empty string means nothing was called.
std::string Joined() {
  std::string text;
  for (const std::string& s : gLog) text += (text.empty() ? "" : " ") + s;
  gLog.clear();
  return text;
}

// Follows the stack through each operation, bottom first: [1], then [2, 1] after the enqueue, [2,
// 1, 3] after the second push, [2, 3] after the delete, [2] when 3 finishes, and empty after
// Clear.
TEST(CommandMachine, HooksEntriesAndReentriesRunInOrder) {
  gLog.clear();
  RecMachine m;
  RecContext c;
  m.Start(c);
  EXPECT_EQ(Joined(), "idle:hook-in idle:enter0");
  m.PushTask(Task(1), c);
  // The outgoing machine's hook still sees the old context, hence "idle"; the creation callback
  // falls between the two hooks.
  EXPECT_EQ(Joined(), "idle:hook-out 1:created 1:hook-in 1:enter0");
  m.EnqueueTask(Task(2), c);
  // Task 2 goes below the running task 1, so neither hooks nor entries run for it yet.
  EXPECT_EQ(Joined(), "2:created-enqueued");
  m.PushTask(Task(3), c);
  EXPECT_EQ(Joined(), "1:hook-out 3:created 3:hook-in 3:enter0");
  // Unrunnable tasks and tasks without a machine are ignored.
  m.PushTask(Task(4, 0), c);
  m.PushTask(Task(5, 99), c);
  // The refusal comes before anything is touched: not even the hook-out of task 3 is logged.
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(m.Size(), 3);
  // Deleting below the top: the callback only.
  m.DeleteTask(1, c, true);
  EXPECT_EQ(Joined(), "1:deleted");
  // The top finishes: popped, the one below (the enqueued task) resumes with its hook and the
  // re-entry of its state 0, which it had never entered.
  EXPECT_FALSE(m.Update(c));
  EXPECT_EQ(Joined(), "3:check0");
  // Task 3 has moved down to index 1 since task 1 was deleted. SetState runs the entry of "B" at
  // once, without waiting for an Update.
  m.GetFSM(1)->SetState(1, &c);
  EXPECT_EQ(Joined(), "3:enter1");
  EXPECT_TRUE(m.Update(c));
  // One Update finishes task 3 and also gives the resumed task 2 its first check. It returns true
  // because a task ended, where the earlier call returned false.
  EXPECT_EQ(Joined(), "3:finish 3:hook-out 3:deleted 2:hook-in 2:enter0 2:check0");
  m.Clear(&c);
  // With the last task gone the idle machine resumes just as a task would: hook, entry of its
  // state 0 and a check.
  EXPECT_EQ(Joined(), "2:hook-out 2:deleted idle:hook-in idle:enter0 idle:check0");
  // An index beyond the stack is ignored.
  m.DeleteTask(5, c, false);
  EXPECT_EQ(m.Size(), 0);
}

// ---- The shipped factory and the subgroup's forms.

TEST(CommandMachine, UnknownTypesWaitAndFailingEndsInTheLastState) {
  // Two behaviours: a command of unknown type is reported but stays on the stack, and FailCommand
  // takes a coded machine straight to its last state.
  test_support::RecordingFrameFunctions rec;
  Ref<AISubgroup> s(new AISubgroup());
  s->ReceiveCommand(Make(static_cast<CommandMessage>(25), CCAuto));
  EXPECT_TRUE(rec.AnyContains("Unknown command type"));
  for (int i = 0; i < 5; i++) EXPECT_FALSE(s->RunCommands());
  EXPECT_EQ(s->Size(), 1);
  s->FailCommand();  // no coded machine of its own: left alone
  EXPECT_FALSE(s->RunCommands());
  EXPECT_EQ(s->Size(), 1);
  s->ClearAllCommands();

  struct Case {
    CommandMessage type;
    const char* last;
    int answer;
  };
  const Case cases[] = {{CmdMove, "Failed", AICommandFailed},     {CmdAttack, "Failed", AICommandFailed},
                        {CmdHide, "Failed", AICommandFailed},     {CmdHeal, "Failed", AICommandFailed},
                        {CmdGetIn, "Failed", AICommandFailed},    {CmdGetOut, "Failed", AICommandFailed},
                        {CmdFireAtPosition, "Failed", AICommandFailed}, {CmdDismiss, "Succeed", AICommandCompleted}};
  for (const Case& c : cases) {
    Ref<AISubgroup> sub(new AISubgroup());
    sub->ReceiveCommand(Make(c.type, CCAuto));
    EXPECT_STREQ(sub->GetFSM(0)->GetStateName(), "Init");
    // FailCommand acts at once: the state and the answer are both checked before the machine runs
    // again, and the next run pops the command. DISMISS has "Succeed" as its last state, so even
    // failing it answers completed.
    sub->FailCommand();
    EXPECT_STREQ(sub->GetFSM(0)->GetStateName(), c.last) << c.type;
    EXPECT_EQ(sub->LastAnswer(), c.answer) << c.type;
    EXPECT_TRUE(sub->RunCommands());
    EXPECT_EQ(sub->Size(), 0);
  }
}

// A scripted command whose file cannot be resolved is dropped on receipt, unlike an unknown type,
// which stays and waits.
TEST(CommandMachine, ScriptedCommandsNeedAFileInsideTheScriptFolders) {
  test_support::RecordingFrameFunctions rec;
  Ref<AISubgroup> s(new AISubgroup());
  Command c = Make(CmdScripted, CCAuto);
  c.strParam = RStringCT("..\\..\\secret.fsm");
  s->ReceiveCommand(c);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_TRUE(rec.AnyContains("FSM ..\\..\\secret.fsm not found"));
}

// A peer sending the same unresolvable file again and again is reported once per name, until
// the mission's tables are cleared.
TEST(CommandMachine, ARemoteScriptedFileThatIsNotFoundIsReportedOncePerName) {
  test_support::RecordingFrameFunctions rec;
  // The record of names already reported outlives a subgroup, so it is cleared here and again at
  // the end to keep this test independent of others.
  ClearMissionTables();
  Ref<AISubgroup> s(new AISubgroup());
  s->SetLocal(false);
  // Each call uses a new network id, so these are separate commands and not repeats of one.
  const auto send = [&s](int id, const char* file) {
    Ref<Command> c(new Command());
    c->message = CmdScripted;
    c->strParam = RStringCT(file);
    c->SetNetworkId(NetworkId{2, id});
    c->SetLocal(false);
    s->AddRemoteCommand(c.GetRef(), false);
  };
  // Counts across reports, warnings and logs, since one message may show up in more than one of
  // them. For that reason the checks compare with the first count, "once", and not with 1.
  const auto lines = [&rec](const std::string& name) {
    int n = 0;
    for (const auto& list : {rec.Reports(), rec.Warnings(), rec.Logs()}) {
      for (const std::string& line : list) n += line.find(name) != std::string::npos;
    }
    return n;
  };
  for (int i = 1; i <= 3; i++) send(i, "missing.fsm");
  const int once = lines("missing.fsm");
  EXPECT_GE(once, 1);
  for (int i = 4; i <= 6; i++) send(i, "missing.fsm");
  EXPECT_EQ(lines("missing.fsm"), once);
  send(7, "other.fsm");
  EXPECT_EQ(lines("other.fsm"), once);
  // A remote command is kept even though its file is missing, so that the mirror's stack still
  // matches the sender's: six of "missing.fsm" and one of "other.fsm".
  EXPECT_EQ(s->Size(), 7);  // each mirrored, on the idle machine
  ClearMissionTables();
  send(8, "missing.fsm");
  // The total is now twice the first count: clearing the tables lets the same name be reported one
  // more time.
  EXPECT_EQ(lines("missing.fsm"), 2 * once);
  ClearMissionTables();
}

// Claims a remote player for each group, so a subgroup with a group sends its commands out, and
// records the command ids (not the network ids) in call order.
class RecordingNetwork : public CommandNetworkFunctions {
public:
  bool AnyRemotePlayer(const AIGroup&) const override { return true; }
  void CreateCommand(AISubgroup&, Command& c, bool enqueued, bool) override { created.push_back(c.id); }
  void DeleteCommand(AISubgroup&, Command& c) override { deleted.push_back(c.id); }
  std::vector<int> created, deleted;
};

TEST(CommandMachine, RemoteCommandsMirrorWithoutRunning) {
  test_support::RecordingFrameFunctions rec;
  Ref<AISubgroup> s(new AISubgroup());
  s->SetLocal(false);
  const auto remote = [](int id, CommandMessage type) {
    Ref<Command> c(new Command());
    c->message = type;
    c->id = id;
    c->SetNetworkId(NetworkId{2, id});
    c->SetLocal(false);
    return c;
  };
  // After the three calls below the stack is [3, 1, 2] from the bottom.
  Ref<Command> a = remote(1, CmdMove), b = remote(2, CmdWait), e = remote(3, CmdStop);
  s->AddRemoteCommand(a.GetRef(), false);
  s->AddRemoteCommand(b.GetRef(), false);
  s->AddRemoteCommand(e.GetRef(), true);
  EXPECT_EQ(s->GetTask(0), e.GetRef());  // enqueued on a non-empty stack: the bottom
  EXPECT_EQ(s->GetTop(), b.GetRef());
  // A mirrored command gets its machine in "Init", but running the subgroup neither advances it
  // nor produces an answer; the commands leave when told to by network id.
  EXPECT_STREQ(s->GetFSM(2)->GetStateName(), "Init");
  EXPECT_FALSE(s->RunCommands());
  EXPECT_EQ(s->AnswerCount(), 0);
  // Command 1 lies under command 2, so this deletion draws a warning but is still carried out.
  // Deleting 2, then on top, is in order, and the unknown id {7, 7} changes nothing, which leaves
  // command 3 alone.
  s->DeleteCommandById(NetworkId{2, 1});
  EXPECT_TRUE(rec.AnyContains("Warning: Delete out of order"));
  s->DeleteCommandById(NetworkId{2, 2});
  s->DeleteCommandById(NetworkId{7, 7});
  ASSERT_EQ(s->Size(), 1);
  EXPECT_EQ(s->GetTop(), e.GetRef());

  // A local subgroup of a group with remote players creates its commands on the network and
  // deletes those that have an id there.
  RecordingNetwork network;
  CommandNetworkFunctions* previous = SetCommandNetworkFunctions(&network);
  Ref<AIGroup> group(new AIGroup());
  Ref<AISubgroup> local(new AISubgroup());
  // The network functions are asked about a group, so the subgroup needs one before its commands
  // go out.
  local->SetGroup(group.GetRef());
  local->ReceiveCommand(Make(CmdMove, CCAuto, 5));
  // RecordingNetwork hands out no ids, so the test sets one; without it the removal of command 5
  // would not be sent.
  local->GetTop()->SetNetworkId(NetworkId{1, 9});
  // A UI command replaces the whole stack, which is what deletes command 5.
  local->ReceiveCommand(Make(CmdWait, CCUI, 6));
  SetCommandNetworkFunctions(previous);
  EXPECT_EQ(network.created, (std::vector<int>{5, 6}));
  EXPECT_EQ(network.deleted, (std::vector<int>{5}));
}

// The clearing calls scan from the bottom and touch only automatic commands: without a target
// only HIDE goes; with one, attacks on any other target go too.
TEST(SubgroupCommands, ClearOtherAttacksDeletesHidesAndOtherTargetsAttacksFromTheBottom) {
  RecordingNetwork network;
  CommandNetworkFunctions* previous = SetCommandNetworkFunctions(&network);
  Ref<AIGroup> group(new AIGroup());
  Ref<AISubgroup> s(new AISubgroup());
  s->SetGroup(group.GetRef());
  auto target = std::make_unique<TargetNormal>(nullptr);
  // Receives a command and then gives it a network id, since deletions are recorded just for
  // commands that have one.
  const auto receive = [&](CommandMessage type, CommandContext context, int id, const TargetNormal* on) {
    Command c = Make(type, context, id);
    c.targetE = const_cast<TargetNormal*>(on);
    s->ReceiveCommand(c);
    // Enqueued (MISSION) commands go to the bottom, the rest on top.
    s->GetTask(context == CCMission ? 0 : s->Size() - 1)->SetNetworkId(NetworkId{1, id});
  };
  receive(CmdMove, CCAuto, 1, nullptr);
  receive(CmdAttack, CCJoin, 7, nullptr);
  receive(CmdHide, CCAuto, 2, nullptr);
  receive(CmdAttack, CCAuto, 3, target.get());
  receive(CmdAttackAndFire, CCAutoSilent, 4, nullptr);
  receive(CmdHide, CCAutoSilent, 5, nullptr);
  receive(CmdHide, CCMission, 6, nullptr);
  ASSERT_EQ(Stack(*s), "3/6 4/1 2/3 3/1 2/1 21/2 3/2");
  // Forgets anything recorded while the stack was built, so the next check sees the deletions of a
  // single call.
  network.deleted.clear();
  s->ClearOtherAttacks(nullptr);
  // HIDE 2 lies below HIDE 5, so this order shows the scan going upwards. HIDE 6 stays because its
  // context is MISSION.
  EXPECT_EQ(network.deleted, (std::vector<int>{2, 5}));
  EXPECT_EQ(Stack(*s), "3/6 4/1 2/3 2/1 21/2");
  network.deleted.clear();
  s->ClearOtherAttacks(target.get());
  // Attack 3 is on the given target and stays. Attack 4 has no target, which counts as another
  // one, and attack 7 is spared by its JOIN context.
  EXPECT_EQ(network.deleted, (std::vector<int>{4}));
  EXPECT_EQ(Stack(*s), "3/6 4/1 2/3 2/1");
  SetCommandNetworkFunctions(previous);
}

TEST(CommandMachine, StackSaveRoundTripsAndRefusesInflatedCounts) {
  Ref<AISubgroup> s(new AISubgroup());
  s->ReceiveCommand(Make(CmdMove, CCMission, 3));
  s->ReceiveCommand(Make(CmdWait, CCAuto, 4));
  s->FailCommand();  // the top stands in "Failed"
  ParamArchiveSave save(1);
  ASSERT_EQ(s->Serialize(save), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  const std::string text(out.str(), out.pcount());
  // Text that does not parse is reported as LSStructure. One pass is enough here, as the checks
  // look at no links.
  const auto load = [](const std::string& t, AISubgroup& into) {
    QIStrStream in(t.data(), static_cast<uint32_t>(t.size()));
    ParamArchiveLoad ar;
    if (!ar.LoadStream(in)) return LSStructure;
    ar.SetPass(ParamArchive::PassFirst);
    return into.Serialize(ar);
  };
  Ref<AISubgroup> back(new AISubgroup());
  ASSERT_EQ(load(text, *back), LSOK) << text;
  ASSERT_EQ(back->Size(), 2);
  EXPECT_EQ(back->GetTask(0)->id, 3);
  EXPECT_EQ(back->GetTop()->message, CmdWait);
  // The machine's state is restored along with its command; a machine created anew would stand in
  // "Init".
  EXPECT_STREQ(back->GetFSM(1)->GetStateName(), "Failed");

  // The stack claims 100000 items but holds one. The load must return an error and leave the stack
  // empty, without keeping the one valid item.
  const std::string inflated = "class NoTaskFSM { curState=\"Wait\"; };\nclass Stack { items=100000; "
                               "class Item0 { class Task { message=\"MOVE\"; time=0; }; class FSM { curState=\"Init\"; }; }; };\n";
  Ref<AISubgroup> bad(new AISubgroup());
  EXPECT_NE(load(inflated, *bad), LSOK);
  EXPECT_EQ(bad->Size(), 0);
}

}  // namespace

// ---- Scripted commands: the machine of the resolved file, with the context's variables.

namespace {

// Treats each path that passes IsValidScriptPath as found, without needing a file, and puts
// "mission\" in front so the test can tell a resolved name from the raw one.
class OneScriptFolder : public ScriptFileFunctions {
public:
  RStringCT FindScript(const RStringCT& name) override {
    return IsValidScriptPath(name.CStr()) ? RStringCT((std::string("mission\\") + name.CStr()).c_str()) : RStringCT();
  }
};

// Builds one type from text in memory on the first request and returns it for later ones, whatever
// the name; "asked" keeps the last name requested. The type's single state has no way out and no
// final states are listed, so its machine keeps running.
class DescribedBank : public FSMScriptedTypeBank {
public:
  FSMScriptedType* FindOrCreate(const char* fileName) override {
    asked = fileName;
    if (!type) {
      type = new FSMScriptedType(fileName, false);
      ParamFile file;
      EXPECT_EQ(config_test::ParseText(file, "class FSM { fsmName=\"Hold\"; initState=\"Hold\"; finalStates[]={}; "
                                             "class States { class Hold { name=\"Hold\"; init=\"\"; }; }; };"),
                0);
      type->LoadFromClass(file);
    }
    return type.GetRef();
  }
  std::string asked;
  Ref<FSMScriptedType> type;
};

TEST(CommandMachine, ScriptedCommandsRunTheResolvedFileWithTheContextVariables) {
  OneScriptFolder files;
  DescribedBank bank;
  // Both replacements are global and point at locals, so they are restored at the end. The inner
  // block makes the subgroup and its machine go away while the replacements are still in place.
  ScriptFileFunctions* previousFiles = SetScriptFileFunctions(&files);
  FSMScriptedTypeBank* previousBank = SetFSMScriptedTypeBank(&bank);
  {
    // The subgroup holds one of its group's two units.
    Ref<AICenter> center(new AICenter(TWest, AICMArcade));
    Ref<AIGroup> group(new AIGroup());
    center->AddGroup(group.GetRef());
    Ref<Person> persons[2] = {Ref<Person>(new Person()), Ref<Person>(new Person())};
    Ref<AIUnit> units[2];
    for (int i = 0; i < 2; i++) {
      units[i] = new AIUnit(persons[i].GetRef());
      persons[i]->SetBrain(units[i].GetRef());
      group->AddUnit(units[i].GetRef());
    }
    Ref<AISubgroup> s(new AISubgroup());
    group->AddSubgroup(s.GetRef());
    // The group has two units and the subgroup one, so a size of 1 for "_units" below shows that
    // the variable lists the subgroup's units and not the group's.
    s->AddUnit(units[1].GetRef());
    Command c = Make(CmdScripted, CCAuto);
    c.strParam = RStringCT("hold.fsm");
    c.destination = Vector3(3, 5, 7);
    s->ReceiveCommand(c);
    ASSERT_EQ(s->Size(), 1);
    // The bank is asked for the resolved path, not for the name given in the command.
    EXPECT_EQ(bank.asked, "mission\\hold.fsm");
    EXPECT_FALSE(s->RunCommands());
    GameValue destination;
    // The context's variables can be read after the first run. The destination is an array of
    // three numbers; as 3, 5 and 7 differ, a swap involving x or z would show.
    ASSERT_TRUE(s->GetFSM(0)->GetVars()->VarGet("_destination", destination));
    const GameArrayType& d = destination.GetArrayConst();
    ASSERT_EQ(d.Size(), 3);
    EXPECT_FLOAT_EQ(d[0].GetScalar(), 3.0f);
    EXPECT_FLOAT_EQ(d[2].GetScalar(), 7.0f);
    GameValue unitsValue;
    ASSERT_TRUE(s->GetFSM(0)->GetVars()->VarGet("_units", unitsValue));
    EXPECT_EQ(unitsValue.GetArrayConst().Size(), 1);
    // Failing from outside leaves a scripted command alone.
    s->FailCommand();
    EXPECT_EQ(s->Size(), 1);
    // Persons and units were linked both ways above; this undoes the persons' side before the
    // block lets go of them.
    for (Ref<Person>& person : persons) person->SetBrain(nullptr);
  }
  SetFSMScriptedTypeBank(previousBank);
  SetScriptFileFunctions(previousFiles);
}

}  // namespace
