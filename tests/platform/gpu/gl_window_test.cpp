#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
  } closeFirst{[this] {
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
  const std::string path = (std::filesystem::temp_directory_path() / "gpu_window_screenshot.png").string();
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

}  // namespace
}  // namespace platform::gpu::testing
