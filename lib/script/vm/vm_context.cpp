#include "script/vm/vm_context.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/high_res_timer.hpp"
#include "script/commands/core_command_utils.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/game_instructions.hpp"

EvalTimeInterrupt::EvalTimeInterrupt(float limit) : _limit(limit), _start(HighResTimer::GetTicks()) {}

bool EvalTimeInterrupt::ShouldInterrupt() { return HighResTimer::SecondsSince(_start) >= _limit; }

void GameValueStack::DropSeveral(int size) {
  for (int i = size; i < n_; i++) data_[i].~GameValue();
  n_ = size;
}

inline void CallStackArray::DropLast() {
  n_--;
  data_[n_].~Ref<CallStackItem>();
}

inline void CallStackArray::AddFastItem(CallStackItem* item) {
  new (data_ + n_) Ref<CallStackItem>(item);
  n_++;
}

// A popped data item kept for reuse, and its next use (PushDataItem, PopItem).
inline void CallStackItemData::Recycle() {
  _list = nullptr;
  _code.Free();
  _scopeName.Free();
  _vars.ClearForWait();
}

inline void CallStackItemData::Reuse(CallStackItem* parent, GameVarSpace* parentVars, int stackBottom,
                                     bool serializationCheck, GameData* code, bool keepName) {
  _parent = parent;
  if (!keepName || parentVars != _vars.GetParent()) _vars.EndWait();
  _vars.SetParent(parentVars);
  _vars._serializationCheck = serializationCheck;
  _stackBottom = stackBottom;
  _stackLast = stackBottom + 1;
  // Recycle left the reference empty.
  _code = Ref<GameData>(code);
  _ip = 0;
  _list = CodeListOf(code);
}

VMContext::VMContext(bool serializationCheck) : _serializationCheck(serializationCheck) {
  _callStack.Reserve(8);
  _stack.Reserve(16);
}

VMContext::~VMContext() {
  ClearCallStack();
  while (_spareCount > 0) _spareItems[--_spareCount]->Release();
}

void VMContext::KeepLastPosition() {
  if (_lastExecuted) {
    _lastKept = _lastExecuted;
    _lastExecuted = nullptr;
  }
}

void VMContext::StoreLastPosition() {
  KeepLastPosition();
  if (_lastKept) {
    _lastInstruction = _lastKept->_pos;
    _lastKept.Free();
  }
}

void VMContext::ClearCallStack() {
  KeepLastPosition();
  // Innermost first: an item's space has the item below as parent.
  while (_callStack.Size() > 0) _callStack.Delete(_callStack.Size() - 1);
}

void VMContext::Push(CallStackItem* item) { _callStack.Add(Ref<CallStackItem>(item)); }

CallStackItemData* VMContext::PushDataItem(CallStackItem* parent, GameVarSpace* parentVars, GameData* code,
                                           int stackBottom, bool settingName) {
  return PushData(parent, parentVars, code, stackBottom, settingName);
}

inline CallStackItemData* VMContext::PushData(CallStackItem* parent, GameVarSpace* parentVars, GameData* code,
                                              int stackBottom, bool settingName) {
  CallStackItemData* item;
  if (_spareCount > 0) {
    item = _spareItems[--_spareCount];
    item->Reuse(parent, parentVars, stackBottom, _serializationCheck, code, settingName);
    // The spare's reference becomes the call stack's.
    if (_callStack.Size() < _callStack.MaxSize()) {
      _callStack.AddFastItem(item);
    } else {
      _callStack.Add(Ref<CallStackItem>(item));
    }
    item->Release();
  } else {
    item = new CallStackItemData(parent, parentVars, stackBottom, _serializationCheck, code);
    _callStack.Add(Ref<CallStackItem>(item));
  }
  return item;
}

CallStackItem* VMContext::TopItem() const {
  return _callStack.Size() > 0 ? _callStack[_callStack.Size() - 1].GetRef() : nullptr;
}

int VMContext::StackBottom() const {
  const CallStackItem* top = TopItem();
  return top ? top->_stackBottom : 0;
}

void VMContext::Break(bool breakOut, const GameValue& value, const RStringCT& scope) {
  _breakOut = breakOut;
  _break = true;
  _breakScope = scope;
  _breakValue = value;
}

bool VMContext::SetScopeName(const RStringCT& name) {
  CallStackItem* top = TopItem();
  if (!top) return true;
  if (top->_scopeName.IsEmpty()) {
    top->_scopeName = name;
    return true;
  }
  return CompareNoCase(top->_scopeName.CStr(), name.CStr()) == 0;
}

void VMContext::DisableSerialization() {
  _serializationCheck = false;
  for (Ref<CallStackItem>& item : _callStack) item->_vars._serializationCheck = false;
}

void VMContext::Throw(const GameValue& value) {
  _exceptionThrown = true;
  _exceptionValue = value;
}

RStringCT VMContext::GetDisplayName() const { return _scriptName.IsEmpty() ? _doc._fileName : _scriptName; }

namespace {
// Closes the innermost context this run opened: reports its error and ends it, handing the
// error on when asked (STACK OVERFLOW always). A run that opened every context itself (a
// scheduled script, level -1) keeps the errors of its outermost one, STACK OVERFLOW too:
// whatever context is current when it runs is not its caller's.
void CloseContext(GameState& state, int& opened, int level, bool passError) {
  state.ShowError();
  if (level < 0 && opened == 0) {
    state.EndContextKeepingErrors();
  } else {
    state.EndContext(passError);
  }
  opened--;
}
}  // namespace

// Closes every evaluation context this run opened above `level`. When an error stops the run,
// `passError` hands it on from context to context, so that the caller's context holds it (it
// is reported once, where it happened).
void VMContext::CloseContexts(GameState& state, int& opened, int level, bool passError) {
  while (opened > level) CloseContext(state, opened, level, passError);
  if (passError && level >= 0 && state.GetErrorCode() != EvalOK) state.GetContext()._errorStopped = true;
}

namespace {
// A run that reaches a limit of the machine stops with STACK OVERFLOW, also when a command
// recorded an error before (that one is reported first).
void RaiseStackOverflow(GameState& state) {
  if (state.GetErrorCode() != EvalOK) {
    state.ShowError();
    state.SetError(EvalOK);
  }
  state.SetError(EvalStackOverflow);
}

// An error that stopped a run nested in a command or an item (code run in a machine of its
// own, handed on to the current context) stops this run too, as it would have inline;
// STACK OVERFLOW always does.
bool StoppedInNestedRun(GameState& state) {
  const EvalError error = state.GetErrorCode();
  return error == EvalStackOverflow || (error != EvalOK && state.GetContext()._errorStopped);
}
}  // namespace

namespace {
// What ExecuteInstruction did: kShrank, kPushed and kStatement, the instruction changed only
// the value stack (no command ran, so no error, item, break or exception can have come of it),
// taking values away or replacing them (kShrank), pushing one (kPushed) or, as a new statement,
// taking the last statement's value away (kStatement, where a run may suspend), or it did the
// work of the next instruction too, which counts as executed (kFused), or of the next two
// or three (kFused2, kFused3; the value stack never grows by more than one value then); kRan,
// it ran in full or called a command; kStop, an error was recorded and the run must stop.
// kCalled: a "call" pushed the data item of its code, which the run loop runs next (nothing else
// can have come of it).
// kCalledFused: the same, for a "call" whose code a variable pushed just before, which counts as
// executed too.
enum class Executed { kShrank, kPushed, kStatement, kFused, kFused2, kFused3, kFused4, kCalled, kCalledFused, kRan, kStop };
// The run loop takes the number of instructions a fused kind did from its place.
static_assert(static_cast<int>(Executed::kFused2) == static_cast<int>(Executed::kFused) + 1 &&
              static_cast<int>(Executed::kFused3) == static_cast<int>(Executed::kFused) + 2 &&
              static_cast<int>(Executed::kFused4) == static_cast<int>(Executed::kFused) + 3);

// The two shared bool values (false, true) and the shared nothing value, taken once.
const GameValue* const gBools = new GameValue[2]{GameValue(false), GameValue(true)};
const GameValue* const gNothing = &SharedNothingValue();

// Replaces `left`, a number, by the result of a number operator with the right operand b (a
// is left's number): what the operator's handler gives. A number that only the value stack
// holds takes the result in place.
// The number of an arithmetic operation (kMultiply, kAdd or kSubtract).
inline float ScalarArithmetic(ScalarOperation operation, float a, float b) {
  if (operation == ScalarOperation::kAdd) return a + b;
  return operation == ScalarOperation::kMultiply ? a * b : a - b;
}

// The truth of a comparison (an operation after kSubtract).
inline bool ScalarComparison(ScalarOperation operation, float a, float b) {
  switch (operation) {
    case ScalarOperation::kGreaterEqual:
      return a >= b;
    case ScalarOperation::kLessEqual:
      return a <= b;
    case ScalarOperation::kGreater:
      return a > b;
    case ScalarOperation::kLess:
      return a < b;
    case ScalarOperation::kEqual:
      return a == b;
    default:
      return a != b;
  }
}

inline void ScalarResult(ScalarOperation operation, GameValue& left, float a, float b) {
  if (operation > ScalarOperation::kSubtract) {
    left = gBools[ScalarComparison(operation, a, b)];
    return;
  }
  const float number = ScalarArithmetic(operation, a, b);
  GameData* data = left.GetData();
  if (data->RefCounter() == 1) {
    static_cast<GameDataScalar*>(data)->_value = number;
  } else {
    left = GameValue(new GameDataScalar(number));
  }
}

// The variable an assignment's own fast path changes, when it applies (a local the chain has,
// found through the instruction's cache; the value stack must hold the one value), with the
// space it was looked up from; else null.
__attribute__((always_inline)) inline GameVariable* CachedAssignmentTarget(const GameInstructionAssignment* assignment, GameState& state,
                                            const VMContext& context, GameVarSpace*& local) {
  if (!assignment->_localName || assignment->_local || context._localOnly || state.IsCheckOnly() ||
      !state.GetGlobalNamespace()) {
    return nullptr;
  }
  local = state.GetLocalVariables();
  if (!local) return nullptr;
  return local->Find(assignment->_name, assignment->_hash, assignment->_cache);
}

// The number a value holds when it is a plain number, else null.
inline const GameDataScalar* PlainScalar(const GameValue& value) {
  const GameData* data = value.GetData();
  if (!data || data->ConstructedSimpleType() != &GTypeScalar) return nullptr;
  return static_cast<const GameDataScalar*>(data);
}

// What GameInstruction::_shape records of the instructions after an instruction: kShapeKnown
// once read; kShapeOperand, the next pushes a constant or a name and the one after it is an
// operator (FuseScalarOperator), and kShapeAssign, an assignment follows those two; kShapeSet,
// the next two push constants or names, then come a literal of two elements and an operator
// (FuseArraySet); kShapeNextAssign, the next is an assignment; kShapeNextOperator, the next is
// an operator; kShapeConstOperator, the next is a constant and the one after it an operator.
enum : uint8_t {
  kShapeKnown = 1,
  kShapeOperand = 2,
  kShapeAssign = 4,
  kShapeSet = 8,
  kShapeNextAssign = 16,
  kShapeNextOperator = 32,
  kShapeConstOperator = 64,
};

inline bool IsKind(const Ref<const GameInstruction>* list, int at, GameInstruction::Kind kind) {
  return list[at] && list[at]->_kind == kind;
}

inline bool IsOperand(const Ref<const GameInstruction>* list, int at) {
  return list[at] && (list[at]->_kind == GameInstruction::kConst || list[at]->_kind == GameInstruction::kVariable);
}

// The shape of the instructions after list[pc - 1] in a list of `end`.
__attribute__((noinline)) uint8_t ShapeAfter(const Ref<const GameInstruction>* list, int pc, int end) {
  uint8_t shape = kShapeKnown;
  if (pc < end && IsKind(list, pc, GameInstruction::kAssignment)) shape |= kShapeNextAssign;
  if (pc < end && IsKind(list, pc, GameInstruction::kOperator)) shape |= kShapeNextOperator;
  if (pc + 1 < end && IsKind(list, pc, GameInstruction::kConst) && IsKind(list, pc + 1, GameInstruction::kOperator)) {
    shape |= kShapeConstOperator;
  }
  if (pc + 1 < end && IsOperand(list, pc) && IsKind(list, pc + 1, GameInstruction::kOperator)) {
    shape |= kShapeOperand;
    if (pc + 2 < end && IsKind(list, pc + 2, GameInstruction::kAssignment)) shape |= kShapeAssign;
  }
  if (pc + 3 < end && IsOperand(list, pc) && IsOperand(list, pc + 1) && IsKind(list, pc + 2, GameInstruction::kArray) &&
      static_cast<const GameInstructionArray*>(list[pc + 2].GetRef())->_size == 2 &&
      IsKind(list, pc + 3, GameInstruction::kOperator)) {
    shape |= kShapeSet;
  }
  return shape;
}

// The shape after `instruction`, the instruction list[pc - 1] of a list of `end` (read once);
// 0 (nothing to fuse) for an instruction run outside a list the run loop knows.
__attribute__((always_inline)) inline uint8_t ShapeOf(const GameInstruction* instruction,
                                                      const Ref<const GameInstruction>* list, int pc, int end) {
  const uint8_t shape = instruction->_shape;
  if (shape != 0 || !list || pc < 1 || pc > end || list[pc - 1].GetRef() != instruction) return shape;
  return instruction->_shape = ShapeAfter(list, pc, end);
}

// "_x op c" and "_x op _y": the local variable `var` (found in `local`) about to be pushed holds
// a number, and the next two instructions push another number (a constant or a local that the
// chain has) and apply the number operator that the operator's cache holds for two numbers.
// The three are done at once, as the operator's own fast path does them, without the operands
// passing through the value stack: kFused2 with the result pushed; kFused3 when the instruction
// after them assigns the result to the same variable, the only holder of its number, which takes
// the result in place (what the operator and the assignment do together). Anything else
// changes nothing and answers kRan, and the variable is pushed as usual.
__attribute__((always_inline)) inline Executed FuseScalarOperator(const GameInstructionVariable* variable, GameVariable* var, GameVarSpace* local,
                                   GameState& state, VMContext& context, int bottom,
                                   const Ref<const GameInstruction>* list, int pc, int end, uint8_t shape) {
  // The caller checked the shape (kShapeOperand): a push and an operator follow.
  const GameDataScalar* left = PlainScalar(var->_value);
  if (!left || pc + 1 >= end) return Executed::kRan;
  const GameInstruction* second = list[pc].GetRef();
  const GameInstruction* third = list[pc + 1].GetRef();
  GameValueStack& stack = context._stack;
  const int count = stack.Size();
  // The operands would have taken two slots: no overflow may be skipped.
  if (count < bottom || count + 2 > VMContext::kMaxValueStack) return Executed::kRan;
  // The operator first: its cache answers most instructions that cannot be fused.
  const auto* op = static_cast<const GameInstructionOperator*>(third);
  const OverloadCache& cache = op->_cache;
  const ScalarOperation operation = cache.scalar;
  if (cache.index < 0 || operation == ScalarOperation::kNone || cache.left != &GTypeScalar ||
      cache.right != &GTypeScalar) {
    return Executed::kRan;
  }
  const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
  if (cache.overloads != overloads.Data() || cache.count != overloads.Size()) return Executed::kRan;
  const GameDataScalar* right;
  if (second->_kind == GameInstruction::kConst) {
    right = PlainScalar(static_cast<const GameInstructionConst*>(second)->_value);
  } else {
    const auto* variable = static_cast<const GameInstructionVariable*>(second);
    if (!variable->_localName) return Executed::kRan;
    const GameVariable* other = local->Find(variable->_name, variable->_hash, variable->_cache);
    if (!other) return Executed::kRan;
    right = PlainScalar(other->_value);
  }
  if (!right) return Executed::kRan;
  const float a = left->_value;
  const float b = right->_value;
  if (operation > ScalarOperation::kSubtract) {
    stack.Push(gBools[ScalarComparison(operation, a, b)]);
    return Executed::kFused2;
  }
  // On the stack, the left number would be held by the variable and its slot (and the right
  // slot when both are the same number).
  if ((shape & kShapeAssign) && count == bottom && left->RefCounter() == 1 && right != left && pc + 2 < end) {
    const auto* assignment = static_cast<const GameInstructionAssignment*>(list[pc + 2].GetRef());
    GameVariable* target;
    if (assignment->_name.GetData() == variable->_name.GetData()) {
      // The same name looked up from the same space: the variable pushed, when the
      // assignment's own fast path applies at all.
      target = !assignment->_local && !context._localOnly && state.GetGlobalNamespace() ? var : nullptr;
    } else {
      GameVarSpace* space;
      target = CachedAssignmentTarget(assignment, state, context, space);
    }
    if (target && target->_value.GetData() == left) {
      GameDataScalar* number = static_cast<GameDataScalar*>(target->_value.GetData());
      number->_value = ScalarArithmetic(operation, a, b);
      // A number always saves: no serialization warning can come of it.
      target->_readOnly = false;
      return Executed::kFused3;
    }
  }
  stack.Push(GameValue(new GameDataScalar(ScalarArithmetic(operation, a, b))));
  return Executed::kFused2;
}

// The value a push of `instruction` would put on the value stack, when the instruction is a
// constant, or a name that the variable case below pushes without a command call (a local name
// the chain of `local` has, a global name standing for a nular command of a constant value);
// else null.
__attribute__((always_inline)) inline const GameValue* PushedOperand(const GameInstruction* instruction,
                                                                     GameVarSpace* local, GameState& state) {
  if (instruction->_kind == GameInstruction::kConst) return &static_cast<const GameInstructionConst*>(instruction)->_value;
  if (instruction->_kind != GameInstruction::kVariable) return nullptr;
  const auto* variable = static_cast<const GameInstructionVariable*>(instruction);
  if (!variable->_localName) {
    const NularOperator* nular = variable->_nular.nular;
    GameDataNamespace* ns = state.GetGlobalNamespace();
    if (!nular || nular->_constant.IsEmpty() || !state.NularCacheValid(variable->_nular) || !ns ||
        ns->Find(variable->_name.CStr(), variable->_hash)) {
      return nullptr;
    }
    return &nular->_constant;
  }
  GameVariable* var = local->Find(variable->_name, variable->_hash, variable->_cache);
  if (!var || !var->_value.GetData()) return nullptr;
  const VMContext* running = state.GetVMContext();
  if (running && !running->_allowUndefined && var->_value.IsNil()) return nullptr;
  return &var->_value;
}

// "_a set [i, v]": the local variable `var` (found in `local`) about to be pushed holds a plain
// array, and the next four instructions push the index and the value (each a constant or a local
// name), make their literal of two elements and apply "set" with its array overload. When the
// set is sure to succeed as the literal's own fusion with it checks it (see the array case
// below), the element takes the value and the set's empty result is pushed, without the three
// values or the literal on the value stack (kFused4). Anything else changes nothing and answers
// kRan.
__attribute__((always_inline)) inline Executed FuseArraySet(GameVariable* var, GameVarSpace* local, GameState& state, VMContext& context, int bottom,
                             const Ref<const GameInstruction>* list, int pc, int end) {
  // The caller checked the shape (kShapeSet): two pushes, a literal of two and an operator follow.
  if (pc + 3 >= end) return Executed::kRan;
  const GameInstruction* indexPush = list[pc].GetRef();
  const GameInstruction* valuePush = list[pc + 1].GetRef();
  const GameInstruction* set = list[pc + 3].GetRef();
  GameValueStack& stack = context._stack;
  const int count = stack.Size();
  // The array, the index and the value would have taken three slots: no overflow may be skipped.
  if (count < bottom || count + 3 > VMContext::kMaxValueStack) return Executed::kRan;
  const auto* op = static_cast<const GameInstructionOperator*>(set);
  const OverloadCache& cache = op->_cache;
  if (cache.index < 0 || cache.array != ArrayOperation::kSet || cache.left != &GTypeArray ||
      cache.right != &GTypeArray) {
    return Executed::kRan;
  }
  const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
  if (cache.overloads != overloads.Data() || cache.count != overloads.Size()) return Executed::kRan;
  GameData* target = var->_value.GetData();
  if (target->SimpleNonNilType() != cache.left) return Executed::kRan;
  const GameValue* index = PushedOperand(indexPush, local, state);
  if (!index) return Executed::kRan;
  const GameValue* value = PushedOperand(valuePush, local, state);
  if (!value) return Executed::kRan;
  const GameDataScalar* number = PlainScalar(*index);
  const GameData* element = value->GetData();
  if (!number || !element || element->ConstructedSimpleType() == &GTypeArray) return Executed::kRan;
  GameDataArray* array = static_cast<GameDataArray*>(target);
  const int at = RoundIndex(number->_value);
  if (at < 0 || at >= kMaxScriptArraySize || array->_readOnly) return Executed::kRan;
  if (array->_value.Size() < at + 1) array->_value.Resize(at + 1);
  // An element that holds the value already (a shared bool set again) stays as it is.
  GameValue& slot = array->_value[at];
  if (slot.GetData() != element) slot = *value;
  stack.Push(GameValue());
  return Executed::kFused4;
}

// "_a select i": the local variable `var` (found in `local`) about to be pushed holds a plain
// array, and the next two instructions push the index (a constant or a name, see PushedOperand)
// and apply "select" with its number overload: an element that is there is pushed at once, as
// the operator's own fast path leaves it, without the array or the index on the value stack
// (kFused2). Anything else changes nothing and answers kRan.
__attribute__((always_inline)) inline Executed FuseArraySelect(GameVariable* var, GameVarSpace* local, GameState& state,
                                                               VMContext& context, int bottom,
                                                               const Ref<const GameInstruction>* list, int pc,
                                                               int end) {
  // The caller checked the shape (kShapeOperand): a push and an operator follow.
  if (pc + 1 >= end) return Executed::kRan;
  const auto* op = static_cast<const GameInstructionOperator*>(list[pc + 1].GetRef());
  const OverloadCache& cache = op->_cache;
  if (cache.index < 0 || cache.array != ArrayOperation::kSelect || cache.left != &GTypeArray ||
      cache.right != &GTypeScalar) {
    return Executed::kRan;
  }
  GameValueStack& stack = context._stack;
  const int count = stack.Size();
  // The array and the index would have taken two slots: no overflow may be skipped.
  if (count < bottom || count + 2 > VMContext::kMaxValueStack) return Executed::kRan;
  const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
  if (cache.overloads != overloads.Data() || cache.count != overloads.Size()) return Executed::kRan;
  const GameData* target = var->_value.GetData();
  if (target->SimpleNonNilType() != cache.left) return Executed::kRan;
  const GameValue* index = PushedOperand(list[pc].GetRef(), local, state);
  if (!index) return Executed::kRan;
  const GameDataScalar* number = PlainScalar(*index);
  if (!number) return Executed::kRan;
  const GameArrayType& elements = static_cast<const GameDataArray*>(target)->_value;
  const int at = RoundIndex(number->_value);
  if (at < 0 || at >= elements.Size()) return Executed::kRan;
  stack.Push(elements[at]);
  return Executed::kFused2;
}

// The name "_this" that a "call" sets in its callee's space, and its hash.
__attribute__((always_inline)) inline const RStringCT& ThisName() {
  static const RStringCT& name = *SharedVariableName("_this");
  return name;
}
__attribute__((always_inline)) inline unsigned int ThisHash() {
  static const unsigned int hash = GameVarSpace::NameHash("_this");
  return hash;
}

// "argument call _code": the variable `var` about to be pushed holds the code, and the next
// instruction is a "call" whose cache holds the overload for the argument on the value stack
// and the code. The call is made as the operator's case below makes it (a data item for the
// code above `item`, the argument moved into its "_this", the slot taking the handler's empty
// result),
// without the code passing through the value stack: kCalledFused. Anything else changes
// nothing and answers kRan.
__attribute__((always_inline)) inline Executed FuseCall(GameVariable* var, GameState& state, VMContext& context,
                                                        CallStackItem* item, int bottom,
                                                        const Ref<const GameInstruction>* list, int pc) {
  GameValueStack& stack = context._stack;
  const int count = stack.Size();
  const auto* op = static_cast<const GameInstructionOperator*>(list[pc].GetRef());
  const OverloadCache& cache = op->_cache;
  // The code would have taken a slot: no overflow may be skipped.
  if (cache.flow != FlowOperation::kCall || cache.index < 0 || count < bottom + 1 ||
      count + 1 > VMContext::kMaxValueStack || state.GetVMContext() != &context) {
    return Executed::kRan;
  }
  GameData* code = var->_value.GetData();
  const GameData* left = stack[count - 1].GetData();
  // A number right operand would take the operator's number or select path.
  if (!left || code->ConstructedSimpleType() == &GTypeScalar) return Executed::kRan;
  const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
  if (cache.overloads != overloads.Data() || cache.count != overloads.Size() ||
      left->SimpleNonNilType() != cache.left || code->SimpleNonNilType() != cache.right) {
    return Executed::kRan;
  }
  item->_stackLast = count;
  CallStackItemData* callee = context.PushData(item, &item->_vars, code, count - 1, true);
  callee->_vars.VarSetHereAfterWait(ThisName(), ThisHash(), static_cast<GameValue&&>(stack[count - 1]), true);
  stack[count - 1] = *gNothing;
  return Executed::kCalledFused;
}

// Executes one instruction of the innermost item `item` (its stack bottom `bottom`): the usual
// case of the common kinds here, everything else (errors, check-only runs, lookups the
// instruction's caches do not answer) through the instruction's Execute, which does the same in
// full. The item's _stackLast (the value-stack size the instruction leaves) is what a break or a
// save reads; only a command can lead to either, so it is written before one runs (the run
// loop writes it for a new statement, where a run may suspend).
__attribute__((always_inline)) inline Executed ExecuteInstruction(const GameInstruction* instruction, GameState& state, VMContext& context,
                                   CallStackItem* item, int bottom, const Ref<const GameInstruction>* list, int pc,
                                   int end) {
  GameValueStack& stack = context._stack;
  switch (instruction->_kind) {
    case GameInstruction::kConst: {
      const GameValue& value = static_cast<const GameInstructionConst*>(instruction)->_value;
      const int count = stack.Size();
      // "x op c" of a number x that only the value stack holds and a constant number c, with
      // the number operator that the operator's cache holds for two numbers: the result takes
      // x's slot, as the operator's own fast path leaves it, without c pushed.
      const GameDataScalar* right = PlainScalar(value);
      if (right && count > bottom && count + 1 <= VMContext::kMaxValueStack && pc < end &&
          (ShapeOf(instruction, list, pc, end) & kShapeNextOperator) && !state.IsCheckOnly()) {
        GameDataScalar* left = const_cast<GameDataScalar*>(PlainScalar(stack[count - 1]));
        if (left && left->RefCounter() == 1) {
          const auto* op = static_cast<const GameInstructionOperator*>(list[pc].GetRef());
          const OverloadCache& cache = op->_cache;
          const ScalarOperation operation = cache.scalar;
          const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
          if (cache.index >= 0 && operation != ScalarOperation::kNone && cache.left == &GTypeScalar &&
              cache.right == &GTypeScalar && cache.overloads == overloads.Data() && cache.count == overloads.Size()) {
            if (operation > ScalarOperation::kSubtract) {
              stack[count - 1] = gBools[ScalarComparison(operation, left->_value, right->_value)];
            } else {
              left->_value = ScalarArithmetic(operation, left->_value, right->_value);
            }
            return Executed::kFused;
          }
        }
      }
      stack.Push(value);
      return Executed::kPushed;
    }
    case GameInstruction::kNewExpression: {
      const int count = stack.Size();
      // A new expression takes away every value above the frame bottom.
      item->_stackLast = count > bottom ? bottom : count;
      if (count <= bottom) return Executed::kStatement;
      if (count > bottom + 1 || state.IsCheckOnly()) break;
      stack.DropAbove(bottom);
      return Executed::kStatement;
    }
    case GameInstruction::kVariable: {
      const auto* variable = static_cast<const GameInstructionVariable*>(instruction);
      if (state.IsCheckOnly()) break;
      if (!variable->_localName) {
        const char* name = variable->_name.CStr();
        // A global name that is no variable of the global namespace and stood for a nular
        // command at its last lookup: the command's value, as EvaluateName would give it.
        const NularOperator* nular = variable->_nular.nular;
        GameDataNamespace* ns = state.GetGlobalNamespace();
        if (!nular || !state.NularCacheValid(variable->_nular) || !ns || ns->Find(name, variable->_hash)) break;
        if (!nular->_constant.IsEmpty()) {
          stack.Push(nular->_constant);
          return Executed::kPushed;
        }
        item->_stackLast = stack.Size() + 1;
        GameValue result;
        GameValue& given = nular->_handler(result, state);
        stack.Push(given);
        return Executed::kRan;
      }
      GameVarSpace* local = state.GetLocalVariables();
      if (!local) break;
      GameVariable* var = local->Find(variable->_name, variable->_hash, variable->_cache);
      // A nil value records VAR unless undefined values are allowed: left to Execute.
      if (!var || !var->_value.GetData()) break;
      const VMContext* running = state.GetVMContext();
      if (running && !running->_allowUndefined && var->_value.IsNil()) break;
      const uint8_t shape = ShapeOf(instruction, list, pc, end);
      if (shape & kShapeOperand) {
        const Executed fused = FuseScalarOperator(variable, var, local, state, context, bottom, list, pc, end, shape);
        if (fused != Executed::kRan) return fused;
      }
      if ((shape & (kShapeSet | kShapeOperand)) && var->_value.GetData()->ConstructedSimpleType() == &GTypeArray) {
        const Executed fused = (shape & kShapeSet)
                                   ? FuseArraySet(var, local, state, context, bottom, list, pc, end)
                                   : FuseArraySelect(var, local, state, context, bottom, list, pc, end);
        if (fused != Executed::kRan) return fused;
      }
      if ((shape & kShapeNextOperator) && pc < end) {
        const Executed called = FuseCall(var, state, context, item, bottom, list, pc);
        if (called != Executed::kRan) return called;
      }
      stack.Push(var->_value);
      return Executed::kPushed;
    }
    case GameInstruction::kAssignment: {
      const auto* assignment = static_cast<const GameInstructionAssignment*>(instruction);
      if (stack.Size() != bottom + 1) break;
      GameVarSpace* local;
      GameVariable* var = CachedAssignmentTarget(assignment, state, context, local);
      if (!var) break;
      GameValue value = static_cast<GameValue&&>(stack[bottom]);
      const GameData* data = value.GetData();
      if (data && data->RefCounter() > 1) {
        const GameType type = value.GetType();
        if (!(type == ARRAY) && !(type == NAMESPACE)) value.Duplicate();
      }
      local->WarnUnserializable(assignment->_name, value);
      var->_value = static_cast<GameValue&&>(value);
      var->_readOnly = false;
      stack.DropAbove(bottom);
      return Executed::kShrank;
    }
    case GameInstruction::kOperator: {
      const auto* op = static_cast<const GameInstructionOperator*>(instruction);
      const int count = stack.Size();
      const OverloadCache& cache = op->_cache;
      if (count < bottom + 2 || cache.index < 0) break;
      const GameData* left = stack[count - 2].GetData();
      const GameData* right = stack[count - 1].GetData();
      if (!left || !right || state.IsCheckOnly()) break;
      const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
      if (cache.overloads != overloads.Data() || cache.count != overloads.Size() ||
          left->SimpleNonNilType() != cache.left || right->SimpleNonNilType() != cache.right) {
        break;
      }
      const ScalarOperation scalar = cache.scalar;
      if (scalar != ScalarOperation::kNone && left->ConstructedSimpleType() == &GTypeScalar &&
          right->ConstructedSimpleType() == &GTypeScalar) {
        // "_x = _x + y": when the assignment that follows has the variable whose number is the
        // left operand, and nothing but the variable and the value stack holds that number,
        // the number takes the result in place and the assignment is done with it: the
        // variable ends with the same value and flag as the two instructions leave it.
        if (scalar <= ScalarOperation::kSubtract && count == bottom + 2 && left->RefCounter() == 2 && pc < end &&
            (ShapeOf(instruction, list, pc, end) & kShapeNextAssign)) {
          const auto* assignment = static_cast<const GameInstructionAssignment*>(list[pc].GetRef());
          GameVarSpace* local;
          GameVariable* var = CachedAssignmentTarget(assignment, state, context, local);
          if (var && var->_value.GetData() == left) {
            GameDataScalar* number = static_cast<GameDataScalar*>(var->_value.GetData());
            number->_value = ScalarArithmetic(scalar, number->_value,
                                              static_cast<const GameDataScalar*>(right)->_value);
            // A number always saves: no serialization warning can come of it.
            var->_readOnly = false;
            // Neither value goes with its slot: the variable still holds the left one.
            stack.DropAbove(bottom + 1);
            stack.DropAbove(bottom);
            return Executed::kFused;
          }
        }
        ScalarResult(scalar, stack[count - 2], static_cast<const GameDataScalar*>(left)->_value,
                     static_cast<const GameDataScalar*>(right)->_value);
        stack.DropAbove(count - 1);
        return Executed::kShrank;
      }
      if (cache.array == ArrayOperation::kSelect && left->ConstructedSimpleType() == &GTypeArray &&
          right->ConstructedSimpleType() == &GTypeScalar) {
        // "a select i" of an element that is there: the element, as the handler gives it.
        const GameArrayType& elements = static_cast<const GameDataArray*>(left)->_value;
        const int index = RoundIndex(static_cast<const GameDataScalar*>(right)->_value);
        if (index >= 0 && index < elements.Size()) {
          GameValue element = elements[index];
          stack[count - 2] = static_cast<GameValue&&>(element);
          stack.DropAbove(count - 1);
          return Executed::kShrank;
        }
      }
      item->_stackLast = count - 1;
      if (cache.flow == FlowOperation::kCall && state.GetVMContext() == &context) {
        // "argument call code": what its handler does (a data item for the code above the
        // innermost item, its result to land in the argument's slot, the argument as "_this"
        // in its space), the handler's empty result taking the argument's slot.
        // The caller is the innermost item, `item`.
        CallStackItemData* callee =
            context.PushData(item, &item->_vars, stack[count - 1].GetData(), count - 2, true);
        // The argument moves from its slot into "_this".
        callee->_vars.VarSetHereAfterWait(ThisName(), ThisHash(), static_cast<GameValue&&>(stack[count - 2]), true);
        stack[count - 2] = *gNothing;
        stack.DropAbove(count - 1);
        return Executed::kCalled;
      }
      const BinaryOperator* binary = overloads[cache.index]._operator.GetRef();
      GameValue result;
      GameValue& given = binary->_handler(result, state, stack[count - 2], stack[count - 1]);
      // A handler never changes the value stack; should it still have shrunk, the run stops.
      if (stack.Size() < count) return Executed::kStop;
      stack[count - 2] = &given == &result ? static_cast<GameValue&&>(result) : given;
      stack.DropAbove(count - 1);
      return Executed::kRan;
    }
    case GameInstruction::kArray: {
      // "a set [i, v]": the literal of two elements and the "set" after it, done at once
      // when the set is sure to succeed as its handler does it (a plain array that is not
      // read-only, a plain number index in range, a value that is no array): the element
      // takes the value, and the operator's slot its placeholder, without the literal made.
      // Anything else runs the two instructions as usual.
      const auto* literal = static_cast<const GameInstructionArray*>(instruction);
      const int count = stack.Size();
      if (literal->_size != 2 || pc >= end || count < bottom + 3 || state.IsCheckOnly() ||
          !(ShapeOf(instruction, list, pc, end) & kShapeNextOperator)) {
        break;
      }
      const auto* op = static_cast<const GameInstructionOperator*>(list[pc].GetRef());
      const OverloadCache& cache = op->_cache;
      if (cache.index < 0 || cache.array != ArrayOperation::kSet || cache.left != &GTypeArray ||
          cache.right != &GTypeArray) {
        break;
      }
      const AutoArray<OperatorCommandRecord>& overloads = op->_operator->_overloads;
      if (cache.overloads != overloads.Data() || cache.count != overloads.Size()) break;
      GameData* target = stack[count - 3].GetData();
      const GameDataScalar* number = PlainScalar(stack[count - 2]);
      const GameData* value = stack[count - 1].GetData();
      if (!target || target->ConstructedSimpleType() != &GTypeArray || target->SimpleNonNilType() != cache.left ||
          !number || !value || value->ConstructedSimpleType() == &GTypeArray) {
        break;
      }
      GameDataArray* array = static_cast<GameDataArray*>(target);
      const int index = RoundIndex(number->_value);
      if (index < 0 || index >= kMaxScriptArraySize || array->_readOnly) break;
      if (array->_value.Size() < index + 1) array->_value.Resize(index + 1);
      array->_value[index] = static_cast<GameValue&&>(stack[count - 1]);
      stack[count - 3] = GameValue();
      stack.DropAbove(count - 1);
      stack.DropAbove(count - 2);
      return Executed::kFused;
    }
    case GameInstruction::kFunction: {
      // GameInstructionFunction::Execute with the overload its cache holds.
      const auto* function = static_cast<const GameInstructionFunction*>(instruction);
      const int count = stack.Size();
      const OverloadCache& cache = function->_cache;
      if (count < bottom + 1 || cache.index < 0) break;
      const GameData* arg = stack[count - 1].GetData();
      if (!arg || state.IsCheckOnly()) break;
      const AutoArray<FunctionCommandRecord>& overloads = function->_function->_overloads;
      if (cache.overloads != overloads.Data() || cache.count != overloads.Size() ||
          arg->SimpleNonNilType() != cache.left) {
        break;
      }
      if (cache.flow == FlowOperation::kIf && pc + 1 < end && arg->ConstructedSimpleType() == &GTypeBool &&
          !static_cast<const GameDataBool*>(arg)->_value && count + 1 <= VMContext::kMaxValueStack) {
        // "if (false) then {code}": the "if" of a plain false bool with the code constant and
        // the "then" of an if value and a code after it take the slot of the condition to
        // nothing, as the two handlers leave it, without the if value or the constant pushed.
        const GameInstruction* second = list[pc].GetRef();
        const GameInstruction* third = list[pc + 1].GetRef();
        if (ShapeOf(instruction, list, pc, end) & kShapeConstOperator) {
          const GameData* code = static_cast<const GameInstructionConst*>(second)->_value.GetData();
          const auto* then = static_cast<const GameInstructionOperator*>(third);
          const OverloadCache& thenCache = then->_cache;
          const AutoArray<OperatorCommandRecord>& thenOverloads = then->_operator->_overloads;
          if (code && thenCache.index >= 0 && thenCache.flow == FlowOperation::kThenCode &&
              thenCache.left == &GTypeIf && code->SimpleNonNilType() == thenCache.right &&
              thenCache.overloads == thenOverloads.Data() && thenCache.count == thenOverloads.Size()) {
            stack[count - 1] = *gNothing;
            return Executed::kFused2;
          }
        }
      }
      item->_stackLast = count;
      GameValue result;
      GameValue& given = overloads[cache.index]._operator->_handler(result, state, stack[count - 1]);
      if (stack.Size() < count) return Executed::kStop;
      stack[count - 1] = &given == &result ? static_cast<GameValue&&>(result) : given;
      return Executed::kRan;
    }
    default:
      break;
  }
  const int count = stack.Size();
  item->_stackLast = !instruction->_newStatement ? count + instruction->_stackChange : count > bottom ? bottom : count;
  return instruction->Execute(state, context) ? Executed::kStop : Executed::kRan;
}
}  // namespace

// Pops the innermost item, closing its context first when this run opened it.
void VMContext::PopItem(GameState& state, int& opened, int level) {
  const int top = _callStack.Size() - 1;
  if (opened >= top && opened > level) CloseContext(state, opened, level, false);
  KeepLastPosition();
  CallStackItem* item = _callStack[top].GetRef();
  // Only a plain data item runs as kRunsData (AsRecyclable).
  if (item->_plainRun == CallStackItem::kRunsData && item->RefCounter() == 1 && _spareCount < kSpareItems) {
    // Kept for reuse: the call stack's reference becomes the spare's.
    CallStackItemData* data = static_cast<CallStackItemData*>(item);
    item->AddRef();
    _callStack.Delete(top);
    data->Recycle();
    _spareItems[_spareCount++] = data;
  } else {
    _callStack.Delete(top);
  }
}

// The loop pass and the restart of a finished child that RerunAsNextChild makes: here, so that
// the run loop has them inline.
inline void CallStackItemData::Restart(int stackBottom, GameData* code) {
  RestartCleared(stackBottom, code);
  ClearForNextCode();
}

inline void CallStackItemData::RestartCleared(int stackBottom, GameData* code) {
  // The same code again (the next pass of a body whose condition ran in place) keeps its list.
  if (_code.GetRef() != code) {
    _code = code;
    _list = CodeListOf(code);
  }
  _ip = 0;
  _stackBottom = stackBottom;
  _stackLast = stackBottom + 1;
}

inline void CallStackItemData::ClearForNextCode() {
  // An empty name held is let go of too: it stands for none.
  if (_scopeName.GetData()) _scopeName.Free();
  // ClearForReuse leaves an empty space as it is.
  if (_vars.Variables().NItems() != 0) _vars.ClearForReuse();
}

GameData* CallStackItemRepeat::NextChildCode(VMContext& context, int& bottom) { return NextPass(context, bottom); }

inline GameData* CallStackItemRepeat::NextPass(VMContext& context, int& bottom, bool* owed) {
  GameValueStack& stack = context._stack;
  const int b = _stackBottom;
  switch (_phase) {
    case 1: {
      // Phase 1 of Step with a true condition of type BOOL.
      if (stack.Size() != b + 2) return nullptr;
      const GameData* condition = stack[b + 1].GetData();
      if (!condition) return nullptr;
      if (condition->ConstructedSimpleType() == &GTypeBool) {
        // A plain bool (an "if" value has a type of its own).
        if (!static_cast<const GameDataBool*>(condition)->_value) return nullptr;
      } else if (condition->SimpleNonNilType() != &GTypeBool || !condition->GetBool()) {
        return nullptr;
      }
      stack.DropAbove(b + 1);
      _phase = 2;
      bottom = b;
      return _statement;
    }
    case 2: {
      // Phase 2 of Step when the pass neither suspends nor ends the loop.
      if (stack.Size() != b && stack.Size() != b + 1) return nullptr;
      const int iter = _iter + 1;
      if (_maxIters != 0 && (context._canSuspend ? SuspendsAfter(iter) : iter >= _maxIters)) return nullptr;
      if (stack.Size() == b) {
        if (owed) {
          *owed = true;
        } else {
          stack.Push(*gNothing);
        }
      }
      _iter = iter;
      _phase = 1;
      bottom = b + 1;
      return _condition;
    }
    default:
      return nullptr;
  }
}

namespace {
// The condition form of `loop` (CallStackItemRepeat::ConditionForm) for its condition as it is.
__attribute__((always_inline)) inline const CallStackItemRepeat::ConditionForm& ConditionFormOf(
    CallStackItemRepeat* loop) {
  CallStackItemRepeat::ConditionForm& form = loop->_form;
  const GameData* code = loop->_condition.GetRef();
  if (form.of == code) return form;
  form = CallStackItemRepeat::ConditionForm();
  form.of = code;
  const GameInstructionList* list = CallStackItemData::CodeListOf(code);
  if (!list || list->Size() != 4) return form;
  const GameInstruction* start = (*list)[0].GetRef();
  const GameInstruction* first = (*list)[1].GetRef();
  const GameInstruction* second = (*list)[2].GetRef();
  const GameInstruction* third = (*list)[3].GetRef();
  if (!start || !first || !second || !third || start->_kind != GameInstruction::kNewExpression ||
      first->_kind != GameInstruction::kVariable || third->_kind != GameInstruction::kOperator ||
      !static_cast<const GameInstructionVariable*>(first)->_localName) {
    return form;
  }
  if (second->_kind == GameInstruction::kConst) {
    // A constant's value never changes: a number stays the same number.
    form.constant = PlainScalar(static_cast<const GameInstructionConst*>(second)->_value);
    if (!form.constant) return form;
  } else if (second->_kind == GameInstruction::kVariable &&
             static_cast<const GameInstructionVariable*>(second)->_localName) {
    form.right = static_cast<const GameInstructionVariable*>(second);
  } else {
    return form;
  }
  form.start = start;
  form.left = static_cast<const GameInstructionVariable*>(first);
  form.op = static_cast<const GameInstructionOperator*>(third);
  return form;
}

// Whether the body of `loop` starts with a new expression (read once per body code).
__attribute__((always_inline)) inline bool BodyStarts(CallStackItemRepeat* loop) {
  CallStackItemRepeat::ConditionForm& form = loop->_form;
  const GameData* body = loop->_statement.GetRef();
  if (form.bodyOf != body) {
    form.bodyOf = body;
    const GameInstructionList* list = CallStackItemData::CodeListOf(body);
    form.bodyStarts =
        list && list->Size() > 0 && (*list)[0] && (*list)[0]->_kind == GameInstruction::kNewExpression;
    form.bodyGoesOn = form.bodyStarts && list->Size() > 1 && (*list)[1];
  }
  return form.bodyStarts;
}

// Whether the condition of the form `form`, run from the emptied space `local` in a context as
// a reset leaves it, comes out the bool `value` without a command call: its local name holds a
// plain number, so does the local name it is compared with (or it is a constant number), and
// the comparison's cache holds its number overload, what the run loop fuses into one step
// (FuseScalarOperator). Pure: nothing changes, whatever the answer (false for code of any other
// form, for anything the fused step would not do, and for the other value).
// `steady`: the same form came out true at the last pass, and no command has run since (the
// context, the operator's cache and its overloads are as they were then).
template <bool value, bool steady = false>
__attribute__((always_inline)) inline bool ConditionComesOut(const CallStackItemRepeat::ConditionForm& form,
                                                             GameVarSpace* local, GameState& state,
                                                             const VMContext& context, bool owed) {
  if (!steady && (!form.left || state.IsCheckOnly())) return false;
  // The operands would have taken two slots above the stack as it is (with the nothing value
  // the pass still owes).
  if (context._stack.Size() + static_cast<int>(owed) + 2 > VMContext::kMaxValueStack) return false;
  const OverloadCache& cache = form.op->_cache;
  const ScalarOperation operation = cache.scalar;
  if (!steady) {
    if (cache.index < 0 || operation <= ScalarOperation::kSubtract || cache.left != &GTypeScalar ||
        cache.right != &GTypeScalar) {
      return false;
    }
    const AutoArray<OperatorCommandRecord>& overloads = form.op->_operator->_overloads;
    if (cache.overloads != overloads.Data() || cache.count != overloads.Size()) return false;
  }
  const GameInstructionVariable* variable = form.left;
  const GameVariable* var = local->Find(variable->_name, variable->_hash, variable->_cache);
  // A nil value records VAR unless undefined values are allowed.
  if (!var || !var->_value.GetData()) return false;
  const VMContext* running = state.GetVMContext();
  if (running && !running->_allowUndefined && var->_value.IsNil()) return false;
  const GameDataScalar* left = PlainScalar(var->_value);
  if (!left) return false;
  const GameDataScalar* right = form.constant;
  if (!right) {
    const GameInstructionVariable* other = form.right;
    const GameVariable* found = local->Find(other->_name, other->_hash, other->_cache);
    if (!found) return false;
    right = PlainScalar(found->_value);
  }
  return right && ScalarComparison(operation, left->_value, right->_value) == value;
}
}  // namespace

template <bool steady>
__attribute__((always_inline)) inline VMContext::Rerun VMContext::RerunAsNextChild(GameState& state, CallStackItem* item,
                                                                                   int top, bool quiet,
                                                                                   IEvalInterrupt* interrupt) {
  CallStackItem* parent;
  if (steady) {
    // The body of the loop below, as the last restart left it (see below).
    parent = _callStack[top - 1].GetRef();
  } else {
    // What PopItem would recycle, run by its parent's own space, in a context that ending would
    // only pop.
    if (item->_plainRun != CallStackItem::kRunsData || item->RefCounter() != 1 || top < 1) return Rerun::kNo;
    parent = _callStack[top - 1].GetRef();
    // A plain item (the caller of a call) has no next child.
    if (!parent->_whileLoop && parent->_plainRun != CallStackItem::kStepsOnly) return Rerun::kNo;
    if (item->_parent != parent || item->_vars.GetParent() != &parent->_vars ||
        (!quiet && !state.ContextEndsQuietly())) {
      return Rerun::kNo;
    }
  }
  int bottom = 0;
  // Set by the loop's next pass only, whose condition is handled below: the nothing value for
  // the body's result, pushed there unless the body's new expression would take it away at once.
  bool owed = false;
  GameData* code = steady || parent->_whileLoop ? static_cast<CallStackItemRepeat*>(parent)->NextPass(*this, bottom, &owed)
                                      : parent->NextChildCode(*this, bottom);
  if (!code) return Rerun::kNo;
  // The item lets go of its code, which may hold the last executed instruction (a loaded item
  // holds a copy of its own): the instruction is kept, as popping the item would keep it,
  // unless the loop holds that code itself (its condition or body).
  CallStackItemData* data = static_cast<CallStackItemData*>(item);
  const GameData* ran = data->_code.GetRef();
  if (!steady && !parent->_whileLoop) {
    KeepLastPosition();
  } else {
    CallStackItemRepeat* loop = static_cast<CallStackItemRepeat*>(parent);
    // Steady: the item ran the body, and the pass went on with the condition (at phase 1).
    if (!steady && ran != loop->_condition.GetRef() && ran != loop->_statement.GetRef()) KeepLastPosition();
    if (steady || (code == loop->_condition.GetRef() && loop->_phase == 1)) {
      // The next pass's condition: when it is a comparison that comes out true (ConditionComesOut),
      // its run is done here, from the item's space emptied and its context reset as the
      // restart would leave them, and the item goes on with the body at once, as the
      // condition's end would make it (its value taken away again, the loop at phase 2). Its
      // statement start still asks the interrupt test; stopping there leaves the item at the
      // condition's first instruction after it, as the run loop would.
      data->ClearForNextCode();
      if (!quiet) state.GetContext().Reset(&data->_vars, false);
      // Steady: the form of the loop's own condition, read at an earlier pass.
      const CallStackItemRepeat::ConditionForm& form = steady ? loop->_form : ConditionFormOf(loop);
      if (ConditionComesOut<true, steady>(form, &data->_vars, state, *this, owed)) {
        if (interrupt && interrupt->ShouldInterrupt()) {
          if (owed) _stack.Push(*gNothing);
          data->Restart(bottom, code);
          data->_ip = 1;
          _lastExecuted = form.start;
          const int count = _stack.Size();
          data->_stackLast = count > bottom ? bottom : count;
          return Rerun::kSuspend;
        }
        _lastExecuted = form.op;
        loop->_phase = 2;
        bottom = loop->_stackBottom;
        code = loop->_statement.GetRef();
        if (steady || BodyStarts(loop)) {
          if (steady || form.bodyGoesOn) {
            // The body's leading new expression, as the run loop does it after a restart: the
            // stack holds at most the one value the last pass left above the bottom (none when
            // the pass still owes its nothing value), which it takes away.
            data->RestartCleared(bottom, code);
            _lastExecuted = (*data->CodeList())[0].GetRef();
            data->_stackLast = bottom;
            _stack.DropAbove(bottom);
            data->_ip = 1;
            if (interrupt && interrupt->ShouldInterrupt()) return Rerun::kSuspend;
            data->_ip = 2;
            return Rerun::kPastStart;
          }
        } else if (owed) {
          _stack.Push(*gNothing);
        }
      } else if (owed) {
        _stack.Push(*gNothing);
      }
      // Emptied above: the condition, run in place or not at all yet, added nothing.
      data->RestartCleared(bottom, code);
      return Rerun::kYes;
    }
  }
  if (owed) _stack.Push(*gNothing);
  data->Restart(bottom, code);
  if (!quiet) state.GetContext().Reset(&data->_vars, false);
  return Rerun::kYes;
}

__attribute__((noinline)) VMContext::Rerun VMContext::EndLoopNotEntered(GameState& state, CallStackItemRepeat* loop, int top, int& opened,
                                              int level, IEvalInterrupt* interrupt) {
  // A loop as its command pushes it (its result slot the last value), run by the space of the
  // item below, with room for the condition's item above it.
  CallStackItem* below = _callStack[top].GetRef();
  if (loop->_phase != 0 || loop->RefCounter() != 1 || opened != top || top + 2 >= kMaxCallStack ||
      loop->_parent != below || loop->_vars.GetParent() != &below->_vars || loop->_stackBottom != _stack.Size() - 1) {
    return Rerun::kNo;
  }
  const CallStackItemRepeat::ConditionForm& form = ConditionFormOf(loop);
  // The loop's own space is empty, as the condition's would be: the lookups from it find what
  // the condition's would.
  if (!ConditionComesOut<false>(form, &loop->_vars, state, *this, false)) return Rerun::kNo;
  if (interrupt && interrupt->ShouldInterrupt()) {
    // Where the run loop stops at the condition's leading new expression: the loop stepped
    // once (its condition's item pushed), both contexts begun, the condition's item past that
    // instruction, which is the last executed.
    CallStackStep code = StepAgain;
    loop->Step(*this, state, code);
    while (opened < top + 2) {
      opened++;
      state.BeginContext(&_callStack[opened]->_vars, false);
    }
    CallStackItem* condition = _callStack[top + 2].GetRef();
    _lastExecuted = condition->NextPlain();
    const int count = _stack.Size();
    condition->_stackLast = count > condition->_stackBottom ? condition->_stackBottom : count;
    return Rerun::kSuspend;
  }
  // The condition's last instruction is the last executed when the loop goes.
  // The condition's last instruction is the last executed when the loop goes.
  _lastExecuted = form.op;
  PopItem(state, opened, level);
  return Rerun::kYes;
}

bool VMContext::Run(GameState& state, int level, IDebugScript* debug, IEvalInterrupt& interrupt) {
  if (_callStack.Size() == 0) return true;
  // K of the algorithm: the innermost item whose evaluation context is open.
  int opened = level;
  const bool interruptible = interrupt.CanInterrupt();
  for (;;) {
    if (_exceptionThrown) {
      bool handled = false;
      while (_callStack.Size() > 0) {
        if (TopItem()->OnException(*this, state)) {
          handled = true;
          break;
        }
        PopItem(state, opened, level);
      }
      if (!handled) {
        _exceptionThrown = false;
        state.SetError(EvalUnhandledException, {_exceptionValue.GetText()});
      }
      if (state.GetErrorCode() != EvalOK || _callStack.Size() == 0) {
        CloseContexts(state, opened, level, state.GetErrorCode() != EvalOK);
        return true;
      }
    } else if (_break) {
      bool handled = false;
      while (_callStack.Size() > 0) {
        if (TopItem()->OnBreak(*this, state)) {
          handled = true;
          break;
        }
        PopItem(state, opened, level);
      }
      if (!handled) {
        _break = false;
        CloseContexts(state, opened, level);
        return true;
      }
      if (state.GetErrorCode() != EvalOK) {
        CloseContexts(state, opened, level, true);
        return true;
      }
    }

    int top = _callStack.Size() - 1;
    if (top >= kMaxCallStack) {
      RaiseStackOverflow(state);
      CloseContexts(state, opened, level, true);
      return true;
    }
    while (opened < top) {
      opened++;
      state.BeginContext(&_callStack[opened]->_vars, false);
    }

    // Not counted: handlers and items only ever push onto the call stack while a run steps,
    // so the innermost item (and the code it runs) lives until this loop pops it.
    CallStackItem* item = _callStack[top].GetRef();
    CallStackStep code = StepAgain;
    // The instruction belongs to the item's code, which the item keeps.
    const GameInstruction* instruction;
    if (item->_plainRun != CallStackItem::kStepsOnly) {
      instruction = item->NextPlain();
      code = instruction ? StepExecute : StepFinished;
    } else {
      instruction = item->Step(*this, state, code);
    }
    if (StoppedInNestedRun(state)) {
      CloseContexts(state, opened, level, true);
      return true;
    }
    switch (code) {
      case StepExecute: {
        // A plain item's instructions run one after the other here while the call stack stays
        // as it is and no break or exception is pending: what the loop above would do anyway.
        // When the list of such an item ends, the item is finished and popped at once, as the
        // next pass would do.
        int bottom;
        // The list of a plain item, read once: it does not change while the item runs.
        const Ref<const GameInstruction>* list;
        int32_t* ip;
        int end;
        // The item's position, kept here while only values move; the item's own is kept up to date.
        int pc;
        // The item that runs here next (below: enter).
        CallStackItem* next;
        // The item's context is as the last RerunAsNextChild here left it, and no command has
        // run since (only commands and items touch a context): ending it would still only pop
        // it, and resetting it would change nothing.
        bool quiet;
        // The last restart of the item, while it is quiet, was kPastStart (RerunAsNextChild).
        bool pastStart = false;
      load:
        quiet = false;
        bottom = item->_stackBottom;
        list = nullptr;
        ip = nullptr;
        end = 0;
        if (item->_plainRun == CallStackItem::kRunsData) {
          CallStackItemData* data = static_cast<CallStackItemData*>(item);
          ip = &data->_ip;
          if (const GameInstructionList* instructions = data->CodeList()) {
            list = instructions->Data();
            end = instructions->Size();
          }
        } else if (item->_plainRun == CallStackItem::kRunsSimple) {
          CallStackItemSimple* simple = static_cast<CallStackItemSimple*>(item);
          ip = &simple->_ip;
          list = simple->_code.Data();
          end = simple->_code.Size();
        }
        pc = ip ? *ip : 0;
        for (;;) {
          _lastExecuted = instruction;
          const Executed executed = ExecuteInstruction(instruction, state, *this, item, bottom, list, pc, end);
          if (executed == Executed::kShrank) {
          } else if (executed >= Executed::kFused && executed <= Executed::kFused4) {
            pc += static_cast<int>(executed) - static_cast<int>(Executed::kFused) + 1;
            _lastExecuted = list[pc - 1].GetRef();
            *ip = pc;
          } else if (executed == Executed::kPushed) {
            if (_stack.Size() > kMaxValueStack) goto overflow;
          } else if (executed == Executed::kStatement) {
            if (interruptible && interrupt.ShouldInterrupt()) goto suspend;
          } else if (executed == Executed::kCalled || executed == Executed::kCalledFused) {
            if (executed == Executed::kCalledFused) {
              *ip = ++pc;
              _lastExecuted = list[pc - 1].GetRef();
            }
            // The new item runs here at once, as after any command that pushed one.
            quiet = false;
            if (top + 1 >= kMaxCallStack) break;
            top++;
            next = _callStack[top].GetRef();
            // enter without its error test: the context just begun holds none.
            while (opened < top) {
              opened++;
              state.BeginContext(&_callStack[opened]->_vars, false);
            }
            instruction = next->NextPlain();
            if (!instruction) break;
            item = next;
            // The callee's leading new expression, over at most the one value in its frame (the
            // argument's slot): done here, as the instruction's own case does it, and the run
            // goes on with the one after it.
            if (instruction->_kind == GameInstruction::kNewExpression && next->_plainRun == CallStackItem::kRunsData &&
                !state.IsCheckOnly()) {
              CallStackItemData* callee = static_cast<CallStackItemData*>(next);
              const GameInstructionList* code = callee->CodeList();
              const int b = callee->_stackBottom;
              const int count = _stack.Size();
              if (count <= b + 1 && callee->_ip < code->Size() && (*code)[callee->_ip]) {
                _lastExecuted = instruction;
                callee->_stackLast = count > b ? b : count;
                _stack.DropAbove(b);
                if (interruptible && interrupt.ShouldInterrupt()) goto suspend;
                instruction = (*code)[callee->_ip++].GetRef();
              }
            }
            goto load;
          } else {
            quiet = false;
            if (executed == Executed::kStop || StoppedInNestedRun(state)) {
              CloseContexts(state, opened, level, true);
              return true;
            }
            if (_stack.Size() > kMaxValueStack) goto overflow;
            if (instruction->_newStatement && interruptible && interrupt.ShouldInterrupt()) goto suspend;
            if (_exceptionThrown || _break) break;
            if (_callStack.Size() != top + 1) {
              // The command pushed a plain data item (a call, a branch taken): it runs here at
              // once, as the next pass of the loop above would run it.
              if (_callStack.Size() != top + 2 || top + 1 >= kMaxCallStack) break;
              next = _callStack[top + 1].GetRef();
              if (next->_whileLoop) {
                // A loop not entered ends here at once; the item goes on with its next instruction.
                const Rerun ended = EndLoopNotEntered(state, static_cast<CallStackItemRepeat*>(next), top, opened, level,
                                                      interruptible ? &interrupt : nullptr);
                if (ended == Rerun::kSuspend) goto suspend;
                if (ended == Rerun::kNo) break;
              } else {
                if (next->_plainRun != CallStackItem::kRunsData) break;
                top++;
                goto enter;
              }
            }
            // A command ran: the item's position is read again.
            if (ip) pc = *ip;
          }
          // A list ends at its end (a list of another item's own, without ip, at once).
          if (pc < end) {
            instruction = list[pc++].GetRef();
            *ip = pc;
            if (instruction) continue;
          }
          if (!ip) break;
          if (opened == top && top > level) {
            const Rerun rerun =
                quiet && pastStart ? RerunAsNextChild<true>(state, item, top, quiet, interruptible ? &interrupt : nullptr)
                                   : RerunAsNextChild<false>(state, item, top, quiet, interruptible ? &interrupt : nullptr);
            if (rerun == Rerun::kSuspend) goto suspend;
            if (rerun == Rerun::kNo) goto finished;
            quiet = true;
            pastStart = rerun == Rerun::kPastStart;
            // The item runs its new code from the start, as the next pass would make it do.
            const CallStackItemData* data = static_cast<const CallStackItemData*>(item);
            const GameInstructionList* instructions = data->CodeList();
            if (rerun == Rerun::kPastStart) {
              // Its leading new expression done already: the run goes on with the one after it.
              bottom = item->_stackBottom;
              list = instructions->Data();
              end = instructions->Size();
              pc = 2;
              instruction = list[1].GetRef();
              continue;
            }
            if (!instructions || instructions->Size() == 0) break;
            bottom = item->_stackBottom;
            list = instructions->Data();
            end = instructions->Size();
            *ip = pc = 1;
            instruction = list[0].GetRef();
            // Its leading new expression, over at most the one value the last pass left (the
            // context was just reset, so the run does not only check): done here, as the
            // instruction's own case does it, and the run goes on with the one after it.
            if (instruction && instruction->_kind == GameInstruction::kNewExpression && end > 1 && list[1]) {
              const int count = _stack.Size();
              if (count <= bottom + 1) {
                _lastExecuted = instruction;
                item->_stackLast = count > bottom ? bottom : count;
                _stack.DropAbove(bottom);
                if (interruptible && interrupt.ShouldInterrupt()) goto suspend;
                *ip = pc = 2;
                instruction = list[1].GetRef();
              }
            }
            continue;
          }
        finished:
          // A called item returning to a plain caller with an instruction left (the end of a
          // "call"): PopItem's work for an item it recycles, with a context that ending only
          // pops, and the caller's next instruction taken at once. The finished item's last
          // instruction is not kept: the caller's instruction is the last executed before
          // anything reads it.
          if (opened == top && top > level && item->_plainRun == CallStackItem::kRunsData && item->RefCounter() == 1 &&
              _spareCount < kSpareItems && state.ContextEndsQuietly()) {
            CallStackItem* caller = _callStack[top - 1].GetRef();
            const GameInstruction* following = nullptr;
            if (caller->_plainRun == CallStackItem::kRunsData) {
              following = static_cast<CallStackItemData*>(caller)->Next();
            } else if (caller->_plainRun == CallStackItem::kRunsSimple) {
              following = static_cast<CallStackItemSimple*>(caller)->Next();
            }
            if (following) {
              state.EndContext();
              opened--;
              // Kept for reuse: the call stack's reference becomes the spare's.
              CallStackItemData* data = static_cast<CallStackItemData*>(item);
              item->AddRef();
              _callStack.DropLast();
              data->Recycle();
              _spareItems[_spareCount++] = data;
              top--;
              item = caller;
              instruction = following;
              goto load;
            }
          }
          PopItem(state, opened, level);
          if (_callStack.Size() == 0) {
            CloseContexts(state, opened, level);
            return true;
          }
          // The item below goes on here when it is a plain item with an instruction left, as
          // the next pass of the loop above would step it.
          if (_callStack.Size() != top || _exceptionThrown || _break) break;
          top--;
          next = _callStack[top].GetRef();
          if (next->_plainRun == CallStackItem::kStepsOnly) break;
          goto enter;
        }
        break;
      enter:
        // What the loop above does for the plain item `next` at `top`; an item without an
        // instruction left is finished there.
        while (opened < top) {
          opened++;
          state.BeginContext(&_callStack[opened]->_vars, false);
        }
        instruction = next->NextPlain();
        if (!instruction) break;
        item = next;
        if (StoppedInNestedRun(state)) {
          CloseContexts(state, opened, level, true);
          return true;
        }
        goto load;
      }
      case StepFinished:
        if (_callStack.Size() > 0 && TopItem() == item) PopItem(state, opened, level);
        if (_callStack.Size() == 0) {
          CloseContexts(state, opened, level);
          return true;
        }
        break;
      case StepSuspend:
        goto suspend;
      default:
        break;
    }
    continue;

  overflow:
    RaiseStackOverflow(state);
    CloseContexts(state, opened, level, true);
    return true;

  suspend:
    if (_canSuspend) {
      CloseContexts(state, opened, level);
      return false;
    }
    LogMessage("Suspending not allowed in this context");
    state.SetError(EvalGen);
    state.ShowError();
    state.SetError(EvalOK);
    PopItem(state, opened, level);
    if (_callStack.Size() == 0) {
      CloseContexts(state, opened, level);
      return true;
    }
  }
}
