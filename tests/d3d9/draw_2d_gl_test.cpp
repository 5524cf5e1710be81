// Two-dimensional drawing: the engine (over the recording device) fills its shared buffer and
// fan queue for rectangles, clipped polygons, lines and screen sprites; the vertices and
// indices it produced are drawn on the GL device through the renderer's own pre-transformed
// vertex shader (VSNonTL of the shader sources) and a pixel shader that writes the diffuse
// colour, and compared with a processor reference built from the call's arguments
// alone: coverage of the pixel centres by the clipped shape, with the top-left fill rule.
// Tolerance: none. The shapes avoid pixel centres on their edges, except the screen sprite cut
// by the screen's left edge, whose first column is left out of the comparison.
//
// The same fills are checked for their buffer bookkeeping over the recording device alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "d3d9/draw_2d.hpp"
#include "d3d9/shader_source_compiler.hpp"
#include "d3d9/shader_sources.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "render_base/poly_draw.hpp"
#include "engdd9_fixture.hpp"
#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_device.hpp"
#include "model/materials/tex_material.hpp"
#include "render/scene.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "render/textures/procedural_sources.hpp"

namespace draw_2d_testing {
namespace {

using namespace engdd9_testing;
using namespace platform::gpu;

// The engine's back buffer: the two-dimensional methods work in its pixels (the scene's
// render size, which the settings scale from it, may differ).
int kW = 160, kH = 120;

// The drawn result: for each pixel the colour, 0 where nothing was drawn.
using Image = std::vector<uint32_t>;
// A reference pixel that is not compared.
constexpr uint32_t kAnyColor = 0x00ABCDEFu;

const char* kPassShaders = R"(
float4 PSPass(float4 diffuse : COLOR0) : COLOR0 { return diffuse; }
)";

std::vector<uint32_t> Compile(const char* entry, const char* profile) {
  ComRef<platform::gpu::Buffer> code, errors;
  const Result r = D3DXCompileShader(kPassShaders, uint32_t(std::strlen(kPassShaders)), nullptr, nullptr, entry, profile,
                                     0, code.Out(), errors.Out(), nullptr);
  EXPECT_EQ(r, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  if (r != S_OK) return {};
  std::vector<uint32_t> words(code->GetBufferSize() / 4);
  std::memcpy(words.data(), code->GetBufferPointer(), words.size() * 4);
  return words;
}

class Draw2DTest : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    ASSERT_TRUE(Start(true, 160, 120));
    kW = engine_->GetWidth2D();
    kH = engine_->GetHeight2D();
    ASSERT_GE(kW, 160);
    ASSERT_GE(kH, 120);
  }

  // What the engine queued since the last flush: the fans are flushed, and the indices of that
  // draw and the vertices of the shared buffer in use are read back.
  struct Queued {
    std::vector<Vertex2D> vertices;
    std::vector<uint16_t> indices;
  };
  Queued Flush() {
    Queued q;
    const int pending = engine_->PendingFanIndices();
    engine_->FlushFans();
    if (pending == 0) return q;
    IndexBuffer* ib = engine_->SharedIndexBuffer(engine_->FanRingIndex())->Get();
    void* data = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* indices = static_cast<const uint16_t*>(data) + (engine_->FanRingOffset() - pending);
    q.indices.assign(indices, indices + pending);
    ib->Unlock();
    VertexBuffer* vb = engine_->SharedVertexBuffer(engine_->Shared2DBuffer())->Get();
    EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* vertices = static_cast<const Vertex2D*>(data);
    q.vertices.assign(vertices, vertices + engine_->Shared2DUsed());
    vb->Unlock();
    return q;
  }

  // The queued triangles drawn on the GL device.
  Image DrawOnGL(const Queued& q) {
    ComRef<GLDirect3D> d3d = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    PresentParameters pp;
    pp.BackBufferWidth = uint32_t(kW);
    pp.BackBufferHeight = uint32_t(kH);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    ComRef<Device> device;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device.Out()), D3D_OK)
        << "no GL context (EGL surfaceless with Mesa's llvmpipe is expected)";
    if (!device) return {};
    ComRef<VertexDeclaration> decl;
    EXPECT_EQ(device->CreateVertexDeclaration(Vertex2DDeclarationElements(), decl.Out()), D3D_OK);
    // The renderer's shader for the two-dimensional vertices, from the build's source folder.
    SetRecordedRendererSourcePath(nullptr);
    InitShaderSourcePaths();
    HLSLInclude include;
    CachedShaderCompiler sources(&include);
    ComRef<platform::gpu::Buffer> vsBlob, vsErrors;
    EXPECT_EQ(sources.Compile("FPShaders.hlsl", nullptr, "VSNonTL", "vs_3_0", 0, vsBlob, vsErrors), S_OK)
        << (vsErrors ? static_cast<const char*>(vsErrors->GetBufferPointer()) : "");
    if (!vsBlob) return {};
    std::vector<uint32_t> vsCode(vsBlob->GetBufferSize() / 4);
    std::memcpy(vsCode.data(), vsBlob->GetBufferPointer(), vsCode.size() * 4);
    const auto psCode = Compile("PSPass", "ps_3_0");
    ComRef<VertexShader> vs;
    ComRef<PixelShader> ps;
    EXPECT_EQ(device->CreateVertexShader(vsCode.data(), uint32_t(vsCode.size() * 4), vs.Out()), D3D_OK);
    EXPECT_EQ(device->CreatePixelShader(psCode.data(), uint32_t(psCode.size() * 4), ps.Out()), D3D_OK);
    ComRef<Surface> target;
    EXPECT_EQ(device->CreateRenderTarget(uint32_t(kW), uint32_t(kH), D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, target.Out(), nullptr),
              D3D_OK);
    device->SetRenderTarget(0, target.Get());
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetVertexDeclaration(decl.Get());
    device->SetVertexShader(vs.Get());
    device->SetPixelShader(ps.Get());
    device->BeginScene();
    if (!q.indices.empty()) {
      EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(q.vertices.size()),
                                               uint32_t(q.indices.size() / 3), q.indices.data(), D3DFMT_INDEX16,
                                               q.vertices.data(), sizeof(Vertex2D)),
                D3D_OK);
    }
    device->EndScene();
    SurfaceDesc d;
    target->GetDesc(&d);
    ComRef<Surface> copy;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(uint32_t(kW), uint32_t(kH), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target.Get(), copy.Get()), D3D_OK);
    LockedRect lr;
    EXPECT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    Image image(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&image[size_t(y) * kW], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch), size_t(kW) * 4);
    copy->UnlockRect();
    return image;
  }

  // The reference: `inside(x, y)` for each pixel centre gives the colour there (0 outside).
  static Image Reference(const std::function<uint32_t(float, float)>& inside) {
    Image image(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) image[size_t(y) * kW + x] = inside(float(x), float(y));
    return image;
  }
  static int Differences(const Image& a, const Image& b, std::string* where) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] == b[i] || b[i] == kAnyColor) continue;
      if (n++ == 0 && where) {
        char text[96];
        std::snprintf(text, sizeof text, "first at %d,%d: drawn %08x, expected %08x", int(i % kW), int(i / kW), a[i], b[i]);
        *where = text;
      }
    }
    return a.size() == b.size() ? n : -1;
  }
  void ExpectPicture(const Image& expected, Queued* queued = nullptr) {
    const Queued q = Flush();
    if (queued) *queued = q;
    ASSERT_FALSE(q.indices.empty());
    const Image drawn = DrawOnGL(q);
    std::string where;
    EXPECT_EQ(Differences(drawn, expected, &where), 0) << where;
  }
};

// Inside the half-open box [x0, x1) x [y0, y1) (top-left rule).
bool InBox(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; }

// Inside a convex polygon given clockwise on the screen (y down).
bool InConvex(float x, float y, const std::vector<std::pair<float, float>>& p) {
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    if ((b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first) < 0) return false;
  }
  return true;
}

TEST_F(Draw2DTest, RectanglesAreClippedToTheClipAreaAndTheScreen) {
  Draw2DParamsExt p;
  p.SetColor(PackedColor(0xFF20C040u));
  const Rect2D rect{10, 6, 20, 14}, clip{15.25f, 0, 100, 100};
  engine_->Draw2DParsExt(p, rect, clip);
  // A second one running off the bottom right corner of the screen.
  Draw2DParamsExt q;
  q.SetColor(PackedColor(0xFF3050F0u));
  const Rect2D corner{float(kW) - 20, float(kH) - 8, 30, 30};
  engine_->Draw2DParsExt(q, corner, Rect2D{0, 0, 1000, 1000});
  Queued queued;
  ExpectPicture(Reference([&](float x, float y) -> uint32_t {
    if (InBox(x, y, corner.x - 0.5f, corner.y - 0.5f, float(kW), float(kH))) return 0xFF3050F0u;
    if (InBox(x, y, std::max(rect.x - 0.5f, clip.x), rect.y - 0.5f, rect.x - 0.5f + rect.w, rect.y - 0.5f + rect.h))
      return 0xFF20C040u;
    return 0;
  }), &queued);
  // The clipped rectangle's texture starts at the clipped fraction: (15.25 - 9.5) / 20.
  ASSERT_GE(queued.vertices.size(), 8u);
  EXPECT_NEAR(queued.vertices[0].u0, 0.2875f, 1e-5f);
  EXPECT_NEAR(queued.vertices[1].u0, 1.0f, 1e-5f);
  EXPECT_NEAR(queued.vertices[0].v0, 0.0f, 1e-5f);
  // The one cut by the screen's corner ends its texture there: 20.5 of 30 pixels, 8.5 of 30.
  EXPECT_NEAR(queued.vertices[5].u0, 20.5f / 30.0f, 1e-5f);
  EXPECT_NEAR(queued.vertices[6].v0, 8.5f / 30.0f, 1e-5f);
}

// A scene rendered at half the back buffer's size: rectangles and sprites are still clipped to,
// and placed in, the back buffer's pixels.
class Draw2DHalfRenderTest : public Draw2DTest {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    const std::filesystem::path config = dir_.Path() / "render.cfg";
    std::ofstream(config) << "Render_W=80;\nRender_H=60;\n";
    host_.configPath = config.string();
    ASSERT_TRUE(Start(true, 160, 120));
  }
};

TEST_F(Draw2DHalfRenderTest, TwoDimensionsUseTheBackBuffersPixels) {
  const float w = float(engine_->GetWidth2D()), h = float(engine_->GetHeight2D());
  ASSERT_LT(engine_->GetWidth(), engine_->GetWidth2D());
  ASSERT_LT(engine_->GetHeight(), engine_->GetHeight2D());
  // Right of the render width, inside the back buffer: drawn, running off its right edge.
  Draw2DParamsExt p;
  engine_->Draw2DParsExt(p, Rect2D{w - 10, h - 30, 20, 10}, Rect2D{0, 0, 1000, 1000});
  engine_->DrawScreenSprite(-1, Vector3(w - 20, h - 10, 0.5f), 1.0f, 5, 5, PackedColor(0xFFFFFFFFu), MipInfo(), 0, 0,
                            nullptr);
  const Queued q = Flush();
  ASSERT_EQ(q.vertices.size(), 8u);
  // Pixel x becomes x * 2 / width - 1 and y becomes 1 - y * 2 / height of the back buffer.
  EXPECT_NEAR(q.vertices[0].x, (w - 10.5f) * 2 / w - 1, 1e-5f);
  EXPECT_NEAR(q.vertices[1].x, 1.0f, 1e-5f);
  EXPECT_NEAR(q.vertices[0].y, 1 - (h - 30.5f) * 2 / h, 1e-5f);
  EXPECT_NEAR(q.vertices[1].u0, 10.5f / 20.0f, 1e-5f);
  EXPECT_NEAR(q.vertices[4].x, (w - 25) * 2 / w - 1, 1e-5f);
  EXPECT_NEAR(q.vertices[6].y, 1 - (h - 5) * 2 / h, 1e-5f);
}

TEST_F(Draw2DTest, PolygonsAreClippedAgainstTheClipRectangle) {
  // A triangle cut by the clip rectangle's right edge becomes a quadrilateral.
  ScreenVertex tri[3];
  const float xs[3] = {5.3f, 50.7f, 12.2f}, ys[3] = {4.1f, 20.6f, 40.3f};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = xs[i];
    tri[i].y = ys[i];
    tri[i].color = PackedColor(0xFFE0A010u);
  }
  const Rect2D clip{2.0f, 2.0f, 30.4f, 50.0f};
  engine_->DrawPoly2DAbs(tri, 3, clip);
  const std::vector<std::pair<float, float>> shape = {{5.3f, 4.1f}, {50.7f, 20.6f}, {12.2f, 40.3f}};
  ExpectPicture(Reference([&](float x, float y) -> uint32_t {
    return InConvex(x, y, shape) && x <= clip.x + clip.w ? 0xFFE0A010u : 0;
  }));
}

TEST_F(Draw2DTest, LinesAreThreePixelsWide) {
  const Line2D line{6.3f, 7.1f, 52.7f, 33.2f};
  engine_->DrawLine2D(line, PackedColor(0xFF80FF80u), PackedColor(0xFF80FF80u), Rect2D{0, 0, float(kW), float(kH)});
  const float dx = line.x2 - line.x1, dy = line.y2 - line.y1, len = std::sqrt(dx * dx + dy * dy);
  const Image expected = Reference([&](float x, float y) -> uint32_t {
    const float along = ((x - line.x1) * dx + (y - line.y1) * dy) / len;
    const float across = ((x - line.x1) * dy - (y - line.y1) * dx) / len;
    return along >= 0 && along <= len && std::fabs(across) <= 1.5f ? 0xFF80FF80u : 0;
  });
  ExpectPicture(expected);
}

TEST_F(Draw2DTest, SpriteOnTheLeftEdgeShowsItsRightHalf) {
  // Centred on x = 0: the left half is off the screen and u starts at 0.5.
  engine_->DrawScreenSprite(-1, Vector3(0.0f, 20.3f, 0.5f), 1.0f, 8.3f, 6.0f, PackedColor(0xC0FF8040u), MipInfo(), 0, 0);
  const Queued probe = [&] {
    // The buffer's vertices before the flush draws them.
    VertexBuffer* vb = engine_->SharedVertexBuffer(engine_->Shared2DBuffer())->Get();
    void* data = nullptr;
    Queued q;
    EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const Vertex2D*>(data) + engine_->Shared2DUsed() - 4;
    q.vertices.assign(v, v + 4);
    vb->Unlock();
    return q;
  }();
  EXPECT_FLOAT_EQ(probe.vertices[0].u0, 0.5f);
  EXPECT_FLOAT_EQ(probe.vertices[1].u0, 1.0f);
  // Colour halved, its alpha kept; specular alpha 255 - alpha.
  EXPECT_EQ(probe.vertices[0].diffuse, 0xC07F4020u);
  EXPECT_EQ(probe.vertices[0].specular, 0x3F000000u);
  // Its left edge lies on the centres of column 0 (the screen's edge): the device's fill
  // convention decides there, so that column is not compared.
  ExpectPicture(Reference([](float x, float y) -> uint32_t {
    if (x == 0.0f) return kAnyColor;
    return InBox(x, y, 0, 14.3f, 8.3f, 26.3f) ? 0xC07F4020u : 0;
  }));
}

// The scene's sprites (flares, light points) reach the device as screen sprites.
TEST_F(Draw2DTest, SceneSpritesDrawAsScreenSprites) {
  Engine& engine = *engine_;
  const Color colour(1.0f, 0.5f, 0.25f, 1.0f);
  engine.DrawSprite(-1, Vector3(30.0f, 20.3f, 0.5f), 8.3f, 6.0f, colour, nullptr, nullptr, 0, SpriteFrame());
  const uint32_t c = PackedColor(colour).Value();
  const uint32_t halved = ((c >> 1) & 0x007F7F7Fu) | (c & 0xFF000000u);
  ExpectPicture(Reference([&](float x, float y) -> uint32_t {
    return InBox(x, y, 21.7f, 14.3f, 38.3f, 26.3f) ? halved : 0;
  }));
}

// A sprite shows the cell of its frame: the texture coordinates of the quad's corners run over
// the cell (here column 1, row 2 of a 4 x 4 grid) instead of the whole texture; a turned sprite
// keeps its centre and size and is turned counter-clockwise as seen, a quarter turn laying the
// 16.6 x 12 quad on its side.
TEST_F(Draw2DTest, SpritesShowTheCellOfTheirFrameAndTurnAboutTheirCentre) {
  const SpriteFrame cell = SpriteFrameCell(4, 1, 6, 0.9f);  // frame 5: column 1 of row 1 + 1
  EXPECT_FLOAT_EQ(cell.u, 0.25f);
  EXPECT_FLOAT_EQ(cell.v, 0.5f);
  EXPECT_FLOAT_EQ(cell.step, 0.25f);
  Engine& engine = *engine_;
  const Color colour(1.0f, 0.5f, 0.25f, 1.0f);
  engine.DrawSprite(-1, Vector3(30.0f, 20.3f, 0.5f), 8.3f, 6.0f, colour, nullptr, nullptr, 0, cell);
  Queued upright;
  const uint32_t c = PackedColor(colour).Value();
  const uint32_t halved = ((c >> 1) & 0x007F7F7Fu) | (c & 0xFF000000u);
  ExpectPicture(Reference([&](float x, float y) -> uint32_t {
    return InBox(x, y, 21.7f, 14.3f, 38.3f, 26.3f) ? halved : 0;
  }), &upright);
  ASSERT_GE(upright.vertices.size(), 4u);
  const Vertex2D* corners = upright.vertices.data() + upright.vertices.size() - 4;
  const float us[4] = {0.25f, 0.5f, 0.5f, 0.25f}, vs[4] = {0.5f, 0.5f, 0.75f, 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(corners[i].u0, us[i]) << i;
    EXPECT_FLOAT_EQ(corners[i].v0, vs[i]) << i;
  }

  engine_->Restart2DBuffer();
  SpriteFrame turned = cell;
  turned.angle = 1.5707964f;
  engine.DrawSprite(-1, Vector3(60.2f, 40.4f, 0.5f), 8.3f, 6.0f, colour, nullptr, nullptr, 0, turned);
  Queued side;
  ExpectPicture(Reference([&](float x, float y) -> uint32_t {
    return InBox(x, y, 54.2f, 32.1f, 66.2f, 48.7f) ? halved : 0;
  }), &side);
  ASSERT_GE(side.vertices.size(), 4u);
  const Vertex2D* first = side.vertices.data() + side.vertices.size() - 4;
  // The top-left corner of the texture's cell went to the bottom left: turned as seen (the
  // buffer holds the device's -1..1 coordinates, y up).
  EXPECT_NEAR((first[0].x + 1.0f) * 0.5f * float(kW), 54.2f, 1e-3f);
  EXPECT_NEAR((1.0f - first[0].y) * 0.5f * float(kH), 48.7f, 1e-3f);
  EXPECT_FLOAT_EQ(first[0].u0, 0.25f);
  EXPECT_FLOAT_EQ(first[0].v0, 0.5f);
}

// The sun seen through a lens, drawn by the scene's flare code: the glow at the sun's place and
// the fifteen lens-flare sprites on the line to the screen centre reach the device with the sun
// flare's material. The reference places the sprites from the camera's projection (cLeft 1,
// cTop 0.75) and the chain's table of positions alone: the glow half 0.05 of the projection
// factors, the chain 0.1, drawn opaque; later sprites cover earlier ones.
// Pixel centres within 0.02 of a sprite's edge are not compared.
TEST_F(Draw2DTest, SunFlareShowsWhereTheCameraSeesTheSun) {
  ASSERT_EQ(PreloadedTextures().Size(), 0);
  Ref<::Texture> glow = engine_->GetTextBankD3D9()->CreateTexture(
      new TextureSourceColor(PixelFormat::ARGB8888, 64, 64, 1, Color(1, 1, 1, 1), 0));
  for (int i = 0; i < kPreloadedTextureCount; i++) {
    PreloadedTextures().Add(i >= PreloadedTextureEyeFlare ? glow : Ref<::Texture>());
  }
  PreloadMaterials();
  const Color accom = engine_->GetAccomColor();
  {
    Scene scene(engine_.get());
    Camera* camera = scene.GetCamera();
    const Vector3 eye(10.0f, 2.0f, 10.0f);
    camera->SetPosition(eye);
    camera->SetPerspective(0.1f, 1000.0f, 1.0f, 0.75f, 500.0f, 500.0f, 500.0f);
    camera->UpdateProjection(engine_.get());
    // The sun 0.4 of the half width right of the centre and 0.25 of the half height up.
    const float ex = 0.4f, ey = 0.25f, d = 500.0f;
    EXPECT_GT(scene.DrawFlare(Color(1, 1, 1, 1), eye + Vector3(ex * d, ey * 0.75f * d, d), true, true), 0.0f);
    EXPECT_EQ(engine_->FanMaterial(), GetPreloadedMaterial(4));
  }
  // The flares are placed in the pixels of the two-dimensional surface.
  const float w = float(engine_->GetWidth2D()), h = float(engine_->GetHeight2D());
  ASSERT_LE(w, float(kW));
  ASSERT_LE(h, float(kH));
  const float x = w * 0.5f * 1.4f, y = h * 0.5f * 0.75f;
  const float positions[16] = {0.0f,  -0.2f, -0.1f, 0.25f,  0.275f, 0.3f,  0.4f, 0.5f,
                               0.65f, 0.7f,  0.725f, 0.75f, 0.875f, 0.885f, 1.0f, 1.1f};
  struct Box {
    float x0, y0, x1, y1;
    uint32_t colour;
  };
  std::vector<Box> boxes;
  for (int i = 0; i < 16; i++) {
    const float sx = (w * 0.5f - x) * positions[i] + x, sy = (h * 0.5f - y) * positions[i] + y;
    const float half = i == 0 ? 0.05f : 0.1f;
    const float hx = half * w * 0.5f, hy = half * h * 0.5f / 0.75f;
    // The flares' draw flags (0x8C908) hold the opaque bit: alpha 255, the colour halved.
    const uint32_t packed = PackedColor(Color(accom.r, accom.g, accom.b, 1.0f)).Value();
    boxes.push_back({sx - hx, sy - hy, sx + hx, sy + hy, ((packed >> 1) & 0x007F7F7Fu) | 0xFF000000u});
  }
  ExpectPicture(Reference([&](float px, float py) -> uint32_t {
    uint32_t colour = 0;
    for (const Box& b : boxes) {
      const bool nearX = std::fabs(px - b.x0) < 0.02f || std::fabs(px - b.x1) < 0.02f;
      const bool nearY = std::fabs(py - b.y0) < 0.02f || std::fabs(py - b.y1) < 0.02f;
      const bool spanX = px > b.x0 - 0.02f && px < b.x1 + 0.02f, spanY = py > b.y0 - 0.02f && py < b.y1 + 0.02f;
      if ((nearX && spanY) || (nearY && spanX)) return kAnyColor;
      if (InBox(px, py, b.x0, b.y0, b.x1, b.y1)) colour = b.colour;
    }
    return colour;
  }));
  PreloadedMaterials().Clear();
  PreloadedTextures().Clear();
}

// ---- Line strips in the world

// A scene whose camera stands at `eye` looking along +z (x right, y up), half-angle tangents
// 1 across and 0.75 up, near plane 0.1 m; it is the engine's scene while it lives.
class SceneCameraFixture {
public:
  SceneCameraFixture(Engine* engine, const Vector3& eye) : scene_(engine), previous_(TheScene) {
    Camera* camera = scene_.GetCamera();
    camera->SetPosition(eye);
    camera->SetPerspective(0.1f, 1000.0f, 1.0f, 0.75f, 500.0f, 500.0f, 500.0f);
    camera->UpdateProjection(engine);
    TheScene = &scene_;
  }
  ~SceneCameraFixture() { TheScene = previous_; }

private:
  Scene scene_;
  Scene* previous_;
};

struct ScreenSegment {
  float x1, y1, x2, y2;
};

class LineStrip3DTest : public Draw2DTest {
protected:
  // Pixels of 3-pixel wide white lines along the segments; centres within 0.05 pixel of a
  // line's outline are not compared (the device's fill convention decides there).
  static Image WhiteLines(const std::vector<ScreenSegment>& segments) {
  return Reference([&](float x, float y) -> uint32_t {
    uint32_t colour = 0;
    for (const ScreenSegment& s : segments) {
      const float dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::sqrt(dx * dx + dy * dy);
      const float along = ((x - s.x1) * dx + (y - s.y1) * dy) / len;
      const float across = std::fabs(((x - s.x1) * dy - (y - s.y1) * dx) / len);
      if (along < -0.05f || along > len + 0.05f || across > 1.55f) continue;
      if (along < 0.05f || along > len - 0.05f || across > 1.45f) {
        if (colour == 0) colour = kAnyColor;
        continue;
      }
      colour = 0xFFFFFFFFu;
    }
    return colour;
  });
  }
};

TEST_F(LineStrip3DTest, LineStripsAreDrawnWhereTheSceneCameraSeesTheirPoints) {
  const Vector3 eye(10.0f, 2.0f, 10.0f);
  SceneCameraFixture view(engine_.get(), eye);
  // Points 1..3 are drawn; 0 and 4 lie outside the range and would cross the screen.
  const Vector3 strip[5] = {eye + Vector3(-5.0f, -3.0f, 6.0f), eye + Vector3(-3.0f, 1.0f, 10.0f),
                            eye + Vector3(2.0f, -1.0f, 8.0f), eye + Vector3(4.0f, 2.0f, 12.0f),
                            eye + Vector3(5.0f, -3.5f, 6.0f)};
  engine_->DrawLineStrip3D(strip, 1, 4, 0);
  // Pixels: w/2 (1 + x / z), h/2 (1 - y / (0.75 z)).
  auto px = [](const Vector3& d) { return 0.5f * float(kW) * (1.0f + d.x / d.z); };
  auto py = [](const Vector3& d) { return 0.5f * float(kH) * (1.0f - d.y / (0.75f * d.z)); };
  std::vector<ScreenSegment> segments;
  for (int i = 1; i < 3; ++i) {
    const Vector3 a = strip[i] - eye, b = strip[i + 1] - eye;
    segments.push_back({px(a), py(a), px(b), py(b)});
  }
  ExpectPicture(WhiteLines(segments));
}

TEST_F(LineStrip3DTest, LineStripsAreCutWhereTheyPassBehindTheCamera) {
  const Vector3 eye(10.0f, 2.0f, 10.0f);
  SceneCameraFixture view(engine_.get(), eye);
  // From 5 m ahead to 5 m behind, then a segment wholly behind. Projected as they stand, the
  // point behind would land below the first one (y 68) and pull the line down across the
  // screen; cut at the near plane (z 0.1, x 0.02) it runs up off the top of the screen.
  const Vector3 strip[3] = {eye + Vector3(1.0f, 0.5f, 5.0f), eye + Vector3(-1.0f, 0.5f, -5.0f),
                            eye + Vector3(3.0f, -1.0f, -2.0f)};
  engine_->DrawLineStrip3D(strip, 0, 3, 0);
  const float w = float(kW), h = float(kH);
  const float x = 0.5f * w * 1.2f;
  Image expected = WhiteLines({{x, 0.5f * h * (1.0f - 0.5f / 3.75f), x, 0.5f * h * (1.0f - 0.5f / 0.075f)}});
  // The screen's top edge, where the line is clipped, runs through the centres of row 0.
  for (int i = 0; i < kW; ++i) expected[size_t(i)] = kAnyColor;
  ExpectPicture(expected);
}

TEST_F(LineStrip3DTest, LineStripsNeedTwoPointsAndACamera) {
  const Vector3 strip[2] = {Vector3(0.0f, 0.0f, 5.0f), Vector3(1.0f, 0.0f, 5.0f)};
  Scene* previous = TheScene;
  TheScene = nullptr;
  engine_->DrawLineStrip3D(strip, 0, 2, 0);
  TheScene = previous;
  SceneCameraFixture view(engine_.get(), Vector3(0.0f, 0.0f, 0.0f));
  engine_->DrawLineStrip3D(strip, 1, 2, 0);
  engine_->DrawLineStrip3D(nullptr, 0, 2, 0);
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
}

// ---- Buffer bookkeeping (recording device only)

TEST_F(Draw2DTest, FillsQueueFansAndRestartAfterTheFrame) {
  Draw2DParamsExt p;
  // The rectangle's fan: (f, f + 1, f + 2), (f, f + 2, f + 3).
  engine_->Draw2DParsExt(p, Rect2D{1, 1, 4, 4}, Rect2D{0, 0, float(kW), float(kH)});
  engine_->Draw2DParsExt(p, Rect2D{10, 1, 4, 4}, Rect2D{0, 0, float(kW), float(kH)});
  Queued q = Flush();
  EXPECT_EQ(q.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // A pentagon clipped into more corners: one fan over all of them.
  ScreenVertex penta[5];
  for (int i = 0; i < 5; ++i) {
    penta[i].x = 20 + 10 * std::cos(i * 1.2566f);
    penta[i].y = 20 + 10 * std::sin(i * 1.2566f);
  }
  engine_->DrawPoly2DAbs(penta, 5, Rect2D{0, 0, float(kW), float(kH)});
  q = Flush();
  EXPECT_EQ(q.indices.size(), 9u);
  EXPECT_EQ(q.indices[0], 8);
  // Nothing for a polygon right of the clip area, nor for a rectangle outside it.
  for (ScreenVertex& v : penta) v.x += 1000;
  engine_->DrawPoly2DAbs(penta, 5, Rect2D{0, 0, float(kW), float(kH)});
  engine_->Draw2DParsExt(p, Rect2D{1000, 1, 4, 4}, Rect2D{0, 0, float(kW), float(kH)});
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
  // After the frame's end the next fill starts the next buffer at vertex 0, without
  // D3DLOCK_NOOVERWRITE.
  const int buffer = engine_->Shared2DBuffer();
  engine_->Restart2DBuffer();
  const size_t from = d3d_->Calls().size();
  engine_->Draw2DParsExt(p, Rect2D{1, 1, 4, 4}, Rect2D{0, 0, float(kW), float(kH)});
  EXPECT_EQ(engine_->Shared2DBuffer(), (buffer + 1) % 4);
  EXPECT_EQ(engine_->Shared2DUsed(), 4);
  bool lockedWithoutFlags = false;
  const std::vector<std::string> calls = d3d_->Calls();
  for (size_t i = from; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    if (c.rfind("VertexBuffer::Lock(", 0) == 0) lockedWithoutFlags = c.find(", 0, 160, 0)") != std::string::npos;
  }
  EXPECT_TRUE(lockedWithoutFlags);
}

TEST_F(Draw2DTest, LineSegmentsCarryTheirPointsDepthAndLength) {
  LinePoint2D points[3];
  points[1] = LinePoint2D{10, 20, 0.25f, 0.5f, 0xFF102030u};
  points[2] = LinePoint2D{13, 24, 0.75f, 0.125f, 0xFF405060u};
  engine_->DrawLineSegment2D(points, 1, 2, 0x1);
  const Queued q = Flush();
  ASSERT_EQ(q.indices.size(), 6u);
  ASSERT_GE(q.vertices.size(), 4u);
  const Vertex2D* v = &q.vertices[q.vertices.size() - 4];
  // The start's depth and colour at u 0, the end's at u = the length in pixels (5).
  EXPECT_FLOAT_EQ(v[0].z, 0.25f);
  EXPECT_FLOAT_EQ(v[1].rhw, 0.5f);
  EXPECT_EQ(v[1].diffuse, 0xFF102030u);
  EXPECT_FLOAT_EQ(v[2].z, 0.75f);
  EXPECT_FLOAT_EQ(v[3].rhw, 0.125f);
  EXPECT_EQ(v[3].diffuse, 0xFF405060u);
  EXPECT_FLOAT_EQ(v[0].u0, 0.0f);
  EXPECT_FLOAT_EQ(v[2].u0, 5.0f);
  EXPECT_FLOAT_EQ(v[0].v0, 0.25f);
  EXPECT_FLOAT_EQ(v[1].v0, 1.0f);
  // 1.5 pixels to each side: (dy, -dx) / 5 x 1.5 = (1.2, -0.9), in clip space.
  EXPECT_NEAR(v[0].x, (10 - 1.2f) * 2 / float(kW) - 1, 1e-5f);
  EXPECT_NEAR(v[1].y, 1 - (20 - 0.9f) * 2 / float(kH), 1e-5f);
}

TEST_F(Draw2DTest, LeavingTwoDimensionsRestoresTheSceneDeclaration) {
  const VertexShaderTables& tables = engine_->GetVertexShaderTables();
  VertexDeclaration* scene = tables.Declarations().Get(VDNormal, DVPlain);
  ASSERT_NE(scene, nullptr);
  engine_->SetDrawMode(-1, 1);
  engine_->SetVertexDeclarationCached(-1, scene);
  engine_->Begin2D(-1);
  EXPECT_EQ(engine_->Context(-1).declaration, tables.Declarations().Get2D());
  const size_t from = d3d_->Calls().size();
  engine_->SetDrawMode(-1, 1);
  EXPECT_EQ(engine_->Context(-1).declaration, scene);
  const std::vector<std::string> calls = d3d_->Calls();
  int sets = 0;
  for (size_t i = from; i < calls.size(); ++i) sets += calls[i].rfind("SetVertexDeclaration(", 0) == 0;
  EXPECT_EQ(sets, 1);
}

TEST_F(Draw2DTest, ScenePolygonsLieInThePlaneTintedByTheirFirstColour) {
  PolyViewport plane;
  plane.transform = Matrix4P(M3Identity, Vector3(0, 0, 10));
  PolyDrawData data;
  ScreenVertex tri[3];
  const float xs[3] = {0.0f, 4.0f, 0.0f}, ys[3] = {0.0f, 0.0f, 4.0f}, us[3] = {0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = xs[i];
    tri[i].y = ys[i];
    tri[i].u = us[i];
    tri[i].v = ys[i] / 4.0f;
    tri[i].color = PackedColor(0xFFFFFFFFu);
  }
  // Cut by the clip rectangle's right edge at x = 2: a quadrilateral, drawn as a fan of two.
  const Rect2D clip{-1, -1, 3, 10};
  const size_t from = d3d_->Calls().size();
  engine_->DrawPoly(MipInfo(), tri, 3, clip, 0, nullptr, &plane, &data);
  std::vector<std::string> calls = d3d_->Calls();
  EXPECT_NE(std::find(calls.begin() + long(from), calls.end(), "DrawPrimitiveUP(6, 2, 20)"), calls.end());
  const AutoArray<SVertex9>& v = engine_->DynamicTriangles();
  ASSERT_EQ(v.Size(), 4);
  // Position (x, 0, y); texture coordinates over the full signed 16 bits.
  EXPECT_FLOAT_EQ(v[1].pos[0], 2.0f);
  EXPECT_FLOAT_EQ(v[1].pos[1], 0.0f);
  EXPECT_FLOAT_EQ(v[3].pos[2], 4.0f);
  EXPECT_EQ(v[0].uv0, 0x80018001u);
  EXPECT_EQ(v[1].uv0 & 0xFFFFu, 0u);  // u 0.5
  EXPECT_EQ(v[3].uv0 >> 16, 0x7FFFu);  // v 1
  const Color white = engine_->Context(-1).diffuse;
  // A first colour of (255, 128, 0, 255) halves the material's green and takes its blue.
  tri[0].color = PackedColor(0xFFFF8000u);
  engine_->DrawPoly(MipInfo(), tri, 3, clip, 0, nullptr, &plane, &data);
  const Color tinted = engine_->Context(-1).diffuse;
  EXPECT_FLOAT_EQ(tinted.r, white.r);
  EXPECT_NEAR(tinted.g, white.g * 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(tinted.b, 0.0f);
  // Nothing left bound from the processor draw.
  EXPECT_EQ(engine_->Context(-1).streamHandle, nullptr);
}

TEST_F(Draw2DTest, OversizedInputIsClampedWithAReport) {
  test_support::RecordingFrameFunctions messages;
  std::vector<ScreenVertex> many(40);
  for (size_t i = 0; i < many.size(); ++i) {
    many[i].x = 30 + 10 * std::cos(float(i) * 6.2832f / float(many.size()));
    many[i].y = 20 + 10 * std::sin(float(i) * 6.2832f / float(many.size()));
  }
  engine_->DrawPoly2DAbs(many.data(), int(many.size()), Rect2D{0, 0, float(kW), float(kH)});
  EXPECT_TRUE(messages.AnyContains("Poly: Too much vertices"));
  EXPECT_EQ(engine_->PendingFanIndices(), 3 * (kMaxPoly2DVertices - 2));
  std::vector<Vertex2D> huge(kShared2DVertices + 1);
  EXPECT_FALSE(engine_->FillVertices2D(huge.data(), int(huge.size())));
  EXPECT_TRUE(messages.AnyContains("Vertex Buffer too small (16385<16384)"));
}

// After the 3-D scene the engine records its two-dimensional methods whole; the replay (by the
// main thread in threaded-rendering setting 1) draws what the immediate calls draw.
class Draw2DRecordedTest : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    host_.microJobs = true;
    host_.threadedRendering = 1;
    ASSERT_TRUE(Start(true, 160, 120));
  }
  // The vertices of the shared buffer in use.
  std::vector<Vertex2D> Vertices() {
    VertexBuffer* vb = engine_->SharedVertexBuffer(engine_->Shared2DBuffer())->Get();
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const Vertex2D*>(data);
    std::vector<Vertex2D> out(v, v + engine_->Shared2DUsed());
    vb->Unlock();
    return out;
  }
  void Draw(::Texture* texture) {
    Draw2DParamsExt p;
    p.SetColor(PackedColor(0xFF204060u));
    p.texture = texture;
    engine_->Draw2DParsExt(p, Rect2D{10.25f, 6, 20, 14}, Rect2D{15.25f, 0, 100, 100});
    ScreenVertex octagon[8];
    for (int i = 0; i < 8; ++i) {
      octagon[i].x = 60 + 12 * std::cos(float(i) * 0.7854f);
      octagon[i].y = 40 + 12 * std::sin(float(i) * 0.7854f);
      octagon[i].color = PackedColor(0xFF00FF00u + uint32_t(i));
    }
    engine_->DrawPoly2DAbs(octagon, 8, Rect2D{0, 0, 160, 120});
    engine_->DrawLine2D(Line2D{5, 5, 50, 30}, PackedColor(0xFFFFFFFFu), PackedColor(0xFF000000u), Rect2D{0, 0, 160, 120});
  }
};

TEST_F(Draw2DRecordedTest, RecordedMethodsReplayAsTheyDrawImmediately) {
  // Immediate: what the calls draw.
  Ref<::Texture> texture = engine_->GetTextBankD3D9()->CreateTexture(
      new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, Color(1, 1, 1, 1), 0));
  Draw(texture);
  const int pendingNow = engine_->PendingFanIndices();
  const std::vector<Vertex2D> now = Vertices();
  engine_->FlushFans();
  engine_->Restart2DBuffer();
  // Recorded: nothing is drawn until the replay; the texture is held by its command.
  engine_->StartCommandBuffers(0, 0);
  ASSERT_EQ(engine_->RecordingMode(), 1);
  engine_->SwitchToHighLevel();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  const int references = texture->RefCounter();
  Draw(texture);
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
  EXPECT_EQ(texture->RefCounter(), references + 1);
  // The octagon went as two commands of at most six vertices: 41, 46, 46, 45.
  std::vector<uint32_t> ops;
  const DrawCommandStream& stream = engine_->Context(-1).commandBuffer;
  for (int p = 0; p < stream.WordCount(); p += DrawCommandStream::CommandWords(stream.Words() + p))
    ops.push_back(stream.Words()[p]);
  EXPECT_EQ(ops, (std::vector<uint32_t>{41, 46, 46, 45}));
  engine_->Flush();
  EXPECT_EQ(engine_->RecordingMode(), 0);
  EXPECT_EQ(engine_->PendingFanIndices(), pendingNow);
  // The same triangles: the rectangle's and the line's vertices as drawn immediately, the
  // octagon as two pieces (six and four vertices) in place of one of eight.
  const std::vector<Vertex2D> replayed = Vertices();
  ASSERT_EQ(now.size(), 16u);
  ASSERT_EQ(replayed.size(), 18u);
  auto same = [](const Vertex2D& a, const Vertex2D& b) {
    return a.x == b.x && a.y == b.y && a.u0 == b.u0 && a.v0 == b.v0 && a.diffuse == b.diffuse;
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(same(replayed[i], now[i])) << i;
    EXPECT_TRUE(same(replayed[14 + i], now[12 + i])) << i;
  }
  EXPECT_TRUE(same(replayed[4], now[4]));
  EXPECT_TRUE(same(replayed[10], now[4]));
  EXPECT_TRUE(same(replayed[13], now[11]));
  // The command's reference ends on the main thread.
  EXPECT_EQ(texture->RefCounter(), references);
}

// A recorded screen sprite keeps its material: the replay opens the fan batch with it.
TEST_F(Draw2DRecordedTest, RecordedSpritesKeepTheirMaterial) {
  Ref<TexMaterial> material = new TexMaterial();
  engine_->StartCommandBuffers(0, 0);
  engine_->SwitchToHighLevel();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  engine_->DrawScreenSprite(-1, Vector3(30.0f, 20.3f, 0.5f), 1.0f, 8.3f, 6.0f, PackedColor(0xFF808080u), MipInfo(), 0,
                            0, material.GetRef());
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
  engine_->Flush();
  EXPECT_EQ(engine_->PendingFanIndices(), 6);
  EXPECT_EQ(engine_->FanMaterial(), material.GetRef());
}

// A recorded sprite keeps the cell and turn of its frame through the replay.
TEST_F(Draw2DRecordedTest, RecordedSpritesKeepTheirFrame) {
  const SpriteFrame frame{0.25f, 0.5f, 0.25f, 0.5f};
  engine_->DrawScreenSprite(-1, Vector3(30.0f, 20.3f, 0.5f), 1.0f, 8.3f, 6.0f, PackedColor(0xFF808080u), MipInfo(), 0,
                            0, nullptr, frame);
  const std::vector<Vertex2D> now = Vertices();
  engine_->FlushFans();
  engine_->Restart2DBuffer();
  engine_->StartCommandBuffers(0, 0);
  engine_->SwitchToHighLevel();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  engine_->DrawScreenSprite(-1, Vector3(30.0f, 20.3f, 0.5f), 1.0f, 8.3f, 6.0f, PackedColor(0xFF808080u), MipInfo(), 0,
                            0, nullptr, frame);
  engine_->Flush();
  const std::vector<Vertex2D> replayed = Vertices();
  ASSERT_EQ(now.size(), 4u);
  ASSERT_EQ(replayed.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(replayed[i].x, now[i].x) << i;
    EXPECT_EQ(replayed[i].y, now[i].y) << i;
    EXPECT_EQ(replayed[i].u0, now[i].u0) << i;
    EXPECT_EQ(replayed[i].v0, now[i].v0) << i;
  }
  EXPECT_NE(now[0].x, now[3].x);  // turned: the left edge is not upright
  EXPECT_FLOAT_EQ(now[0].u0, 0.25f);
  EXPECT_FLOAT_EQ(now[2].v0, 0.75f);
}

// Threaded-rendering setting 2 on the GL device, whose context serves one thread at a time:
// the main thread hands the context to the "Render" thread when recording begins, the render
// thread replays the recorded two-dimensional drawing with it, and the main thread takes it
// back when recording ends. The picture is the one the same calls draw without threads.
class GLEngineHost : public TestHost {
public:
  GLDirect3D* gl = nullptr;
  Direct3D* CreateDirect3D() override {
    gl->AddRef();
    return gl;
  }
};

class ThreadedDrawingGL : public EngineDD9Test {
protected:
  void TearDown() override {
    engine_.reset();
    EngineDD9Test::TearDown();
  }
  // The scene target's bytes after the frame's drawing (empty when no GL device).
  std::vector<uint8_t> DrawFrame(int setting) {
    ComRef<GLDirect3D> gl = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
    GLEngineHost host;
    host.gl = gl.Get();
    host.microJobs = setting != 0;
    host.threadedRendering = setting;
    host.screenshotFolder = host_.screenshotFolder;
    SetEngineDD9Host(&host);
    std::vector<uint8_t> bytes;
    if (!Start(true, 160, 120)) {
      ADD_FAILURE() << "no engine on the GL device";
      return bytes;
    }
    EXPECT_TRUE(engine_->BeginFrame(true, 0.0f));
    engine_->StartCommandBuffers(0, 0);
    EXPECT_EQ(engine_->DeviceOwnerState(), setting == 2 ? 1 : 0);
    engine_->SwitchToHighLevel();
    EXPECT_EQ(engine_->RecordingMode(), setting == 0 ? 0 : 2);
    Draw2DParamsExt p;
    p.SetColor(PackedColor(0xFFE02040u));
    engine_->Draw2DParsExt(p, Rect2D{10, 6, 40, 30}, Rect2D{0, 0, 160, 120});
    ScreenVertex tri[3];
    const float xs[3] = {70.3f, 140.7f, 90.2f}, ys[3] = {10.1f, 50.6f, 100.3f};
    for (int i = 0; i < 3; ++i) {
      tri[i].x = xs[i];
      tri[i].y = ys[i];
      tri[i].color = PackedColor(0xFF30C050u);
    }
    engine_->DrawPoly2DAbs(tri, 3, Rect2D{0, 0, 160, 120});
    engine_->FlushFans();
    engine_->FlushCommandBuffer();
    if (setting == 2) {
      // The render thread replays what was published, with the context it took.
      const RenderCommandRing& ring = engine_->GetCommandRing();
      while (ring.Played() != ring.Written()) std::this_thread::yield();
      EXPECT_EQ(engine_->DeviceOwnerState(), 2);
    }
    engine_->Flush();
    EXPECT_EQ(engine_->RecordingMode(), 0);
    EXPECT_EQ(engine_->DeviceOwnerState(), 0);
    Device* device = engine_->GetDevice();
    Surface* target = engine_->CurrentSurface();
    SurfaceDesc desc;
    EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
    ComRef<Surface> copy;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(target, copy.Get()), D3D_OK);
    LockedRect lr;
    if (copy && copy->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      const size_t row = size_t(uint32_t(lr.Pitch));
      for (uint32_t y = 0; y < desc.Height; ++y) {
        const auto* from = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch);
        bytes.insert(bytes.end(), from, from + row);
      }
      copy->UnlockRect();
    }
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
    engine_.reset();
    SetEngineDD9Host(&host_);
    return bytes;
  }
};

TEST_F(ThreadedDrawingGL, TheRenderThreadDrawsWithTheContextItWasHanded) {
  const std::vector<uint8_t> alone = DrawFrame(0);
  const std::vector<uint8_t> threaded = DrawFrame(2);
  ASSERT_FALSE(alone.empty());
  // Something was drawn over the cleared target, and the same on both threads.
  EXPECT_NE(std::count(alone.begin(), alone.end(), alone[0]), std::ptrdiff_t(alone.size()));
  EXPECT_TRUE(threaded == alone);
}

}  // namespace
}  // namespace draw_2d_testing
