/*
 * Runs state machines described by configuration files. The bank keeps one shared type per file
 * name, and loading it turns the FSM class into states with compiled code and links sorted by
 * priority. Each machine holds its own variables and current state over that type. Update opens a
 * variable context, runs init code still owed and the state's precondition, then follows the first
 * link whose condition holds. Saves carry the file name and the state's identifier, so loading has
 * to obtain the type before it can resolve the state.
 */
#include "script/fsm/fsm_scripted.hpp"

#include <algorithm>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/preprocessor/preprocessor.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qo_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/vm/script_vm.hpp"

namespace {

// Scripted machines treat undefined variables as errors.
EvalOptions FSMEvalOptions() {
  EvalOptions options;
  options.localOnly = false;
  options.allowUndefined = false;
  return options;
}

// This and the next three readers treat an entry of the wrong kind like a missing one, giving
// empty text, the default, 0 or null, so a class or array is not asked for a single value.
RStringCT TextOf(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry && !entry->IsClass() && !entry->IsArray() ? entry->GetValue() : RStringCT();
}

int IntOf(const ParamClass& cls, const char* name, int defaultValue) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry && !entry->IsClass() && !entry->IsArray() ? entry->GetInt() : defaultValue;
}

float FloatOf(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry && !entry->IsClass() && !entry->IsArray() ? entry->GetFloat() : 0.0f;
}

const ParamClass* ClassOf(const ParamClass& cls, const char* name) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry && entry->IsClass() ? entry->GetClassInterface() : nullptr;
}

// Preprocesses and compiles one code text of a description into `code`, in `ns`.
void CompileCode(GameState& state, GameDataNamespace* ns, const RStringCT& fileName, const RStringCT& source,
                 FSMScriptedCode& code) {
  // Execute and Condition judge a piece of code by its text alone, so both parts are cleared
  // before anything can return early. Code with empty text does nothing in Execute and counts as
  // true in Condition.
  code._code.Clear();
  code._text = RStringCT();
  if (source.IsEmpty()) return;
  if (!PreprocessText(source.CStr(), code._text)) {
    LogMessage("FSM %s: code cannot be preprocessed: %.60s", fileName.CStr(), source.CStr());
    code._text = RStringCT();
    return;
  }
  GameVarSpace vars(state.GetLocalVariables(), false);
  state.BeginContext(&vars, false);
  // Source positions refer to the preprocessed text, which is also the text handed over when the
  // code runs.
  SourceDoc doc{fileName, code._text};
  SourceDocPos pos(doc);
  state.CompileMultiple(doc, pos, code._code, false, ns);
  // Clears an error left by the compile from the shared evaluator before the context closes.
  state.SetError(EvalOK);
  state.EndContext();
}

Ref<RefCount>& LoadingContextObject() {
  static Ref<RefCount>* const object = new Ref<RefCount>();
  return *object;
}

FSMScriptedTypeBank& DefaultBank() {
  static FSMScriptedTypeBank* const bank = new FSMScriptedTypeBank();
  return *bank;
}
FSMScriptedTypeBank* gBank = nullptr;

int gDummyIntVar = 0;
Time gDummyTimeVar;

}  // namespace

RefCount* GetLoadingContextObject() { return LoadingContextObject().GetRef(); }
// Set this before loading machines: the first loading pass of FSMScripted::Serialize takes the
// object as the machine's context. The reference is counted, so the object stays alive until it is
// replaced.
void SetLoadingContextObject(RefCount* object) { LoadingContextObject() = object; }

// --- the type ---

FSMScriptedType::FSMScriptedType(const char* fileName, bool openFile) : _fileName(fileName ? fileName : "") {
  if (!openFile) return;
  _path = GScriptFileFunctions->FindFSM(_fileName);
  if (_path.IsEmpty()) {
    WarningMessage("FSM '%s' cannot be loaded.", _fileName.CStr());
    Refuse();
  }
}

FSMScriptedType::~FSMScriptedType() = default;

// A refused type counts as loaded, with no states and no initial state. RequestDone then does not
// try again, and machines of the type finish at their first Update instead of waiting for a
// description.
void FSMScriptedType::Refuse() {
  _states.Clear();
  _initState = FSM::kNoState;
  _loaded = true;
}

// The first match wins, so when two states share an identifier (letter case aside), links and
// saves naming it lead to the earlier one.
int FSMScriptedType::FindState(const char* id) const {
  for (int i = 0; i < _states.Size(); i++) {
    if (CompareNoCase(_states[i]._id.CStr(), id) == 0) return i;
  }
  return FSM::kNoState;
}

void FSMScriptedType::RequestDone() {
  if (_loaded) return;
  ParamFile file;
  if (file.ParseReportingErrors(_path.CStr()) != 0) {
    WarningMessage("FSM '%s' cannot be loaded.", _fileName.CStr());
    Refuse();
    return;
  }
  LoadFromClass(file);
}

void FSMScriptedType::LoadFromClass(const ParamClass& root) {
  // Set up front so that every way out of this method, including a refusal, leaves the type
  // loaded.
  _loaded = true;
  _states.Clear();
  _initState = FSM::kNoState;
  GameState& state = GGameState();
  // Code is compiled in a namespace of its own, empty, so that no global of the moment shapes
  // how it compiles.
  Ref<GameDataNamespace> ns(new GameDataNamespace(nullptr, "", false));

  const ParamClass* fsm = ClassOf(root, "FSM");
  if (!fsm) {
    WarningMessage("FSM '%s': no class FSM; the FSM is refused.", _fileName.CStr());
    Refuse();
    return;
  }
  _fsmName = TextOf(*fsm, "fsmName");
  const ParamClass* states = ClassOf(*fsm, "States");
  // State classes in file order, and their identifiers, before any link is resolved.
  std::vector<const ParamClass*> classes;
  if (states) {
    for (int i = 0; i < states->GetEntryCount(); i++) {
      ParamEntryPtr entry = states->GetEntry(i);
      if (!entry || !entry->IsClass()) continue;
      // Tested before the append: exactly kMaxStates states are accepted, and one more refuses the
      // whole type rather than dropping the surplus.
      if (static_cast<int>(classes.size()) >= kMaxStates) {
        WarningMessage("FSM '%s': more than %d states; the FSM is refused.", _fileName.CStr(), kMaxStates);
        Refuse();
        return;
      }
      classes.push_back(entry->GetClassInterface());
      // Appended in step with `classes`, so index i means the same state in both arrays; the later
      // loops rely on this. Entries that are not classes are skipped in both.
      FSMScriptedState& record = _states.Append();
      record._id = RStringCT(entry->GetName().CStr());
    }
  }
  for (size_t i = 0; i < classes.size(); i++) {
    FSMScriptedState& record = _states[static_cast<int>(i)];
    const ParamClass& cls = *classes[i];
    record._name = TextOf(cls, "name");
    CompileCode(state, ns, _fileName, TextOf(cls, "init"), record._init);
    CompileCode(state, ns, _fileName, TextOf(cls, "precondition"), record._precondition);
    record._itemNo = IntOf(cls, "itemno", -1);
  }

  // A missing or unknown initState is logged and replaced by the first state in the file; it does
  // not refuse the type.
  const RStringCT init = TextOf(*fsm, "initState");
  _initState = FindState(init.CStr());
  if (_initState == FSM::kNoState) {
    LogMessage("Wrong init state");
    // A description without any state has no state 0: its machines finish at once.
    _initState = _states.Size() > 0 ? 0 : FSM::kNoState;
  }

  AutoArray<RStringCT> finals;
  if (ParamEntryPtr entry = fsm->FindEntry("finalStates"); entry && entry->IsArray()) {
    for (int i = 0; i < entry->GetSize(); i++) finals.Add((*entry)[i].GetValue());
  }

  for (size_t i = 0; i < classes.size(); i++) {
    FSMScriptedState& record = _states[static_cast<int>(i)];
    bool final = false;
    for (const RStringCT& id : finals) final = final || CompareNoCase(id.CStr(), record._id.CStr()) == 0;
    // A final state gets one link with no condition, which counts as true, leading to no state.
    // The Update that starts in such a state therefore finishes the machine, and the state's own
    // Links class is ignored.
    if (final) {
      FSMScriptedLink& link = record._links.Append();
      link._priority = 1.0f;
      link._to = FSM::kNoState;
      continue;
    }
    const ParamClass* links = ClassOf(*classes[i], "Links");
    if (!links) continue;
    for (int k = 0; k < links->GetEntryCount(); k++) {
      ParamEntryPtr entry = links->GetEntry(k);
      if (!entry || !entry->IsClass()) continue;
      if (record._links.Size() >= kMaxLinks) {
        WarningMessage("FSM '%s': state '%s' has more than %d links; the FSM is refused.", _fileName.CStr(),
                       record._id.CStr(), kMaxLinks);
        Refuse();
        return;
      }
      const ParamClass& cls = *entry->GetClassInterface();
      const RStringCT linkName(entry->GetName().CStr());
      const RStringCT to = TextOf(cls, "to");
      // Targets become indices here, so Update can follow a link without searching by name. This
      // works for links to states further down the file because all identifiers are already
      // recorded.
      const int target = FindState(to.CStr());
      if (target == FSM::kNoState) {
        // A content error of this description only: the type is refused, the program goes on.
        WarningMessage("FSM '%s': link '%s' of state '%s' leads to the unknown state '%s'; the FSM is refused.",
                       _fileName.CStr(), linkName.CStr(), record._id.CStr(), to.CStr());
        Refuse();
        return;
      }
      FSMScriptedLink& link = record._links.Append();
      link._priority = FloatOf(cls, "priority");
      link._to = target;
      link._itemNo = IntOf(cls, "itemno", -1);
      link._conditionLabel = linkName;
      link._actionLabel = linkName;
      link._preconditionLabel = linkName;
      CompileCode(state, ns, _fileName, TextOf(cls, "condition"), link._condition);
      CompileCode(state, ns, _fileName, TextOf(cls, "action"), link._action);
      CompileCode(state, ns, _fileName, TextOf(cls, "precondition"), link._precondition);
    }
    // Higher priorities first; links of equal priority keep their order in the file.
    std::vector<int> order(record._links.Size());
    for (int k = 0; k < record._links.Size(); k++) order[k] = k;
    // Indices are sorted instead of the links, so the comparison reads links that stay in place.
    // Priorities 0, 2, 2 give the order 1, 2, 0, and the links are then copied out in that order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return record._links[a]._priority > record._links[b]._priority;
    });
    AutoArray<FSMScriptedLink> sorted;
    sorted.Realloc(record._links.Size());
    for (int k : order) sorted.Add(record._links[k]);
    record._links = sorted;
  }
}

// --- the type bank ---

FSMScriptedType* FSMScriptedTypeBank::Find(const char* fileName) const {
  for (const Ref<FSMScriptedType>& type : _types) {
    if (CompareNoCase(type->GetFileName().CStr(), fileName) == 0) return type.GetRef();
  }
  return nullptr;
}

FSMScriptedType* FSMScriptedTypeBank::FindOrCreate(const char* fileName) {
  if (FSMScriptedType* type = Find(fileName)) return type;
  FSMScriptedType* type = new FSMScriptedType(fileName);
  // Added before loading and kept even when loading fails. Later requests for a broken file get
  // the same refused type, without another parse or warning.
  _types.Add(Ref<FSMScriptedType>(type));
  // The file request completes at once: descriptions are small and read on the main thread.
  type->RequestDone();
  return type;
}

FSMScriptedTypeBank& GetFSMScriptedTypeBank() { return gBank ? *gBank : DefaultBank(); }

// The answer is never null: with no bank set it is the default bank, and passing that back later
// restores the same behaviour. Null also selects the default. The bank is held by plain pointer,
// so it must outlive its use here.
FSMScriptedTypeBank* SetFSMScriptedTypeBank(FSMScriptedTypeBank* bank) {
  FSMScriptedTypeBank* previous = &GetFSMScriptedTypeBank();
  gBank = bank;
  return previous;
}

// --- the machine ---

FSM* CreateFSMScripted() { return new FSMScripted(nullptr, nullptr, nullptr); }

FSMScripted::FSMScripted(FSMScriptedType* type, RefCount* context, GameVarSpace* parentVars)
    : _type(type), _context(context), _vars(parentVars, false) {}

FSMScripted::~FSMScripted() = default;

const FSMTypeInfo* FSMScripted::GetTypeInfo() const { return &GFSMScriptedTypeInfo; }

// A finished machine also reports "<Init>", since its current state is -1 just like that of one
// not yet started.
const char* FSMScripted::GetStateName() const {
  if (!_type || _curState < 0 || _curState >= _type->GetStateCount()) return "<Init>";
  return _type->GetState(_curState)._name.CStr();
}

// A scripted machine has no numbered variables. Writes through this reference land in a shared
// scratch value that is cleared at the next call.
int& FSMScripted::IntVarRef(int index) {
  gDummyIntVar = 0;
  return gDummyIntVar;
}

Time& FSMScripted::TimeVarRef(int index) {
  gDummyTimeVar = Time();
  return gDummyTimeVar;
}

// The name is lower-cased to match spellings such as the "_fsmexclusive" that IsExclusive looks
// up. It is declared in the machine's own variables before the value is set.
void FSMScripted::SetVariable(const char* name, const GameValue& value) {
  const RStringCT lower = LowerCaseName(name);
  _vars.VarLocal(lower.CStr());
  _vars.VarSet(lower.CStr(), value, false);
}

// The script decides this through its own variable; when it is missing or not a boolean, the
// answer is false.
bool FSMScripted::IsExclusive(int unused) const {
  GameValue value;
  return _vars.VarGet("_fsmexclusive", value) && value.GetType() == BOOL && value.GetBool();
}

// True means that this kind of machine can evaluate expressions, not that this one succeeded.
// Default options are used here, unlike the machine's own code, which runs with FSMEvalOptions.
bool FSMScripted::EvaluateInContext(GameValue& result, const char* expression) {
  GameState& state = GGameState();
  state.BeginContext(&_vars, false);
  result = state.Evaluate(expression, EvalOptions(), state.GetGlobalNamespace());
  state.EndContext();
  return true;
}

// Callers must have a context over _vars open and a type set; Update and ReEnterState see to both.
void FSMScripted::Execute(GameState& state, const FSMScriptedCode& code, const RStringCT& label) {
  if (code._text.IsEmpty()) return;
  state.ExecuteCompiled(code._text.CStr(), code._code, FSMEvalOptions(), state.GetGlobalNamespace(),
                        _type->GetFileName().CStr());
}

// Empty text holds, so a link without a condition is taken as soon as the search reaches it, and
// links sorted after it are not tried.
bool FSMScripted::Condition(GameState& state, const FSMScriptedCode& code, const RStringCT& label) {
  if (code._text.IsEmpty()) return true;
  return state.EvaluateCompiledBool(code._text.CStr(), code._code, FSMEvalOptions(), state.GetGlobalNamespace(),
                                    _type->GetFileName().CStr());
}

void FSMScripted::EnterCurrent(GameState& state) {
  if (_curState < 0 || _curState >= _type->GetStateCount()) return;
  Execute(state, _type->GetState(_curState)._init, RStringCT());
}

bool FSMScripted::Update(void* context) {
  // A machine without a description has nothing to run: it is finished.
  if (!_type) return true;
  // Still waiting for its description, the machine reports itself unfinished so that the owner
  // keeps stepping it.
  if (!_type->IsLoaded()) return false;
  // A finished machine and one not yet started both have state -1; this flag tells them apart.
  // Without it the lines below would start a finished machine again from its initial state.
  if (_finished) return true;
  // Held while the code runs, whatever the code does to the bank.
  Ref<FSMScriptedType> type = _type;
  if (_curState == kNoState) _curState = type->GetInitState();
  if (_curState < 0 || _curState >= type->GetStateCount()) {
    _curState = kNoState;
    _finished = true;
    return true;
  }
  GameState& state = GGameState();
  state.BeginContext(&_vars, false);
  SetContextVars(state, context);
  // The flag says that the current state's init code is still owed. A state reached through a link
  // does not need it, because its init runs at the end of the step that took the link.
  if (_initNeeded) {
    EnterCurrent(state);
    _initNeeded = false;
  }
  const FSMScriptedState& current = type->GetState(_curState);
  Execute(state, current._precondition, RStringCT());
  int taken = -1;
  // Each link's precondition runs just before its own condition and can prepare values for it. If
  // the second of three links holds, the first has run its precondition and condition, the second
  // also its action, and the third nothing.
  for (int i = 0; i < current._links.Size(); i++) {
    const FSMScriptedLink& link = current._links[i];
    Execute(state, link._precondition, link._preconditionLabel);
    if (!Condition(state, link._condition, link._conditionLabel)) continue;
    Execute(state, link._action, link._actionLabel);
    taken = i;
    break;
  }
  bool finished = false;
  if (taken >= 0) {
    const FSMScriptedLink& link = current._links[taken];
    const int target = link._to;
    // A link back to the same state changes no index and writes no trace, but the state's init
    // code below still runs again.
    if (target != _curState) {
      if (_debug) {
        ReportTraceMessage("DebugFSM: %d,%d \"%s\" condition: %d \"%s\"", GetId(), link._itemNo,
                           type->GetFSMName().CStr(), taken, link._conditionLabel.CStr());
      }
      _curState = target;
      if (target == kNoState) {
        finished = true;
        _finished = true;
      } else if (_debug) {
        const FSMScriptedState& next = type->GetState(target);
        ReportTraceMessage("DebugFSM: %d,%d \"%s\" state: %d \"%s\"", GetId(), next._itemNo,
                           type->GetFileName().CStr(), target, next._name.CStr());
      }
    }
    // The target's init runs in this same step, while its precondition and links wait for the next
    // Update, so one call makes at most one transition.
    if (!finished) EnterCurrent(state);
  }
  // Balances BeginContext above. Nothing between the two may return early, or the evaluator would
  // keep a context pointing at this machine's variables.
  state.EndContext();
  return finished;
}

// Runs the init code whether or not it is still owed, then clears the flag so that the next Update
// does not run it a second time.
void FSMScripted::ReEnterState(void* context) {
  if (!_type || !_type->IsLoaded()) return;
  if (_curState == kNoState) _curState = _type->GetInitState();
  GameState& state = GGameState();
  state.BeginContext(&_vars, false);
  SetContextVars(state, context);
  EnterCurrent(state);
  _initNeeded = false;
  state.EndContext();
}

LSError FSMScripted::Serialize(ParamArchive& ar) {
  if (LSError r = FSM::Serialize(ar)) return r;
  if (ar.IsSaving()) {
    RStringCT name;
    RStringCT id;
    if (_type) {
      if (!_type->IsLoaded()) _type->RequestDone();
      // A machine that has not started is saved as being in its initial state, which is why the
      // type must be loaded first. The separately saved "initNeeded" keeps track of whether the
      // init code is still to run.
      if (_curState == kNoState && !_finished) _curState = _type->GetInitState();
      name = _type->GetFileName();
      if (_curState >= 0 && _curState < _type->GetStateCount()) id = _type->GetState(_curState)._id;
    }
    if (LSError r = ar.SerializeStringDefCStr("name", name, 22, "")) return r;
    if (LSError r = ar.Serialize("curState", id, 0)) return r;
  } else if (ar.GetPass() == ParamArchive::PassFirst) {
    _context = GetLoadingContextObject();
    RStringCT name;
    if (LSError r = ar.SerializeStringDefCStr("name", name, 22, "")) return r;
    // The type comes before the state, because the saved identifier means something only within
    // that type's list of states.
    if (!name.IsEmpty()) _type = GetFSMScriptedTypeBank().FindOrCreate(name.CStr());
    if (_type && !_type->IsLoaded()) _type->RequestDone();
    RStringCT id;
    if (LSError r = ar.Serialize("curState", id, 0)) return r;
    _curState = kNoState;
    _finished = false;
    if (!id.IsEmpty()) {
      // An identifier that the description no longer has, or one saved without a usable type,
      // fails the load instead of silently starting the machine in some other state.
      _curState = _type ? _type->FindState(id.CStr()) : kNoState;
      if (_curState == kNoState) {
        LogMessage("Incompatible game FSMs in between Save and later Load.");
        return ar.OnError(LSStructure, "curState");
      }
    }
  }
  if (LSError r = ar.SerializeTime("timeOut", _timeOut, 0)) return r;
  if (LSError r = ar.SerializeBoolDef("initNeeded", _initNeeded, 1, false)) return r;
  void* params = ar.GetParams();
  // The variable map is serialized with the game state as the archive's parameter. The previous
  // parameter is put back before the result is returned, on failure too, so that objects
  // serialized afterwards find their own.
  ar.SetParams(&GGameState());
  const LSError result = ar.SerializeVariableMap("Vars", _vars.ChangeVariables(), 0);
  ar.SetParams(params);
  return result;
}
