#pragma once

// AbstractSoundSystem: the interface of the sound output. Least form: the silent system, whose
// every operation does nothing; the audio subsystem adds the real outputs behind it.
//
// Main thread only.

#include "core/math/vector3.hpp"

class AbstractSoundSystem {
public:
  virtual ~AbstractSoundSystem() = default;
  // Tells the system that the application became active or inactive.
  virtual void Activate(bool active) {}
  // Applies the listener and sound changes of the frame.
  virtual void Commit() {}
  // Places the listener.
  virtual void SetListener(const Vector3& position, const Vector3& velocity, const Vector3& direction,
                           const Vector3& up) {}
};

// The current sound system: the silent one until another is installed. Never null.
AbstractSoundSystem* GetSoundSystem();
// Installs a sound system (null puts the silent one back); the previous one.
AbstractSoundSystem* SetSoundSystem(AbstractSoundSystem* system);
