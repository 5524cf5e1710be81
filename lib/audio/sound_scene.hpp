#pragma once

// SoundScene: the listener's scene of playing sounds. Least form: a silent scene that holds no
// sounds; the calls the world makes only count, so callers can see them. The audio subsystem
// grows it into the scene with its waves, environment channels and listener.
//
// Main thread only.

class SoundScene {
public:
  // Stops every sound of the scene (its environment channels included), clears its lists and
  // resets its state.
  void ResetEnvironment() { resetCount_++; }
  // Stops all sounds of the scene.
  void StopAll() { stopCount_++; }
  int ResetCount() const { return resetCount_; }
  int StopCount() const { return stopCount_; }

private:
  int resetCount_ = 0;
  int stopCount_ = 0;
};

// The global sound scene; exists for the program's lifetime.
SoundScene& GetSoundScene();
