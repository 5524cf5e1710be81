#pragma once

// Entity state machines: machines described as data in "CfgFSMs" and run for an entity.
//
// FSMEntityType is the description of one "CfgFSMs" class as an entity type's function tables
// bind it: states in class order, each with its entry action (`Init`) and its links sorted by
// priority (highest first, equal priorities in class order). A link's condition and action are
// either built-in functions the entity type's tables give by name, or script text ("script:"),
// which the entity evaluates. Descriptions are shared through one bank keyed by the class name
// (without case) and the three table functions.
//
// FSMEntity is one running machine: the current state, one threshold value per threshold index
// the description uses (conditions hold when their value reaches their threshold; actions draw
// new thresholds from the global random generator), a time-out and the init-needed flag by
// which the first Update enters the initial state.
//
// Main thread only.

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "script/fsm/fsm.hpp"

class Entity;
class FSMEntity;

// A built-in condition: its value for the entity, given the condition's parameters.
using FSMConditionFunction = float (*)(Entity* entity, FSMEntity* machine, const float* parameters, int count);
// A built-in action or exit action.
using FSMActionFunction = void (*)(Entity* entity, FSMEntity* machine, const float* parameters, int count);

// A function bound by name, with the integer argument its table gave (0 for the base tables).
// Two functors are equal when their functions and their arguments are.
template <class Function>
class FSMFunctor : public RefCount {
public:
  FSMFunctor(Function function, int argument) : function_(function), argument_(argument) {}
  Function GetFunction() const { return function_; }
  int GetArgument() const { return argument_; }
  bool operator==(const FSMFunctor& o) const { return function_ == o.function_ && argument_ == o.argument_; }

private:
  Function function_;
  int argument_;
};
using FSMConditionFunctor = FSMFunctor<FSMConditionFunction>;
using FSMActionFunctor = FSMFunctor<FSMActionFunction>;

// The name tables of an entity type. Each answers the functor of a function name (without case)
// or null; the base tables log unknown names and answer their fallback.
struct FSMFunctionTables {
  using ConditionLookup = FSMConditionFunctor* (*)(const char* name);
  using ActionLookup = FSMActionFunctor* (*)(const char* name);
  ConditionLookup condition = nullptr;
  ActionLookup action = nullptr;
  ActionLookup exitAction = nullptr;

  bool operator==(const FSMFunctionTables& o) const {
    return condition == o.condition && action == o.action && exitAction == o.exitAction;
  }
};

// The base entity type's tables: conditions "true", "false", "const", "fsmFinished"; actions
// "nothing", "createFSM", "deleteFSM"; exit actions the same three names, all doing nothing.
FSMFunctionTables EntityFSMFunctionTables();

struct FSMCondition {
  Ref<FSMConditionFunctor> function;  // null for a script condition
  uint8_t negate = 0;                 // the value is taken as 1 - value
  RStringCT name;                     // a script condition's whole text ("script:...")
  AutoArray<float> parameters;
  int32_t threshold = 0;              // index into the machine's thresholds
  bool isTrue = false;                // the function bound was "true"

  // Whether this is the plain "true" a pass-through follows: a built-in, not negated.
  bool IsPlainTrue() const;
};

struct FSMThresholdChange {
  int32_t index = 0;
  float low = 0.0f;
  float high = 0.0f;
};

struct FSMAction {
  Ref<FSMActionFunctor> function;      // null for a script action
  Ref<FSMActionFunctor> exitFunction;  // null for a script action
  RStringCT name;                      // a script action's whole text
  AutoArray<float> parameters;
  AutoArray<FSMThresholdChange> thresholds;
};

struct FSMLink {
  // Target of a link that ends the machine.
  static constexpr int32_t kEnd = -1;
  // Target of a link whose `to` names no state: the action runs, the state stays.
  static constexpr int32_t kNotFound = INT32_MIN;

  float priority = 0.0f;
  int32_t target = kEnd;
  FSMCondition condition;
  FSMAction action;
};

struct FSMState {
  RStringCT className;
  RStringCT name;  // display name
  FSMAction init;
  AutoArray<FSMLink> links;
};

class FSMEntityType : public RefCount {
public:
  FSMEntityType(const char* name, const FSMFunctionTables& tables);

  // Reads `cfg` (the "CfgFSMs" class of the type's name); faults are logged and reading goes on.
  void Load(const ParamEntryPtr& cfg);

  const RStringCT& GetName() const { return name_; }
  const FSMFunctionTables& GetTables() const { return tables_; }
  bool HasKey(const char* name, const FSMFunctionTables& tables) const;

  int NStates() const { return states_.Size(); }
  const FSMState& GetState(int i) const { return states_[i]; }
  int GetInitState() const { return initState_; }
  // 1 + the largest threshold index a condition or an action uses (0 without states).
  int NThresholds() const { return thresholdCount_; }
  // The state of that class name (without case, first match); `missing` when none.
  int FindState(const char* className, int missing) const;

private:
  void ReadCondition(const ParamEntryPtr& cls, FSMCondition& out);
  void ReadAction(const ParamEntryPtr& cls, FSMAction& out);

  RStringCT name_;
  FSMFunctionTables tables_;
  AutoArray<FSMState> states_;
  int32_t initState_ = 0;
  int32_t thresholdCount_ = 0;
};

// The shared description of a "CfgFSMs" class for those tables: the bank's, or a new one loaded
// from the main configuration and kept.
FSMEntityType* NewFSMEntityType(const char* name, const FSMFunctionTables& tables);
// Forgets every description (tests, world switches).
void ClearFSMEntityTypes();

class FSMEntity : public FSM {
public:
  // Used by loading: no state, no type; Serialize needs a type (SetType) to resolve its state.
  FSMEntity();
  // The type's initial state, init-needed, every threshold 0.5.
  explicit FSMEntity(FSMEntityType* type);
  ~FSMEntity() override;

  FSMEntityType* GetType() const { return type_.GetRef(); }
  // Binds a loading machine to its description (thresholds sized as at creation).
  void SetType(FSMEntityType* type);

  // Saving writes "curState" (the state's class name, empty when ended), "timeOut",
  // "initNeeded", "isExclusive" and "thresholds". Loading (first pass) takes the state of that
  // class name; an empty name, or one the type does not know, loads an ended machine. The
  // thresholds are then sized to the type's count (missing ones 0.5), so a short or missing
  // array never leaves an index without a value.
  LSError Serialize(ParamArchive& ar) override;

  void SetState(int state, void* context) override {}
  void GetName(RStringCT& name) const override;
  const char* GetStateName() const override;
  int GetIntVar(int index) const override { return 0; }
  int& IntVarRef(int index) override;
  void GetTimeVar(Time& time, int index) const override { time = Time(); }
  Time& TimeVarRef(int index) override;
  void SetTimeOut(float seconds) override { timeOut_ = now + seconds; }
  float GetTimeOut() const override { return timeOut_ - now; }
  bool IsTimeOut() const override { return timeOut_ < now; }
  // `context` is the Entity. True when the machine has ended.
  bool Update(void* context) override;
  void ReEnterState(void* context) override;
  void SpecialFunction0(void* context) override {}
  void SpecialFunction1(void* context) override {}
  bool IsExclusive(int unused) const override { return exclusive_ != 0; }
  const FSMTypeInfo* GetTypeInfo() const override;

  bool Update(Entity* entity) { return Update(static_cast<void*>(entity)); }
  void SetFlag(uint8_t flag) { flag_ = flag; }
  uint8_t GetFlag() const { return flag_; }
  bool IsInitNeeded() const { return initNeeded_ != 0; }
  const AutoArray<float>& Thresholds() const { return thresholds_; }
  float GetThreshold(int index) const { return index >= 0 && index < thresholds_.Size() ? thresholds_[index] : 0.5f; }
  void SetThreshold(int index, float value) {
    if (index >= 0 && index < thresholds_.Size()) thresholds_[index] = value;
  }

private:
  bool ConditionHolds(Entity* entity, const FSMCondition& condition);
  void RunAction(Entity* entity, const FSMAction& action);
  void RunExit(Entity* entity, const FSMAction& action);
  // Leaves the current state for `target`; true when that ended the machine.
  bool ChangeState(Entity* entity, int target);
  bool HasState() const { return type_ && _curState >= 0 && _curState < type_->NStates(); }

  Ref<FSMEntityType> type_;
  AutoArray<float> thresholds_;
  Time timeOut_;
  uint8_t initNeeded_ = 1;
  uint8_t flag_ = 0;
  uint8_t exclusive_ = 0;
};
