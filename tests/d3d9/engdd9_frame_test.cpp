/*
 * Takes the engine through frames, lost devices, resets, recreation and screenshots on a recording
 * device, and compares what it did with exact lists of device calls and resource steps. A test
 * starts the engine, takes CallCount just before the part it looks at, runs that part and reads
 * Trace from there. CallCount also stores the position in the steps' marks, so it has to be taken
 * again for each new stretch. Losses and refusals are set on the device beforehand, and the engine
 * finds them through its own calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "d3d9/text_bank_d3d9.hpp"
#include "engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

namespace fs = std::filesystem;

using EngineDD9Frame = EngineDD9Test;

// The release of a reset, then the reset and the restore, as the trace shows them.
const std::vector<std::string> kReleaseSteps = {
    "[FlushRecording reset]", "[ReleaseShadowMaps]",    "[FlushRecording reset]",     "[ReleaseTimingQueries]",
    "[ReleaseContextState]",  "[ReleaseTextures]",      "[ReleaseVertexBuffers]",     "[ReleaseRenderTargets]",
    "[ReleaseSceneCopyAndThermal]", "[ReleasePostProcessResources]", "[ReleaseShaderObjects]",
    "[ReleaseDeclarations]",  "[ReleaseQueryObjects]"};
// The order holds for a reset only. Recreate runs CreateSceneCopyAndThermal before the frame
// lists, so its test spells out its own list instead of using this one.
const std::vector<std::string> kRestoreSteps = {"[RebuildFrameLists]",       "[CreateSceneTargets]",
                                                "[CreatePixelShaders]",      "[CreateVertexShaders]",
                                                "[CreateVertexDeclarations]", "[RestoreShadowTechnique]",
                                                "[CreateSceneCopyAndThermal]", "[RestorePostProcessResources]",
                                                "[RestoreTextures]"};

// The trace of one full reset: release steps, the device call, restore steps. The call's text
// holds the mode, so the list fits only an engine started with the default windowed 640 x 360.
std::vector<std::string> ResetSequence() {
  std::vector<std::string> s = kReleaseSteps;
  s.push_back("Reset(640, 360, 22, 1)");
  s.insert(s.end(), kRestoreSteps.begin(), kRestoreSteps.end());
  return s;
}

TEST_F(EngineDD9Frame, FrameClearsWithTheScaledColourAndPresents) {
  ASSERT_TRUE(Start());
  // Halving 0xFF80FF00 by channel gives alpha 255 to 0x80, red 128 to 0x40, green 255 to 0x80 and
  // blue 0, which is the 0x80408000 expected below.
  engine_->SetClearColor(0xFF80FF00u);
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  EXPECT_TRUE(engine_->IsFrameOpen());
  // The single BeginScene in the trace below also shows that this refused call did not reach the
  // device's scene.
  EXPECT_FALSE(engine_->BeginFrame(true, 0.0f));  // already open: nothing
  engine_->FinishFrame(0.0f, false, RStringCT());
  EXPECT_FALSE(engine_->IsFrameOpen());
  engine_->PresentFrame(true);
  // Colours reach the scene scaled by 0.5 (alpha too); depth and stencil are cleared with them.
  EXPECT_EQ(Trace(from, {"Clear", "BeginScene", "EndScene", "Present"}),
            (std::vector<std::string>{"Clear(0, 7, 0x80408000, 1, 0)", "BeginScene()", "EndScene()",
                                      "Present(null, null, 0)"}));
  // Only the PresentFrame above is counted; nothing that happened during Start is left in the
  // number.
  EXPECT_EQ(engine_->PresentedFrames(), 1);
  // The result is 0 when the device cannot be used this frame, 1 when it is ready with nothing to
  // report, and 2 when a reset is being reported.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 1);
}

// In thermal imaging the frame clears to the colour of the background temperature (not the
// scene's colour, unscaled) and binds the thermal table to sampler 15, point filtered.
TEST_F(EngineDD9Frame, ThermalFramesClearToTheBackgroundTemperaturesColour) {
  ASSERT_TRUE(Start());
  engine_->SetClearColor(0xFF80FF00u);
  engine_->SetVisionMode(false, true, 1.0f, 0);
  engine_->SetThermalBackgroundTemperature(30.0f);  // s = 1.5: red 1, green 0.5, blue 0
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  // Green 0.5 becomes 0x80 and red 1 stays 0xff. With the scene's scale of 0.5 red would have come
  // out as 0x80, so the value shows that the scale is left out.
  EXPECT_EQ(Trace(from, {"Clear"}), (std::vector<std::string>{"Clear(0, 7, 0xffff8000, 1, 0)"}));
  const std::vector<std::string> samplers = Trace(from, {"SetSamplerState"});
  // In Direct3D 9 states 6, 5 and 7 are the minifying, magnifying and mip filters; 1 is point and
  // 0 is none. Each call is searched for on its own, since other samplers may be set in the same
  // frame and the order is not fixed here.
  for (const char* call : {"SetSamplerState(15, 6, 1)", "SetSamplerState(15, 5, 1)", "SetSamplerState(15, 7, 0)"})
    EXPECT_NE(std::find(samplers.begin(), samplers.end(), call), samplers.end()) << call;
  engine_->FinishFrame(0.0f, false, RStringCT());
  engine_->PresentFrame(true);
  engine_->SetVisionMode(false, false, 1.0f, 0);
}

// The frame's end runs the diagnostics: a message line whose time is up is taken away there.
TEST_F(EngineDD9Frame, FinishingAFrameRunsTheDiagnostics) {
  ASSERT_TRUE(Start());
  // The negative time makes the line overdue from the start. It is still counted just below, so
  // adding a line does not drop it; the frame has to do that.
  engine_->ShowMessage(-1, nullptr, 0, "a line whose time is up");
  ASSERT_EQ(engine_->Messages().Size(), 1);
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  engine_->FinishFrame(0.0f, false, RStringCT());
  engine_->PresentFrame(true);
  EXPECT_EQ(engine_->Messages().Size(), 0);
}

TEST_F(EngineDD9Frame, LostDeviceIsWaitedForThenResetInTheReleaseAndRestoreOrder) {
  ASSERT_TRUE(Start());
  d3d_->LoseDevice();
  // The engine learns of the loss from the result of Present, so the state is checked only after
  // this call.
  engine_->PresentFrame(true);
  EXPECT_EQ(engine_->DeviceState(), D3DERR_DEVICELOST);
  EXPECT_FALSE(engine_->CanRender());
  // Still lost: nothing to do this frame, and a frame opened now does not clear.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 0);
  size_t from = CallCount();
  // Opening succeeds even while the device is lost, so the caller can still pair it with
  // FinishFrame; only the drawing side is left out.
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  EXPECT_TRUE(engine_->IsFrameOpen());
  EXPECT_TRUE(Trace(from, {"Clear"}).empty());
  EXPECT_TRUE(messages_.AnyContains("Unable to begin rendering - Reset needed"));
  engine_->FinishFrame(0.0f, false, RStringCT());
  engine_->PresentFrame(true);  // nothing while lost
  // The start is still the one taken before BeginFrame, so this covers the whole lost frame.
  EXPECT_TRUE(Trace(from, {"Present"}).empty());

  d3d_->AllowReset();
  from = CallCount();
  // Start may have used the watchdog too, so only the differences from here are compared.
  const int disablesBefore = host_.watchdogDisables, enablesBefore = host_.watchdogEnables;
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
  // 88760869 is D3DERR_DEVICENOTRESET: the device is back but wants a reset, which the engine does
  // within the same check.
  std::vector<std::string> expected = {"TestCooperativeLevel() = 88760869"};
  const std::vector<std::string> reset = ResetSequence();
  expected.insert(expected.end(), reset.begin(), reset.end());
  // The names filter device calls only. Marks of the steps are in the trace whatever the filter,
  // so an extra, absent or misplaced step fails the comparison.
  EXPECT_EQ(Trace(from, {"TestCooperativeLevel", "Reset("}), expected);
  // Once reported, the reset is not reported again.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 1);
  EXPECT_TRUE(engine_->CanRender());
  // The reset's own pair, and one around each shader group's creation.
  EXPECT_EQ(host_.watchdogDisables - disablesBefore, 4);
  // One pair for the reset and three for the shader groups make 4. Equal numbers mean that the
  // watchdog is not left disabled.
  EXPECT_EQ(host_.watchdogEnables - enablesBefore, 4);
}

// One answer of the device and the text the log must contain for it. The name becomes the end of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct LossCase {
  const char* name;
  Result code;
  const char* logged;
};

class DeviceLossCodes : public EngineDD9Test, public ::testing::WithParamInterface<LossCase> {};

TEST_P(DeviceLossCodes, AreLoggedAndResetInTheSameCheck) {
  const LossCase& c = GetParam();
  ASSERT_TRUE(Start());
  // The device reports the code when asked after a loss.
  d3d_->LoseDevice();
  // Without this present the engine would not yet know of the loss when it is checked.
  engine_->PresentFrame(true);
  d3d_->AllowReset();
  // The code is given for one call only. It replaces the answer the device would give after
  // AllowReset, so the engine meets the code and can still reset successfully.
  d3d_->InjectFailure("TestCooperativeLevel", c.code, 1);
  const size_t from = CallCount();
  // The reset is done although allowReset is false, as the trace below shows. The argument only
  // holds back the report, so the result is 1 here and 2 in the later call.
  EXPECT_EQ(engine_->CheckDeviceReset(false), 1);
  EXPECT_TRUE(messages_.AnyContains(c.logged)) << c.logged;
  EXPECT_EQ(Trace(from, {"Reset("}), ResetSequence());
  EXPECT_EQ(engine_->DeviceState(), 0);
  // Without allowReset the reset is kept for the next call that allows it.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceLossCodes,
    ::testing::Values(LossCase{"Removed", D3DERR_DEVICEREMOVED, "*** Device removed"},
                      LossCase{"Hung", D3DERR_DEVICEHUNG, "*** Device hung"},
                      LossCase{"Internal", D3DERR_DRIVERINTERNALERROR, "*** Device lost - Driver Internal Error"},
                      LossCase{"Unknown", E_FAIL, "*** Device lost - unknown reason 80004005"}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(EngineDD9Frame, ResetInTheMiddleOfAFrameFinishesItAndOpensANewOne) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->Reset());
  EXPECT_TRUE(engine_->IsFrameOpen());
  const std::vector<std::string> trace = Trace(from, {"EndScene", "Reset(", "BeginScene", "Clear"});
  // EndScene, Reset and BeginScene are the least that must be there. The assertion also stops the
  // test before front and back are used on an empty list.
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace.front(), "EndScene()");
  EXPECT_EQ(trace.back(), "BeginScene()");  // not cleared
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Clear(0, 1, 0xff000000, 1, 0)"), 0);
}

TEST_F(EngineDD9Frame, RecreateReleasesThePostProcessChainAndKeepsTheTextureBank) {
  ASSERT_TRUE(Start());
  TextBankD3D9* bank = engine_->GetTextBankD3D9();
  ASSERT_NE(bank, nullptr);
  const size_t from = CallCount();
  ASSERT_TRUE(engine_->Recreate());
  EXPECT_EQ(engine_->GetTextBankD3D9(), bank);
  std::vector<std::string> expected = kReleaseSteps;
  // Index 5 is the place of "[ReleaseTextures]" in kReleaseSteps, so a change in that list's order
  // has to be followed here. Recreating passes true to the step, which adds "all" to its mark.
  expected[5] = "[ReleaseTextures all]";
  // The chain is released (its objects come back in the restore), never destroyed.
  for (const char* step : {"[ReleasePostProcessResources]", "[ReleaseDeclarations]", "[ReleaseContextState]",
                           "[ReleaseSceneCopyAndThermal]", "[ReleaseShaderObjects]", "[StopRenderThreads]",
                           "[ReleaseRenderTargets]", "[ReleaseShadowMaps]", "[ForgetShaders]"})
    expected.push_back(step);
  // The new device is made only after both release passes. Three presents come before the frame
  // lists and shaders are rebuilt.
  for (const char* step : {"CreateDevice(0, 1, 7, 84, 640, 360, 22, 1) -> #", "[StartRenderThreads]",
                           "[CreateSceneTargets]", "[CreateSceneCopyAndThermal]", "Present", "Present", "Present",
                           "[RebuildFrameLists]", "[CreatePixelShaders]", "[CreateVertexShaders]",
                           "[CreateVertexDeclarations]", "[RestoreShadowTechnique]",
                           "[RestorePostProcessResources]", "[RestoreTextures]"})
    expected.push_back(step);
  // "Reset(" is in the filter though none is expected: a reset in place of a new device would show
  // up as an extra line.
  std::vector<std::string> trace = Trace(from, {"CreateDevice", "Present", "Reset("});
  for (std::string& line : trace) {
    // The object's number after "#" varies, so the line is cut behind that sign. If there is no
    // "#", find returns npos, adding 1 wraps to 0 and the line becomes empty, which fails the
    // comparison.
    if (line.rfind("CreateDevice", 0) == 0) line = line.substr(0, line.find('#') + 1);
    if (line.rfind("Present", 0) == 0) line = "Present";
  }
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "[DestroyPostProcess]"), 0);
  // A recreated device is reported like a reset, so callers need to handle only one result.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
}

TEST_F(EngineDD9Frame, ModeChangeResetsWindowedAndOnlyClearsInFullScreen) {
  ASSERT_TRUE(Start());
  // The code is a success code, not a loss: the engine keeps it as its state but may go on
  // rendering until the next check deals with it.
  d3d_->InjectFailure("Present", S_PRESENT_MODE_CHANGED, 1);
  engine_->PresentFrame(true);
  EXPECT_EQ(engine_->DeviceState(), S_PRESENT_MODE_CHANGED);
  EXPECT_TRUE(engine_->CanRender());
  size_t from = CallCount();
  // The shared dynamic buffers live in the default pool: the quick reset is refused and the
  // full release and restore sequence follows at once.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
  // 8876086c is D3DERR_INVALIDCALL. The quick attempt has only flushed the recording and released
  // nothing, so its refusal is followed by the full sequence with its own flush.
  std::vector<std::string> expected{"[FlushRecording reset]", "Reset(640, 360, 22, 1) = 8876086c"};
  const std::vector<std::string> full = ResetSequence();
  expected.insert(expected.end(), full.begin(), full.end());
  EXPECT_EQ(Trace(from, {"Reset("}), expected);
  EXPECT_EQ(engine_->DeviceState(), 0);

  // Start builds the new engine before its assignment destroys the old one. Resetting first keeps
  // two engines from being alive together on the same device and host.
  engine_.reset();
  ASSERT_TRUE(Start(false, 1280, 720));
  d3d_->InjectFailure("Present", S_PRESENT_MODE_CHANGED, 1);
  engine_->PresentFrame(true);
  from = CallCount();
  EXPECT_EQ(engine_->CheckDeviceReset(true), 1);
  EXPECT_TRUE(Trace(from, {"Reset("}).empty());
  EXPECT_EQ(engine_->DeviceState(), 0);
}

TEST_F(EngineDD9Frame, ResetWaitWhileLostIsBounded) {
  ASSERT_TRUE(Start());
  // 1000 failures are far more than the engine tries, so its own limit ends the wait. The host
  // counts the sleeps, and the test takes no real time.
  d3d_->InjectFailure("Reset", D3DERR_DEVICELOST, 1000);
  EXPECT_FALSE(engine_->Reset());
  EXPECT_EQ(host_.sleeps, 59);
  // A device that stays lost is not an error: Reset returns false and leaves the state as lost,
  // without calling the fatal handler.
  EXPECT_TRUE(messages_.Errors().empty());
  EXPECT_EQ(engine_->DeviceState(), D3DERR_DEVICELOST);
  EXPECT_EQ(host_.watchdogDisables, host_.watchdogEnables);
}

TEST_F(EngineDD9Frame, ResetRefusedWhileTheDeviceWantsOneIsFatal) {
  ASSERT_TRUE(Start());
  d3d_->InjectFailure("Reset", D3DERR_INVALIDCALL, 1);
  // The pair of answers matters: Reset is refused as invalid while the device still asks for one,
  // so waiting would not help. The message carries the code of Reset, not this one.
  d3d_->InjectFailure("TestCooperativeLevel", D3DERR_DEVICENOTRESET, 1);
  EXPECT_FALSE(engine_->Reset());
  ASSERT_EQ(messages_.Errors().size(), 1u);
  EXPECT_EQ(messages_.Errors()[0], "Error: Device reset failed, error 8876086c");
  // The handler of these tests returns, so the engine runs on after the error. It must then have
  // no device, and the next check answers 0 instead of using one.
  EXPECT_EQ(engine_->GetDevice(), nullptr);
  EXPECT_EQ(engine_->CheckDeviceReset(true), 0);
}

TEST_F(EngineDD9Frame, RestoreWithoutShadersIsFatal) {
  ASSERT_TRUE(Start());
  // Set after Start, so that only the restore meets the failing step.
  steps_.declarations = false;
  EXPECT_FALSE(engine_->Reset());
  ASSERT_EQ(messages_.Errors().size(), 1u);
  EXPECT_EQ(messages_.Errors()[0], "Unable to restore vertex/pixel shaders.");
}

TEST_F(EngineDD9Frame, WornDeviceResetsOnlyAfterMoreThan3600Frames) {
  ASSERT_TRUE(Start());
  for (int i = 0; i < 3600; ++i) engine_->PresentFrame(true);
  engine_->NoteBufferFailure();
  // At exactly 3600 presented frames neither the failure nor these units bring a reset; the limit
  // has to be passed.
  engine_->AddAllocationUnits(1440000);
  engine_->CheckResetDue();
  EXPECT_FALSE(engine_->ResetRequested());
  engine_->PresentFrame(true);
  // Frame 3601 passes the limit, and noting a failure now makes the request by itself, without
  // CheckResetDue. Rendering stays refused until the reset is done.
  engine_->NoteBufferFailure();
  EXPECT_TRUE(engine_->ResetRequested());
  EXPECT_FALSE(engine_->CanRender());
  const size_t from = CallCount();
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
  EXPECT_EQ(Trace(from, {"Reset("}), ResetSequence());
  // The reset starts the frame count again, so another 3600 frames must pass before wear can ask
  // for the next one.
  EXPECT_EQ(engine_->PresentedFrames(), 0);
  EXPECT_TRUE(engine_->CanRender());
}

// Recovering video memory resets the device when asked, or when asked to consider the wear and
// the device is worn; otherwise it leaves the device alone.
TEST_F(EngineDD9Frame, RecoveringVideoMemoryResetsWhenAskedOrWorn) {
  ASSERT_TRUE(Start());
  size_t from = CallCount();
  engine_->RecoverVideoMemory(false, true);
  EXPECT_FALSE(engine_->RecoverVideoMemory(false, false));
  EXPECT_TRUE(Trace(from, {"Reset("}).empty());
  from = CallCount();
  EXPECT_TRUE(engine_->RecoverVideoMemory(true, false));
  EXPECT_EQ(Trace(from, {"Reset("}), ResetSequence());
  // Worn: a reset at once, even before 3600 frames, after which the wear starts again.
  engine_->AddAllocationUnits(1440000);
  from = CallCount();
  EXPECT_TRUE(engine_->RecoverVideoMemory(false, true));
  EXPECT_EQ(Trace(from, {"Reset("}), ResetSequence());
  from = CallCount();
  // Same arguments as the call before, but the reset has cleared the units, so the device is no
  // longer worn.
  engine_->RecoverVideoMemory(false, true);
  EXPECT_TRUE(Trace(from, {"Reset("}).empty());
  EXPECT_TRUE(engine_->CanRender());
}

TEST_F(EngineDD9Frame, ScreenshotKeepsOnlyTheBaseNameInTheScreenshotFolder) {
  ASSERT_TRUE(Start());
  const fs::path folder = host_.screenshotFolder;
  // Both kinds of slash count as separators, so "..\\third" ends up as third.png.
  for (const char* name : {"first", "../../outside/second", "..\\third", "/abs/fourth"}) {
    ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
    engine_->FinishFrame(0.0f, false, RStringCT(name));
    engine_->PresentFrame(true);
  }
  for (const char* file : {"first.png", "second.png", "third.png", "fourth.png"})
    EXPECT_TRUE(fs::exists(folder / file)) << file;
  EXPECT_FALSE(fs::exists(dir_.Path() / "outside"));
  // An empty name and a name that is only a folder write nothing.
  for (const char* name : {"", "..", "dir/"}) {
    // There is no PresentFrame in this loop: FinishFrame alone closes the frame, so the next one
    // can be opened.
    ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
    engine_->FinishFrame(0.0f, false, RStringCT(name));
  }
  size_t files = 0;
  // Each regular file adds 1. The total of 4 is what the first loop wrote, so the three names
  // above added nothing.
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);
}

TEST_F(EngineDD9Frame, FrameDurationsComeFromTheHistory) {
  ASSERT_TRUE(Start());
  // The history is given in milliseconds and read in seconds, 50 becoming 0.05. With one value
  // throughout, the recent and the peak duration are the same.
  engine_->ResetFrameTimeHistory(50);
  EXPECT_FLOAT_EQ(engine_->GetRecentFrameDuration(), 0.05f);
  EXPECT_FLOAT_EQ(engine_->GetPeakFrameDuration(), 0.05f);
}

}  // namespace
}  // namespace engdd9_testing
