#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "gl_fixture.hpp"
#include "platform/gpu/shader_compiler.hpp"

namespace platform::gpu::testing {
namespace {

// Whether the pixel centre (x, y) lies in the triangle, edges taken by the top-left rule
// (the test's vertices avoid centres on edges, so the rule only matters nowhere).
bool Inside(const PixelVertex* t, float x, float y) {
  auto edge = [&](const PixelVertex& a, const PixelVertex& b) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
  const float e0 = edge(t[0], t[1]), e1 = edge(t[1], t[2]), e2 = edge(t[2], t[0]);
  return (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
}

TEST_F(GLDeviceTest, RunsOnMesaSoftwareDriverAndClears) {
  std::printf("GL renderer: %s\n", d3d_->RendererName());
  EXPECT_NE(std::string(d3d_->RendererName()), "");
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
  for (uint32_t p : ReadBackBuffer()) ASSERT_EQ(p, 0xFF336699u);

  // A clear with a rectangle and a smaller viewport touches only their overlap.
  Viewport v{4, 2, 8, 8, 0, 1};
  device_->SetViewport(&v);
  const Rect r{0, 0, 6, 20};
  ASSERT_EQ(device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
  const auto px = ReadBackBuffer();
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool in = x >= 4 && x < 6 && y >= 2 && y < 10;
      ASSERT_EQ(px[y * kWidth + x], in ? 0xFF00FF00u : 0xFF336699u) << x << "," << y;
    }
}

TEST_F(GLDeviceTest, TriangleFromHlslShadersMatchesReferencePixelForPixel) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Vertex colour 0x80FF4020 (BGRA bytes in memory) times tint (0.5, 1, 1, 1) plus offset.
  const float tint[8] = {0.5f, 1, 1, 1, 0, 0, 0.25f, 0};
  device_->SetPixelShaderConstantF(0, tint, 2);
  const PixelVertex tri[3] = {{2.3f, 1.2f, 0.5f, 0xFFFF4020u, 0, 0},
                              {29.7f, 4.6f, 0.5f, 0xFFFF4020u, 0, 0},
                              {9.1f, 14.8f, 0.5f, 0xFFFF4020u, 0, 0}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(PixelVertex)), D3D_OK);
  const auto px = ReadBackBuffer();
  // 0xFF * 0.5 = 127.5 -> 128 (rounded by the target), 0x40, 0x20 + 0.25 * 255 = 96.
  const uint32_t lit = 0xFF804060u;
  int mismatches = 0, litCount = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool in = Inside(tri, float(x), float(y));
      litCount += in;
      const uint32_t want = in ? lit : 0xFF000000u;
      const uint32_t got = px[y * kWidth + x];
      const bool near = std::abs(int((got >> 16) & 0xFF) - int((want >> 16) & 0xFF)) <= 1 &&
                        (got & 0xFF00FFFFu) == (want & 0xFF00FFFFu);
      if (!near) ++mismatches;
    }
  EXPECT_GT(litCount, 100);
  EXPECT_EQ(mismatches, 0);
}

TEST_F(GLDeviceTest, OnePixelQuadLandsOnItsPixel) {
  // Pixel centres are at integer coordinates and row 0 is the top: the quad around (5, 2)
  // lights exactly pixel (5, 2), with and without a viewport offset.
  struct Case {
    Viewport viewport;
    uint32_t x, y;
  };
  const Case cases[] = {{{0, 0, kWidth, kHeight, 0, 1}, 5, 2}, {{8, 4, 16, 8, 0, 1}, 8 + 5, 4 + 2}};
  for (const Case& c : cases) {
    device_->SetViewport(&cases[0].viewport);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device_->SetViewport(&c.viewport);
    UseColorShaders(c.viewport.Width, c.viewport.Height);
    DrawStrip(Quad(5, 2, 6, 3, 0xFFFFFFFFu));
    const auto px = ReadBackBuffer();
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        ASSERT_EQ(px[y * kWidth + x], x == c.x && y == c.y ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
  }
}

TEST_F(GLDeviceTest, CullingKeepsClockwiseTrianglesAsFrontFaces) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  // Default cull mode D3DCULL_CCW: the clockwise (on screen) triangle stays, the other goes.
  const PixelVertex cw[3] = {{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0}, {14, 0, 0.5f, 0xFFFFFFFFu, 0, 0}, {0, 14, 0.5f, 0xFFFFFFFFu, 0, 0}};
  const PixelVertex ccw[3] = {{16, 0, 0.5f, 0xFFFFFFFFu, 0, 0}, {16, 14, 0.5f, 0xFFFFFFFFu, 0, 0}, {30, 0, 0.5f, 0xFFFFFFFFu, 0, 0}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(PixelVertex)), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(PixelVertex)), D3D_OK);
  const auto px = ReadBackBuffer();
  EXPECT_EQ(px[2 * kWidth + 2], 0xFFFFFFFFu);
  EXPECT_EQ(px[2 * kWidth + 18], 0xFF000000u);
}

TEST_F(GLDeviceTest, DepthTestAndAlphaTestFollowTheirStates) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  DrawStrip(Quad(0, 0, 16, 16, 0xFF0000FFu, 0.25f));   // near, blue
  DrawStrip(Quad(8, 0, 24, 16, 0xFFFF0000u, 0.75f));   // far, red: hidden where blue is
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  DrawStrip(Quad(24, 0, 28, 16, 0x40FFFFFFu, 0.1f));  // alpha 0x40: rejected
  DrawStrip(Quad(28, 0, 32, 16, 0xC000FF00u, 0.1f));  // alpha 0xC0: kept
  const auto px = ReadBackBuffer();
  EXPECT_EQ(px[4 * kWidth + 10], 0xFF0000FFu);
  EXPECT_EQ(px[4 * kWidth + 20], 0xFFFF0000u);
  EXPECT_EQ(px[4 * kWidth + 25], 0xFF000000u);
  EXPECT_EQ(px[4 * kWidth + 30], 0xFF00FF00u);
  // The test off again (and a comparison that always passes): the same shader keeps every
  // fragment.
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  DrawStrip(Quad(24, 0, 26, 16, 0x40FFFFFFu, 0.1f));
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  DrawStrip(Quad(26, 0, 28, 16, 0x40FFFFFFu, 0.1f));
  const auto after = ReadBackBuffer();
  EXPECT_EQ(after[4 * kWidth + 25], 0xFFFFFFFFu);
  EXPECT_EQ(after[4 * kWidth + 27], 0xFFFFFFFFu);
}

// The draw tally: runs of draws into one target with one depth-test state are passes, each with
// its draws, primitives and the samples that passed; off, nothing is tallied.
TEST_F(GLDeviceTest, TheDrawTallyCountsEachPassAndItsSamples) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  TallyDraws(device_.Get(), true);
  DrawStrip(Quad(0, 0, 16, 16, 0xFF0000FFu, 0.25f));
  DrawStrip(Quad(8, 0, 24, 16, 0xFFFF0000u, 0.75f));  // half of it behind the first
  device_->SetRenderState(D3DRS_ZENABLE, 0);
  DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu, 0.9f));
  const std::vector<GLDrawPass> passes = TakeDrawPasses(device_.Get());
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].width, uint32_t(kWidth));
  EXPECT_EQ(passes[0].height, uint32_t(kHeight));
  EXPECT_TRUE(passes[0].colour);
  EXPECT_TRUE(passes[0].depthTest);
  EXPECT_EQ(passes[0].draws, 2u);
  EXPECT_EQ(passes[0].primitives, 4u);
  EXPECT_EQ(passes[0].samples, 256u + 128u);
  EXPECT_FALSE(passes[1].depthTest);
  EXPECT_EQ(passes[1].draws, 1u);
  EXPECT_EQ(passes[1].samples, 16u);
  TallyDraws(device_.Get(), false);
  DrawStrip(Quad(0, 0, 4, 4, 0xFFFFFFFFu, 0.9f));
  EXPECT_TRUE(TakeDrawPasses(device_.Get()).empty());
  device_->SetRenderState(D3DRS_ZENABLE, 1);
}

// A pixel shader discards only in the text compiled for the alpha test: the variant drawn
// without it keeps the rasteriser's early depth test.
TEST(GLShaderText, PixelShaderDiscardsOnlyWhereTheAlphaTestIsCompiledIn) {
  const auto ps = Compile(kPixelShaders, "PSColor", "ps_3_0");
  ASSERT_FALSE(ps.empty());
  ShaderStage stage;
  std::string glsl, why;
  ASSERT_TRUE(TranslateSpirvToGlsl(ps.data(), ps.size(), &stage, &glsl, &why)) << why;
  EXPECT_EQ(stage, ShaderStage::Pixel);
  const size_t guard = glsl.find("#ifdef SIM_ALPHA_TEST");
  const size_t discard = glsl.find("discard");
  ASSERT_NE(guard, std::string::npos) << glsl;
  ASSERT_NE(discard, std::string::npos) << glsl;
  EXPECT_LT(guard, discard) << glsl;
  EXPECT_LT(discard, glsl.find("#endif", guard)) << glsl;
  EXPECT_EQ(glsl.find("discard", discard + 1), std::string::npos) << glsl;
}

// Mesa's rasteriser on the processor is reported as what it is: its vendor id, and the render
// targets of the lowest adapter class (no 64-bit integer ones; the float ones stay).
TEST_F(GLDeviceTest, SoftwareRasteriserReportsItsVendorAndLowestClassTargets) {
  const std::string renderer = d3d_->RendererName();
  if (renderer.find("llvmpipe") == std::string::npos && renderer.find("softpipe") == std::string::npos)
    GTEST_SKIP() << "not a software rasteriser: " << renderer;
  // A new factory answers before any device of its own exists (the adapter is rated first).
  ComRef<GLDirect3D> fresh = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
  EXPECT_TRUE(fresh->SoftwareAdapter());
  AdapterIdentifier id;
  ASSERT_EQ(fresh->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_EQ(id.VendorId, kSoftwareVendorId);
  EXPECT_NE(std::string(id.Description).find(renderer.substr(0, renderer.find(' '))), std::string::npos)
      << id.Description;
  EXPECT_EQ(fresh->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A16B16G16R16),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(fresh->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                     D3DFMT_A16B16G16R16F),
            D3D_OK);
}

// Each compare function of the depth, stencil and alpha tests, on a value below, equal to and
// above the one it is compared with: equality is where the "or equal" functions differ from
// the strict ones.
TEST_F(GLDeviceTest, EveryCompareFunctionAtAValueBelowEqualAndAbove) {
  struct Case {
    uint32_t func;
    bool below, equal, above;
  };
  const Case cases[] = {{D3DCMP_NEVER, false, false, false},     {D3DCMP_LESS, true, false, false},
                        {D3DCMP_EQUAL, false, true, false},      {D3DCMP_LESSEQUAL, true, true, false},
                        {D3DCMP_GREATER, false, false, true},    {D3DCMP_NOTEQUAL, true, false, true},
                        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
  const uint32_t kGrey = 0xFF202020u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
  enum Test { kDepth, kStencil, kAlpha };
  for (const Test test : {kDepth, kStencil, kAlpha}) {
    for (const Case& c : cases) {
      device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      device_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
      device_->SetRenderState(D3DRS_STENCILENABLE, 0);
      device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
      device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 5);
      // The depth compared with is the one a quad at 0.5 wrote, not a cleared value.
      DrawStrip(Quad(0, 0, 32, 16, kGrey, 0.5f));
      device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
      if (test == kDepth) {
        device_->SetRenderState(D3DRS_ZFUNC, c.func);
        DrawStrip(Quad(0, 0, 8, 16, kRed, 0.25f));
        DrawStrip(Quad(8, 0, 16, 16, kGreen, 0.5f));
        DrawStrip(Quad(16, 0, 24, 16, kBlue, 0.75f));
      } else if (test == kStencil) {
        // The reference against the stored 5: the test passes when (ref & mask) func (stored & mask).
        device_->SetRenderState(D3DRS_STENCILENABLE, 1);
        device_->SetRenderState(D3DRS_STENCILFUNC, c.func);
        device_->SetRenderState(D3DRS_STENCILMASK, 0xFF);
        const uint32_t colors[3] = {kRed, kGreen, kBlue};
        for (int i = 0; i < 3; i++) {
          device_->SetRenderState(D3DRS_STENCILREF, uint32_t(4 + i));
          DrawStrip(Quad(float(8 * i), 0, float(8 * i + 8), 16, colors[i], 0.5f));
        }
      } else {
        // The fragment's alpha against the reference 0x80.
        device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
        DrawStrip(Quad(0, 0, 8, 16, 0x7FFF0000u, 0.5f));
        DrawStrip(Quad(8, 0, 16, 16, 0x8000FF00u, 0.5f));
        DrawStrip(Quad(16, 0, 24, 16, 0x810000FFu, 0.5f));
      }
      const auto px = ReadBackBuffer();
      const char* name = test == kDepth ? "depth" : test == kStencil ? "stencil" : "alpha";
      for (uint32_t y = 0; y < kHeight; y += 5) {
        // The target keeps no alpha: the drawn colours come back opaque.
        EXPECT_EQ(px[y * kWidth + 3], c.below ? kRed : kGrey) << name << " " << c.func;
        EXPECT_EQ(px[y * kWidth + 12], c.equal ? kGreen : kGrey) << name << " " << c.func;
        EXPECT_EQ(px[y * kWidth + 20], c.above ? kBlue : kGrey) << name << " " << c.func;
        EXPECT_EQ(px[y * kWidth + 28], kGrey) << name << " " << c.func;
      }
    }
  }
  device_->SetRenderState(D3DRS_STENCILENABLE, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

TEST_F(GLDeviceTest, OcclusionQueryIsNotReadyUntilFlushedThenCounts) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  ComRef<Query> q;
  ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_OCCLUSION, q.Out()), D3D_OK);
  ASSERT_EQ(q->Issue(D3DISSUE_BEGIN), D3D_OK);
  DrawStrip(Quad(3, 2, 10, 7, 0xFFFFFFFFu));  // 7 x 5 pixels
  ASSERT_EQ(q->Issue(D3DISSUE_END), D3D_OK);
  uint32_t pixels = 0;
  EXPECT_EQ(q->GetData(&pixels, 4, 0), S_FALSE);
  Result r;
  while ((r = q->GetData(&pixels, 4, D3DGETDATA_FLUSH)) == S_FALSE) std::this_thread::yield();
  ASSERT_EQ(r, S_OK);
  EXPECT_EQ(pixels, 35u);

  // Hidden behind nearer depth: nothing passes.
  DrawStrip(Quad(0, 0, 32, 16, 0xFFFFFFFFu, 0.1f));
  q->Issue(D3DISSUE_BEGIN);
  DrawStrip(Quad(3, 2, 10, 7, 0xFFFFFFFFu, 0.9f));
  q->Issue(D3DISSUE_END);
  device_->Present(nullptr, nullptr, 0, nullptr);  // presenting flushes too
  while ((r = q->GetData(&pixels, 4, 0)) == S_FALSE) std::this_thread::yield();
  EXPECT_EQ(pixels, 0u);
}

TEST_F(GLDeviceTest, TimerAndEventQueriesAnswer) {
  ComRef<Query> t, f, e;
  ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_TIMESTAMP, t.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, f.Out()), D3D_OK);
  ASSERT_EQ(device_->CreateQuery(D3DQUERYTYPE_EVENT, e.Out()), D3D_OK);
  t->Issue(D3DISSUE_END);
  f->Issue(D3DISSUE_END);
  e->Issue(D3DISSUE_END);
  uint64_t stamp = 0, freq = 0;
  uint32_t done = 0;
  Result r;
  while ((r = t->GetData(&stamp, 8, D3DGETDATA_FLUSH)) == S_FALSE) std::this_thread::yield();
  EXPECT_EQ(r, S_OK);
  EXPECT_GT(stamp, 0u);
  while ((r = f->GetData(&freq, 8, D3DGETDATA_FLUSH)) == S_FALSE) std::this_thread::yield();
  EXPECT_EQ(freq, 1000000000u);
  while ((r = e->GetData(&done, 4, D3DGETDATA_FLUSH)) == S_FALSE) std::this_thread::yield();
  EXPECT_EQ(done, 1u);
}

TEST_F(GLDeviceTest, SimulatedLossRunsTheRecoveryCycle) {
  const uint32_t free = device_->GetAvailableTextureMem();
  ComRef<Texture> target;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.Out(), nullptr),
            D3D_OK);
  EXPECT_EQ(device_->GetAvailableTextureMem(), free - 8 * 8 * 4);
  d3d_->SimulateLoss(D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  PresentParameters pp;
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 8;
  pp.EnableAutoDepthStencil = true;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST);
  d3d_->SimulateLoss(D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);  // a default-pool texture is alive
  target.Reset();
  EXPECT_EQ(device_->GetAvailableTextureMem(), free);
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  EXPECT_EQ(device_->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
  const auto px = ReadBackBuffer();
  EXPECT_EQ(px.size(), 16u * 8u);
  EXPECT_EQ(px[0], 0xFF102030u);
}

TEST_F(GLDeviceTest, LocksOnOtherThreadsUploadAtTheNextUseAndDrawsStayOnTheOwner) {
  ComRef<Texture> tex;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, tex.Out(), nullptr), D3D_OK);
  ComRef<VertexBuffer> vb;
  const auto quad = Quad(0, 0, 32, 16, 0xFFFFFFFFu);
  ASSERT_EQ(device_->CreateVertexBuffer(uint32_t(quad.size() * sizeof(PixelVertex)), D3DUSAGE_WRITEONLY, 0,
                                        D3DPOOL_MANAGED, vb.Out(), nullptr),
            D3D_OK);
  Result drawOnOther = D3D_OK;
  std::thread worker([&] {
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::memcpy(lr.pBits, texels, 8);
    std::memcpy(static_cast<uint8_t*>(lr.pBits) + lr.Pitch, texels + 2, 8);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad.data(), quad.size() * sizeof(PixelVertex));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    drawOnOther = device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  });
  worker.join();
  EXPECT_EQ(drawOnOther, D3DERR_INVALIDCALL);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->SetPixelShader(psTexture_.Get());
  device_->SetTexture(0, tex.Get());
  device_->SetStreamSource(0, vb.Get(), 0, sizeof(PixelVertex));
  ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  const auto px = ReadBackBuffer();
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[31], 0xFF00FF00u);
  EXPECT_EQ(px[15 * kWidth], 0xFF0000FFu);
  EXPECT_EQ(px[15 * kWidth + 31], 0xFFFFFFFFu);

  // The context moves to another thread and back; the objects stay usable on both.
  ASSERT_TRUE(ReleaseContext(device_.Get()));
  bool drewThere = false;
  std::thread renderer([&] {
    if (!AcquireContext(device_.Get())) return;
    drewThere = device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0) == D3D_OK &&
                device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
    ReleaseContext(device_.Get());
  });
  renderer.join();
  EXPECT_TRUE(drewThere);
  ASSERT_TRUE(AcquireContext(device_.Get()));
  EXPECT_EQ(ReadBackBuffer()[0], 0xFFFF0000u);
  // A texture released on another thread is deleted at the owner's next call.
  std::thread dropper([&] { tex.Reset(); });
  dropper.join();
  device_->SetTexture(0, nullptr);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

}  // namespace
}  // namespace platform::gpu::testing
