#pragma once

// The instruction set of compiled script code: a flat list for a stack machine, run by the
// virtual machine through call-stack items against the value stack of a VMContext.
//
//   kind            fields               stack change   effect
//   const           value                +1             pushes the constant
//   variable        lower-case name      +1             pushes the name's value (locals, the
//                                                       namespace, a nular, the full lookup)
//   operator        operator entry       -1             pops right and left, pushes the result
//   function        function entry        0             replaces the argument by the result
//   array           element count N      1 - N          pops N values, pushes their array
//   assignment      name, local flag     -1             pops the value into the variable
//   new expression  none                 -(values above the frame bottom)
//                                                       starts a statement: drops the previous
//                                                       statement's value
//
// Every instruction works relative to the stack bottom of the innermost call-stack item; values
// below belong to enclosing frames. Instructions are immutable after compiling and shared by
// counted references, so one list may run in any number of frames at once.
//
// Thread affinity: main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "script/evaluator/source_doc.hpp"
#include "script/values/script_ref_count.hpp"

class GameState;
class VMContext;

class GameInstruction : public ScriptRefCount {
public:
  // Which of the seven kinds an instruction is, so that the virtual machine runs the common
  // kinds without a virtual call (kOther: only through Execute).
  enum Kind : uint8_t { kOther, kConst, kVariable, kOperator, kFunction, kArray, kAssignment, kNewExpression };

  // `stackChange` is what GetStackChange answers, kept beside the virtual so that the virtual
  // machine reads it without a call; a new-expression instruction passes `newStatement`, and
  // its change (minus the values above the frame bottom) is worked out where it runs.
  GameInstruction(const SourceDocPos& pos, int stackChange, bool newStatement = false, Kind kind = kOther)
      : _pos(pos), _stackChange(stackChange), _newStatement(newStatement), _kind(kind) {}
  ~GameInstruction() override = default;

  // Performs the instruction; true when an error was recorded and the run must stop.
  virtual bool Execute(GameState& state, VMContext& context) const = 0;
  virtual int GetStackChange(const VMContext& context) const { return _stackChange; }
  virtual bool IsNewStatement() const { return _newStatement; }
  virtual RStringCT GetDebugText() const = 0;

  SourceDocPos _pos;
  const int32_t _stackChange;
  const bool _newStatement;
  const Kind _kind;
  // The kinds of the instructions after this one in its list, as the virtual machine reads
  // them once (0 until then): an instruction belongs to the one list it was compiled into, so
  // what follows it never changes.
  mutable uint8_t _shape = 0;
};

using GameInstructionList = AutoArray<Ref<const GameInstruction>>;
