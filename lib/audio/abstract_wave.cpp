/*
 * Computes heard loudness, where occlusion damps only positional waves and obstruction plays no
 * part.
 */
#include "audio/abstract_wave.hpp"

#include "audio/sound_system.hpp"

float AbstractWave::GetLoudness() const {
  const float heard = positional_ ? GetSoundSystem()->GetLoudness(kind_, position_, volume_ * occlusion_) : volume_;
  return heard * Accomodation();
}
