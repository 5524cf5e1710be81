// The combat mode a unit acts by: its own, raised to its group's, kept within what its
// subgroup's command allows.

#include <gtest/gtest.h>

#include "sim/ai/ai_enums.hpp"
#include "sim/ai/command/ai_command.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"
#include "sim/ai/units/ai_unit.hpp"
#include "sim/soldier/person.hpp"
#include "tests/sim/ai/ai_fixture.hpp"

namespace {

using ai_test::AITest;

TEST_F(AITest, AUnitsCombatModeIsRaisedToItsGroupsAndKeptWithinItsCommandsRangeCarelessStaysCareless) {
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  Ref<Person> person(new Person());
  Ref<AIUnit> unit(new AIUnit(person.GetRef()));
  person->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  AISubgroup* subgroup = unit->GetSubgroup();
  ASSERT_NE(subgroup, nullptr);
  subgroup->SelectLeader(nullptr);

  // The effective mode is the higher of own and group, then fitted to the command's range. SAFE in
  // a COMBAT group gives COMBAT, which a MAJOR command cuts to AWARE; SAFE in a SAFE group is
  // lifted to COMBAT by a MINOR one. CARELESS is not raised at all.
  struct Case {
    const char* what;
    int own, group;
    int discretion;  // -1: no command
    int effective;
  } cases[] = {
      {"a SAFE unit of a group in contact", AIBrain::kCombatSafe, CMCombat, -1, AIBrain::kCombatCombat},
      {"a STEALTH unit of an AWARE group", AIBrain::kCombatStealth, CMAware, -1, AIBrain::kCombatStealth},
      {"CARELESS in a fight", AIBrain::kCombatCareless, CMCombat, -1, AIBrain::kCombatCareless},
      {"a MAJOR command caps at AWARE", AIBrain::kCombatSafe, CMCombat, CDMajor, AIBrain::kCombatAware},
      {"a MINOR command lifts to COMBAT", AIBrain::kCombatSafe, CMSafe, CDMinor, AIBrain::kCombatCombat},
  };
  // The cases share one unit and subgroup, so the command of the case before must go first, or its
  // range would still apply.
  for (const Case& c : cases) {
    subgroup->ClearAllCommands();
    ASSERT_EQ(subgroup->GetTop(), nullptr) << c.what;
    // Message and context are the same for each command given; the discretion alone makes the
    // difference between the cases.
    if (c.discretion >= 0) {
      Command command;
      command.message = CmdWait;
      command.context = CCAuto;
      command.discretion = static_cast<CommandDiscretion>(c.discretion);
      subgroup->ReceiveCommand(command);
    }
    ASSERT_EQ(subgroup->GetTop() != nullptr, c.discretion >= 0) << c.what;
    unit->SetCombatMode(c.own);
    group->SetCombatModeMinor(c.group);
    EXPECT_EQ(unit->GetCombatMode(), c.effective) << c.what;
  }
}

// Going BLUE the subgroup first drops its automatic attacks (its orders to open fire); an
// ordered move under them stays, and another semaphore drops nothing.
TEST_F(AITest, GoingBlueDropsTheSubgroupsAutomaticAttacksFirst) {
  Ref<AICenter> center(new AICenter(TWest, 1));
  Ref<AIGroup> group(new AIGroup());
  center->AddGroup(group.GetRef());
  Ref<Person> person(new Person());
  Ref<AIUnit> unit(new AIUnit(person.GetRef()));
  person->SetBrain(unit.GetRef());
  group->AddUnit(unit.GetRef());
  AISubgroup* subgroup = unit->GetSubgroup();
  ASSERT_NE(subgroup, nullptr);
  subgroup->SelectLeader(nullptr);
  // Gives the subgroup a command that differs just in message and context, the two things that
  // decide whether it is dropped.
  auto give = [&](CommandMessage message, CommandContext context) {
    Command command;
    command.message = message;
    command.context = context;
    command.destination = Vector3(100, 0, 100);
    subgroup->ReceiveCommand(command);
  };
  give(CmdMove, CCMission);
  give(CmdAttack, CCAuto);
  // Both commands must be held at this point, otherwise the drop from 2 to 1 below would prove
  // nothing.
  ASSERT_EQ(subgroup->Size(), 2);

  // Runs before BLUE is set, so the attack is still there to be lost if one of these semaphores
  // dropped it.
  for (int semaphore : {SemaphoreGreen, SemaphoreWhite, SemaphoreRed}) {
    unit->SetSemaphore(semaphore);
    EXPECT_EQ(unit->GetSemaphore(), semaphore);
    EXPECT_EQ(subgroup->Size(), 2) << semaphore;
  }
  unit->SetSemaphore(SemaphoreBlue);
  EXPECT_EQ(unit->GetSemaphore(), SemaphoreBlue);
  // Stops the test if nothing is left, since the next line reads through GetTop().
  ASSERT_EQ(subgroup->Size(), 1);
  EXPECT_EQ(subgroup->GetTop()->message, CmdMove);

  // A unit outside any subgroup just takes the semaphore.
  Ref<Person> loner(new Person());
  Ref<AIUnit> free(new AIUnit(loner.GetRef()));
  loner->SetBrain(free.GetRef());
  free->SetSemaphore(SemaphoreBlue);
  EXPECT_EQ(free->GetSemaphore(), SemaphoreBlue);
}

}  // namespace
