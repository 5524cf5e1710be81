// Choosing the output device by its role, the fall-back to device 0 with the default format, and
// the system that still counts time when no device opens.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/system/sound_device_setup.hpp"
#include "audio/xa2/sound_system_xa2.hpp"
#include "platform/sound/devices.hpp"
#include "platform/sound/mixer.hpp"
#include "support/recording_frame_functions.hpp"

namespace device_setup_test {

// A device list of the test: the devices, whether the list and each device's details can be
// read, and which devices open.
class FakeDevices : public SoundOutputDevices {
public:
  std::vector<SoundOutputDevice> devices;
  bool countFails = false;
  // The value -1 matches no index, so by default every listed device can be read.
  int detailsFailAt = -1;
  std::vector<bool> opens;  // by index; missing: opens
  // Holds the index of each attempt in order, including refused ones, as Open records it before it
  // decides.
  std::vector<uint32_t> opened;

  bool Count(uint32_t* count) override {
    if (countFails) return false;
    *count = static_cast<uint32_t>(devices.size());
    return true;
  }
  bool Details(uint32_t index, SoundOutputDevice* device) override {
    // An index past the end fails just as an unreadable device does.
    if (static_cast<int>(index) == detailsFailAt || index >= devices.size()) return false;
    *device = devices[index];
    return true;
  }
  std::unique_ptr<SoundSink> Open(uint32_t index, int rate, int channels, std::string* why) override {
    opened.push_back(index);
    if (index < opens.size() && !opens[index]) {
      *why = "refused";
      return nullptr;
    }
    return std::make_unique<PullSink>();
  }
};

// The defaults describe a stereo device at 48000, which differs from the 44100 of the default
// format, so a test can tell which of the two was used.
SoundOutputDevice Device(uint32_t role, int channels = 2, int rate = 48000, uint32_t mask = 3) {
  return SoundOutputDevice{"device", role, channels, rate, mask};
}

}  // namespace device_setup_test

using device_setup_test::Device;
using device_setup_test::FakeDevices;

TEST(SoundDeviceSetup, TheDefaultGameDeviceIsTakenFirstThenTheDefaultForEverything) {
  struct Case {
    std::vector<uint32_t> roles;
    bool chosen;
    uint32_t index;
  };
  // Role 8 wins wherever it stands: {15, 8} picks index 1 and {8, 15} picks index 0. Without an 8
  // the first 15 is taken, so {0, 15, 15} picks 1. Other roles are not chosen, even when they are
  // all there is.
  const Case cases[] = {
      {{15, 8}, true, 1},
      {{8, 15}, true, 0},
      {{0, 15, 15}, true, 1},
      {{0, 4, 8}, true, 2},
      {{0, 1, 2}, false, 0},
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    FakeDevices devices;
    // Six channels set a chosen device's format apart from the two-channel default.
    for (const uint32_t role : c.roles) devices.devices.push_back(Device(role, 6, 48000, 0x3F));
    test_support::RecordingFrameFunctions log;
    SoundOutputChoice choice;
    // A start value no case expects proves that the index is written, and reset to 0 when nothing
    // is chosen.
    choice.index = 99;
    EXPECT_EQ(ChooseXAudio2Device(devices, &choice), c.chosen) << c.roles.size();
    EXPECT_EQ(choice.index, c.index);
    if (c.chosen) {
      EXPECT_EQ(choice.format.channels, 6);
      EXPECT_EQ(choice.format.samplesPerSec, 48000u);
      // Six channels of 2 bytes each.
      EXPECT_EQ(choice.format.blockAlign, 12);
      EXPECT_EQ(choice.channelMask, 0x3Fu);
    } else {
      EXPECT_TRUE(log.AnyContains("Error: Audio - enumeration output devices failed."));
      EXPECT_EQ(choice.format.channels, 2);
      EXPECT_EQ(choice.format.samplesPerSec, 44100u);
      // The default format: 44100 frames of 2 channels x 2 bytes.
      EXPECT_EQ(choice.format.avgBytesPerSec, 176400u);
      EXPECT_EQ(choice.channelMask, 3u);
    }
  }
}

TEST(SoundDeviceSetup, AnUnreadableListOrDeviceChoosesNothing) {
  FakeDevices devices;
  // Device 1 has the preferred role, so a false result below can come only from the failed reads
  // and not from a lack of candidates.
  devices.devices = {Device(0), Device(8)};
  devices.countFails = true;
  SoundOutputChoice choice;
  {
    test_support::RecordingFrameFunctions log;
    EXPECT_FALSE(ChooseXAudio2Device(devices, &choice));
    EXPECT_TRUE(log.AnyContains("Error: Audio - enumeration output devices failed."));
  }
  devices.countFails = false;
  devices.detailsFailAt = 0;
  // The first recorder ended with its block, so the messages checked here come from the second
  // call alone.
  test_support::RecordingFrameFunctions log;
  EXPECT_FALSE(ChooseXAudio2Device(devices, &choice)) << "stops at the first device it cannot read";
  EXPECT_TRUE(log.AnyContains("Warning: Function GetDeviceDetails failed, error: 80004005."));
  // The two failures log differently: an unreadable device gives only the warning with its error
  // code.
  EXPECT_FALSE(log.AnyContains("enumeration output devices failed"));
}

TEST(SoundDeviceSetup, AFailingChosenDeviceFallsBackToDeviceZeroWithTheDefaultFormat) {
  FakeDevices devices;
  devices.devices = {Device(0), Device(8)};
  // Indexed by device: the preferred device 1 refuses and device 0 opens.
  devices.opens = {true, false};
  test_support::RecordingFrameFunctions log;
  SoundOutputChoice choice;
  std::unique_ptr<SoundSink> sink = OpenSoundOutput(devices, 22050, 2, &choice);
  EXPECT_NE(sink, nullptr);
  // The chosen device is tried once, then device 0.
  EXPECT_EQ(devices.opened, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(choice.index, 0u);
  // The fall-back takes the default rate, neither the 48000 that device 0 reports nor the 22050
  // passed in.
  EXPECT_EQ(choice.format.samplesPerSec, 44100u);
  EXPECT_TRUE(log.AnyContains("Warning: Audio device creation failed, attempt to create default audio:"));
  EXPECT_TRUE(log.AnyContains("SamplesPerSec: 44100, channels: 2, bitsPerSample: 16"));
  EXPECT_TRUE(log.AnyContains("Audio device successfully created with default settings."));

  // A device that opens at once logs none of it.
  FakeDevices good;
  good.devices = {Device(8)};
  // A fresh recorder keeps the fall-back messages logged above out of this check.
  test_support::RecordingFrameFunctions quiet;
  EXPECT_NE(OpenSoundOutput(good, 22050, 2, &choice), nullptr);
  EXPECT_EQ(choice.format.samplesPerSec, 48000u);
  EXPECT_FALSE(quiet.AnyContains("attempt to create default audio"));
}

TEST(SoundDeviceSetup, WithNoDeviceTheSystemPlaysIntoTheNullDeviceAndItsWavesStillEnd) {
  FakeDevices devices;
  devices.devices = {Device(15)};
  // The only device is both the choice and the fall-back, so index 0 is tried twice before the
  // system gives up on a device.
  devices.opens = {false};
  test_support::RecordingFrameFunctions log;
  std::unique_ptr<SoundSystemXA2> system = SoundSystemXA2::Create(&devices);
  EXPECT_FALSE(system->HasDevice());
  EXPECT_EQ(devices.opened, (std::vector<uint32_t>{0, 0}));
  EXPECT_FALSE(log.AnyContains("successfully created"));
  ASSERT_NE(dynamic_cast<NullSink*>(&system->Sink()), nullptr);
  Ref<AbstractWave> empty = system->CreateEmptyWave(0.5f);
  ASSERT_TRUE(empty.NotNull());
  // MixFor advances the sound time without any waiting. After 0.49 s the half-second wave still
  // runs; the next 0.02 s bring it to 0.51 and past its end.
  system->MixFor(0.49);
  EXPECT_FALSE(empty->IsTerminated());
  system->MixFor(0.02);
  EXPECT_TRUE(empty->IsTerminated());

  // No device list at all (the dedicated server, "-nosound"): the null device, nothing opened.
  std::unique_ptr<SoundSystemXA2> silent = SoundSystemXA2::Create(nullptr);
  EXPECT_FALSE(silent->HasDevice());

  FakeDevices working;
  working.devices = {Device(15)};
  // The counterpart of the cases above: the same device list without a refusal gives a system that
  // has a device.
  EXPECT_TRUE(SoundSystemXA2::Create(&working)->HasDevice());
}
