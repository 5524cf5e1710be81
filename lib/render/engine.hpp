#pragma once

// Engine: the renderer interface. Least form: the queries and calls the world makes at
// construction and in its frame services; every operation has a neutral default. The render
// front grows it into the full drawing interface.
//
// Main thread only.

class Engine {
public:
  virtual ~Engine() = default;

  // True for the no-device engine.
  virtual bool HasNoDevice() const { return false; }
  // Mean duration of the last frames in seconds (0 when the engine keeps none).
  virtual float SmoothedFrameTime() const { return 0.0f; }
  // Resets the engine's frame timer.
  virtual void ResetFrameTimer() {}
  // The measured eye adaptation, negative when the engine measures none.
  virtual float MeasuredEyeAdaptation() const { return -1.0f; }
  // The scene's drawing parameters handed over when the world's scene is set up.
  virtual void SetSceneParams() {}
  // Restarts the eye adaptation (after a long skip of time).
  virtual void ResetEyeAdaptation() {}
  // The thermal vision table: 2 surface kinds x 2 exposures x 13 smoothing constants.
  virtual void SetThermalTable(const float (&table)[2][2][13]) {}
  // The size of the current back buffer in pixels; an engine without a device reports the
  // nominal 800 x 600 so that projections stay finite.
  virtual int Width() const { return 800; }
  virtual int Height() const { return 600; }
  // The camera's projection changed (a device uploads it to its shader constants).
  virtual void ProjectionChanged() {}
};
