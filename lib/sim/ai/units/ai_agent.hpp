#pragma once

// The agent: the brain of a person that lives outside the group hierarchy (an animal, a
// civilian driven by its tasks). It is a team member: it holds tasks, which its type's
// "agentTasks" name. The bank of task types makes each named type once and hands it out to
// every agent that lists it.
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "sim/ai/command/ai_task.hpp"
#include "sim/ai/units/ai_brain.hpp"

class Person;

// A kind of task an agent can be given, known by its name.
class AITaskType : public RefCount {
public:
  explicit AITaskType(const RStringCT& name) : name_(name) {}
  const RStringCT& GetName() const { return name_; }

private:
  RStringCT name_;
};

// The task type of that name (without case), made and kept by the bank when it has none.
AITaskType* FindOrCreateTaskType(const char* name);
// The types the bank holds (reset of the game data forgets them).
int TaskTypeCount();
void ClearTaskTypes();

class AIAgent : public AIBrain, public AITeamMember {
public:
  explicit AIAgent(Person* person);
  ~AIAgent() override;

  AITeamMember* GetTeamMember() override { return this; }
  const AITeamMember* GetTeamMember() const override { return this; }
  // The person's object id x 233.
  int RandomSeed() const override;

  // A new task of the type, owned and created by the agent.
  AITask* AddTaskOfType(const AITaskType& type);

  // The brain's record, then the agent's tasks ("Tasks", "nextTaskId"); a save made before
  // agents kept tasks loads with none.
  LSError Serialize(ParamArchive& ar) override;
};

// The brain a person gets when it is made: an agent when forced or when its type lists
// "agentTasks" (each task type from the bank, added to the agent), else a unit of the group
// hierarchy. The person is given the brain (Person::SetBrain) and the brain is returned.
AIBrain* CreatePersonBrain(Person& person, bool forceAgent);
