/*
 * Keeps the registry of machine kinds as a linked list of static entries and implements the
 * table-driven machine. A saved machine comes back in two steps: CreateFSMFromArchive reads the
 * type name that FSM::Serialize wrote and calls the matching entry's create function, then the
 * caller serializes the new object. In FSMCoded the current state is an index into the caller's
 * table; SetState runs the enter function, Update runs the check function, and index -1 means
 * finished.
 */
#include "script/fsm/fsm.hpp"

#include <cfloat>
#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/fsm/fsm_scripted.hpp"

namespace {

// Head of the registry list. Constant-initialised, so entries of any module may link
// themselves in from their static constructors in any order.
constinit FSMTypeInfo* gFSMTypes = nullptr;

// What out-of-range variable indices read and write.
int gDummyIntVar = 0;
Time gDummyTimeVar;

}  // namespace

// The old head is stored in _next before the body replaces it. The newest entry is therefore
// searched first and wins when two entries share a name.
FSMTypeInfo::FSMTypeInfo(const char* name, CreateFunction create) : _name(name), _create(create), _next(gFSMTypes) {
  gFSMTypes = this;
}

// The scripted machine's entry lives here, so that every program that finds machines by name
// also links the scripted kind.
FSMTypeInfo GFSMScriptedTypeInfo("FSMScripted", CreateFSMScripted);

FSM* FindAndCreateFSM(const char* typeName) {
  for (FSMTypeInfo* info = gFSMTypes; info; info = info->_next) {
    if (CompareNoCase(info->_name.CStr(), typeName ? typeName : "") == 0) {
      // The first name match ends the search, even when its entry has no create function and the
      // answer is null.
      return info->_create ? info->_create() : nullptr;
    }
  }
  return nullptr;
}

FSM* CreateFSMFromArchive(ParamArchive& ar) {
  RStringCT name;
  if (!ar.HasEntry("typeInfoName") || ar.Serialize("typeInfoName", name, 0) != LSOK || name.IsEmpty()) {
    LogMessage("Error");
    return nullptr;
  }
  return FindAndCreateFSM(name.CStr());
}

// A machine whose GetTypeInfo answers null writes no type name, so CreateFSMFromArchive cannot
// rebuild it; its owner has to.
LSError FSM::Serialize(ParamArchive& ar) {
  if (!ar.IsSaving()) return LSOK;
  const FSMTypeInfo* info = GetTypeInfo();
  if (!info) return LSOK;
  RStringCT name = info->_name;
  return ar.Serialize("typeInfoName", name, 0);
}

// --- FSMCoded ---

FSMCoded::FSMCoded(const StateInfo* states, int stateCount, const StateFunction* specials, int specialCount)
    : _states(states), _stateCount(states ? stateCount : 0), _specials(specials), _specialCount(specials ? specialCount : 0) {}

void FSMCoded::SetState(int state, void* context) {
  // With three states, SetState(3) stores -1 and runs nothing. The index is stored before the
  // enter function runs, so a state change made inside that function is kept.
  _curState = state >= 0 && state < _stateCount ? state : kNoState;
  if (_curState != kNoState && _states[_curState].enter) _states[_curState].enter(context);
}

const char* FSMCoded::GetStateName() const {
  return _curState >= 0 && _curState < _stateCount ? _states[_curState].name : "";
}

int FSMCoded::GetIntVar(int index) const { return index >= 0 && index < kVarCount ? _vars[index] : 0; }

int& FSMCoded::IntVarRef(int index) {
  if (index >= 0 && index < kVarCount) return _vars[index];
  // Cleared at each use, so a value written through one bad index is not read back through the
  // next.
  gDummyIntVar = 0;
  return gDummyIntVar;
}

void FSMCoded::GetTimeVar(Time& time, int index) const {
  time = index >= 0 && index < kVarCount ? _timeVars[index] : Time();
}

Time& FSMCoded::TimeVarRef(int index) {
  if (index >= 0 && index < kVarCount) return _timeVars[index];
  gDummyTimeVar = Time();
  return gDummyTimeVar;
}

void FSMCoded::SetTimeOut(float seconds) {
  // NaN compares false both ways; it is taken as "never" rather than as an undefined sum.
  if (seconds >= FLT_MAX || seconds != seconds) {
    _timeOut = Time(kNeverTimeOut);
  } else {
    _timeOut = now + seconds;
  }
}

float FSMCoded::GetTimeOut() const { return _timeOut.DiffClamped(now); }

// The comparison is strict: at exactly the time-out moment the machine has not timed out yet.
bool FSMCoded::IsTimeOut() const { return now > _timeOut; }

bool FSMCoded::Update(void* context) {
  if (_curState < 0 || _curState >= _stateCount) {
    _curState = kNoState;
    return true;
  }
  // The check function may change the state, so _curState is read again afterwards. A machine that
  // finishes inside its check answers true in this step, not in the next one.
  if (StateFunction check = _states[_curState].check) check(context);
  return _curState == kNoState;
}

void FSMCoded::ReEnterState(void* context) {
  if (_curState >= 0 && _curState < _stateCount && _states[_curState].enter) _states[_curState].enter(context);
}

void FSMCoded::SpecialFunction0(void* context) {
  // The constructor sets the count to 0 when there is no table, so a null _specials is not
  // indexed.
  if (_specialCount >= 1 && _specials[0]) _specials[0](context);
}

void FSMCoded::SpecialFunction1(void* context) {
  if (_specialCount >= 2 && _specials[1]) _specials[1](context);
}

LSError FSMCoded::Serialize(ParamArchive& ar) {
  if (LSError r = FSM::Serialize(ar)) return r;
  if (ar.IsSaving()) {
    RStringCT name(GetStateName());
    if (LSError r = ar.Serialize("curState", name, 0)) return r;
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    // The state is stored by name rather than by index, so states can be reordered or inserted in
    // the table without breaking saves; renaming one does break them.
    RStringCT name;
    if (LSError r = ar.Serialize("curState", name, 0)) return r;
    int found = kNoState;
    for (int i = 0; i < _stateCount; i++) {
      if (CompareNoCase(_states[i].name, name.CStr()) == 0) found = i;
    }
    if (found == kNoState) return ar.OnError(LSStructure, "curState");
    _curState = found;
  }
  if (LSError r = ar.SerializeTime("timeOut", _timeOut, 0)) return r;
  for (int i = 0; i < kVarCount; i++) {
    char name[16];
    std::snprintf(name, sizeof(name), "Var%d", i);
    if (LSError r = ar.SerializeIntDef(name, _vars[i], 1, 0)) return r;
  }
  for (int i = 0; i < kVarCount; i++) {
    char name[16];
    std::snprintf(name, sizeof(name), "VarTime%d", i);
    if (LSError r = ar.SerializeTimeDef(name, _timeVars[i], 1, Time())) return r;
  }
  return LSOK;
}
