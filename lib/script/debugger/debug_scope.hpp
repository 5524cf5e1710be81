#pragma once

// IDebugScope: the face one frame of a running script (a call-stack item) shows to the script
// debugger: its name, the variables it sees, an expression evaluated among them, its source
// position and the frame below it.
//
// Variables are handed out as pointers into the script's own tables: they stay valid only
// until the script runs again or its frame goes. Plain virtual interface; the script types are
// only named.
// Thread affinity: main thread only.

class GameValue;
class GameVariable;

class IDebugScope {
public:
  virtual ~IDebugScope() = default;

  // The frame's name as the debugger lists it.
  virtual const char* GetName() const = 0;
  // The variables the frame sees: its own and those of every enclosing space.
  virtual int NVariables() const = 0;
  // Copies up to `capacity` of those variables into `storage`, the frame's own first, then
  // each enclosing space in turn; the number copied.
  virtual int GetVariables(const GameVariable** storage, int capacity) const = 0;
  // Evaluates `expression` with the frame's variables as its locals. False, and `result`
  // nil, when it gives no value (an error, nothing, or no expression).
  virtual bool EvaluateExpression(const char* expression, GameValue& result) = 0;
  // The source file (cut to `fileSize` - 1 characters, always terminated) and line; an empty
  // name and line 0 when the frame has no position.
  virtual void GetDocumentPos(char* file, int fileSize, int& line) const = 0;
  // The frame below, or null for the first.
  virtual IDebugScope* GetParent() const = 0;
};
