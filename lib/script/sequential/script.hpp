#pragma once

// Sequential scripts: the line-based script form. Every line of the file is a statement, a
// label ("#name"), a comment (";"), a wait ("@condition"), a suspend-until time ("&time"), a
// conditional statement ("?condition : statement") or a delay ("~seconds", which becomes a
// statement storing the wake-up time in "__waituntil" and a line suspended until then).
//
// Each line is compiled once when the file is read and evaluated through the evaluation entry
// points for compiled code, never on a VM call stack, so waiting happens between lines. The
// script's clock runs in seconds of world time (`now`) since its base time and is visible as
// "_time"; a statement that sets "_time" moves the script's own clock. Undefined variables are
// errors here.
//
// The scheduler calls LoadCompletion once and then Simulate every frame until it answers true;
// only one sequential script runs at a time (the running script, which "goto" and "exit" act
// on). Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/io/lserror.hpp"
#include "core/math/time_values.hpp"
#include "core/strings/rstring.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/vm/game_instruction.hpp"

class GameState;
class ParamArchive;
class QIStream;

// One line that does something. Empty texts mean "none" and leave empty code.
struct ScriptLine {
  RStringCT _waitUntil;
  GameInstructionList _waitUntilCode;
  RStringCT _suspendUntil;
  GameInstructionList _suspendUntilCode;
  RStringCT _condition;
  GameInstructionList _conditionCode;
  RStringCT _statement;
  GameInstructionList _statementCode;

  // "waitUntil", "suspendUntil", "condition", "statement"; code is rebuilt from the texts.
  LSError Serialize(ParamArchive& ar);
};

// A label and the index of the line that follows it.
struct ScriptLabel {
  RStringCT _name;
  int32_t _line = 0;

  LSError Serialize(ParamArchive& ar);
};

class Script : public RemoveLLinks {
public:
  // Longest source line kept (longer ones are cut).
  static constexpr int kMaxLineLength = 4095;
  // The delay statement is formed in a buffer of this size...
  static constexpr int kDelayBufferSize = 256;
  // ...so the expression of a "~" line may have at most this many characters.
  static constexpr int kMaxDelayExpression = 233;
  static constexpr int kDefaultMaxLinesAtOnce = 100;
  // Lines Terminate runs of the "exit" section at most.
  static constexpr int kMaxExitLines = 100000;
  // Lines and labels a saved script may hold.
  static constexpr int kMaxSavedLines = 1 << 20;

  // Resolves the file through GScriptFileFunctions; a file that is not found gives a loaded
  // script without lines, which finishes at its first run.
  Script(const char* fileName, const GameValue& argument, GameDataNamespace* ns,
         int maxLinesAtOnce = kDefaultMaxLinesAtOnce);
  // An empty script, for a save or a stream to be loaded into, running in `ns`.
  explicit Script(GameDataNamespace* ns = nullptr);
  ~Script() override;

  // Reads and compiles the file (once; later calls do nothing).
  void LoadCompletion(GameState& state);
  // Reads and compiles script text from a stream (the loader's parsing step).
  void LoadFromStream(GameState& state, QIStream& in);

  // One scheduler run against the world clock; true when finished.
  bool Simulate();
  // The same with the script's own clock advanced by `step` seconds after the call.
  bool SimulateStep(float step);
  // Ends the script: children first, then the "exit" label's lines (without line limit).
  void Terminate();
  // Moves to the label (ignoring case); an unknown label ends the script.
  void Goto(const char* label);
  // Moves past the last line.
  void Exit() { _currentLine = _lines.Size(); }
  bool IsFinished() const { return _loaded && _currentLine >= _lines.Size(); }
  // A script started from this one: this one is not finished before it.
  void AddChild(Script* child);

  LSError Serialize(ParamArchive& ar);

  const RStringCT& GetName() const { return _name; }
  float GetTime() const { return _time; }
  int GetCurrentLine() const { return _currentLine; }
  int GetLineCount() const { return _lines.Size(); }
  const ScriptLine& GetLine(int index) const { return _lines[index]; }
  int GetLabelCount() const { return _labels.Size(); }
  const ScriptLabel& GetLabel(int index) const { return _labels[index]; }
  bool IsLoaded() const { return _loaded; }
  GameVarSpace& GetVars() { return _vars; }

  // The script whose lines run at the moment, or null.
  static Script* GetRunning();

private:
  bool SimulateWithClock(bool worldClock);
  bool RunLines();
  bool ChildrenAlive();
  void ParseLine(GameState& state, const char* text);
  void AddLine(GameState& state, const char* wait, const char* suspend, const char* condition, const char* statement);
  void Compile(GameState& state, ScriptLine& line);

  GameValue _argument;
  Time _baseTime;
  int32_t _currentLine = 0;
  AutoArray<ScriptLine> _lines;
  AutoArray<ScriptLabel> _labels;
  GameVarSpace _vars;
  Ref<GameDataNamespace> _namespace;
  float _time = 0.0f;
  float _suspendedUntil = 0.0f;
  int32_t _maxLinesAtOnce = kDefaultMaxLinesAtOnce;
  RStringCT _name;
  bool _loaded = false;
  AutoArray<LLink<Script>> _children;
};

// Registers "goto" and "exit" (GameState::Init calls it).
void RegisterSequentialScriptCommands(GameState& state);
