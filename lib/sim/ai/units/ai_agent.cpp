/*
 * Decides which kind of brain a person gets and builds it, agents with the tasks their type names.
 * A maker function is installed in Person during static initialisation, so person code can ask for
 * a brain without knowing these classes. Task types come from one bank shared by the agents,
 * filled on demand and emptied by ClearTaskTypes.
 */
#include "sim/ai/units/ai_agent.hpp"

#include "sim/ai/units/ai_unit.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/soldier/person.hpp"

namespace {

AutoArray<Ref<AITaskType>>& TaskTypes() {
  // Built on first use, so the bank is ready even for a caller that runs during static
  // initialisation.
  static AutoArray<Ref<AITaskType>> types;
  return types;
}

AIBrain* MakePersonBrain(Person& person, bool forceAgent) { return CreatePersonBrain(person, forceAgent); }
// The comma expression exists for its side effect: initialising the constant installs the maker.
[[maybe_unused]] const bool gPersonBrainMakerInstalled = (Person::SetBrainMaker(&MakePersonBrain), true);

}  // namespace

AITaskType* FindOrCreateTaskType(const char* name) {
  AutoArray<Ref<AITaskType>>& types = TaskTypes();
  for (const Ref<AITaskType>& type : types) {
    if (CompareNoCase(type->GetName().CStr(), name) == 0) return type.GetRef();
  }
  types.Add(Ref<AITaskType>(new AITaskType(RStringCT(name))));
  return types[types.Size() - 1].GetRef();
}

int TaskTypeCount() { return TaskTypes().Size(); }

void ClearTaskTypes() { TaskTypes().Clear(); }

AIAgent::AIAgent(Person* person) : AIBrain(person) {}

int AIAgent::RandomSeed() const {
  const Entity* person = GetPerson();
  // The product is taken unsigned because it may wrap, which would be undefined for int.
  return person ? static_cast<int>(static_cast<uint32_t>(person->GetObjectId().Value()) * 233u) : 0;
}

AIAgent::~AIAgent() = default;

AITask* AIAgent::AddTaskOfType(const AITaskType& type) {
  Ref<AITask> task(new AITask(this, this, nullptr, type.GetName(), 0.0f));
  AddTask(task.GetRef());
  return task.GetRef();
}

LSError AIAgent::Serialize(ParamArchive& ar) {
  if (const LSError result = AIBrain::Serialize(ar); result != LSOK) return result;
  // The key doubles as the mark that the record holds tasks at all.
  if (ar.IsLoading() && !ar.HasEntry("nextTaskId")) return LSOK;
  return AITeamMember::Serialize(ar);
}

AIBrain* CreatePersonBrain(Person& person, bool forceAgent) {
  const EntityAIType* type = person.GetAIType();
  const bool agent = forceAgent || (type && type->_agentTasks.Size() > 0);
  if (!agent) {
    Ref<AIUnit> unit(new AIUnit(&person));
    person.SetBrain(unit.GetRef());
    unit->CreateFormationFSMOfType();
    return unit.GetRef();
  }
  Ref<AIAgent> brain(new AIAgent(&person));
  // The person takes the brain before the local Ref ends, since a raw pointer is returned.
  person.SetBrain(brain.GetRef());
  if (type) {
    for (const RStringCT& name : type->_agentTasks) brain->AddTaskOfType(*FindOrCreateTaskType(name.CStr()));
  }
  return brain.GetRef();
}
