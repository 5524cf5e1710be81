#pragma once

// The command module's three tables (nular commands, functions, operators) and their
// registration with a game state.
//
// RegisterCommandTables is the module's start-up step: an initialisation callback of priority 2
// (after the string ids of priority 1) runs it on the global game state before any mission
// loads, so "-init=" lines, mission init lines and scripts compile against the tables. It first
// registers the thirteen value types (OBJECT, VECTOR, TRANS, ORIENT, SIDE, GROUP, TEXT, SCRIPT,
// TARGET, CONFIG, DISPLAY, CONTROL, TEAM_MEMBER), then every function row, every operator row
// and every nular row in table order. A game state that has the tables already is left alone,
// so code that builds its own state (a world, a test) may call it again.
//
// Main thread only.

class GameState;
struct NularCommandRecord;
struct FunctionCommandRecord;
struct OperatorCommandRecord;

void RegisterCommandTables(GameState& state);
// The global game state's (the initialisation callback).
void RegisterCommandTables();

// The tables themselves, built on first use and kept until exit.
const NularCommandRecord* NularCommandRecords(int& count);
const FunctionCommandRecord* FunctionCommandRecords(int& count);
const OperatorCommandRecord* OperatorCommandRecords(int& count);
