#pragma once

// The sound track of video textures goes to the current sound system: the video decoder asks
// the installed maker for its audio output, and this one hands it a decoder wave of the sound
// system (none from the silent system, so that the video runs on the wall clock). The world
// installs it when it is made.

#include "core/containers/ref_count.hpp"

class VideoAudioOutput;

Ref<VideoAudioOutput> MakeVideoSoundOutput();
