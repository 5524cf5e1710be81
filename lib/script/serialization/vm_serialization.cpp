// Saving and loading a running script: the call-stack items, the VM context that holds them
// and the scheduled ScriptVM. Items are rebuilt through the game state's creators table by
// their type name; their code values recompile from their text and simple items recompile
// their source document, so instruction indices saved with them point at the same places.

#include <cstdio>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/serialization/value_serialization.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/call_stack_item.hpp"
#include "script/vm/script_vm.hpp"
#include "script/vm/vm_context.hpp"

namespace {

void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }

// The array a loop walks: a loaded value that is not exactly an array is dropped, so the loop
// sees no elements instead of converting other data at every step.
LSError SerializeArrayMember(ParamArchive& ar, const char* name, GameValue& array) {
  // The type test runs after every loading pass and replaces a wrong value by an empty one, so a
  // wrong type is not reported as a load error.
  if (LSError r = SerializeValue(ar, name, array)) return r;
  if (ar.IsLoading() && array.GetType() != ARRAY) array = GameValue();
  return LSOK;
}

// Carries the file name along with the text, because the text is what gets compiled again and the
// name is what ScriptVM::Serialize checks for a file not yet read.
LSError SerializeDoc(ParamArchive& ar, const char* name, SourceDoc& doc) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), name);
  }
  LSError result = child.Serialize("filename", doc._fileName, 0);
  if (result == LSOK) result = child.Serialize("content", doc._content, 0);
  ar.CloseSubclass(child);
  return result;
}

// Only the place is kept; the text is that of the document (the position names messages).
LSError SerializePos(ParamArchive& ar, const char* name, SourceDocPos& pos, const SourceDoc& doc) {
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), name);
  }
  LSError result = child.Serialize("filename", pos._sourceFile, 0);
  if (result == LSOK) result = child.Serialize("line", pos._sourceLine, 0);
  if (result == LSOK) result = child.Serialize("pos", pos._pos, 0);
  ar.CloseSubclass(child);
  if (result == LSOK && ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    pos._content = doc._content;
    const int length = pos._content.GetLength();
    // The end of the text is a valid place: with 10 characters, 10 is kept, while 11 or -1 goes
    // back to 0. The document must already be loaded, since its text sets the range.
    if (pos._pos < 0 || pos._pos > length) pos._pos = 0;
  }
  return result;
}

// Reports and logs, then returns LSStructure so that a caller can refuse in one statement. It
// undoes nothing: clearing half-loaded state is left to the caller.
LSError Refuse(ParamArchive& ar, const char* member, const char* what) {
  ar.OnError(LSStructure, member);
  LogMessage("%s: %s", ParamArchive::GetErrorContext().CStr(), what);
  return LSStructure;
}

// Restores the game state's current VM context on every way out.
class CurrentVMScope {
public:
  // SetVMContext installs the new context and returns the one it replaces, so a single call both
  // switches and remembers what the destructor puts back.
  CurrentVMScope(GameState& state, VMContext* vm) : _state(state), _previous(state.SetVMContext(vm)) {}
  ~CurrentVMScope() { _state.SetVMContext(_previous); }

private:
  GameState& _state;
  VMContext* _previous;
};

}  // namespace

// --- call-stack items ---

LSError CallStackItem::Serialize(ParamArchive& ar) {
  // Stack positions are read without a range check, because the value stack they refer to is
  // loaded only after all items. VMContext::Serialize checks them at its end.
  if (LSError r = _vars.Serialize(ar)) return r;
  if (LSError r = ar.Serialize("stackBottom", _stackBottom, 0)) return r;
  if (LSError r = ar.Serialize("stackLast", _stackLast, 0)) return r;
  return ar.SerializeStringDefCStr("scopeName", _scopeName, 0, "");
}

LSError CallStackItemSimple::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = ar.Serialize("ip", _ip, 0)) return r;
  if (LSError r = SerializeDoc(ar, "content", _content)) return r;
  if (LSError r = ar.Serialize("multiple", _multiple, 0)) return r;
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) {
    GameState& state = GGameState();
    // Compiling needs both the text and the _multiple flag, so it comes after them, and it runs in
    // the first pass only. The flag picks the same kind of compilation again, which is what keeps
    // the saved instruction index meaningful.
    SourceDocPos pos(_content);
    if (_multiple) {
      state.CompileMultiple(_content, pos, _code, false, state.GetGlobalNamespace());
    } else {
      state.Compile(_content, pos, _code, state.GetGlobalNamespace());
    }
    // Clears an error left by the compilation, so that it does not stay in the game state after
    // loading.
    state.SetError(EvalOK);
    if (_ip < 0) _ip = 0;
  }
  return LSOK;
}

LSError CallStackItemData::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  if (LSError r = ar.Serialize("ip", _ip, 0)) return r;
  if (ar.IsLoading()) {
    const GameDataCode* data = dynamic_cast<const GameDataCode*>(_code.GetRef());
    // _list points into the code object that _code keeps alive. SerializeTypedRef assigns _code
    // again in a loading pass and may leave it null, so the pointer is taken anew each time; a
    // null reference gives a null list.
    _list = data ? &data->GetCode() : nullptr;
    if (_ip < 0) _ip = 0;
  }
  return LSOK;
}

LSError CallStackItemRepeat::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "condition", _condition, CODE)) return r;
  if (LSError r = SerializeTypedRef(ar, "statement", _statement, CODE)) return r;
  if (LSError r = ar.Serialize("phase", _phase, 0)) return r;
  if (LSError r = ar.Serialize("iter", _iter, 0)) return r;
  if (LSError r = ar.Serialize("maxIters", _maxIters, 0)) return r;
  // A negative counter refuses the whole item, unlike a negative instruction index in the simple
  // and data items, which is set to 0.
  if (ar.IsLoading() && (_iter < 0 || _maxIters < 0)) return Refuse(ar, "iter", "Bad loop counters");
  // A loaded condition is read again at the next pass.
  if (ar.IsLoading()) _form = ConditionForm();
  return LSOK;
}

// A loaded with item makes its namespace current again at its next step.
LSError CallStackItemWith::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItemData::Serialize(ar)) return r;
  // SerializeTypedRef takes a Ref<GameData>, so the namespace travels through this local
  // reference. It starts from the current one to let a later pass reach the same object. The
  // static_cast below holds because only data of exactly type NAMESPACE is kept; anything else
  // arrives as null.
  Ref<GameData> ns(_namespace.GetRef());
  if (LSError r = SerializeTypedRef(ar, "namespace", ns, NAMESPACE)) return r;
  if (ar.IsLoading()) _namespace = static_cast<GameDataNamespace*>(ns.GetRef());
  return LSOK;
}

// Index, running result and break flag are saved together with the array itself, so a loaded loop
// goes on from the element it had reached and does not count earlier ones again.
LSError CallStackItemArrayCount::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  if (LSError r = SerializeArrayMember(ar, "array", _array)) return r;
  if (LSError r = ar.Serialize("i", _i, 0)) return r;
  if (LSError r = ar.Serialize("result", _result, 0)) return r;
  if (LSError r = ar.Serialize("breaked", _breaked, 0)) return r;
  if (ar.IsLoading() && _i < 0) return Refuse(ar, "i", "Bad element index");
  return LSOK;
}

LSError CallStackItemArrayForEach::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  if (LSError r = SerializeArrayMember(ar, "array", _array)) return r;
  if (LSError r = ar.Serialize("i", _i, 0)) return r;
  if (LSError r = ar.Serialize("breaked", _breaked, 0)) return r;
  if (ar.IsLoading() && _i < 0) return Refuse(ar, "i", "Bad element index");
  return LSOK;
}

LSError CallStackItemForBASIC::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = ar.Serialize("varName", _varName, 0)) return r;
  if (LSError r = ar.Serialize("varValue", _varValue, 0)) return r;
  if (LSError r = ar.Serialize("to", _to, 0)) return r;
  if (LSError r = ar.Serialize("step", _step, 0)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  if (LSError r = ar.Serialize("passed", _passed, 0)) return r;
  if (LSError r = ar.Serialize("breaked", _breaked, 0)) return r;
  // Brings the name to lower case whatever spelling the save holds. Doing it in every loading pass
  // changes nothing further.
  if (ar.IsLoading()) _varName = LowerCaseName(_varName.CStr());
  return LSOK;
}

LSError CallStackItemForC::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "init", _init, CODE)) return r;
  if (LSError r = SerializeTypedRef(ar, "condition", _condition, CODE)) return r;
  if (LSError r = SerializeTypedRef(ar, "update", _update, CODE)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  if (LSError r = ar.Serialize("phase", _phase, 0)) return r;
  if (LSError r = ar.Serialize("ip", _ip, 0)) return r;
  // Refused rather than set to 0, so the load fails instead of running part of the loop a second
  // time.
  if (ar.IsLoading() && _ip < 0) return Refuse(ar, "ip", "Bad instruction index");
  return LSOK;
}

LSError CallStackItemSwitch::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  // Saved as a plain value because a switch may work on any type. An empty value still writes its
  // class, so the class required in the first pass is there.
  if (LSError r = SerializeValue(ar, "switch", _switch)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  return ar.Serialize("phase", _phase, 0);
}

LSError CallStackItemTry::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  // Both code references are saved whatever the phase, so the item can still reach its catch code
  // after loading. A null one is not written and loads as null.
  if (LSError r = SerializeTypedRef(ar, "tryCode", _tryCode, CODE)) return r;
  if (LSError r = SerializeTypedRef(ar, "catchCode", _catchCode, CODE)) return r;
  return ar.Serialize("phase", _phase, 0);
}

LSError CallStackItemExitWith::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "code", _code, CODE)) return r;
  return ar.Serialize("phase", _phase, 0);
}

LSError CallStackItemWaitUntil::Serialize(ParamArchive& ar) {
  if (LSError r = CallStackItem::Serialize(ar)) return r;
  if (LSError r = SerializeTypedRef(ar, "condition", _condition, CODE)) return r;
  return ar.Serialize("phase", _phase, 0);
}

// --- the VM context ---

LSError VMContext::Serialize(ParamArchive& ar) {
  GameState& state = GGameState();
  // Code that asks the game state for the current VM while items are created and compiled gets
  // this context; the earlier one returns on every exit.
  CurrentVMScope current(state, this);
  const bool firstPass = ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst;
  if (firstPass) ClearCallStack();

  ParamArchive stackAr;
  if (!ar.OpenSubclass("callStack", stackAr)) {
    if (ar.IsSaving() || firstPass) return ar.OnError(ParamArchive::NoEntryError(), "callStack");
  } else {
    int items = _callStack.Size();
    LSError result = stackAr.Serialize("items", items, 0);
    // Checked before the first item is created, so a bad count makes no items. A count equal to
    // kMaxCallStack is still accepted.
    if (result == LSOK && firstPass && (items < 0 || items > kMaxCallStack)) {
      result = Refuse(stackAr, "items", "Call stack too deep");
    }
    // Loading: the item made for each saved index (null for a kind the creators table lacks).
    AutoArray<CallStackItem*> made;
    const int count = ar.IsSaving() || firstPass ? items : _callStack.Size();
    for (int i = 0; result == LSOK && i < count; i++) {
      char itemName[32];
      ItemName(itemName, i);
      ParamArchive itemAr;
      if (!stackAr.OpenSubclass(itemName, itemAr)) {
        result = stackAr.OnError(ParamArchive::NoEntryError(), itemName);
        break;
      }
      if (ar.IsSaving()) {
        CallStackItem* item = _callStack[i];
        RStringCT typeName(item->GetTypeName());
        int parent = i - 1;
        result = itemAr.Serialize("typeName", typeName, 0);
        if (result == LSOK) result = itemAr.Serialize("parent", parent, 0);
        if (result == LSOK) result = item->Serialize(itemAr);
      } else if (firstPass) {
        RStringCT typeName;
        int parent = -1;
        result = itemAr.Serialize("typeName", typeName, 0);
        if (result == LSOK) result = itemAr.Serialize("parent", parent, 0);
        // A parent must be -1 for none or an index already handled, because made is read at that
        // place: for Item2 the values -1, 0 and 1 pass, while 2 is refused.
        if (result == LSOK && (parent < -1 || parent >= i)) result = Refuse(itemAr, "parent", "Bad parent item");
        if (result == LSOK) {
          const CallStackItemCreator* creator = state.FindCallStackItemCreator(typeName.CStr());
          if (!creator) {
            LogMessage("Unknown call stack item type: %s", typeName.CStr());
            made.Add(nullptr);
          } else {
            // An unknown kind still takes a null entry in made, so saved indices keep their
            // meaning. If Item1 is unknown, Item2 with parent 1 is created without a parent and
            // without parent variables.
            CallStackItem* parentItem = parent >= 0 ? made[parent] : nullptr;
            CallStackItem* item =
                creator->_create(parentItem, parentItem ? &parentItem->_vars : nullptr, _serializationCheck);
            // Pushed before it is read, so the call stack owns the item while it loads and a
            // failure is cleaned up by ClearCallStack. The entries in made are plain pointers and
            // own nothing.
            Push(item);
            made.Add(item);
            result = item->Serialize(itemAr);
          }
        }
      } else {
        result = _callStack[i]->Serialize(itemAr);
      }
      stackAr.CloseSubclass(itemAr);
    }
    ar.CloseSubclass(stackAr);
    if (result != LSOK) {
      if (firstPass) ClearCallStack();
      return result;
    }
  }

  // The document goes before the last position, because SerializePos takes its text and checks the
  // offset against its length.
  if (LSError r = SerializeDoc(ar, "doc", _doc)) return r;
  // Brings _lastInstruction up to date before it is written: the _lastExecuted pointer itself is
  // not saved.
  if (ar.IsSaving()) StoreLastPosition();
  if (LSError r = SerializePos(ar, "lastInstruction", _lastInstruction, _doc)) return r;
  if (LSError r = SerializeValueArray(ar, "stack", _stack, 0)) return r;
  if (LSError r = ar.Serialize("canSuspend", _canSuspend, 0)) return r;
  if (LSError r = ar.Serialize("localOnly", _localOnly, 0)) return r;
  // Kept so that a loaded file script still treats undefined variables as errors.
  if (LSError r = ar.SerializeBoolDef("allowUndefined", _allowUndefined, 0, true)) return r;
  if (LSError r = ar.Serialize("exceptionThrown", _exceptionThrown, 0)) return r;
  if (LSError r = ar.Serialize("break", _break, 0)) return r;
  if (LSError r = ar.Serialize("breakOut", _breakOut, 0)) return r;
  if (LSError r = ar.SerializeStringDefCStr("breakScope", _breakScope, 0, "")) return r;
  if (LSError r = SerializeValue(ar, "exceptionValue", _exceptionValue)) return r;
  if (LSError r = SerializeValue(ar, "breakValue", _breakValue)) return r;

  if (firstPass) {
    // Both refer to code executed before the load, which the new items do not share, so they are
    // reset.
    _lastExecuted = nullptr;
    _lastKept.Free();
    if (_stack.Size() > kMaxValueStack) {
      ClearCallStack();
      return Refuse(ar, "stack", "Value stack too deep");
    }
    // Instructions address the value stack relative to the innermost item's bottom: every
    // bottom must lie inside the loaded stack.
    for (const Ref<CallStackItem>& item : _callStack) {
      // With 5 values on the loaded stack, a bottom of 0 to 5 passes and 6 is refused; 5 means
      // that the item has no values of its own yet. _stackLast is only held to the general limit,
      // not to the current size.
      if (item->_stackBottom < 0 || item->_stackBottom > _stack.Size() || item->_stackLast < 0 ||
          item->_stackLast > kMaxValueStack) {
        // Clearing destroys the container this loop walks, so the return must follow at once,
        // without touching item again.
        ClearCallStack();
        return Refuse(ar, "callStack", "Stack positions outside the value stack");
      }
    }
  }
  return LSOK;
}

// --- the scheduled script ---

ScriptVM::ScriptVM() : _context(true), _loaded(true) { _context._canSuspend = true; }

LSError ScriptVM::Serialize(ParamArchive& ar) {
  // The namespace is not saved with the VM: it continues in the one that is global at load time,
  // the same one its code is recompiled in.
  if (ar.IsLoading() && ar.GetPass() == ParamArchive::PassFirst) _namespace = GGameState().GetGlobalNamespace();
  ParamArchive child;
  if (!ar.OpenSubclass("Context", child)) {
    if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
    return ar.OnError(ParamArchive::NoEntryError(), "Context");
  }
  LSError result = _context.Serialize(child);
  ar.CloseSubclass(child);
  if (result != LSOK) return result;
  if (LSError r = SerializeValue(ar, "Argument", _argument)) return r;
  if (LSError r = ar.Serialize("loaded", _loaded, 0)) return r;
  // A VM saved before its file was read reads it when loaded: the name comes from the save
  // and must pass the script path rule like any script name.
  if (ar.IsLoading() && !_loaded && !IsValidScriptPath(_context._doc._fileName.CStr())) {
    _context.ClearCallStack();
    _loaded = true;
  }
  return LSOK;
}
