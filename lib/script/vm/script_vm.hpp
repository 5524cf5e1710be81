#pragma once

// ScriptVM: a script scheduled by the world, run in time slices over many frames until it
// finishes. Built from a file (read through the preprocessor at load completion) or from a
// code value (the "spawn" command). The argument reaches the script as "_this".
//
// File names come from scripts, missions and servers: they go through the script path rule
// (IsValidScriptPath: relative, no "..", no drive letter), so a script cannot open files
// outside the game's folders.
//
// Links (LLink<ScriptVM>) read null once the VM is gone. Its debugger face (IDebugScript) counts
// through the VM's own reference count, and deleting through the face deletes the VM.
//
// Thread affinity: main thread only.

#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "script/debugger/debug_script.hpp"
#include "script/evaluator/game_var_space.hpp"
#include "script/vm/vm_context.hpp"

class GameDataCode;
class GameState;

// True for a relative script path without "..", without a drive letter and not starting with
// a separator. Logs "Invalid path (only relative paths supported): '%s'" when it refuses.
bool IsValidScriptPath(const char* name);

class ScriptVM : public RemoveLLinks, public IDebugScript {
public:
  // From a file: undefined variables are errors (allowUndefined off).
  ScriptVM(const char* fileName, GameDataNamespace* ns);
  // From a file with an argument: undefined variables read as nil.
  ScriptVM(const char* fileName, const GameValue& argument, GameDataNamespace* ns);
  // From a code value: loaded at once.
  ScriptVM(GameState& state, GameDataCode* code, const GameValue& argument, GameDataNamespace* ns);
  // An empty, loaded VM for a save to be loaded into (Serialize).
  ScriptVM();
  ~ScriptVM() override;

  // Reads and compiles the file (once); nothing when already loaded.
  void LoadCompletion(GameState& state);
  // Runs for at most `budget` seconds, stopping at a statement start; true when finished.
  bool Simulate(GameState& state, float budget);
  // The same with any interrupt test (step counts for deterministic tests and fuzzing).
  bool Simulate(GameState& state, IEvalInterrupt& interrupt);
  // The script name, else the file name, else "<spawn>".
  RStringCT GetDisplayName() const;
  bool IsLoaded() const { return _loaded; }
  // "Context", "Argument" and "loaded"; loading takes the game state's current global
  // namespace as the VM's namespace.
  LSError Serialize(ParamArchive& ar);

  // The debugger face: the three state queries answer true, the requests do nothing.
  int DebugAddRef() override { return AddRef(); }
  int DebugRelease() override { return Release(); }
  bool IsAttached() const override { return true; }
  bool IsEntered() const override { return true; }
  bool IsRunning() const override { return true; }
  void AttachScript() override {}
  void EnterScript() override {}
  void RunScript(bool) override {}

  VMContext _context;
  Ref<GameDataNamespace> _namespace;
  GameValue _argument;
  bool _loaded = false;

private:
  GameDataNamespace* ResolveNamespace(GameState& state) const;
  void StartFile(const char* fileName);
};
