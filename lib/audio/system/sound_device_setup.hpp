#pragma once

// Choosing and opening the output device of the sound system.

#include <cstdint>
#include <memory>

#include "audio/streams/wave_stream.hpp"

class SoundOutputDevices;
class SoundSink;

// The output a sound system plays into: the device index, its format and its speakers.
struct SoundOutputChoice {
  uint32_t index = 0;
  // 2 channels, 44100 samples a second, 16 bits.
  WaveFormat format = {1, 2, 44100, 176400, 4, 16, 0};
  uint32_t channelMask = 3;  // front left and right
};

// Takes the first device whose role is the default game device (8), else the first default
// device for everything (15). False, with the default output in `choice`, when none is either
// or the list cannot be read ("Error: Audio - enumeration output devices failed."), or at once
// when a device's details cannot be read.
bool ChooseXAudio2Device(SoundOutputDevices& devices, SoundOutputChoice* choice);

// Opens the chosen device at the mix's `rate` and `channels`; when there is none or it does not
// open, device 0 with the default format, logging the attempt and its outcome. Null when
// neither opens (the system then plays into the null device). `choice` gets the output used.
std::unique_ptr<SoundSink> OpenSoundOutput(SoundOutputDevices& devices, int rate, int channels,
                                           SoundOutputChoice* choice);
