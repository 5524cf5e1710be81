#pragma once

// The diagnostics the engine draws over the picture at the end of a frame: the frame-rate
// graph (FpsGraph, a view of the engine's frame history as a diagnostic graph), the
// low-frame-rate warning mode and the shell services the drawing asks.
//
// Main thread only.

#include <cstdint>

#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"

// A graph the device engine draws in a diagnostic mode: samples of one or two values each.
class IDiagGraph : public RefCount {
public:
  virtual const char* GetName() const = 0;
  virtual int GetValueCount() const = 0;
  virtual int GetSampleCount() const = 0;
  // Sample `index` (0 the newest): its value and the second value (with `peak`, the graph's
  // peak line; without, the value again).
  virtual void GetValue(bool peak, int index, float& value, float& second) const = 0;
  virtual PackedColor GetColor(int valueIndex) const = 0;
  virtual float GetMaxValue() const = 0;
  virtual bool IsShownIn(int mode) const = 0;
};

// The frame durations (ms) of the engine's 64-entry history, the newest last.
class FpsGraph : public IDiagGraph {
public:
  explicit FpsGraph(const uint32_t* history) : history_(history) {}
  const char* GetName() const override { return "Frame Duration"; }
  int GetValueCount() const override { return 2; }
  int GetSampleCount() const override { return 64; }
  void GetValue(bool peak, int index, float& value, float& second) const override;
  PackedColor GetColor(int valueIndex) const override {
    return PackedColor(valueIndex <= 0 ? 0xFFFFFFFFu : 0xFFFFFF00u);
  }
  float GetMaxValue() const override { return 4999.0f; }
  bool IsShownIn(int mode) const override { return mode == 1; }

private:
  const uint32_t* history_;
};

// The smallest of the newest n / 2 entries (n capped at 64) and of the older ones, each of
// those weighted by 1.003 per step into the past (1.0 for the newest of them).
float FrameHistoryPeak(const uint32_t* history, int n);

// The low-frame-rate warning: 0 None, 1 Minimal, 2 Relaxed, 3 Strict. Lasts for the run.
extern int32_t LowFpsDetection;

// What the diagnostics ask of the application shell: the one-shot pressed flag of an input key
// (cleared by reading with `consume`), and whether the running mission is shown with no menu
// display over it. Both answer "no" until the shell installs its own.
struct EngineShellHooks {
  bool (*inputKeyPressedOnce)(int key, bool consume) = nullptr;
  bool (*isMissionViewActive)() = nullptr;
};
EngineShellHooks& GetEngineShellHooks();

// The on-screen text sink of the application's text hooks: a message line of the engine, or
// nothing while no engine exists. Every engine installs it when it is made.
int EngineScreenText(int id, const void* source, int milliseconds, const char* text);
