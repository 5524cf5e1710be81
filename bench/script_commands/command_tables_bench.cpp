// Commands of the tables called from a mission script against Lua 5.4 calling C functions on
// equal work: 100,000 passes of "isNull objNull" (a null object value made and tested), and of
// "getNumber (configFile >> ... >> ...)" (three entry lookups by name and a number read). The
// Lua functions make a userdata for each value and look the entries up in the same
// configuration. Compare BM_Script_<name> with BM_Lua_<name>; their "result" counters must be
// equal.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/script_vm.hpp"
#include "script_commands/tables/command_tables.hpp"

namespace {

// Each workload is held as two source texts, and the two runners take them through the same
// stages: load the configuration, compile once outside the timing, then run the compiled program
// once per benchmark iteration. The script text hands its answer over in the variable result,
// which RunScript reads from the namespace, while the Lua text returns it on the stack. A changed
// loop count or expression has to be changed in both texts, or the counters stop agreeing.
struct Program {
  const char* script;
  const char* lua;
};

constexpr Program kIsNull = {
    "_i = 0; _n = 0; while {_i < 100000} do {if (isNull objNull) then {_n = _n + 1}; _i = _i + 1}; result = _n",
    "local i = 0 local n = 0 while i < 100000 do if isNull(objNull()) then n = n + 1 end i = i + 1 end return n"};
// Thing has no value of its own, so the number must come from its base class. With the 1 found
// there, 100000 passes give 100000; a lookup that missed it would add 0 instead.
constexpr Program kGetNumber = {
    "_i = 0; _x = 0; while {_i < 100000} do"
    " {_x = _x + getNumber (configFile >> \"CfgBench\" >> \"Thing\" >> \"value\"); _i = _i + 1}; result = _x",
    "local i = 0 local x = 0 while i < 100000 do"
    " x = x + getNumber(sub(sub(sub(configFile(), 'CfgBench'), 'Thing'), 'value')) i = i + 1 end return x"};

// Both runners call this first, and the static flag keeps a second call from parsing the text or
// registering the tables again.
void LoadConfig() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  const std::string text = "class CfgBench { class Base { value = 1; }; class Thing : Base { other = 2; }; };";
  QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
  QIPreprocessedStream in(&source);
  MainConfig().ParseStream(in);
  RegisterCommandTables();
}

void RunScript(benchmark::State& bench, const Program& program) {
  LoadConfig();
  GameState& state = GGameState();
  Ref<GameData> ns(new GameDataNamespace(nullptr, "", false));
  GameDataNamespace* space = static_cast<GameDataNamespace*>(ns.GetRef());
  Ref<GameData> code(new GameDataCode(state, RStringCT(program.script), space));
  GameDataCode* compiled = static_cast<GameDataCode*>(code.GetRef());
  if (!compiled->IsCompiled()) {
    bench.SkipWithError("script did not compile");
    return;
  }
  EvalDoNotInterrupt never;
  float result = 0;
  for (auto _ : bench) {
    Ref<ScriptVM> vm(new ScriptVM(state, compiled, GameValue(), space));
    // Simulate is repeated until it returns true, so a program that needs several calls is still
    // timed to its end.
    while (!vm->Simulate(state, never)) {
    }
    GameValue value;
    space->VarGet("result", value);
    result = value.GetScalar();
    benchmark::DoNotOptimize(result);
  }
  if (state.GetErrorCode() != EvalOK) bench.SkipWithError("script failed");
  bench.counters["result"] = result;
}

// The Lua side's values: a userdata holding an object pointer or a configuration entry.
struct LuaEntry {
  // Not owned: the userdata has no finalizer, and null stands for an entry that was not found.
  ParamEntry* entry;
};

int LuaObjNull(lua_State* lua) {
  *static_cast<void**>(lua_newuserdatauv(lua, sizeof(void*), 0)) = nullptr;
  return 1;
}
int LuaIsNull(lua_State* lua) {
  // lua_touserdata gives null for a value that is not a userdata, so nil also tests as null.
  void** object = static_cast<void**>(lua_touserdata(lua, 1));
  lua_pushboolean(lua, object == nullptr || *object == nullptr);
  return 1;
}
int LuaConfigFile(lua_State* lua) {
  static_cast<LuaEntry*>(lua_newuserdatauv(lua, sizeof(LuaEntry), 0))->entry = &MainConfig();
  return 1;
}
int LuaSub(lua_State* lua) {
  const LuaEntry* parent = static_cast<const LuaEntry*>(lua_touserdata(lua, 1));
  const char* name = lua_tostring(lua, 2);
  ParamEntry* found = nullptr;
  // A failed lookup still yields a userdata, with a null entry, so a chain can go on: after a
  // missing 'CfgBench', the lookups of 'Thing' and 'value' stop at this test and getNumber returns
  // 0.
  if (parent && parent->entry && parent->entry->IsClass() && name && *name) {
    found = parent->entry->FindEntry(name).GetPointer();
  }
  static_cast<LuaEntry*>(lua_newuserdatauv(lua, sizeof(LuaEntry), 0))->entry = found;
  return 1;
}
int LuaGetNumber(lua_State* lua) {
  const LuaEntry* e = static_cast<const LuaEntry*>(lua_touserdata(lua, 1));
  lua_pushnumber(lua, e && e->entry ? e->entry->GetFloat() : 0.0);
  return 1;
}

void RunLua(benchmark::State& bench, const Program& program) {
  LoadConfig();
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  lua_register(lua, "objNull", LuaObjNull);
  lua_register(lua, "isNull", LuaIsNull);
  lua_register(lua, "configFile", LuaConfigFile);
  lua_register(lua, "sub", LuaSub);
  lua_register(lua, "getNumber", LuaGetNumber);
  if (luaL_loadstring(lua, program.lua) != LUA_OK) {
    // The message belongs to the Lua state, so it is read before lua_close.
    bench.SkipWithError(lua_tostring(lua, -1));
    lua_close(lua);
    return;
  }
  double result = 0;
  for (auto _ : bench) {
    // lua_pcall consumes the function it calls, so a copy is pushed. The stack goes from f to f f,
    // then f result, and the pop below leaves f on top for the next iteration.
    lua_pushvalue(lua, -1);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
      bench.SkipWithError(lua_tostring(lua, -1));
      break;
    }
    result = lua_tonumber(lua, -1);
    lua_pop(lua, 1);
    benchmark::DoNotOptimize(result);
  }
  bench.counters["result"] = result;
  lua_close(lua);
}

void BM_Script_IsNullObjNull(benchmark::State& s) { RunScript(s, kIsNull); }
void BM_Lua_IsNullObjNull(benchmark::State& s) { RunLua(s, kIsNull); }
void BM_Script_GetNumberConfigPath(benchmark::State& s) { RunScript(s, kGetNumber); }
void BM_Lua_GetNumberConfigPath(benchmark::State& s) { RunLua(s, kGetNumber); }

BENCHMARK(BM_Script_IsNullObjNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_IsNullObjNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_GetNumberConfigPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_GetNumberConfigPath)->Unit(benchmark::kMillisecond);

}  // namespace
