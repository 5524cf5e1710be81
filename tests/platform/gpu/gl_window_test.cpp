#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "gl_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/xvfb_server.hpp"

extern char** environ;

namespace platform::gpu::testing {
namespace {

using test_support::HaveXvfb;
using test_support::XvfbServer;

class GLWindowTest : public GLDeviceTest {
protected:
  void SetUp() override {}
  // The device and everything made on it; a window's context goes before its display server.
  void CloseDevice() {
    device_.Reset();
    decl_.Reset();
    vs_.Reset();
    psColor_.Reset();
    psTexture_.Reset();
    d3d_.Reset();
  }
  // A triangle with a colour per vertex over a cleared frame; the frame read back.
  std::vector<uint32_t> Draw() {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102040u, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const PixelVertex tri[3] = {{4.3f, 3.2f, 0.5f, 0xFFFF8020u, 0, 0},
                                {60.7f, 10.6f, 0.5f, 0xFF20FF80u, 0, 0},
                                {17.1f, 44.8f, 0.5f, 0xFF8020FFu, 0, 0}};
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(PixelVertex)), D3D_OK);
    return ReadBackBuffer();
  }
};

TEST_F(GLWindowTest, WindowUnderXvfbShowsWhatTheHeadlessDeviceDraws) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the window test cannot run";
  Open(64, 48, {});
  const std::vector<uint32_t> headless = Draw();

  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  // The window and its context go before the server does, on every way out of the test (a
  // failed assertion included): a client whose server went first ends the process.
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } closeFirst{[this] { CloseDevice(); }};
  test_support::ScopedEnv display("DISPLAY", server.Display().c_str());
  test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  GLDeviceOptions options;
  options.window = true;
  options.windowTitle = "gpu window test";
  Open(64, 48, options);
  ASSERT_TRUE(device_);
  std::vector<uint32_t> drawn = Draw();
  EXPECT_EQ(drawn, headless);  // the same device calls give the same pixels in a window

  // The screenshot: what the display server shows once the frame is presented.
  std::vector<uint32_t> shot;
  uint32_t w = 0, h = 0;
  for (int attempt = 0; attempt < 100 && shot != headless; ++attempt) {
    Draw();
    ASSERT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    ASSERT_TRUE(CaptureWindow(device_.Get(), &shot, &w, &h));
  }
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);

  // The screenshot as a PNG file (kept in the temporary folder for a look), read back and
  // compared with the headless image.
  ComRef<Surface> copy;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
  LockedRect lr;
  ASSERT_EQ(copy->LockRect(&lr, nullptr, 0), D3D_OK);
  for (uint32_t y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch), &shot[y * w], w * 4);
  copy->UnlockRect();
  // Named by the process: test programs of other builds may run this test beside it.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("gpu_window_screenshot_" + std::to_string(::getpid()) + ".png"))
          .string();
  ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, copy.Get(), nullptr, nullptr), S_OK);
  std::printf("screenshot: %s\n", path.c_str());
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::vector<uint8_t> png(1 << 16);
  png.resize(std::fread(png.data(), 1, png.size(), f));
  std::fclose(f);
  ComRef<Surface> loaded;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(w, h, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, loaded.Out(), nullptr), D3D_OK);
  ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(loaded.Get(), nullptr, nullptr, png.data(), uint32_t(png.size()), nullptr,
                                            D3DTEXF_POINT, 0, nullptr),
            S_OK);
  ASSERT_EQ(loaded->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  int differing = 0;  // tolerance: none (both images come from the same driver)
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p;
      std::memcpy(&p, static_cast<const uint8_t*>(lr.pBits) + y * uint32_t(lr.Pitch) + x * 4, 4);
      differing += p != headless[y * w + x];
    }
  loaded->UnlockRect();
  EXPECT_EQ(differing, 0) << "pixels of the screenshot that differ from the headless image";
}


// The gamma ramp applies to what the window shows: a mid-grey frame comes out brighter under a
// ramp of gamma 2.2, every pixel of a drawn picture through the ramp in its place, and the
// identity ramp shows the frame as drawn again.
// The present interval the engine derives from its "vsync" setting: immediate (vsync 0) swaps
// without waiting, the default and one (vsync 1) wait for a vertical blank.
TEST_F(GLWindowTest, ThePresentIntervalSetsTheWindowsSwapInterval) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the window test cannot run";
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } closeFirst{[this] { CloseDevice(); }};
  test_support::ScopedEnv display("DISPLAY", server.Display().c_str());
  test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  GLDeviceOptions options;
  options.window = true;
  options.windowTitle = "gpu swap interval test";
  Open(64, 48, options);
  ASSERT_TRUE(device_);
  EXPECT_EQ(WindowSwapInterval(device_.Get()), 1);  // created with the default interval
  struct Case {
    uint32_t interval;
    int swap;
  };
  const Case cases[] = {{D3DPRESENT_INTERVAL_IMMEDIATE, 0}, {D3DPRESENT_INTERVAL_ONE, 1},
                        {D3DPRESENT_INTERVAL_IMMEDIATE, 0}, {D3DPRESENT_INTERVAL_DEFAULT, 1}};
  for (const Case& c : cases) {
    PresentParameters pp;
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = c.interval;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(WindowSwapInterval(device_.Get()), c.swap) << "interval " << c.interval;
  }
  GLDeviceOptions headless;
  Open(16, 16, headless);
  EXPECT_EQ(WindowSwapInterval(device_.Get()), -1);
}

TEST_F(GLWindowTest, TheGammaRampMapsWhatTheWindowShows) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the window test cannot run";
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } closeFirst{[this] { CloseDevice(); }};
  test_support::ScopedEnv display("DISPLAY", server.Display().c_str());
  test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  GLDeviceOptions options;
  options.window = true;
  options.windowTitle = "gpu gamma test";
  Open(64, 48, options);
  ASSERT_TRUE(device_);
  GammaRamp bright, identity;
  for (int i = 0; i < 256; ++i) {
    bright.red[i] = bright.green[i] = bright.blue[i] =
        uint16_t(std::lround(65535.0 * std::pow(i / 255.0, 1.0 / 2.2)));
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
  }
  // The window's picture once the frame drawn by `draw` is presented (the server may show an
  // older one for a moment: the capture is taken until it settles on `expected`).
  auto shown = [&](const std::function<void()>& draw, const std::vector<uint32_t>& expected) {
    std::vector<uint32_t> shot;
    uint32_t w = 0, h = 0;
    for (int attempt = 0; attempt < 100 && shot != expected; ++attempt) {
      draw();
      EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
      EXPECT_TRUE(CaptureWindow(device_.Get(), &shot, &w, &h));
    }
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    return shot;
  };
  auto grey = [&] { device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0); };
  auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
  const std::vector<uint32_t> plain(64 * 48, 0xFF808080u);
  ASSERT_EQ(shown(grey, plain)[0] & 0xFFFFFFu, 0x808080u);

  device_->SetGammaRamp(0, 0, &bright);
  const int lifted = int(std::lround(255.0 * std::pow(128 / 255.0, 1.0 / 2.2)));  // 186
  const std::vector<uint32_t> brightGrey(64 * 48, 0xFF000000u | uint32_t(lifted) * 0x010101u);
  const std::vector<uint32_t> shot = shown(grey, brightGrey);
  ASSERT_FALSE(shot.empty());
  for (int shift : {0, 8, 16}) EXPECT_NEAR(channel(shot[0], shift), lifted, 1) << shift;

  // A picture keeps its place: each pixel is its drawn value through the ramp.
  const std::vector<uint32_t> drawn = Draw();
  std::vector<uint32_t> mapped;
  for (uint32_t p : drawn) {
    uint32_t q = p & 0xFF000000u;
    for (int shift : {0, 8, 16}) q |= uint32_t((bright.red[channel(p, shift)] + 128) / 257) << shift;
    mapped.push_back(q);
  }
  const std::vector<uint32_t> picture = shown([&] { Draw(); }, mapped);
  ASSERT_EQ(picture.size(), mapped.size());
  int off = 0;
  for (size_t i = 0; i < mapped.size(); ++i)
    for (int shift : {0, 8, 16}) off += std::abs(channel(picture[i], shift) - channel(mapped[i], shift)) > 1;
  EXPECT_EQ(off, 0) << "channels more than 1 from the ramp's value";

  device_->SetGammaRamp(0, 0, &identity);
  EXPECT_EQ(shown(grey, plain)[0] & 0xFFFFFFu, 0x808080u);
}

// The cursor set from an A8R8G8B8 surface shows over the presented picture with its hot spot at
// the set position, transparent pixels letting the picture through, until it is hidden.
TEST_F(GLWindowTest, TheCursorShowsOverThePictureAtItsHotSpot) {
  if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it): the window test cannot run";
  XvfbServer server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  ComRef<Surface> image, wrong;
  struct AtExit {
    std::function<void()> run;
    ~AtExit() { run(); }
  } closeFirst{[&] {
    image.Reset();
    wrong.Reset();
    device_.Reset();
    decl_.Reset();
    vs_.Reset();
    psColor_.Reset();
    psTexture_.Reset();
    d3d_.Reset();
  }};
  test_support::ScopedEnv display("DISPLAY", server.Display().c_str());
  test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  GLDeviceOptions options;
  options.window = true;
  options.windowTitle = "gpu cursor test";
  Open(64, 48, options);
  ASSERT_TRUE(device_);
  // 4 x 4: opaque red with a transparent top-left pixel, hot spot (1, 2).
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, image.Out(), nullptr), D3D_OK);
  LockedRect locked;
  ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
          x == 0 && y == 0 ? 0x00FFFFFFu : 0xFFFF0000u;
  image->UnlockRect();
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, wrong.Out(), nullptr), D3D_OK);
  EXPECT_EQ(device_->SetCursorProperties(0, 0, wrong.Get()), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetCursorProperties(4, 0, image.Get()), D3DERR_INVALIDCALL);  // hot spot outside
  ASSERT_EQ(device_->SetCursorProperties(1, 2, image.Get()), D3D_OK);
  device_->SetCursorPosition(20, 10, 0);

  auto shown = [&](const std::vector<uint32_t>& expected) {
    std::vector<uint32_t> shot;
    uint32_t w = 0, h = 0;
    for (int attempt = 0; attempt < 100 && shot != expected; ++attempt) {
      device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
      EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
      EXPECT_TRUE(CaptureWindow(device_.Get(), &shot, &w, &h));
    }
    return shot;
  };
  const std::vector<uint32_t> plain(64 * 48, 0xFF808080u);
  std::vector<uint32_t> withCursor = plain;
  for (int y = 8; y < 12; ++y)
    for (int x = 19; x < 23; ++x)
      if (x != 19 || y != 8) withCursor[size_t(y) * 64 + x] = 0xFFFF0000u;
  EXPECT_FALSE(device_->ShowCursor(true));
  std::vector<uint32_t> shot = shown(withCursor);
  ASSERT_EQ(shot.size(), withCursor.size());
  int off = 0;
  for (size_t i = 0; i < shot.size(); ++i) off += (shot[i] & 0xFFFFFFu) != (withCursor[i] & 0xFFFFFFu);
  EXPECT_EQ(off, 0) << "pixels not as the cursor over the grey frame";
  EXPECT_TRUE(device_->ShowCursor(false));
  shot = shown(plain);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot[size_t(10) * 64 + 21] & 0xFFFFFFu, 0x808080u);
}

}  // namespace
}  // namespace platform::gpu::testing
