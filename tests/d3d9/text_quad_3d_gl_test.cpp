// One glyph of a text in the world on the GL device: the quad lies in the scene where the
// camera sees it, in the text's own colour (unlit, blended by that colour's alpha) where the
// page is opaque, and leaves the rest of the picture as it was.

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
#include "render_base/poly_draw.hpp"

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

    const float grey = float(0x80) / 255.0f;
    auto picture = [&](::Texture* page, const Color& colour) {
      EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
      engine_->BeginScene(false);
      engine_->EndScene(false);
      // A mid grey behind the glyph.
      Fill(engine_->SceneSurface(), engine_->GetWidth(), engine_->GetHeight(),
           [](int, int) { return 0xFF808080u; });
      if (page) engine_->DrawTextQuad3D(-1, quad, page, colour, 0);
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
    const std::vector<Pixel> plain = picture(nullptr, Color());
    const int w = engine_->GetWidth(), h = engine_->GetHeight();
    ASSERT_EQ(plain.size(), size_t(w * h));

    // Each pixel's ray meets the glyph's plane; pixels within 5 cm of its outline are not
    // decided. 1 inside well clear of the outline, -1 well outside, 0 near it; for the
    // inside ones, which half of the page they show.
    const float sx = camera.Projection().Orientation().Get(0, 0), sy = camera.Projection().Orientation().Get(1, 1);
    const float depth = glyphZ - eye.z;
    const float middle = (left + right) * 0.5f;
    auto where = [&](int x, int y, int& side) {
      const float nx = (float(x) + 0.5f) / float(w) * 2 - 1, ny = 1 - (float(y) + 0.5f) / float(h) * 2;
      const float px = nx / sx * depth, py = ny / sy * depth;
      const float margin = 0.05f;
      side = px < middle - 0.2f ? -1 : px > middle + 0.2f ? 1 : 0;
      if (px > left + margin && px < right - margin && py > bottom + margin && py < top - margin) return 1;
      if (px < left - margin || px > right + margin || py < bottom - margin || py > top + margin) return -1;
      return 0;
    };
    const auto differs = [](const Pixel& a, const Pixel& b) {
      return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 3.0f / 255.0f;
    };
    // The text's colour as it stands, unlit: whatever the light, an opaque glyph shows that
    // colour and nothing else, and the colour's alpha blends it over what lies behind.
    struct Case {
      Color colour;
      Pixel expected;
    };
    const Case cases[] = {
        {Color(1.0f, 0.0f, 0.0f, 1.0f), Pixel{1.0f, 0.0f, 0.0f, 1.0f}},
        {Color(0.0f, 0.0f, 1.0f, 1.0f), Pixel{0.0f, 0.0f, 1.0f, 1.0f}},
        {Color(1.0f, 1.0f, 1.0f, 1.0f), Pixel{1.0f, 1.0f, 1.0f, 1.0f}},
        {Color(0.0f, 0.0f, 0.0f, 1.0f), Pixel{0.0f, 0.0f, 0.0f, 1.0f}},
        {Color(0.5f, 0.5f, 0.5f, 1.0f), Pixel{0.5f, 0.5f, 0.5f, 1.0f}},
        {Color(0.0f, 1.0f, 0.0f, 0.5f), Pixel{grey * 0.5f, 0.5f + grey * 0.5f, grey * 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "colour " << c.colour.r << " " << c.colour.g << " " << c.colour.b << " "
                                      << c.colour.a);
      const std::vector<Pixel> glyph = picture(opaque, c.colour);
      const std::vector<Pixel> halved = picture(half, c.colour);
      ASSERT_EQ(glyph.size(), plain.size());
      ASSERT_EQ(halved.size(), plain.size());
      const auto near = [&](const Pixel& p) {
        return std::fabs(p.r - c.expected.r) < 0.03f && std::fabs(p.g - c.expected.g) < 0.03f &&
               std::fabs(p.b - c.expected.b) < 0.03f;
      };
      int inside = 0, coloured = 0, outside = 0, changed = 0, leftNotColoured = 0, rightChanged = 0;
      Pixel sample{};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int side = 0;
          const int at = where(x, y, side);
          const size_t i = size_t(y * w + x);
          if (at > 0) {
            ++inside;
            sample = glyph[i];
            coloured += near(glyph[i]) ? 1 : 0;
            // The page's texels u 0.25 .. 0.75 across the glyph: its opaque half (u below 0.5)
            // on the glyph's left, 0.25 m a texel, filtered over half of one.
            if (side < 0 && !near(halved[i])) ++leftNotColoured;
            if (side > 0 && differs(halved[i], plain[i])) ++rightChanged;
          } else if (at < 0) {
            ++outside;
            changed += differs(glyph[i], plain[i]) ? 1 : 0;
          }
        }
      EXPECT_GT(inside, 200);
      EXPECT_EQ(coloured, inside) << "one inside is " << sample.r << " " << sample.g << " " << sample.b;
      EXPECT_GT(outside, w * h / 2);
      EXPECT_EQ(changed, 0);
      // The glyph is blended by its page's alpha: the transparent half changes nothing.
      EXPECT_EQ(leftNotColoured, 0);
      EXPECT_EQ(rightChanged, 0);
    }

    // A wall drawn into the scene 1 m in front of the glyph's left half hides that half; one
    // 1 m behind it hides nothing: the glyph keeps to the scene's depth.
    auto behindWall = [&](float wallZ) {
      EXPECT_TRUE(engine_->BeginFrame(false, 0.0f));
      engine_->BeginScene(false);
      engine_->EndScene(false);
      Fill(engine_->SceneSurface(), engine_->GetWidth(), engine_->GetHeight(),
           [](int, int) { return 0xFF808080u; });
      PolyViewport plane;
      // Its right edge is seen over the glyph's middle.
      const float edge = middle * (wallZ - eye.z) / depth;
      const Vector3 across(edge - left + 1.0f, 0.0f, 0.0f), down(0.0f, -(top - bottom) - 1.0f, 0.0f);
      plane.transform = Matrix4P(Matrix3(across, Vector3(0.0f, 0.0f, -1.0f), down), Vector3(left - 1.0f, top + 0.5f, wallZ));
      ScreenVertex wall[4];
      const float xs[4] = {0.0f, 1.0f, 1.0f, 0.0f}, ys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
      for (int k = 0; k < 4; k++) wall[k].x = xs[k], wall[k].y = ys[k], wall[k].color = PackedColor(0xFF0000FFu);
      engine_->DrawPoly(MipInfo{opaque, 0}, wall, 4, Rect2D{-1.0f, -1.0f, 3.0f, 3.0f}, 0, DefaultDrawMaterial, &plane,
                        nullptr);
      engine_->DrawTextQuad3D(-1, quad, opaque, Color(1.0f, 0.0f, 0.0f, 1.0f), 0);
      int w2 = 0, h2 = 0;
      std::vector<Pixel> pixels = Read(engine_->SceneSurface(), &w2, &h2);
      engine_->FinishFrame(0.0f, false, RStringCT());
      engine_->PresentFrame(true);
      int hiddenRed = 0, shownRed = 0, leftInside = 0, rightInside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int side = 0;
          if (where(x, y, side) <= 0 || side == 0) continue;
          const Pixel& p = pixels[size_t(y * w + x)];
          const bool red = p.r > 0.9f && p.g < 0.05f && p.b < 0.05f;
          (side < 0 ? leftInside : rightInside)++;
          (side < 0 ? hiddenRed : shownRed) += red ? 1 : 0;
        }
      EXPECT_GT(leftInside, 100);
      EXPECT_EQ(shownRed, rightInside);
      return std::pair<int, int>(hiddenRed, leftInside);
    };
    {
      SCOPED_TRACE("a wall in front");
      const auto [red, all] = behindWall(glyphZ - 1.0f);
      EXPECT_EQ(red, 0) << "of " << all;
    }
    {
      SCOPED_TRACE("a wall behind");
      const auto [red, all] = behindWall(glyphZ + 1.0f);
      EXPECT_EQ(red, all);
    }
    TheScene = previousScene;
  }
  TheEngine = previousEngine;
  EXPECT_TRUE(messages_.Errors().empty());
}

}  // namespace
}  // namespace engdd9_testing
