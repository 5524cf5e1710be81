/*
 * Picks an output device and opens it, logging failures on the way. ChooseXAudio2Device only
 * chooses; OpenSoundOutput opens that choice, falls back to device 0, and returns null when
 * neither opens.
 */
#include "audio/system/sound_device_setup.hpp"

#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/sound/devices.hpp"
#include "platform/sound/mixer.hpp"

namespace {

// The error code of a device call that failed, the device layer telling no more.
constexpr unsigned kDeviceFailed = 0x80004005u;

// A stereo device at 48000 Hz gives a block of 4 bytes and 192000 bytes a second; the block size
// must be set before the product that uses it.
WaveFormat FormatOf(const SoundOutputDevice& device) {
  WaveFormat format;
  format.formatTag = 1;
  format.channels = static_cast<uint16_t>(device.channels);
  format.samplesPerSec = static_cast<uint32_t>(device.rate);
  format.bitsPerSample = 16;
  format.blockAlign = static_cast<uint16_t>(device.channels * 2);
  format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
  format.extraSize = 0;
  return format;
}

}  // namespace

bool ChooseXAudio2Device(SoundOutputDevices& devices, SoundOutputChoice* choice) {
  *choice = SoundOutputChoice();
  uint32_t count = 0;
  if (devices.Count(&count)) {
    // The whole list is searched for role 8 before role 15, so a role 15 device at index 0 loses
    // to a role 8 device at index 3.
    for (const uint32_t role : {8u, 15u}) {
      for (uint32_t i = 0; i < count; i++) {
        SoundOutputDevice device;
        // A device that cannot be described ends the search, even if a later one would match.
        if (!devices.Details(i, &device)) {
          LogMessage("Warning: Function GetDeviceDetails failed, error: %x.", kDeviceFailed);
          return false;
        }
        if (device.role != role) continue;
        choice->index = i;
        choice->format = FormatOf(device);
        choice->channelMask = device.channelMask;
        return true;
      }
    }
  }
  LogMessage("Error: Audio - enumeration output devices failed.");
  *choice = SoundOutputChoice();
  return false;
}

std::unique_ptr<SoundSink> OpenSoundOutput(SoundOutputDevices& devices, int rate, int channels,
                                           SoundOutputChoice* choice) {
  std::string why;
  if (ChooseXAudio2Device(devices, choice)) {
    // The sink gets the caller's rate and channels, while the choice keeps the device's own
    // format.
    if (std::unique_ptr<SoundSink> sink = devices.Open(choice->index, rate, channels, &why)) return sink;
    LogMessage("Error: Mastering voice creation failed - no sound will be played, with error: %x.", kDeviceFailed);
    LogMessage("  %s", why.c_str());
  }
  *choice = SoundOutputChoice();
  // Reached without a choice or after a failed open. The choice is back at its defaults, so a sink
  // from device 0 comes without that device's details.
  LogMessage("Warning: Audio device creation failed, attempt to create default audio:");
  LogMessage("SamplesPerSec: %d, channels: %d, bitsPerSample: %d", static_cast<int>(choice->format.samplesPerSec),
             static_cast<int>(choice->format.channels), static_cast<int>(choice->format.bitsPerSample));
  if (std::unique_ptr<SoundSink> sink = devices.Open(0, rate, channels, &why)) {
    LogMessage("Audio device successfully created with default settings.");
    return sink;
  }
  LogMessage("Sound: no audio device (%s); sounds play silently", why.c_str());
  return nullptr;
}
