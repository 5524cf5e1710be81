#include "audio/sound_scene.hpp"

#include "audio/sound_system.hpp"

SoundScene& GetSoundScene() {
  static SoundScene scene;
  return scene;
}

namespace {
AbstractSoundSystem GSilentSoundSystem;
AbstractSoundSystem* GSoundSystem = &GSilentSoundSystem;
}  // namespace

AbstractSoundSystem* GetSoundSystem() { return GSoundSystem; }

AbstractSoundSystem* SetSoundSystem(AbstractSoundSystem* system) {
  AbstractSoundSystem* old = GSoundSystem;
  GSoundSystem = system ? system : &GSilentSoundSystem;
  return old;
}
