// The scene passes, clears, target switching and scene copies of the device engine on the
// recording device, and the thermal palette image read from a PNG written here from the
// format's description.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engdd9_fixture.hpp"
#include "support/png_writer.hpp"

namespace engdd9_testing {
namespace {

using EngineDD9Targets = EngineDD9Test;

using test_support::MakeRgbaPng;

// A palette image: each row a ramp from `from` to `to` (grey levels) given per row.
std::vector<uint8_t> RampImage(uint32_t w, uint32_t h, const std::vector<std::pair<uint8_t, uint8_t>>& rows) {
  // Pixels are stored row by row as four bytes, R, G, B and A. Rows beyond the end of the list get
  // a flat 128, so a test names only the rows it cares about. The width must be at least 2,
  // because the ramp divides by w - 1.
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < h; ++y) {
    const auto [from, to] = y < rows.size() ? rows[y] : std::pair<uint8_t, uint8_t>{128, 128};
    for (uint32_t x = 0; x < w; ++x) {
      // The sum runs in signed int so that a ramp can fall. With 255 to 0 over 256 pixels, x = 1
      // gives 255 + (-255 * 1 / 255) = 254 and x = 255 gives exactly 0. Unsigned arithmetic would
      // wrap on the negative difference.
      const uint8_t g = uint8_t(from + (int(to) - int(from)) * int(x) / int(w - 1));
      rgba.insert(rgba.end(), {g, g, g, 255});
    }
  }
  return rgba;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary that flushes and closes at the end of this statement, so the engine
  // can open the file straight after the call. An existing file of that name is replaced, which
  // lets a test write the same name twice.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

Surface* BoundTarget(Device* device, uint32_t index = 0) {
  // The device adds a reference for the caller and the ComRef gives it back on return, so callers
  // get a pointer to compare, not one to keep. The result code is not looked at: an empty slot
  // leaves the ComRef null and the function returns null.
  ComRef<Surface> s;
  device->GetRenderTarget(index, s.Out());
  return s.Get();  // the engine and the device still hold it
}
Surface* BoundDepth(Device* device) {
  ComRef<Surface> s;
  device->GetDepthStencilSurface(s.Out());
  return s.Get();
}

// The viewport line of the engine's render size (a scene target) with a depth range; with
// backBuffer, of the back buffer's size (the 2D size).
std::string ViewportLine(const EngineDD9& engine, float minZ, float maxZ, bool backBuffer = false) {
  // The text must equal the recorded call character for character. %g drops trailing zeros, so a
  // size of 640 x 360 with the range 0.25 to 0.75 gives "SetViewport(0, 0, 640, 360, 0.25, 0.75)",
  // while 0 and 1 appear without a decimal point.
  char line[96];
  std::snprintf(line, sizeof line, "SetViewport(0, 0, %d, %d, %g, %g)", backBuffer ? engine.GetWidth2D() : engine.GetWidth(),
                backBuffer ? engine.GetHeight2D() : engine.GetHeight(), minZ, maxZ);
  return line;
}

std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test. Order and duplicates are kept, which lets callers check both how many calls were
  // made and their sequence.
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

TEST_F(EngineDD9Targets, PrePassAndColourPassBindTheirTargetsAndPutTheFrameTargetBack) {
  // The frame starts on the back buffer; its first scene pass makes the scene target the
  // frame's target for the rest of the 3-D part (the final pass goes back to the back buffer).
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  Device* device = engine_->GetDevice();
  ASSERT_EQ(BoundTarget(device), engine_->BackBuffer());
  ASSERT_NE(engine_->DepthSurface(), nullptr);
  ASSERT_NE(engine_->SceneSurface(), nullptr);
  Surface* const frameTarget = engine_->SceneSurface();
  // With multisampling the frame's depth is a surface of its own, because a depth surface must
  // match the multisampling of the colour target it is bound with.
  Surface* const frameDepth = engine_->GetFsaaType() != D3DMULTISAMPLE_NONE ? engine_->MultisampledSceneDepth()
                                                                             : engine_->DepthSurface();

  // The call count is a bookmark: a trace taken from it holds only what the engine did afterwards.
  // It has to be read just before the step under test, or earlier calls would be counted too.
  size_t from = CallCount();
  engine_->BeginScene(true);
  EXPECT_EQ(engine_->RenderMode(), 2);
  EXPECT_EQ(engine_->CurrentTexture(), engine_->PrepassTexture());
  // The pre-pass uses the plain depth surface even with multisampling on, so it can differ from
  // frameDepth, which is expected back once the pass ends.
  EXPECT_EQ(BoundDepth(device), engine_->DepthSurface());
  EXPECT_TRUE(engine_->LinearScene());
  // The frame's scene target with the range the frame had, the scene constants without shadows
  // and without a scene, then the target (no depth: 0), depth and stencil cleared.
  EXPECT_EQ(Trace(from, {"SetPixelShaderConstant", "BeginScene", "SetViewport", "Clear"}),
            (std::vector<std::string>{ViewportLine(*engine_, 0, 1),
                                      "SetPixelShaderConstantF(14, 1, [1024, 0.000976562, 0, 1.5])",
                                      "SetPixelShaderConstantB(0, 4, [1, 1, 1, 1])",
                                      "SetPixelShaderConstantF(17, 1, [0.0015625, 0.00277778, 0, 0])",
                                      "BeginScene() = 8876086c", ViewportLine(*engine_, 0, 1), "Clear(0, 7, 0xff000000, 1, 0)"}));
  engine_->EndScene(false);
  // Mode 0 means that no pass is open. The pre-pass runs as 2 and the colour pass as 3, and each
  // end returns to 0 before the next begin.
  EXPECT_EQ(engine_->RenderMode(), 0);
  EXPECT_EQ(BoundTarget(device), frameTarget);
  EXPECT_EQ(BoundDepth(device), frameDepth);

  from = CallCount();
  engine_->BeginScene(false);
  EXPECT_EQ(engine_->RenderMode(), 3);
  EXPECT_EQ(BoundTarget(device), engine_->SceneSurface());
  // The multisampled scene surface is no texture's level.
  const bool fsaa = engine_->GetFsaaType() != D3DMULTISAMPLE_NONE;
  EXPECT_EQ(engine_->CurrentTexture(), fsaa ? nullptr : engine_->SceneTexture());
  EXPECT_EQ(Only(Trace(from), "Clear"), (std::vector<std::string>{"Clear(0, 7, 0xff000000, 1, 0)"}));
  // Without multisampling the scene depth texture is the second target of the pass.
  EXPECT_EQ(BoundTarget(device, 1), fsaa ? nullptr : engine_->PrepassSurface());
  engine_->EndScene(false);
  EXPECT_EQ(BoundTarget(device), frameTarget);
  // The second target has to be unbound with the pass, otherwise later draws to the frame target
  // would still have the depth texture attached as an output.
  EXPECT_EQ(BoundTarget(device, 1), nullptr);
  // A second end closes nothing.
  from = CallCount();
  // The trace is taken without a filter, so a repeated end may not reach the device at all, not
  // even to bind the same target again.
  engine_->EndScene(false);
  EXPECT_TRUE(Trace(from).empty());
  engine_->FinishFrame(0.0f, false, RStringCT());
}

TEST_F(EngineDD9Targets, ClearAsksForDepthAndStencilOnlyWhereABoundDepthTargetHasThem) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  ComRef<Surface> noStencil;
  // D24X8 has depth bits but no stencil bits. Direct3D 9 fails a clear that asks for stencil on
  // such a surface, so the engine has to look at the format and not just at whether a depth
  // surface is bound.
  ASSERT_EQ(engine_->CreateDepthStencil(640, 360, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, false, noStencil), D3D_OK);
  enum Depth { kWithStencil, kWithoutStencil, kNone };
  // The second argument of the expected call is a sum of flags: 1 for colour, 2 for depth and 4
  // for stencil. All three give 7, and depth with stencil gives 6. Stencil goes only with depth:
  // colour and stencil without depth give 1, and a depth surface without stencil turns 6 into 2.
  struct Case {
    bool color, depth, stencil;
    Depth bound;
    const char* expected;  // the clear call, or "" for none
  } cases[] = {
      {true, true, true, kWithStencil, "Clear(0, 7, 0x80402010, 1, 0)"},
      {false, true, true, kWithStencil, "Clear(0, 6, 0x80402010, 1, 0)"},
      {false, true, false, kWithStencil, "Clear(0, 2, 0x80402010, 1, 0)"},
      {true, false, true, kWithStencil, "Clear(0, 1, 0x80402010, 1, 0)"},
      {false, true, true, kWithoutStencil, "Clear(0, 2, 0x80402010, 1, 0)"},
      // Nothing to clear depth in: the colour alone, and no call without a colour.
      {true, true, true, kNone, "Clear(0, 1, 0x80402010, 1, 0)"},
      {false, true, true, kNone, ""},
      {false, false, false, kWithStencil, ""},
  };
  for (const Case& c : cases) {
    Surface* depth = c.bound == kWithStencil ? engine_->DepthSurface() : c.bound == kWithoutStencil ? noStencil.Get() : nullptr;
    engine_->SetRenderTargetAndDepth(engine_->SceneSurface(), engine_->SceneTexture(), depth, false);
    // Read after the targets are bound, so that only calls made by Clear itself are compared.
    const size_t from = CallCount();
    engine_->Clear(c.color, c.depth, PackedColor(0x80402010u), c.stencil);
    const std::vector<std::string> clears = Only(Trace(from), "Clear");
    // An empty expected text stands for an empty list, not for a list holding one empty line, so
    // these cases demand that the device is not called.
    EXPECT_EQ(clears, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
        << c.color << c.depth << c.stencil << c.bound;
  }
  engine_->FinishFrame(0.0f, false, RStringCT());
}

TEST_F(EngineDD9Targets, SceneCopiesReadTheBoundTextureOrCopyTheBoundSurfaceIntoTheSpare) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  // Without this check the comparisons with the spare texture below could pass with null on both
  // sides.
  ASSERT_NE(engine_->SpareTexture(), nullptr);
  // The back buffer is no texture: it is copied.
  size_t from = CallCount();
  EXPECT_EQ(engine_->GetSceneCopy(), engine_->SpareTexture());
  EXPECT_EQ(Only(Trace(from), "StretchRect").size(), 1u);
  // A bound texture is read as it is; CopySceneToSpare copies it anyway.
  engine_->SetRenderTargetAndDepth(engine_->SceneSurface(), engine_->SceneTexture(), engine_->DepthSurface(), true);
  from = CallCount();
  EXPECT_EQ(engine_->GetSceneCopy(), engine_->SceneTexture());
  EXPECT_TRUE(Only(Trace(from), "StretchRect").empty());
  EXPECT_EQ(engine_->CopySceneToSpare(), engine_->SpareTexture());
  // The bookmark is still the one taken before GetSceneCopy, so the single StretchRect covers both
  // calls and belongs to CopySceneToSpare.
  EXPECT_EQ(Only(Trace(from), "StretchRect").size(), 1u);
  // The spare itself bound: nothing is copied onto itself.
  for (bool withTexture : {true, false}) {
    // Binding the surface without its texture checks that the engine recognises the spare by its
    // surface too. A test on the texture alone would miss it and copy the surface onto itself.
    engine_->SetRenderTargetAndDepth(engine_->SpareSurface(), withTexture ? engine_->SpareTexture() : nullptr,
                                     engine_->DepthSurface(), true);
    from = CallCount();
    EXPECT_EQ(engine_->CopySceneToSpare(), engine_->SpareTexture());
    if (!withTexture) {
      EXPECT_EQ(engine_->GetSceneCopy(), engine_->SpareTexture());
    }
    EXPECT_TRUE(Only(Trace(from), "StretchRect").empty());
  }
  // Looked for once after the loop, so either of the two bindings may have left the message.
  EXPECT_TRUE(messages_.AnyContains("No other render target available"));
  engine_->FinishFrame(0.0f, false, RStringCT());
}

TEST_F(EngineDD9Targets, PushedTargetsKeepTheDepthRangeAndTheShadowMaskSwitchReappliesIt) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(engine_->BeginFrame(false, 0.0f));
  Device* device = engine_->GetDevice();
  Surface* back = BoundTarget(device);
  // A range other than the usual 0 to 1, so that a range lost on a target switch shows up in the
  // viewport lines.
  engine_->SetDepthRange(0.25f, 0.75f);
  size_t from = CallCount();
  engine_->PushRenderTarget(engine_->SceneTexture(), engine_->SceneSurface(), engine_->DepthSurface());
  // Direct3D 9 resets the viewport to the whole target, with depth 0 to 1, whenever target 0 is
  // set. The engine therefore has to send its own range again after the switch, and exactly once.
  EXPECT_EQ(Only(Trace(from), "SetViewport"), (std::vector<std::string>{ViewportLine(*engine_, 0.25f, 0.75f)}));
  EXPECT_TRUE(engine_->RenderTargetSaved());
  engine_->SelectShadowMaskTarget();
  EXPECT_EQ(BoundTarget(device), engine_->ShadowMaskSurface());
  engine_->SelectSceneTarget();
  EXPECT_EQ(BoundTarget(device), engine_->SceneSurface());
  from = CallCount();
  engine_->PopRenderTarget();
  EXPECT_EQ(BoundTarget(device), back);
  EXPECT_FALSE(engine_->RenderTargetSaved());
  // Back on the back buffer, the viewport is of its size again.
  EXPECT_EQ(Only(Trace(from), "SetViewport"), (std::vector<std::string>{ViewportLine(*engine_, 0.25f, 0.75f, true)}));
  // The viewport check above tells the back buffer from a scene target only if the two sizes
  // differ.
  EXPECT_NE(engine_->GetWidth2D(), engine_->GetWidth());
  engine_->FinishFrame(0.0f, false, RStringCT());
}

TEST_F(EngineDD9Targets, TargetsGoBeforeAResetAndComeBackAfterIt) {
  ASSERT_TRUE(Start());
  // The order follows the Direct3D 9 life cycle: the device is lost, a present runs into the loss,
  // the device becomes ready for a reset, and only then can the reset succeed.
  d3d_->LoseDevice();
  engine_->PresentFrame(true);
  d3d_->AllowReset();
  // The recording device refuses the reset while any default-pool object lives.
  EXPECT_EQ(engine_->CheckDeviceReset(true), 2);
  // The reset could not have succeeded with the old targets alive, so the targets found here were
  // made after it.
  EXPECT_NE(engine_->SceneTexture(), nullptr);
  EXPECT_NE(engine_->SpareTexture(), nullptr);
  EXPECT_NE(engine_->TcTable(), nullptr);
  EXPECT_NE(engine_->ConversionTexture(), nullptr);
}

TEST_F(EngineDD9Targets, ThermalAndDepthOfFieldValuesAreClampedOnWrite) {
  ASSERT_TRUE(Start());
  EngineDD9& e = *engine_;
  // The lambdas capture nothing and so convert to plain function pointers. Integer settings pass
  // through float to share one table. The limits shown are 0 to 1 for the mix, 1 to 30 for the
  // span, 0.1 to 5 for the scale and 0 to 63 for the mode.
  struct Case {
    void (*set)(EngineDD9&, float);
    float (*get)(const EngineDD9&);
    float in, out;
  } cases[] = {
      {[](EngineDD9& x, float v) { x.SetThermalMix(v); }, [](const EngineDD9& x) { return x.GetThermalMix(); }, 1.5f, 1.0f},
      {[](EngineDD9& x, float v) { x.SetThermalMix(v); }, [](const EngineDD9& x) { return x.GetThermalMix(); }, -1.0f, 0.0f},
      {[](EngineDD9& x, float v) { x.SetThermalLevel(v); }, [](const EngineDD9& x) { return x.GetThermalLevel(); }, 61.0f, 60.0f},
      {[](EngineDD9& x, float v) { x.SetThermalSpan(v); }, [](const EngineDD9& x) { return x.GetThermalSpan(); }, 0.5f, 1.0f},
      {[](EngineDD9& x, float v) { x.SetThermalSpan(v); }, [](const EngineDD9& x) { return x.GetThermalSpan(); }, 31.0f, 30.0f},
      {[](EngineDD9& x, float v) { x.SetThermalScale(v); }, [](const EngineDD9& x) { return x.GetThermalScale(); }, 0.05f, 0.1f},
      {[](EngineDD9& x, float v) { x.SetThermalScale(v); }, [](const EngineDD9& x) { return x.GetThermalScale(); }, 6.0f, 5.0f},
      {[](EngineDD9& x, float v) { x.SetThermalMode(int(v)); }, [](const EngineDD9& x) { return float(x.GetThermalMode()); }, 70.0f, 63.0f},
      {[](EngineDD9& x, float v) { x.SetThermalMode(int(v)); }, [](const EngineDD9& x) { return float(x.GetThermalMode()); }, -2.0f, 0.0f},
      {[](EngineDD9& x, float v) { x.SetDepthOfField(v, 1.0f, false); }, [](const EngineDD9& x) { return x.DofFocusDistance(); }, 0.001f, 0.01f},
      {[](EngineDD9& x, float v) { x.EnableDepthOfField(int(v)); }, [](const EngineDD9& x) { return float(x.DofEnabled()); }, 5.0f, 1.0f},
      {[](EngineDD9& x, float v) { x.EnableDepthOfField(int(v)); }, [](const EngineDD9& x) { return float(x.DofEnabled()); }, -3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    c.set(e, c.in);
    // Exact comparison works because a clamped value is the limit itself, not the result of a
    // calculation.
    EXPECT_EQ(c.get(e), c.out) << c.in;
  }
  // Active once blurred, enabled, with a float target and a scene texture.
  e.EnableDepthOfField(1);
  // Being enabled is not enough: 0.001 with false leaves the effect inactive, and 0.5 with true
  // makes it active. Switching it off then wins, although the blur is still set.
  e.SetDepthOfField(10.0f, 0.001f, false);
  EXPECT_FALSE(e.IsDepthOfFieldActive());
  e.SetDepthOfField(10.0f, 0.5f, true);
  EXPECT_TRUE(e.IsDepthOfFieldActive());
  e.EnableDepthOfField(0);
  EXPECT_FALSE(e.IsDepthOfFieldActive());
}

TEST_F(EngineDD9Targets, TcTableCountsAsChangedUntilUploadedAndThenOnlyBeyondTheTolerance) {
  ASSERT_TRUE(Start());
  const float table[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_TRUE(engine_->TcTableChanged(table, 3));
  // Zero entries leave nothing to compare, yet the table counts as changed because nothing has
  // been uploaded. After the upload the same count gives false.
  EXPECT_TRUE(engine_->TcTableChanged(table, 0));
  engine_->NoteTcTableUploaded(table, 3);
  // The largest difference is 0.0009 here and 0.002 in the next table, so the tolerance lies
  // between the two.
  const float near[3] = {1.0f, 2.0009f, 3.0f};
  const float far[3] = {1.0f, 2.0f, 3.002f};
  EXPECT_FALSE(engine_->TcTableChanged(near, 3));
  EXPECT_TRUE(engine_->TcTableChanged(far, 3));
  EXPECT_FALSE(engine_->TcTableChanged(far, 0));
}

TEST_F(EngineDD9Targets, PaletteRowsRunningDarkAreInvertedAndTurnTheLevelAdjustment) {
  ASSERT_TRUE(Start());
  // Row 0 white to black, row 1 black to white, the rest flat.
  WriteFile("ti.png", MakeRgbaPng(256, 64, RampImage(256, 64, {{255, 0}, {0, 255}})));
  engine_->SetThermalConversionTexture(RStringCT("ti.png"));
  EXPECT_TRUE(engine_->IsPaletteInverted(0));
  EXPECT_FALSE(engine_->IsPaletteInverted(1));
  // A flat row starts and ends at the same grey, and equal ends do not count as inverted.
  EXPECT_FALSE(engine_->IsPaletteInverted(2));
  EXPECT_FALSE(messages_.AnyContains("Error"));
  EXPECT_FALSE(messages_.AnyContains("Warning"));

  // The mode picks the palette row whose direction AdjustThermalLevel follows: row 0 is inverted
  // and row 1 is not.
  engine_->SetThermalMode(0);
  engine_->SetThermalLevel(20.0f);
  // The argument is a wanted level, not a step. On an inverted row the change is mirrored about
  // the current level: 20 + (20 - 10) = 30.
  engine_->AdjustThermalLevel(10.0f);
  EXPECT_EQ(engine_->GetThermalLevel(), 30.0f);
  engine_->SetThermalLevel(50.0f);
  // Mirrored again: 50 + (50 - 30) = 70, which is above the upper limit of 60.
  engine_->AdjustThermalLevel(30.0f);
  EXPECT_EQ(engine_->GetThermalLevel(), 60.0f);  // 70 clamped
  engine_->SetThermalMode(1);
  // On a row that is not inverted the wanted level is taken as it is, so 60 becomes 10.
  engine_->AdjustThermalLevel(10.0f);
  EXPECT_EQ(engine_->GetThermalLevel(), 10.0f);
}

TEST_F(EngineDD9Targets, ConversionImageOfAnotherSizeWarnsAndBadNamesOrDataLeaveTheTableAlone) {
  ASSERT_TRUE(Start());
  WriteFile("good.png", MakeRgbaPng(256, 64, RampImage(256, 64, {{255, 0}})));
  engine_->SetThermalConversionTexture(RStringCT("good.png"));
  ASSERT_TRUE(engine_->IsPaletteInverted(0));

  // 128 x 32 is scaled to the surface: row 0 of the image covers rows 0 and 1.
  WriteFile("small.png", MakeRgbaPng(128, 32, RampImage(128, 32, {{0, 255}})));
  engine_->SetThermalConversionTexture(RStringCT("small.png"));
  EXPECT_TRUE(messages_.AnyContains(
      "Warning: TIConversion texture dimension (128x32) is not expected, it should be (256x64)"));
  // The warning does not stop the load: the rising row of the small image has replaced the falling
  // one.
  EXPECT_FALSE(engine_->IsPaletteInverted(0));

  // Row 0 is made inverted again before the bad inputs, so that a table reset or overwritten by a
  // failed load would show in the last check.
  WriteFile("good.png", MakeRgbaPng(256, 64, RampImage(256, 64, {{255, 0}})));
  engine_->SetThermalConversionTexture(RStringCT("good.png"));
  ASSERT_TRUE(engine_->IsPaletteInverted(0));
  // The file exists and begins like a PNG but ends after seven bytes, so the failure comes from
  // decoding and not from opening it.
  WriteFile("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  engine_->SetThermalConversionTexture(RStringCT("broken.png"));
  EXPECT_TRUE(messages_.AnyContains("Error: load surface from memory failed"));
  engine_->SetThermalConversionTexture(RStringCT(""));
  EXPECT_TRUE(messages_.AnyContains("Error: Name of the TIConversion texture was not specified"));
  EXPECT_TRUE(engine_->IsPaletteInverted(0));
}

TEST_F(EngineDD9Targets, AlphaToCoverageUsesTheVendorStateOfItsKind) {
  // The vendor id alone is enough for kind 2, while kind 1 also needs the device to report the
  // ATOC format. The same id without that format falls to kind 0, which sets no render state.
  struct Case {
    uint32_t vendor;
    bool atocFormat;
    int kind;
    std::vector<std::string> on, off;
  } cases[] = {
      {0x1002, false, 2, {"SetRenderState(15, 1)", "SetRenderState(154, 827142721)"},
       {"SetRenderState(15, 0)", "SetRenderState(154, 810365505)"}},
      {0x10DE, true, 1, {"SetRenderState(15, 1)", "SetRenderState(181, 1129272385)"},
       {"SetRenderState(15, 0)", "SetRenderState(181, 0)"}},
      {0x10DE, false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    // Each case needs a device of its own, so the configuration is complete before Configure and
    // the engine starts only after it.
    RecordingConfig config = DefaultRecordingConfig();
    config.identifier.VendorId = c.vendor;
    if (c.atocFormat) config.formats.push_back({FOURCC_ATOC, D3DRTYPE_SURFACE, 0});
    Configure(config);
    // Messages of an earlier case would otherwise count in the check for the unsupported mode,
    // which is expected for kind 0 only.
    messages_.Clear();
    ASSERT_TRUE(Start());
    engine_->SetFSAA(2);
    ASSERT_EQ(engine_->AlphaToCoverageKind(), c.kind);
    // The multisampled scene surface is no texture's level.
    EXPECT_NE(engine_->SceneSurface(), nullptr);
    size_t from = CallCount();
    engine_->SetAlphaToCoverage(-1, true, true);
    EXPECT_EQ(Only(Trace(from), "SetRenderState"), c.on);
    from = CallCount();
    engine_->SetAlphaToCoverage(-1, false, true);
    EXPECT_EQ(Only(Trace(from), "SetRenderState"), c.off);
    EXPECT_EQ(messages_.AnyContains("Unsupported AToC mode"), c.kind == 0);
    // The engine goes before the next round configures another device, so it does not outlive the
    // one it was started on.
    engine_.reset();
  }
}

}  // namespace
}  // namespace engdd9_testing
