#pragma once

// The frame loop: one thread owns the game. PumpMessages empties the window message queue and,
// whenever it is empty, runs exactly one frame (FrameTiming): the time since the last frame
// (capped at 0.3 s), input, the world's step, then the frame-rate limit. An inactive
// application runs at most one frame per 50 ms and draws nothing. The dedicated server runs a
// loop of its own that draws nothing and is paced to at most 50 frames per second.
//
// Main thread only. SleepWithNetwork is the only place where the main thread sleeps inside a
// frame; the network's fast update runs there.

#include <cstdint>

// Requests of the window procedure, carried out by the pump.
extern bool EngineRestoreRequested;
extern bool EngineMinimiseRequested;
// A client size the window was given and the engine has not taken yet (0: none).
extern int EngineResizeWidth, EngineResizeHeight;
// Whether the file server keeps its files open (follows AppActive).
extern bool FileServerActive;
// True while the system cursor is shown and the mouse is not captured.
extern bool MouseReleased;

// One pass of the message pump. With systemOnly only messages below 0x8000 are served and no
// frame runs.
void PumpMessages(bool systemOnly);
// Time step, input and RunFrame; true when no frame ran and the pump may block.
bool FrameTiming();
// One world frame followed by the frame-rate limit.
void RunFrame(float timeStep, bool enableDraw, bool enableUIDraw);
// The dedicated server's frame and loop. The loop ends the process with exit code 0.
void ServerFrame();
[[noreturn]] void DedicatedServerLoop();
// Sleeps in slices of at most 10 ms, letting the network process its traffic after each.
void SleepWithNetwork(int milliseconds);

// The time step of a frame from elapsed milliseconds: 0.001 s each, at most 0.3 s.
float FrameTimeStep(uint32_t elapsedMs);
// The limit of the frame-rate table {0, 40, 20, 10, 5} at `index` (0 .. 4).
int FrameRateLimit(int index);
// The pacing period in ms of a frame at limit `limit` (0: none), or -1 when the frame is not
// paced (it draws, the scene shows, no limit, not windowed viewer).
int FramePeriod(int limit, bool enableDraw, bool sceneHidden, bool windowedViewer);

// The limit index (0 .. 4), cycled by the frame-limit debug command.
int GetFrameRateLimitIndex();
// The debug command the frame acts on after the world's step (7: the fatal error of
// ReportShiftMinusError; 9: cycle the frame-rate limit); 0 for none.
void SetPendingDebugCommand(int command);
// Raises the fatal error "Shift-Minus-ERROR" (a debug request).
void ReportShiftMinusError();

// Modal loop of window moving and sizing (nesting counter and InModalLoop).
void EnterModalLoop();
void LeaveModalLoop();

// The look-around state last handed to the world: LookAround held or the look-around toggle on.
bool FrameLookAround();
// Whether the look-around toggle (flipped by LookAroundToggle) is on.
bool FrameLookAroundToggle();

// Frames run by RunFrame and by ServerFrame since the start of the process.
uint64_t FramesRun();
uint64_t ServerFramesRun();

// The sleep of SleepWithNetwork's slices; the default is platform::SleepMs. Tests install a
// sleep that advances their own clock (AppTickCount). Returns the previous one; null restores
// the default.
using FrameSleepFunction = void (*)(uint32_t milliseconds);
FrameSleepFunction SetFrameSleepFunction(FrameSleepFunction sleep);
// Forgets the frame clocks (tests).
void ResetFrameClocks();
