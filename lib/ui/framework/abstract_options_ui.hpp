#pragma once

// AbstractOptionsUI: how the world drives the top-level dialog once per frame (drawing,
// simulation, keys) and what it asks of the dialog stack under it. Display implements each by
// walking to its innermost child (framework/display.hpp).
//
// Main thread only.

class AbstractOptionsUI {
public:
  virtual ~AbstractOptionsUI() = default;
  virtual void DrawHUD(float alpha) {}
  virtual void SimulateHUD() {}
  // The top-level display itself closed with the exit code; its owner releases it.
  virtual void OnTopDisplayDestroyed(int exitCode) {}
  virtual bool AddRequiredAddon(const char* name) { return false; }
  virtual int GetTopIDD() const { return -1; }
  virtual bool IsSimulationEnabled() const { return true; }
  virtual bool IsDisplayEnabled() const { return true; }
  virtual bool IsNotInterrupting() const { return true; }
  virtual bool IsReady() const { return true; }
};
