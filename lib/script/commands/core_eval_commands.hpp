#pragma once

// Handlers of the core commands that talk to the evaluator itself (variable declaration,
// compilation, assertions, the command listing); registered with the control-flow commands in
// core_flow_commands.cpp, in table order.

class GameState;
class GameValue;

GameValue& FuncPrivate(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncIsNil(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncSupportInfo(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncCompile(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncEcho(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncAssert(GameValue& result, GameState& state, const GameValue& arg);
GameValue& FuncScriptName(GameValue& result, GameState& state, const GameValue& arg);
GameValue& NularHalt(GameValue& result, GameState& state);
