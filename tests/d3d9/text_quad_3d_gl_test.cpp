// One glyph of a text in the world on the GL device: the quad lies in the scene where the
// camera sees it, coloured by the page and the text's colour where the page is opaque, and
// leaves the rest of the picture as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "d3d9/text_bank_d3d9.hpp"
#include "post_process_gl_fixture.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"

namespace engdd9_testing {
namespace {

// A page of white texels, opaque in its left half and transparent in its right.
class HalfOpaquePage : public TextureSourceColor {
public:
  HalfOpaquePage() : TextureSourceColor(PixelFormat::ARGB8888, 16, 16, 1, Color(1.0f, 1.0f, 1.0f, 0.5f), 0) {}
  bool GetMipmapData(void* dst, const MipmapInfo& level, int, int) override {
    if (level.destinationFormat != PixelFormat::ARGB8888) return false;
    for (int y = 0; y < level.height; y++) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst) + ptrdiff_t(y) * level.pitch);
      for (int x = 0; x < level.width; x++) row[x] = x < level.width / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    }
    return true;
  }
};

TEST_F(PostProcessGL, AGlyphQuadColoursThePixelsWhereItLiesAndItsPageIsOpaque) {
  ASSERT_TRUE(StartGL(160, 120));
  Engine* previousEngine = TheEngine;
  Scene* previousScene = TheScene;
  TheEngine = engine_.get();
  {
    Scene scene(engine_.get());
    TheScene = &scene;
    scene.SetSunMoonLight(new SunMoonLight());
    scene.GetSunMoonLight()->Recalculate(2008, 0.45f, 0.4f);
    scene.SetFog(500.0f, 500.0f);
    scene.BeginFrameLighting();
    // The camera 2 m behind the origin looks along +z: the glyph 6 m ahead of it.
    Camera& camera = *scene.GetCamera();
    Matrix3 ahead;
    ahead.SetDirectionAndUp(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 eye(0.0f, 0.0f, -2.0f);
    camera.SetTransform(Matrix4P(ahead, eye));
    camera.SetPerspective(0.5f, 500.0f, 0.7f, 0.525f, 100, 70, 500);
    camera.UpdateProjection(engine_.get());
    const float glyphZ = 4.0f;
    // A glyph 2 m wide and 1.5 m high, right of and above the centre of the view, its corners
    // in fan order from the top left.
    const float left = 0.5f, right = 2.5f, top = 2.0f, bottom = 0.5f;
    Engine::TextQuad3D quad;
    quad.corner[0] = Vector3(left, top, glyphZ);
    quad.corner[1] = Vector3(right, top, glyphZ);
    quad.corner[2] = Vector3(right, bottom, glyphZ);
    quad.corner[3] = Vector3(left, bottom, glyphZ);
    const float us[4] = {0.25f, 0.75f, 0.75f, 0.25f}, vs[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    for (int k = 0; k < 4; k++) quad.u[k] = us[k], quad.v[k] = vs[k];

    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    auto picture = [&](::Texture* page) {
      EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
      engine_->BeginScene(false);
      engine_->EndScene(false);
      // A mid grey behind the glyph.
      Fill(engine_->SceneSurface(), engine_->GetWidth(), engine_->GetHeight(),
           [](int, int) { return 0xFF808080u; });
      if (page) engine_->DrawTextQuad3D(-1, quad, page, red, 0);
      int w = 0, h = 0;
      std::vector<Pixel> pixels = Read(engine_->SceneSurface(), &w, &h);
      engine_->FinishFrame(0.0f, false, RStringCT());
      engine_->PresentFrame(true);
      return pixels;
    };
    TextBankD3D9& bank = *engine_->GetTextBankD3D9();
    Ref<::Texture> opaque = bank.CreateTexture(
        new TextureSourceColor(PixelFormat::ARGB8888, 16, 16, 1, Color(1.0f, 1.0f, 1.0f, 1.0f), 0));
    Ref<::Texture> half = bank.CreateTexture(new HalfOpaquePage);
    const std::vector<Pixel> plain = picture(nullptr);
    const std::vector<Pixel> glyph = picture(opaque);
    const std::vector<Pixel> halved = picture(half);
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    ASSERT_EQ(plain.size(), size_t(w * h));
    ASSERT_EQ(glyph.size(), plain.size());
    ASSERT_EQ(halved.size(), plain.size());

    // Each pixel's ray meets the glyph's plane; pixels within 5 cm of its outline are not
    // decided.
    const float sx = camera.Projection().Orientation().Get(0, 0), sy = camera.Projection().Orientation().Get(1, 1);
    const float depth = glyphZ - eye.z;
    int inside = 0, reddened = 0, outside = 0, changed = 0, leftNotRed = 0, rightChanged = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const float nx = (float(x) + 0.5f) / float(w) * 2 - 1, ny = 1 - (float(y) + 0.5f) / float(h) * 2;
        const float px = nx / sx * depth, py = ny / sy * depth;
        const size_t i = size_t(y * w + x);
        const auto differs = [&](const Pixel& a, const Pixel& b) {
          return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 3.0f / 255.0f;
        };
        const float margin = 0.05f;
        if (px > left + margin && px < right - margin && py > bottom + margin && py < top - margin) {
          ++inside;
          // Red over the grey: green and blue gone, red lit.
          const auto isRed = [](const Pixel& p) { return p.r > 0.05f && p.g < p.r * 0.1f && p.b < p.r * 0.1f; };
          reddened += isRed(glyph[i]) ? 1 : 0;
          // The page's texels u 0.25 .. 0.75 across the glyph: its opaque half (u below 0.5)
          // on the glyph's left, 0.25 m a texel, filtered over half of one.
          const float middle = (left + right) * 0.5f;
          if (px < middle - 0.2f && !isRed(halved[i])) ++leftNotRed;
          if (px > middle + 0.2f && differs(halved[i], plain[i])) ++rightChanged;
        } else if (px < left - margin || px > right + margin || py < bottom - margin || py > top + margin) {
          ++outside;
          changed += differs(glyph[i], plain[i]) ? 1 : 0;
        }
      }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(reddened, inside);
    EXPECT_GT(outside, w * h / 2);
    EXPECT_EQ(changed, 0);
    // The glyph is blended by its page's alpha: the transparent half changes nothing.
    EXPECT_EQ(leftNotRed, 0);
    EXPECT_EQ(rightChanged, 0);
    TheScene = previousScene;
  }
  TheEngine = previousEngine;
  EXPECT_TRUE(messages_.Errors().empty());
}

}  // namespace
}  // namespace engdd9_testing
