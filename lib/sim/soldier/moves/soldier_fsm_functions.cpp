// The state-machine functions of soldier types: the formation and cover machines' conditions
// and actions, each handing its AI unit's routine to the installed AI services; names the
// soldier does not know go to the entity type's tables.

#include <utility>

#include "core/strings/rstring.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// Resolves the condition and action names of a soldier's state machines to handlers. A name is
// looked up without regard to case in one of the two tables below, and its position there becomes
// the number the handler passes to the installed AI services. The order of the names is therefore
// a contract: a name moved to another place would run another routine. Names not found go on to
// the entity type's tables.
constexpr const char* kSoldierFSMConditionNames[FSMCondN] = {
    "behaviourCombat", "vehicleAir", "vehicle", "formationIsLeader", "reloadNeeded", "coverReached",
    "randomDelay", "formationCanLeaveCover"};
constexpr const char* kSoldierFSMActionNames[FSMActN] = {
    "formationExcluded", "formationInit", "searchPath", "formationProvideCover", "formationHideInCover",
    "formationLeader", "formationNextTarget", "setUnitPosToDown", "reload", "formationCleanUp"};

template <int I>
float SoldierConditionFn(Entity* entity, FSMEntity*, const float* parameters, int count) {
  // An entity that is not a Man answers 0 here, and in the action handler below nothing is done
  // for it.
  Man* man = dynamic_cast<Man*>(entity);
  return man ? GSoldierAI().FSMCondition(*man, I, parameters, count) : 0.0f;
}

template <int I>
void SoldierActionFn(Entity* entity, FSMEntity*, const float* parameters, int count) {
  if (Man* man = dynamic_cast<Man*>(entity)) GSoldierAI().FSMAction(*man, I, parameters, count);
}

void SoldierExitNothing(Entity*, FSMEntity*, const float*, int) {}

// The number is known at run time but the handler takes it as a template argument, so one handler
// per number is instantiated into a table and picked by index. The index is not checked here; the
// callers turn away -1 first.
template <int... I>
constexpr FSMConditionFunction ConditionFn(int index, std::integer_sequence<int, I...>) {
  constexpr FSMConditionFunction table[] = {&SoldierConditionFn<I>...};
  return table[index];
}
template <int... I>
constexpr FSMActionFunction ActionFn(int index, std::integer_sequence<int, I...>) {
  constexpr FSMActionFunction table[] = {&SoldierActionFn<I>...};
  return table[index];
}

int FindSoldierFSMName(const char* const* names, int count, const char* name) {
  for (int i = 0; i < count; i++) {
    if (CompareNoCase(names[i], name) == 0) return i;
  }
  return -1;
}

FSMConditionFunctor* SoldierCondition(const char* name) {
  const int i = FindSoldierFSMName(kSoldierFSMConditionNames, FSMCondN, name);
  if (i < 0) return EntityFSMFunctionTables().condition(name);
  return new FSMConditionFunctor(ConditionFn(i, std::make_integer_sequence<int, FSMCondN>()), i);
}

FSMActionFunctor* SoldierAction(const char* name) {
  const int i = FindSoldierFSMName(kSoldierFSMActionNames, FSMActN, name);
  if (i < 0) return EntityFSMFunctionTables().action(name);
  return new FSMActionFunctor(ActionFn(i, std::make_integer_sequence<int, FSMActN>()), i);
}

// A soldier action does nothing on exit, yet its name is still matched here so that it is not
// passed on to the entity tables.
FSMActionFunctor* SoldierExitAction(const char* name) {
  const int i = FindSoldierFSMName(kSoldierFSMActionNames, FSMActN, name);
  if (i < 0) return EntityFSMFunctionTables().exitAction(name);
  return new FSMActionFunctor(SoldierExitNothing, i);
}

}  // namespace

const char* SoldierFSMConditionName(int condition) {
  // A number outside the table gives an empty string, never null.
  return condition >= 0 && condition < FSMCondN ? kSoldierFSMConditionNames[condition] : "";
}
const char* SoldierFSMActionName(int action) { return action >= 0 && action < FSMActN ? kSoldierFSMActionNames[action] : ""; }

FSMFunctionTables ManType::GetFSMFunctionTables() const {
  FSMFunctionTables tables;
  tables.condition = SoldierCondition;
  tables.action = SoldierAction;
  tables.exitAction = SoldierExitAction;
  return tables;
}
