/*
 * Runs the joystick and game controller code against virtual joysticks made by the platform layer,
 * so no hardware is needed. The fixture swaps in a profile held in memory, starts the device layer
 * and restores the global device list, controls and input state afterwards. Its tests attach a
 * virtual device, call Enumerate so that the global list picks it up, set axes or buttons, call
 * Read and then check the entry in the Input object's state. The plain tests at the end check id
 * texts, effect parameters, guid text and profile records without any device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../input_test_support.hpp"
#include "app/diagnostics/resource_paths.hpp"
#include "app/input/devices/joystick_devices.hpp"
#include "app/startup_options.hpp"
#include "config/main/main_config.hpp"
#include "app/input/devices/xcontroller.hpp"
#include "app/input/input.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "device_test_support.hpp"
#include "platform/input/input_devices.hpp"
#include "platform/input/synthetic_input.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// A profile of the test's own in place of the player's.
class TestProfile : public JoystickProfileFunctions {
public:
  ParamFile profile;
  // Counts save requests and writes nothing. The tests use it to tell a newly recorded joystick,
  // which asks for a save, from a known one, which does not.
  int saves = 0;
  ParamClass* Profile() override { return &profile; }
  void SaveProfile() override { ++saves; }
};

// Joystick tests run on SDL's virtual joysticks; the list, the profile functions and the
// global Input object's device entries are put back at the end.
class JoystickDevicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = GJoystickProfileFunctions;
    // This must come before the first Enumerate, which records a new device through this pointer;
    // otherwise the test's joysticks would go to the player's profile.
    GJoystickProfileFunctions = &profile_;
    savedState_ = GInput().state;
    // A new device's default bindings load and save the controls: they come back at the end.
    GInput().SaveControls(savedControls_);
    ASSERT_TRUE(platform::StartInputDevices());
    // Loading the empty profile leaves no known joysticks, so the first device of each test gets
    // offset 256.
    GJoystickDevices().LoadProfile(profile_.profile);
  }
  // Runs even when SetUp stops at its assertion. The input state is put back after LoadControls,
  // so nothing the loading changes there remains, and the profile functions come last, so a save
  // caused by an earlier step still lands in the test's profile.
  void TearDown() override {
    for (int h : attached_) platform::DetachVirtualJoystick(h);
    GJoystickDevices().Clear();
    GJoystickDevices().LoadProfile(ParamFile());
    platform::StopInputDevices();
    GInput().LoadControls(savedControls_, ParamFile());
    GInput().state = savedState_;
    GJoystickProfileFunctions = previous_;
  }
  int Attach(const char* name, uint16_t vendor, uint16_t product, bool pad = false) {
    platform::VirtualJoystickDescription d;
    d.name = name;
    d.vendor = vendor;
    d.product = product;
    d.axes = 4;
    d.buttons = 8;
    d.hats = 1;
    d.gameController = pad;
    const int h = platform::AttachVirtualJoystick(d);
    EXPECT_NE(h, 0);
    attached_.push_back(h);
    return h;
  }
  // The handle is also taken off the list so that TearDown does not detach it twice. It must come
  // from Attach and still be attached, because erasing the end iterator is undefined.
  void Detach(int h) {
    platform::DetachVirtualJoystick(h);
    attached_.erase(std::find(attached_.begin(), attached_.end(), h));
  }
  // Follows JoysticksList, the record's class and its offset entry. A missing step gives -1, which
  // cannot be confused with an offset the list hands out, as those start at 256.
  int OffsetInProfile(const char* record) {
    ParamEntryPtr list = profile_.profile.FindEntry("JoysticksList");
    if (list.IsNull() || !list->GetClassInterface()) return -1;
    ParamEntryPtr cls = list->GetClassInterface()->FindEntry(record);
    if (cls.IsNull() || !cls->GetClassInterface()) return -1;
    ParamEntryPtr offset = cls->GetClassInterface()->FindEntry("offset");
    return offset.IsNull() ? -1 : offset->GetInt();
  }
  device_test::ScopedDeviceState state_;
  TestProfile profile_;
  JoystickProfileFunctions* previous_ = nullptr;
  InputDeviceState savedState_;
  ParamFile savedControls_;
  std::vector<int> attached_;
};

TEST_F(JoystickDevicesTest, ANewJoystickIsRememberedInTheProfileAtOffset256) {
  Attach("Test stick", 0x1234, 0x0001);
  GJoystickDevices().Enumerate(0);
  ASSERT_EQ(GJoystickDevices().DeviceCount(), 1);
  // The offset is the base of the device's input codes: button 3 of this stick is coded as 256 +
  // 3, so devices 256 apart do not share codes.
  EXPECT_EQ(GJoystickDevices().Known()[0].offset, 256);
  EXPECT_EQ(GJoystickDevices().Known()[0].name, "Test stick");
  EXPECT_EQ(OffsetInProfile("Joystick1"), 256);
  EXPECT_EQ(profile_.saves, 1);
  ASSERT_EQ(GInput().state.joysticks.size(), 1u);
  EXPECT_EQ(GInput().state.joysticks[0].offset, 256);

  // The next one gets 512; the classes are numbered from 1 in list order.
  const int second = Attach("Other stick", 0x1234, 0x0002);
  GJoystickDevices().Enumerate(0);
  EXPECT_EQ(OffsetInProfile("Joystick2"), 512);
  EXPECT_EQ(OffsetInProfile("Joystick1"), 256);
  EXPECT_EQ(profile_.saves, 2);
  // Unplugged and plugged again: still 512, nothing new to save.
  Detach(second);
  GJoystickDevices().Enumerate(0);
  // DeviceCount covers the attached devices only, while Known keeps the record of the unplugged
  // one.
  EXPECT_EQ(GJoystickDevices().DeviceCount(), 1);
  Attach("Other stick", 0x1234, 0x0002);
  GJoystickDevices().Enumerate(0);
  EXPECT_EQ(GJoystickDevices().Known().size(), 2u);
  // The same name, vendor and product lead back to the existing record; a third record at 768
  // would break the bindings stored for 512.
  EXPECT_EQ(GJoystickDevices().Known()[1].offset, 512);
  EXPECT_EQ(profile_.saves, 2);

  // The records read back from the saved profile.
  JoystickDevices reread;
  reread.LoadProfile(profile_.profile);
  ASSERT_EQ(reread.Known().size(), 2u);
  EXPECT_EQ(reread.Known()[1].guid, GJoystickDevices().Known()[1].guid);
  EXPECT_EQ(reread.Known()[1].mode, 0);
}

// The shipped profile functions: the current player's profile file and the main configuration.
TEST_F(JoystickDevicesTest, ANewJoystickIsWrittenToThePlayersProfileFile) {
  // The functions that were installed before SetUp are used again, so this test's saves go to a
  // real file. The folder and the player name set below keep that file inside the temporary
  // directory.
  GJoystickProfileFunctions = previous_;
  EXPECT_EQ(GJoystickProfileFunctions->MainConfig(), &MainConfig());
  test_support::TempDir dir;
  const StartupOptions savedOptions = GStartupOptions;
  const RStringCT savedPlayer = GetCurrentPlayerName();
  GStartupOptions.ProfilesFolder = dir.Str();
  SetCurrentPlayerName(RStringCT("Tester"));
  const char* file = "Users/Tester/Tester.cfg";
  dir.WriteFile(file, "mouseSmoothing = 3;\nplayerNote = 7;\n");

  Attach("Test stick", 0x1234, 0x0001);
  GJoystickDevices().Enumerate(0);
  ASSERT_EQ(GJoystickDevices().DeviceCount(), 1);
  ParamFile written;
  ASSERT_EQ(written.Parse((dir.Str() + "/" + file).c_str()), 0);
  ParamEntryPtr list = written.FindEntry("JoysticksList");
  ASSERT_TRUE(list.NotNull() && list->GetClassInterface());
  ParamEntryPtr record = list->GetClassInterface()->FindEntry("Joystick1");
  ASSERT_TRUE(record.NotNull() && record->GetClassInterface());
  EXPECT_EQ(record->GetClassInterface()->FindEntry("offset")->GetInt(), 256);
  // A fresh Input object starts with a smoothing of 30, so reading 3 shows that the save did not
  // put a default over the player's setting.
  EXPECT_EQ(written.FindEntry("mouseSmoothing")->GetInt(), 3);
  ASSERT_TRUE(written.FindEntry("playerNote").NotNull());  // the rest of the player's file stays
  EXPECT_EQ(written.FindEntry("playerNote")->GetInt(), 7);
  // The next start reads the record back through the same functions.
  JoystickDevices reread;
  reread.LoadProfile(*GJoystickProfileFunctions->Profile());
  ASSERT_EQ(reread.Known().size(), 1u);
  EXPECT_EQ(reread.Known()[0].offset, 256);

  // A profile file that does not read is never replaced.
  test_support::RecordingFrameFunctions reports;
  // The class is never closed, so parsing fails.
  const std::string broken = "mouseSmoothing = 3;\nclass Unclosed {\n";
  dir.WriteFile(file, broken);
  Attach("Other stick", 0x1234, 0x0002);
  GJoystickDevices().Enumerate(0);
  // The new device still gets its record in memory; only the writing is withheld, and the file
  // must stay the same to the byte.
  EXPECT_EQ(GJoystickDevices().Known().size(), 2u);
  EXPECT_EQ(dir.ReadFile(file), broken);

  GStartupOptions = savedOptions;
  SetCurrentPlayerName(savedPlayer);
}

TEST_F(JoystickDevicesTest, AxesButtonsAndHatReachTheDeviceEntry) {
  const int h = Attach("Test stick", 0x1234, 0x0003);
  GJoystickDevices().Enumerate(0);
  platform::SetVirtualAxis(h, 0, 32767);
  // 1000 / 32767 is about 0.03, below 0.07, so the axis reads exactly 0.
  platform::SetVirtualAxis(h, 1, 1000);  // inside the 7 % dead zone
  platform::SetVirtualButton(h, 2, true);
  platform::SetVirtualHat(h, 0, 2);  // right
  GJoystickDevices().Read(GInput(), 0);
  const InputJoystickState& e = GInput().state.joysticks.at(0);
  EXPECT_FLOAT_EQ(e.axes[0], 1.0f);
  EXPECT_FLOAT_EQ(e.axes[1], 0.0f);
  EXPECT_FLOAT_EQ(e.buttons[2], 1.0f);
  EXPECT_TRUE(e.buttonPressed[2]);
  EXPECT_TRUE(e.buttonNew[2]);
  EXPECT_TRUE(e.hat[2]);
  EXPECT_TRUE(e.hatNew[2]);
  // Nothing changed since the last reading: the held button stays pressed, but the "new" flags
  // last for one reading only.
  GJoystickDevices().Read(GInput(), 0);
  EXPECT_TRUE(GInput().state.joysticks[0].buttonPressed[2]);
  EXPECT_FALSE(GInput().state.joysticks[0].buttonNew[2]);
  EXPECT_FALSE(GInput().state.joysticks[0].hatNew[2]);
}

TEST_F(JoystickDevicesTest, AStickUntouchedFor16SecondsGetsNoForceFeedback) {
  const int h = Attach("Test stick", 0x1234, 0x0004);
  GJoystickDevices().Enumerate(0);
  Joystick* stick = GJoystickDevices().Device(0);
  EXPECT_FALSE(stick->RecentlyMoved(state_.clock.now));  // a new device counts as untouched
  // About 0.61 of the full range, well outside the dead zone, so it counts as a move.
  platform::SetVirtualAxis(h, 0, 20000);
  GJoystickDevices().Read(GInput(), 0);
  // The clock itself stands still; later times are passed in, one on each side of the limit.
  EXPECT_TRUE(stick->RecentlyMoved(state_.clock.now + 14000));
  EXPECT_FALSE(stick->RecentlyMoved(state_.clock.now + 16000));
  // A reset of the input forgets the moves: no force feedback until the stick moves again.
  GInput().Reset();
  // The time is the same as at the move, so only the reset can explain the answer.
  EXPECT_FALSE(stick->RecentlyMoved(state_.clock.now));
}

TEST_F(JoystickDevicesTest, AGameControllerIsAnXInputDeviceDisabledOutsideTheCustomScheme) {
  const bool custom = GInput().customScheme;
  GInput().customScheme = false;
  // The flag and the profile entry both say that the custom scheme is off, so the result does not
  // depend on which one is consulted.
  profile_.profile.Add("customScheme", 0);
  Attach("Test pad", 0x045E, 0x028E, true);
  GJoystickDevices().Enumerate(0);
  // The id holds the product in its high 16 bits and the vendor in its low 16 bits: product 028E
  // and vendor 045E give 028E045E.
  EXPECT_TRUE(IsXInputDevice(0x028E045Eu));
  EXPECT_FALSE(IsXInputDevice(0x028F045Eu));
  ASSERT_EQ(GJoystickDevices().Known().size(), 1u);
  EXPECT_TRUE(GJoystickDevices().Known()[0].isXInput);
  EXPECT_EQ(GJoystickDevices().Known()[0].mode, 2);
  EXPECT_FALSE(GJoystickDevices().Device(0)->IsEnabled());
  GJoystickDevices().SwitchCustomScheme(true);
  EXPECT_TRUE(GJoystickDevices().Device(0)->IsEnabled());
  // Mode is asked by the device's offset, not by its index in the list. Switching to the custom
  // scheme has turned mode 2 into 0.
  EXPECT_EQ(GJoystickDevices().Mode(256), 0);
  GInput().customScheme = custom;
}

TEST_F(JoystickDevicesTest, TheGameControllerRumblesAVirtualPad) {
  const int h = Attach("Test pad", 0x045E, 0x028E, true);
  // No Enumerate runs in this test, so the platform layer is updated directly before controller 0
  // is asked for; a result of 0 means success.
  platform::UpdateInputDevices();
  platform::ControllerState s;
  ASSERT_EQ(platform::GetControllerState(0, &s), 0u);
  const auto config = input_test::ParseText(
      "class CfgRumble { coefEngineToLeft = 1; coefEngineToRight = 0.5; };");
  XController controller;
  controller.LoadRumbleCoefficients(config.get());
  JoystickReading r;
  platform::SetVirtualButton(h, 0, true);  // A
  controller.ReadState(r);
  EXPECT_EQ(controller.ActiveController(), 0);
  EXPECT_EQ(r.values[0], 0x7FFF);
  EXPECT_TRUE(r.pressed[0]);
  controller.SetEngine(0.5f, 0);
  controller.StartEffects();
  // The starting values differ from the expected ones, so the checks below prove that both were
  // filled in.
  uint16_t low = 1, high = 1;
  int requests = 0;
  ASSERT_TRUE(platform::GetVirtualRumble(h, &low, &high, &requests));
  EXPECT_GT(requests, 0);
  // Strength 0.5 times the left coefficient 1 is half of the 16-bit range; times the right
  // coefficient 0.5 it is a quarter, 16384.
  EXPECT_EQ(low, 32768);
  EXPECT_EQ(high, 16384);
}

TEST(ControllerIdentification, DeviceIdTexts) {
  EXPECT_TRUE(DeviceIdMatches("HID\\VID_045E&PID_028E&IG_00\\7&1", 0x028E045Eu));
  EXPECT_FALSE(DeviceIdMatches("HID\\VID_045E&PID_028E\\7&1", 0x028E045Eu));  // no "IG_"
  EXPECT_FALSE(DeviceIdMatches("HID\\VID_045E&PID_028E&IG_00", 0x028E045Fu));
  EXPECT_TRUE(DeviceIdMatches("IG_ VID_zz PID_028E", 0x028E0000u));  // a failed parse gives 0
  // A null text must not match even id 0, the value that failed parses would give.
  EXPECT_FALSE(DeviceIdMatches(nullptr, 0));
  // With no device layer, nothing is an XInput device.
  ASSERT_FALSE(platform::InputDevicesStarted());
  EXPECT_FALSE(IsXInputDevice(0x028E045Eu));
}

TEST(ForceFeedback, EffectParameters) {
  platform::EffectParameters p;
  EXPECT_FALSE(EngineEffectFor(0.0005f, 50, p));  // stops the engine
  ASSERT_TRUE(EngineEffectFor(0.5f, 50, p));
  EXPECT_EQ(p.magnitude, 5000);
  // The period is in microseconds: 1000000 / 50 = 20000.
  EXPECT_EQ(p.period, 20000u);
  ASSERT_TRUE(EngineEffectFor(3, 10, p));
  // A strength of 3 is limited to 1, which is 10000 in effect units.
  EXPECT_EQ(p.magnitude, 10000);

  ASSERT_TRUE(ForceKickEffectFor(0.5f, 0, 0.1f, p));
  EXPECT_EQ(p.attackLevel, 5000);
  EXPECT_EQ(p.attackTime, 100000u);
  // The structure still held 10000 from the engine case, so the 0 comes from the kick's second
  // argument. The 0.1 seconds became 100000 microseconds of attack.
  EXPECT_EQ(p.magnitude, 0);
  EXPECT_EQ(p.fadeTime, platform::kEffectInfinite);
  EXPECT_FALSE(ForceKickEffectFor(0.0005f, 0.0005f, 1, p));

  // The spring is sent again only when an axis has moved far enough from the last values sent: a
  // change of 0.04 is held back, while 0.05 or 0.06 on one axis is enough. Last values of -1 are
  // far from any real setting, so the first call applies.
  struct Case {
    float x, y, lastX, lastY;
    bool applied;
  } cases[] = {{0.2f, 0.2f, -1, -1, true},    {0.24f, 0.2f, 0.2f, 0.2f, false}, {0.26f, 0.2f, 0.2f, 0.2f, true},
               {0.25f, 0.3f, 0.25f, 0.25f, true}, {0.2f, 0.24f, 0.2f, 0.2f, false}};
  for (const Case& c : cases) EXPECT_EQ(SpringEffectFor(c.x, c.y, c.lastX, c.lastY, p), c.applied) << c.x << c.y;
  ASSERT_TRUE(SpringEffectFor(0.2f, 1.5f, 0, 0, p));
  EXPECT_EQ(p.positiveCoefficient[0], 2000);
  EXPECT_EQ(p.negativeCoefficient[1], 10000);
}

TEST(JoystickGuid, TextForm) {
  // The first three fields are stored low byte first, so 78 56 34 12 prints as 12345678; the last
  // eight bytes print in stored order.
  const uint8_t g[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(FormatJoystickGuid(g), "12345678-9ABC-DEF0-0102-030405060708");
}

TEST(JoystickProfile, BadRecordsAreSkipped) {
  // Only Joystick1 is kept. The others have an offset below 256, no guid, a guid already taken by
  // Joystick1, and an offset beyond 16 bits.
  const auto file = input_test::ParseText(R"(
    class JoysticksList {
      class Joystick1 { guid = "A"; name = "ok"; offset = 256; isXInput = 0; sensitivity[] = {0.5, 1}; mode = "Scheme"; };
      class Joystick2 { guid = "B"; offset = 100; };
      class Joystick3 { name = "no guid"; offset = 512; };
      class Joystick4 { guid = "A"; offset = 768; };
      class Joystick5 { guid = "C"; offset = 65536; };
    };
  )");
  JoystickDevices list;
  list.LoadProfile(*file);
  ASSERT_EQ(list.Known().size(), 1u);
  EXPECT_EQ(list.Known()[0].mode, 1);
  ASSERT_EQ(list.Known()[0].exponents.size(), 2u);
  // The exponent is the reciprocal of the sensitivity: 1 / 0.5 = 2.
  EXPECT_FLOAT_EQ(list.Known()[0].exponents[0], 2.0f);
}

}  // namespace
