#pragma once

// Finite-state machines: the base every machine offers its owner (current state, update step,
// time-out, variables, save and load), the code-defined machine FSMCoded whose states are a
// static table of functions, and the type registry through which a saved machine is made
// again from its type name.
//
// An owner starts a coded machine with SetState(initial state, context) and calls Update once
// per step until it answers true; a finished machine (state -1) answers true and does nothing.
// The context is an owner-defined pointer handed to the state functions unchanged.
//
// Registry entries are static objects that link themselves in front of the list when they are
// constructed, before the entry point runs; other modules add their machine kinds the same way
// (entity, AI brain, mission and team-member machines). The coded machines of the AI command
// structure do not register: their owners save and rebuild them.
//
// Times are `Time` values of the world clock `now`. Main thread only.

#include <cstdint>

#include "config/archive/param_archive.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"

class FSM;
class GameValue;
class GameVarSpace;

// One registry entry.
class FSMTypeInfo {
public:
  using CreateFunction = FSM* (*)();
  // Links the entry in front of the registry list.
  FSMTypeInfo(const char* name, CreateFunction create);
  FSMTypeInfo(const FSMTypeInfo&) = delete;
  FSMTypeInfo& operator=(const FSMTypeInfo&) = delete;

  RStringCT _name;
  CreateFunction _create;
  FSMTypeInfo* _next;
};

// A new machine of the first registered type of that name (ASCII case folded), or null.
FSM* FindAndCreateFSM(const char* typeName);
// A new machine of the type the archive's "typeInfoName" names; logs "Error" and answers null
// when the name is missing or empty. The caller then lets the machine Serialize itself.
FSM* CreateFSMFromArchive(ParamArchive& ar);

class FSM : public SerializeClass {
public:
  static constexpr int kVarCount = 8;
  // The current state when there is none (not started, or finished).
  static constexpr int kNoState = -1;

  FSM() = default;
  ~FSM() override = default;

  bool IsDefaultValue(ParamArchive& ar) const override { return false; }
  // Saving writes the type name as "typeInfoName"; loading reads nothing here.
  LSError Serialize(ParamArchive& ar) override;
  void LoadDefaultValues(ParamArchive& ar) override {}

  virtual void SetState(int state, void* context) = 0;
  virtual void GetName(RStringCT& name) const { name = RStringCT(); }
  virtual const char* GetStateName() const = 0;
  virtual int GetId() const { return 0; }
  virtual void SetId(int id) {}
  virtual int GetIntVar(int index) const = 0;
  virtual int& IntVarRef(int index) = 0;
  virtual void GetTimeVar(Time& time, int index) const = 0;
  virtual Time& TimeVarRef(int index) = 0;
  virtual void SetTimeOut(float seconds) = 0;
  // Seconds left until the time-out (negative once it passed).
  virtual float GetTimeOut() const = 0;
  virtual bool IsTimeOut() const = 0;
  // One step; true when the machine has finished.
  virtual bool Update(void* context) = 0;
  virtual void ReEnterState(void* context) = 0;
  virtual void SpecialFunction0(void* context) = 0;
  virtual void SpecialFunction1(void* context) = 0;
  virtual bool IsExclusive(int unused) const { return false; }
  // Evaluates `expression` in the machine's own variables; false when the kind cannot.
  virtual bool EvaluateInContext(GameValue& result, const char* expression) { return false; }
  virtual GameVarSpace* GetVars() { return nullptr; }
  virtual const FSMTypeInfo* GetTypeInfo() const { return nullptr; }
  virtual void SetDebug(bool debug) {}

  int GetState() const { return _curState; }
  // Selects the state without running its enter function (a machine waiting below others, or
  // one mirroring a remote owner's).
  void SetCurrentState(int state) { _curState = state; }

protected:
  int32_t _curState = kNoState;
};

// A machine whose states are a static table compiled into the program.
class FSMCoded : public FSM {
public:
  using StateFunction = void (*)(void* context);
  struct StateInfo {
    const char* name;
    StateFunction enter;  // may be null
    StateFunction check;  // may be null
  };
  // Time-out value that never passes.
  static constexpr int32_t kNeverTimeOut = 0x7FFFFFFF;

  // The tables are static data of the defining code; the machine only points at them.
  FSMCoded(const StateInfo* states, int stateCount, const StateFunction* specials = nullptr, int specialCount = 0);

  // Saving writes "curState" (empty when there is no state; such a save does not load again);
  // the first loading pass selects the state of that name (ASCII case folded, the last match)
  // without running its enter function and fails with LSStructure when none matches. Then
  // "timeOut", "Var0".."Var7" and "VarTime0".."VarTime7" (archive version 1 on, default 0).
  LSError Serialize(ParamArchive& ar) override;

  // Sets the state and runs its enter function; an index outside the table finishes the
  // machine.
  void SetState(int state, void* context) override;
  const char* GetStateName() const override;
  int GetIntVar(int index) const override;
  int& IntVarRef(int index) override;
  void GetTimeVar(Time& time, int index) const override;
  Time& TimeVarRef(int index) override;
  // The largest float (or more) never times out; anything else is now + seconds, saturated.
  void SetTimeOut(float seconds) override;
  float GetTimeOut() const override;
  bool IsTimeOut() const override;
  // Calls the current state's check function once; true when the machine is then finished.
  bool Update(void* context) override;
  void ReEnterState(void* context) override;
  void SpecialFunction0(void* context) override;
  void SpecialFunction1(void* context) override;

private:
  const StateInfo* _states;
  int _stateCount;
  const StateFunction* _specials;
  int _specialCount;
  Time _timeOut;
  int32_t _vars[kVarCount] = {};
  Time _timeVars[kVarCount];
};

// A coded machine over a typed context (an AI group's or subgroup's context record): the owner
// starts and steps it with its own record; the state functions receive that record's address.
template <class Context>
class FSMTyped : public FSMCoded {
public:
  FSMTyped(const StateInfo* states, int stateCount, const StateFunction* specials = nullptr, int specialCount = 0)
      : FSMCoded(states, stateCount, specials, specialCount) {}
  using FSMCoded::SetState;
  using FSMCoded::Update;
  void SetState(int state, Context* context) { FSMCoded::SetState(state, static_cast<void*>(context)); }
  bool Update(Context* context) { return FSMCoded::Update(static_cast<void*>(context)); }
};
