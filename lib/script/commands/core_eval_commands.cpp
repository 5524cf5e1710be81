// The core commands that talk to the evaluator itself.

#include "script/commands/core_eval_commands.hpp"

#include "core/strings/rstring.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/values/game_data_kinds.hpp"
#include "script/vm/vm_context.hpp"

namespace {

GameValue& Nothing(GameValue& result) {
  result = GameValue(new GameDataNothing());
  return result;
}

bool IsLocalName(const RStringCT& name) { return name.CStr()[0] == '_'; }

bool NoValue(const GameValue& value) { return value.IsEmpty() || value.IsNil(); }

// The filter of a supportInfo mask: name mode compares command names, exact mode the whole
// listed text after the kind and colon. An empty filter matches everything.
struct SupportFilter {
  RStringCT text;
  bool nameMode = false;

  bool MatchesName(const char* name) const { return text.IsEmpty() || CompareNoCase(text.CStr(), name) == 0; }
  bool Matches(const char* name, const RStringCT& listed) const {
    if (text.IsEmpty()) return true;
    return nameMode ? CompareNoCase(text.CStr(), name) == 0 : CompareNoCase(text.CStr(), listed.CStr()) == 0;
  }
};

}  // namespace

GameValue& FuncPrivate(GameValue& result, GameState& state, const GameValue& arg) {
  if (arg.GetType() == STRING) {
    const RStringCT name = arg.GetString();
    if (IsLocalName(name)) {
      state.VarLocal(name.CStr());
    } else {
      state.SetError(EvalNamespace);
    }
    return Nothing(result);
  }
  const GameArrayType& names = arg.GetArrayConst();
  for (int i = 0; i < names.Size(); i++) {
    if (!(names[i].GetType() == STRING)) {
      state.TypeError(STRING, names[i].GetType());
      break;
    }
    const RStringCT name = names[i].GetString();
    if (!IsLocalName(name)) {
      state.SetError(EvalNamespace);
      break;
    }
    state.VarLocal(name.CStr());
  }
  return Nothing(result);
}

// A name: whether the variable is undefined. A code value: whether it gives no value; it runs
// in a space of its own, so what it assigns vanishes with it; an error that stops it is the
// caller's too.
GameValue& FuncIsNil(GameValue& result, GameState& state, const GameValue& arg) {
  if (arg.GetType() == STRING) {
    result = NoValue(state.VarGet(arg.GetString().CStr(), state.GetGlobalNamespace(), false));
    return result;
  }
  const GameDataCode* code = dynamic_cast<const GameDataCode*>(arg.GetData());
  if (!code) {
    result = true;
    return result;
  }
  GameVarSpace vars(state.GetLocalVariables(), false);
  state.BeginContext(&vars, false);
  const GameValue value =
      state.EvaluateCompiled(code->_string.CStr(), code->GetCode(), EvalOptions(), state.GetGlobalNamespace());
  state.EndContext(state.GetContext()._errorStopped);
  result = NoValue(value);
  return result;
}

GameValue& FuncCompile(GameValue& result, GameState& state, const GameValue& arg) {
  result = GameValue(new GameDataCode(state, arg.GetString(), state.GetGlobalNamespace()));
  return result;
}

GameValue& FuncEcho(GameValue& result, GameState& state, const GameValue& arg) {
  state.Echo(arg.GetString());
  return Nothing(result);
}

GameValue& FuncAssert(GameValue& result, GameState& state, const GameValue& arg) {
  if (!arg.GetBool()) state.SetError(EvalAssertationFailed);
  result = arg;
  return result;
}

GameValue& NularHalt(GameValue& result, GameState& state) {
  state.SetError(EvalHaltFunction);
  result = false;
  return result;
}

GameValue& FuncScriptName(GameValue& result, GameState& state, const GameValue& arg) {
  VMContext* vm = state.GetVMContext();
  if (vm && vm->_scriptName.IsEmpty()) vm->_scriptName = arg.GetString();
  return Nothing(result);
}

GameValue& FuncSupportInfo(GameValue& result, GameState& state, const GameValue& arg) {
  RStringCT mask = arg.GetString();
  if (mask.IsEmpty()) mask = RStringCT("*:*");
  const char* m = mask.CStr();
  const int length = mask.GetLength();
  if (length < 3 || m[1] != ':') {
    state.SetError(EvalForeignError, {RStringCT("Bad mask format")});
    return result;
  }
  const char kind = m[0];
  const bool all = kind == '*';
  SupportFilter filter;
  const char* after = m + 2;
  const int afterLength = length - 2;
  if (after[afterLength - 1] == '*') {
    filter.text = RStringCT(after, afterLength - 1);
    filter.nameMode = true;
  } else {
    filter.text = RStringCT(after);
  }

  result = state.CreateGameValue(ARRAY);
  GameArrayType& list = result.GetArray();
  if (all || kind == 't') {
    // A type filter is the whole text after the colon, a final "*" included.
    const bool every = CompareNoCase(after, "*") == 0;
    for (int i = 0; i < state.GetTypeCount(); i++) {
      const GameTypeType* type = state.GetTypeRecord(i);
      if (!every && CompareNoCase(after, type->name) != 0) continue;
      list.Add(GameValue(RStringCT("t:", type->name)));
    }
  }
  if (all || kind == 'b') {
    state.GetOperators().ForEachF([&](const Ref<GameOperators>& op) {
      for (const OperatorCommandRecord& record : op->_overloads) {
        const RStringCT listed = state.GetTypeNameRaw(record._operator->GetArgType1()) + " " + op->_key + " " +
                                 state.GetTypeNameRaw(record._operator->GetArgType2());
        if (filter.Matches(op->_key.CStr(), listed)) list.Add(GameValue(RStringCT("b:", listed.CStr())));
      }
    });
  }
  if (all || kind == 'u') {
    state.GetFunctions().ForEachF([&](const Ref<GameFunctions>& function) {
      for (const FunctionCommandRecord& record : function->_overloads) {
        const RStringCT listed = function->_key + " " + state.GetTypeNameRaw(record._operator->GetArgType());
        if (filter.Matches(function->_key.CStr(), listed)) list.Add(GameValue(RStringCT("u:", listed.CStr())));
      }
    });
  }
  if (all || kind == 'n') {
    state.GetNulars().ForEachF([&](const NularCommandRecord& nular) {
      if (filter.MatchesName(nular._key.CStr())) list.Add(GameValue(RStringCT("n:", nular._key.CStr())));
    });
  }
  return result;
}
