// The script virtual machine against Lua 5.4 on the same small programs: a counting loop,
// string building, array push and select, and a nested function call. Both sides compile
// their program once and run the compiled form in every iteration; both use local variables.
// Lua allocates through the C library (not our global allocator). Compare times per
// iteration of the same program name.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"

namespace {

struct Program {
  const char* script;
  const char* lua;
};

// The while loops stay below the 10000 passes an unsuspendable evaluation allows.
constexpr Program kCount = {
    "_i = 0; while {_i < 9000} do {_i = _i + 1}; _i",
    "local i = 0 while i < 9000 do i = i + 1 end return i"};
constexpr Program kStrings = {
    "_s = \"\"; _i = 0; while {_i < 2000} do {_i = _i + 1; _s = _s + \"ab\"}; _s",
    "local s = '' local i = 0 while i < 2000 do i = i + 1 s = s .. 'ab' end return s"};
constexpr Program kArrays = {
    "_a = []; _i = 0; while {_i < 2000} do {_a set [count _a, _i]; _i = _i + 1};"
    " _j = 0; _sum = 0; while {_j < 2000} do {_sum = _sum + (_a select _j); _j = _j + 1}; _sum",
    "local a = {} local i = 0 while i < 2000 do a[#a + 1] = i i = i + 1 end"
    " local j = 0 local sum = 0 while j < 2000 do sum = sum + a[j + 1] j = j + 1 end return sum"};
constexpr Program kCalls = {
    "_f = {_this + 1}; _g = {(_this call _f) * 2}; _i = 0; _x = 0;"
    " while {_i < 2000} do {_x = _x + (_i call _g); _i = _i + 1}; _x",
    "local function f(v) return v + 1 end local function g(v) return f(v) * 2 end"
    " local i = 0 local x = 0 while i < 2000 do x = x + g(i) i = i + 1 end return x"};

void RunScript(benchmark::State& bench, const Program& program) {
  GameState& state = GGameState();
  Ref<GameData> ns(new GameDataNamespace(nullptr, "", false));
  GameDataNamespace* space = static_cast<GameDataNamespace*>(ns.GetRef());
  Ref<GameData> code(new GameDataCode(state, RStringCT(program.script), space));
  const GameDataCode* compiled = static_cast<const GameDataCode*>(code.GetRef());
  if (!compiled->IsCompiled()) {
    bench.SkipWithError("script did not compile");
    return;
  }
  GameVarSpace vars;
  state.BeginContext(&vars);
  float result = 0;
  for (auto _ : bench) {
    vars.Clear();
    const GameValue value = state.EvaluateCompiled(program.script, compiled->GetCode(), EvalOptions(), space);
    result = value.GetType() == SCALAR ? value.GetScalar() : static_cast<float>(value.GetString().GetLength());
    benchmark::DoNotOptimize(result);
  }
  state.EndContext();
  if (state.GetErrorCode() != EvalOK) bench.SkipWithError("script failed");
  bench.counters["result"] = result;
}

void RunLua(benchmark::State& bench, const Program& program) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  if (luaL_loadstring(lua, program.lua) != LUA_OK) {
    bench.SkipWithError(lua_tostring(lua, -1));
    lua_close(lua);
    return;
  }
  double result = 0;
  for (auto _ : bench) {
    lua_pushvalue(lua, -1);
    if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
      bench.SkipWithError(lua_tostring(lua, -1));
      break;
    }
    result = lua_isnumber(lua, -1) ? lua_tonumber(lua, -1) : static_cast<double>(lua_rawlen(lua, -1));
    lua_pop(lua, 1);
    benchmark::DoNotOptimize(result);
  }
  bench.counters["result"] = result;
  lua_close(lua);
}

void BM_Script_CountingLoop(benchmark::State& s) { RunScript(s, kCount); }
void BM_Lua_CountingLoop(benchmark::State& s) { RunLua(s, kCount); }
void BM_Script_StringBuilding(benchmark::State& s) { RunScript(s, kStrings); }
void BM_Lua_StringBuilding(benchmark::State& s) { RunLua(s, kStrings); }
void BM_Script_ArrayPushSelect(benchmark::State& s) { RunScript(s, kArrays); }
void BM_Lua_ArrayPushSelect(benchmark::State& s) { RunLua(s, kArrays); }
void BM_Script_NestedCall(benchmark::State& s) { RunScript(s, kCalls); }
void BM_Lua_NestedCall(benchmark::State& s) { RunLua(s, kCalls); }

BENCHMARK(BM_Script_CountingLoop);
BENCHMARK(BM_Lua_CountingLoop);
BENCHMARK(BM_Script_StringBuilding);
BENCHMARK(BM_Lua_StringBuilding);
BENCHMARK(BM_Script_ArrayPushSelect);
BENCHMARK(BM_Lua_ArrayPushSelect);
BENCHMARK(BM_Script_NestedCall);
BENCHMARK(BM_Lua_NestedCall);

}  // namespace
