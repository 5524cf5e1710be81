#pragma once

// The shell's threading switches: the threaded-rendering setting (0 no render-thread work, 1
// recordings replayed by the main thread, 2 by the render thread) and the scene's drawing
// micro-jobs. Both hold their "off" values until the start-up sets the processor-dependent
// defaults, and are set again when the `cpucount=` option changes the processor count. The
// renderer and the render front only read them.
//
// Written by the main thread during start-up; read from any thread.

struct ThreadingSwitches {
  int threadedRendering = 0;
  bool sceneMicroJobs = false;
  // The scene prepares object lights for every pass (also those that do not light), so that
  // one recording of its objects can serve several passes. Our scene prepares them only for
  // the passes that light: the defaults leave it off, and every pass records its own objects.
  bool objectLightsForEveryPass = false;
};

ThreadingSwitches GetThreadingSwitches();
// The defaults for `processors` (GetProcessorCount without an argument): threaded rendering 2
// above one processor, else 1, with the scene's micro-jobs on (and the lights as above).
void RefreshThreadingDefaults();
void RefreshThreadingDefaults(int processors);
// Tests: the switches as given (restore what was there afterwards).
void SetThreadingSwitches(const ThreadingSwitches& switches);
