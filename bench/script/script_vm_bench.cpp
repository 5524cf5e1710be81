// The script virtual machine against Lua 5.4 on the same small programs: counting to
// 1,000,000, array push and select, nested function calls, a prime sieve and string building.
// The sieve and the string run at two sizes each, as a mission's scripts and a larger one hold
// them (a sieve up to 20,000 and 100,000; a text of 2,000 and 10,000 appends): the costs that
// grow with the size (arrays, texts) weigh differently from those per program.
// Both sides compile their program once. Every iteration runs the script the way a mission
// script runs: a new ScriptVM over the compiled code, simulated until it has finished (its
// loops suspend every 10,000 passes, as in the game); Lua runs its compiled chunk. Both use
// local variables and the same algorithm; the script stores its result in the global "result"
// (for a text, its length is compared).
// Lua allocates through the C library (not our global allocator). Compare BM_Script_<name>
// with BM_Lua_<name>; their "result" counters must be equal.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "script/evaluator/game_state.hpp"
#include "script/values/game_data_code.hpp"
#include "script/vm/script_vm.hpp"

namespace {

struct Program {
  const char* script;
  const char* lua;
};

constexpr Program kCount = {
    "_i = 0; while {_i < 1000000} do {_i = _i + 1}; result = _i",
    "local i = 0 while i < 1000000 do i = i + 1 end return i"};
constexpr Program kArrays = {
    "_a = []; _i = 0; while {_i < 4000} do {_a set [count _a, _i]; _i = _i + 1};"
    " _j = 0; _sum = 0; while {_j < 4000} do {_sum = _sum + (_a select _j); _j = _j + 1}; result = _sum",
    "local a = {} local i = 0 while i < 4000 do a[#a + 1] = i i = i + 1 end"
    " local j = 0 local sum = 0 while j < 4000 do sum = sum + a[j + 1] j = j + 1 end return sum"};
constexpr Program kCalls = {
    "_f = {_this + 1}; _g = {(_this call _f) * 2}; _i = 0; _x = 0;"
    " while {_i < 4000} do {_x = _x + (_i call _g); _i = _i + 1}; result = _x",
    "local function f(v) return v + 1 end local function g(v) return f(v) * 2 end"
    " local i = 0 local x = 0 while i < 4000 do x = x + g(i) i = i + 1 end return x"};
// Sieve of Eratosthenes up to n: the number of primes (2,262 up to 20,000; 9,592 up to 100,000).
struct ProgramText {
  std::string script;
  std::string lua;
  Program Get() const { return {script.c_str(), lua.c_str()}; }
};
ProgramText Sieve(int n) {
  const std::string size = std::to_string(n);
  return {"_n = " + size + "; _flags = []; _flags resize (_n + 1); _i = 0;"
          " while {_i <= _n} do {_flags set [_i, true]; _i = _i + 1};"
          " _primes = 0; _i = 2;"
          " while {_i <= _n} do {"
          "  if (_flags select _i) then {"
          "   _primes = _primes + 1; _j = _i * _i;"
          "   while {_j <= _n} do {_flags set [_j, false]; _j = _j + _i}};"
          "  _i = _i + 1};"
          " result = _primes",
          "local n = " + size + " local flags = {} local i = 0"
          " while i <= n do flags[i + 1] = true i = i + 1 end"
          " local primes = 0 i = 2"
          " while i <= n do"
          "  if flags[i + 1] then"
          "   primes = primes + 1 local j = i * i"
          "   while j <= n do flags[j + 1] = false j = j + i end end"
          "  i = i + 1 end"
          " return primes"};
}
// A text built by n appends of two characters.
ProgramText Strings(int n) {
  const std::string size = std::to_string(n);
  return {"_s = \"\"; _i = 0; while {_i < " + size + "} do {_i = _i + 1; _s = _s + \"ab\"}; result = _s",
          "local s = '' local i = 0 while i < " + size + " do i = i + 1 s = s .. 'ab' end return s"};
}
const ProgramText kSieve20k = Sieve(20000);
const ProgramText kSieve100k = Sieve(100000);
const ProgramText kStrings2k = Strings(2000);
const ProgramText kStrings10k = Strings(10000);

void RunScript(benchmark::State& bench, const Program& program) {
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
    while (!vm->Simulate(state, never)) {
    }
    GameValue value;
    space->VarGet("result", value);
    result = value.GetType() == STRING ? static_cast<float>(value.GetString().GetLength()) : value.GetScalar();
    benchmark::DoNotOptimize(result);
  }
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
void BM_Script_ArrayPushSelect(benchmark::State& s) { RunScript(s, kArrays); }
void BM_Lua_ArrayPushSelect(benchmark::State& s) { RunLua(s, kArrays); }
void BM_Script_NestedCall(benchmark::State& s) { RunScript(s, kCalls); }
void BM_Lua_NestedCall(benchmark::State& s) { RunLua(s, kCalls); }
void BM_Script_PrimeSieve20k(benchmark::State& s) { RunScript(s, kSieve20k.Get()); }
void BM_Lua_PrimeSieve20k(benchmark::State& s) { RunLua(s, kSieve20k.Get()); }
void BM_Script_PrimeSieve100k(benchmark::State& s) { RunScript(s, kSieve100k.Get()); }
void BM_Lua_PrimeSieve100k(benchmark::State& s) { RunLua(s, kSieve100k.Get()); }
void BM_Script_StringBuilding2k(benchmark::State& s) { RunScript(s, kStrings2k.Get()); }
void BM_Lua_StringBuilding2k(benchmark::State& s) { RunLua(s, kStrings2k.Get()); }
void BM_Script_StringBuilding10k(benchmark::State& s) { RunScript(s, kStrings10k.Get()); }
void BM_Lua_StringBuilding10k(benchmark::State& s) { RunLua(s, kStrings10k.Get()); }

BENCHMARK(BM_Script_CountingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_CountingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_ArrayPushSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_ArrayPushSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Script_NestedCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_NestedCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Script_PrimeSieve20k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_PrimeSieve20k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Script_PrimeSieve100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_PrimeSieve100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_StringBuilding2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lua_StringBuilding2k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Script_StringBuilding10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_StringBuilding10k)->Unit(benchmark::kMillisecond);

}  // namespace
