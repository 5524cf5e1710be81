#pragma once

// The program's answers to what the device engine asks of it (EngineDD9Host): the OpenGL
// device factory with a window of its own, the shell's main window, the player's files and
// the screenshot folder in the player's profile folder.

class EngineDD9Host;

// The program's host (lives until the process ends).
EngineDD9Host* ProgramEngineHost();
