/*
 * Runs line-based scripts: source text is split into lines and labels, compiled, and stepped
 * through by repeated calls until no line is left and no child script exists. Parsing reduces each
 * source form to one record with four optional parts (suspend time, wait, condition, statement),
 * so the run loop needs no knowledge of the prefix characters. Between calls a script is just a
 * line index, a clock, a wake-up time and its variable space, which is why it can pause at a line
 * and be saved there. One file-wide pointer names the script being run; it blocks nested runs and
 * tells the script commands whom to act on. Loading must come before running, and a restored save
 * counts as loaded because its lines come from the archive.
 */
#include "script/sequential/script.hpp"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/sequential/script_file_functions.hpp"
#include "script/sequential/script_line_reader.hpp"
#include "script/serialization/value_serialization.hpp"
#include "script/values/game_data_kinds.hpp"

namespace {

// The sequential script whose lines run now. Main thread only.
Script* gRunningScript = nullptr;

// Sequential scripts treat undefined variables as errors.
EvalOptions ScriptEvalOptions() {
  EvalOptions options;
  options.localOnly = false;
  options.allowUndefined = false;
  return options;
}

const char* SkipWhite(const char* p) {
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

RStringCT Trimmed(const char* text) {
  RStringCT result(text);
  TrimString(result);
  return result;
}

// Taking the array by reference keeps sizeof at 32; with a plain pointer it would be the pointer's
// size. The longest name for a non-negative index, "Item2147483647", needs 15 bytes with its
// terminator.
void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// An array of records as the sub-class `name` with "items" and one "Item%d" each. Loading adds
// the records one by one as their classes are found, at most `cap` of them.
template <class T>
LSError SerializeRecords(ParamArchive& ar, const char* name, AutoArray<T>& records, int cap) {
  ParamArchive child;
  if (ar.IsSaving()) {
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = records.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; result == LSOK && i < items; i++) {
      char itemName[32];
      ItemName(itemName, i);
      ParamArchive sub;
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      result = records[i].Serialize(sub);
      child.CloseSubclass(sub);
    }
    ar.CloseSubclass(child);
    return result;
  }
  // Records are read in the first pass only; a later pass must not clear and rebuild them. A
  // missing sub-class is no error and leaves the array empty.
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  records.Clear();
  if (!ar.OpenSubclass(name, child)) return LSOK;
  int items = 0;
  LSError result = child.Serialize("items", items, 0);
  // The count comes from the save, so it is checked before the loop relies on it. With a cap of
  // 1048576, a count of -1 or 1048577 ends in a structure error and no record is read.
  if (result == LSOK && (items < 0 || items > cap)) {
    result = child.OnError(LSStructure, "items");
    LogMessage("%s: Bad item count %d", ParamArchive::GetErrorContext().CStr(), items);
  }
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) {
      result = child.OnError(ParamArchive::NoEntryError(), itemName);
      break;
    }
    T record;
    result = record.Serialize(sub);
    // Closed before the result is looked at, so a failed record still leaves the archive at the
    // level of its parent. Records read before the failure stay in the array.
    child.CloseSubclass(sub);
    if (result == LSOK) records.Add(record);
  }
  ar.CloseSubclass(child);
  return result;
}

// A text always saved; a missing one loads empty.
LSError SerializeText(ParamArchive& ar, const char* name, RStringCT& text) {
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst && !ar.HasEntry(name)) {
    text = RStringCT();
    return LSOK;
  }
  return ar.Serialize(name, text, 0);
}

}  // namespace

// --- records ---

LSError ScriptLine::Serialize(ParamArchive& ar) {
  // A missing wait or condition means "true" and a missing suspend time "0"; an empty text (no
  // such part) differs from those defaults and is therefore written.
  if (LSError r = ar.SerializeStringDefCStr("waitUntil", _waitUntil, 0, "true")) return r;
  if (LSError r = ar.SerializeStringDefCStr("suspendUntil", _suspendUntil, 0, "0")) return r;
  if (LSError r = ar.SerializeStringDefCStr("condition", _condition, 0, "true")) return r;
  return SerializeText(ar, "statement", _statement);
}

LSError ScriptLabel::Serialize(ParamArchive& ar) {
  if (LSError r = ar.Serialize("name", _name, 0)) return r;
  return ar.Serialize("line", _line, 0);
}

// --- construction and loading ---

Script::Script(GameDataNamespace* ns) : _baseTime(now), _vars(true), _namespace(ns) {}

Script::Script(const char* fileName, const GameValue& argument, GameDataNamespace* ns, int maxLinesAtOnce)
    : _argument(argument), _baseTime(now), _vars(true), _namespace(ns), _maxLinesAtOnce(maxLinesAtOnce) {
  // A null file name is treated as an empty one. When the lookup finds nothing, the requested name
  // is kept for messages and the script is marked loaded, so LoadCompletion will not try to open
  // it.
  _name = GScriptFileFunctions->FindScript(RStringCT(fileName ? fileName : ""));
  // A script whose file is not there ends at its first run.
  if (_name.IsEmpty()) {
    _name = RStringCT(fileName ? fileName : "");
    _loaded = true;
  }
}

// Keeps GetRunning from handing out a destroyed script.
Script::~Script() {
  if (gRunningScript == this) gRunningScript = nullptr;
}

Script* Script::GetRunning() { return gRunningScript; }

void Script::LoadCompletion(GameState& state) {
  if (_loaded) return;
  QIFStreamB in;
  in.OpenBankOrFile(_name.CStr());
  if (in.fail()) {
    LogMessage("Script %s cannot be opened", _name.CStr());
    // Marked loaded even on failure: without lines the script then finishes at its next run,
    // whereas an unloaded one would answer "not finished" forever.
    _loaded = true;
    return;
  }
  LoadFromStream(state, in);
}

void Script::LoadFromStream(GameState& state, QIStream& in) {
  if (_loaded) return;
  _loaded = true;
  std::vector<char> buffer(kMaxLineLength + 1);
  for (;;) {
    buffer[0] = 0;
    ReadScriptLine(buffer.data(), static_cast<int>(buffer.size()), in);
    if (buffer[0] != 0) ParseLine(state, buffer.data());
    // Tested after parsing, so text that arrives together with the end of the stream is still
    // parsed.
    if (in.eof() || in.fail()) break;
  }
}

// Turns one source line into zero, one or two line records. Comments, blank lines and labels add
// none, so indices into the records are not line numbers of the source.
void Script::ParseLine(GameState& state, const char* source) {
  const char* text = SkipWhite(source);
  switch (text[0]) {
    case 0:
    case ';':
      return;
    case '#': {
      ScriptLabel& label = _labels.Append();
      label._name = Trimmed(text + 1);
      // The index the next added line will get. With three lines so far the label stores 3; a
      // label at the very end stores the line count, and jumping there ends the script.
      label._line = _lines.Size();
      return;
    }
    case '@':
      AddLine(state, text + 1, "", "", "");
      return;
    case '&':
      AddLine(state, "", text + 1, "", "");
      return;
    case '?': {
      const char* condition = SkipWhite(text + 1);
      // The first colon separates condition and statement, so a condition cannot contain one
      // itself, while the statement may.
      const char* colon = std::strchr(condition, ':');
      if (!colon) {
        LogMessage("Only one field in line \"%s\".", source);
        return;
      }
      const RStringCT conditionText(condition, static_cast<int>(colon - condition));
      AddLine(state, "", "", conditionText.CStr(), SkipWhite(colon + 1));
      return;
    }
    case '~': {
      // The statement must fit the delay buffer; a longer expression is refused whole, so that
      // no half delay is left behind.
      const char* expression = text + 1;
      const int length = static_cast<int>(std::strlen(expression));
      if (length > kMaxDelayExpression) {
        LogMessage("Script %s: delay expression of %d characters refused (at most %d): \"%.40s...\"", _name.CStr(),
                   length, kMaxDelayExpression, expression);
        return;
      }
      // The fixed text around the expression takes 22 characters, so the longest accepted
      // expression gives 22 + 233 = 255 and the terminator fills the 256th byte.
      char statement[kDelayBufferSize];
      std::snprintf(statement, sizeof(statement), "__waituntil = _time+(%s)", expression);
      // Two lines are needed because a line's suspend time is tested before its statement runs.
      // For "~2" at time 10 the first line stores 12 and moves on; the second holds the script
      // until its clock reaches 12. The parentheses keep an expression such as "a min b" together
      // as one operand.
      AddLine(state, "", "", "", statement);
      AddLine(state, "", "__waituntil", "", "");
      return;
    }
    default:
      AddLine(state, "", "", "", Trimmed(text).CStr());
      return;
  }
}

void Script::AddLine(GameState& state, const char* wait, const char* suspend, const char* condition,
                     const char* statement) {
  ScriptLine& line = _lines.Append();
  line._waitUntil = RStringCT(wait);
  line._suspendUntil = RStringCT(suspend);
  line._condition = RStringCT(condition);
  line._statement = RStringCT(statement);
  Compile(state, line);
}

// Compiles in a temporary variable space, not in the script's own. It clears the old code first,
// so it can also rebuild lines that came from a save.
void Script::Compile(GameState& state, ScriptLine& line) {
  GameVarSpace vars(state.GetLocalVariables(), false);
  state.BeginContext(&vars, false);
  auto expression = [&](const RStringCT& text, GameInstructionList& code) {
    code.Clear();
    if (text.IsEmpty()) return;
    SourceDoc doc{_name, text};
    SourceDocPos pos(doc);
    if (!state.Compile(doc, pos, code, _namespace)) state.ShowError();
    // The error is reset after each part, so a faulty text does not affect the compilation of the
    // parts and lines that follow.
    state.SetError(EvalOK);
  };
  expression(line._waitUntil, line._waitUntilCode);
  expression(line._suspendUntil, line._suspendUntilCode);
  expression(line._condition, line._conditionCode);
  line._statementCode.Clear();
  if (!line._statement.IsEmpty()) {
    SourceDoc doc{_name, line._statement};
    SourceDocPos pos(doc);
    state.CompileMultiple(doc, pos, line._statementCode, false, _namespace);
    state.SetError(EvalOK);
  }
  state.EndContext();
}

// --- running ---

void Script::AddChild(Script* child) {
  // A script is never its own child, since it would then wait for its own destruction. The link
  // does not keep the child alive.
  if (child && child != this) _children.Add(LLink<Script>(child));
}

// A child counts as alive while its object exists, even if its lines are done. The walk goes
// backwards because deleting an entry shifts only those already visited.
bool Script::ChildrenAlive() {
  for (int i = _children.Size() - 1; i >= 0; i--) {
    if (!_children[i].GetLink()) _children.Delete(i);
  }
  return _children.Size() > 0;
}

// Runs lines from the current one until a line has to wait, the line limit is reached or the lines
// end. Leaving at a suspend or wait keeps the index on that line, so its tests are evaluated again
// in a later run.
bool Script::RunLines() {
  GameState& state = GGameState();
  const EvalOptions options = ScriptEvalOptions();
  _vars.VarLocal("_this");
  _vars.VarSet("_this", _argument, true);
  const int limit = _maxLinesAtOnce < 1 ? kDefaultMaxLinesAtOnce : _maxLinesAtOnce;
  int count = 0;
  while (_currentLine >= 0 && _currentLine < _lines.Size()) {
    // Lines are never changed while the script runs, so the reference stays valid.
    const ScriptLine& line = _lines[_currentLine];
    const char* file = _name.CStr();
    if (!line._suspendUntil.IsEmpty()) {
      const GameValue until =
          state.EvaluateCompiled(line._suspendUntil.CStr(), line._suspendUntilCode, options, _namespace, file);
      // A result that is not a number counts as time 0, which does not hold back a script whose
      // clock is at 0 or later.
      _suspendedUntil = until.GetType() == SCALAR ? until.GetScalar() : 0.0f;
      if (_suspendedUntil > _time) break;
    }
    if (!line._waitUntil.IsEmpty() &&
        !state.EvaluateCompiledBool(line._waitUntil.CStr(), line._waitUntilCode, options, _namespace, file)) {
      break;
    }
    // Advanced before the condition and statement run, because "goto" and "exit" set the index
    // themselves; advancing afterwards would skip the label's first line.
    _currentLine++;
    const bool run = line._condition.IsEmpty() ||
                     state.EvaluateCompiledBool(line._condition.CStr(), line._conditionCode, options, _namespace, file);
    if (run && !line._statement.IsEmpty()) {
      state.ExecuteCompiled(line._statement.CStr(), line._statementCode, options, _namespace, file);
      GameValue time;
      // The clock is read back after each statement, so the next line's suspend test already sees
      // a changed "_time".
      if (_vars.VarGet("_time", time) && time.GetType() == SCALAR) _time = time.GetScalar();
    }
    // Lines whose condition was false count too. A loop that never waits thus gives control back
    // after 100 lines by default and continues from there at the next call.
    if (++count >= limit) break;
  }
  return _currentLine >= _lines.Size() && !ChildrenAlive();
}

bool Script::SimulateWithClock(bool worldClock) {
  if (!_loaded) return false;
  if (_currentLine >= _lines.Size()) return !ChildrenAlive();
  // A statement that leads to another script's run gets "not finished" here, and that script's
  // lines stay untouched until a later call.
  if (gRunningScript) return false;
  if (worldClock) _time = now - _baseTime;
  // While suspended, no context is opened and nothing is evaluated.
  if (_time < _suspendedUntil) return false;
  GameState& state = GGameState();
  // Held while the lines run: a statement may drop the scheduler's reference.
  Ref<Script> hold(this);
  gRunningScript = this;
  state.BeginContext(&_vars, false);
  _vars.VarLocal("_time");
  _vars.VarSet("_time", GameValue(_time), false);
  const bool finished = RunLines();
  GameValue time;
  if (_vars.VarGet("_time", time) && time.GetType() == SCALAR) _time = time.GetScalar();
  // A script that set "_time" moves its own clock: now - base equals its time again.
  _baseTime = now - _time;
  state.EndContext();
  gRunningScript = nullptr;
  return finished;
}

bool Script::Simulate() { return SimulateWithClock(true); }

bool Script::SimulateStep(float step) {
  const bool finished = SimulateWithClock(false);
  // The own clock advances after every call, whether lines ran or not.
  _time += step;
  return finished;
}

void Script::Terminate() {
  // Children may already be gone, in which case their link is null and they are passed over.
  for (LLink<Script>& child : _children) {
    if (Script* script = child.GetLink()) script->Terminate();
  }
  for (const ScriptLabel& label : _labels) {
    if (CompareNoCase(label._name.CStr(), "exit") != 0) continue;
    _currentLine = label._line;
    // The limit is lifted, but not removed: an exit section that loops without waiting would
    // otherwise never give control back.
    const int kept = _maxLinesAtOnce;
    _maxLinesAtOnce = kMaxExitLines;
    Simulate();
    _maxLinesAtOnce = kept;
    break;
  }
  // Whatever the exit section left undone is dropped, and the script is at its end even without an
  // "exit" label.
  _currentLine = _lines.Size();
}

// If a label name occurs twice, the first one in the file wins.
void Script::Goto(const char* name) {
  for (const ScriptLabel& label : _labels) {
    if (CompareNoCase(label._name.CStr(), name) == 0) {
      _currentLine = label._line;
      return;
    }
  }
  _currentLine = _lines.Size();
}

// --- saving ---

LSError Script::Serialize(ParamArchive& ar) {
  GameState& state = GGameState();
  const bool firstPass = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (firstPass) {
    _namespace = state.GetGlobalNamespace();
    // The lines come from the save, so a later LoadCompletion must not read the file and add them
    // again.
    _loaded = true;
  }
  if (LSError r = SerializeValue(ar, "argument", _argument)) return r;
  if (LSError r = ar.SerializeTime("baseTime", _baseTime, 0)) return r;
  if (LSError r = ar.Serialize("currentLine", _currentLine, 0)) return r;
  if (LSError r = SerializeRecords(ar, "Lines", _lines, kMaxSavedLines)) return r;
  if (LSError r = SerializeRecords(ar, "Labels", _labels, kMaxSavedLines)) return r;
  if (LSError r = ar.SerializeVariableMap("Vars", _vars.ChangeVariables(), 0)) return r;
  // The variables have to be read before this point, as the fallback takes the clock from them.
  if (ar.IsLoading() && !ar.HasEntry("time")) {
    // Older saves keep the clock only in the "_time" local.
    GameValue time;
    if (firstPass && _vars.VarGet("_time", time) && time.GetType() == SCALAR) _time = time.GetScalar();
  } else if (LSError r = ar.Serialize("time", _time, 0)) {
    return r;
  }
  if (LSError r = ar.SerializeFloatDef("suspendedUntil", _suspendedUntil, 0, -FLT_MAX)) return r;
  // A missing entry loads as -1, which RunLines replaces with the default limit because it is
  // below 1.
  if (LSError r = ar.SerializeIntDef("maxLinesAtOnce", _maxLinesAtOnce, 0, -1)) return r;
  if (LSError r = ar.Serialize("Name", _name, 0)) return r;
  if (firstPass) {
    // Saved indices are brought into range before anything uses them. With 10 lines, a current
    // line of 50 becomes 10, which is the end, and a label at -3 also becomes 10, so jumping to it
    // ends the script.
    if (_currentLine < 0) _currentLine = 0;
    if (_currentLine > _lines.Size()) _currentLine = _lines.Size();
    for (ScriptLabel& label : _labels) {
      if (label._line < 0 || label._line > _lines.Size()) label._line = _lines.Size();
    }
    // Only texts are saved, so the code is rebuilt here, after the name and the namespace that
    // compilation uses are set.
    for (ScriptLine& line : _lines) Compile(state, line);
  }
  return LSOK;
}

// --- commands ---

namespace {

// Outside a running sequential script the command does nothing. Inside one, only the line index
// changes: the rest of the current statement still runs before the jump takes effect.
GameValue& FuncGoto(GameValue& result, GameState& state, const GameValue& label) {
  if (Script* script = Script::GetRunning()) script->Goto(label.GetString().CStr());
  result = GameValue(new GameDataNothing());
  return result;
}

GameValue& NularExit(GameValue& result, GameState& state) {
  if (Script* script = Script::GetRunning()) script->Exit();
  result = GameValue(new GameDataNothing());
  return result;
}

}  // namespace

// Both commands look up the running script when they are executed, so one registration serves
// every script.
void RegisterSequentialScriptCommands(GameState& state) {
  state.NewFunction(FunctionCommandRecord(NOTHING, "goto", FuncGoto, STRING, "label",
                                          "Only in scripts: go to given label. Note: the string argument is used "
                                          "here. Be sure to use double quotes around the label name in goto.",
                                          "goto \"Loop\"", "", "1.00", "", "Default"));
  state.NewNular(NularCommandRecord(NOTHING, "exit", NularExit, "Exits the script.", "exit", "", "1.00", "", "Default"));
}
