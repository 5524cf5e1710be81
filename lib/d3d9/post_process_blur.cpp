// Blur and rescale effects: the quarter-size Gaussian blur that other effects read, the cubic
// B-spline upscale into the back buffer, the rotation blur along the camera's turn and the
// two depth-of-field blends.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/quaternion.hpp"
#include "d3d9/post_process_effects.hpp"
#include "platform/gpu/d3dx.hpp"
#include "render/scene.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

namespace {

// Corner i has coordinates (kU[i], kV[i]): (0,1), (0,0), (1,1), (1,0). The order is that of a
// triangle strip, so both triangles share the edge between corners 1 and 2.
constexpr float kU[4] = {0, 0, 1, 1};
constexpr float kV[4] = {1, 0, 1, 0};

// Resource creation failures go to the report file in every build.
void ReportCreationFailure(const char* text, gpu::Result r) {
  // The result is cast to unsigned so that %08x prints the familiar failure form, with the high
  // bit set and no sign.
  LogMessage("%s (0x%08x)", text, static_cast<uint32_t>(r));
}

// Registers 0 to 3 get the u of each corner in x, registers 4 to 7 the v, and register 8 is zero.
// All nine are overwritten, so a caller has to save vertex constants 0 to 8 first.
void EdgeCorners(EngineDD9& e, float du, float dv) {
  float k[9][4] = {};
  for (int i = 0; i < 4; ++i) {
    k[i][0] = kU[i] + du;
    k[4 + i][0] = kV[i] + dv;
  }
  e.SetVertexShaderConstantsF(-1, 0, &k[0][0], 9);
}

// Draws with whatever stream, shaders, textures and constants are current, so it comes last in
// each pass.
void DrawQuad(EngineDD9& e) { e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, 2); }

// The projection scales of the frame's camera (1, 1 without one).
void ProjectionScales(float* p0, float* p1) {
  *p0 = 1.0f;
  *p1 = 1.0f;
  // Without a scene or camera the defaults stay at 1, which keeps the divisions by these scales in
  // PPRotBlur::Do finite.
  if (TheScene && TheScene->GetCamera()) {
    *p0 = TheScene->GetCamera()->InvLeft();
    *p1 = TheScene->GetCamera()->InvTop();
  }
}

}  // namespace

// ---- Gaussian blur

bool EngineDD9::PPGaussianBlur::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  EngineDD9& e = engine_;
  if (!InitEdgeQuad(sourceB)) return false;
  if (!e.CreatePixelShaderByName(sourceA, "PSPostProcessGaussianBlurH", blurH, true) ||
      !e.CreatePixelShaderByName(sourceA, "PSPostProcessGaussianBlurV", blurV, true))
    return false;
  // The blur shrinks one axis per pass: at 1280x720 the wide target is 320x720 and the small one
  // 320x180. The lower bound of 1 keeps tiny windows from asking for a texture of size zero.
  const int w = std::max(e.GetWidth(), 1), h = std::max(e.GetHeight(), 1);
  wideWidth = std::max(w / 4, 1);
  wideHeight = h;
  smallWidth = wideWidth;
  smallHeight = std::max(h / 4, 1);
  gpu::Result r = e.CreateRenderTargetTexture(static_cast<uint32_t>(wideWidth), static_cast<uint32_t>(wideHeight), 1,
                                              e.GetHdrTargetFormat(), gpu::D3DPOOL_DEFAULT, wide, wideSurface);
  if (gpu::Succeeded(r))
    r = e.CreateRenderTargetTexture(static_cast<uint32_t>(smallWidth), static_cast<uint32_t>(smallHeight), 1,
                                    e.GetHdrTargetFormat(), gpu::D3DPOOL_DEFAULT, small, smallSurface);
  // The comma expression reports the failure and then yields false, so the caller sees only the
  // false.
  if (gpu::Failed(r)) return ReportCreationFailure("Error: Render target texture creation failed.", r), false;
  return true;
}

// Both targets live in the default pool, and Direct3D 9 refuses a device reset while such
// resources exist. References to the surfaces go along with those to their textures, since a
// surface still held would keep its texture alive.
bool EngineDD9::PPGaussianBlur::ReleaseDeviceResources() {
  blurH.Reset();
  blurV.Reset();
  wideSurface.Reset();
  wide.Reset();
  smallSurface.Reset();
  small.Reset();
  return PostProcessCustomEdge::ReleaseDeviceResources();
}

// The override lasts for this one call and is cleared afterwards, so that the next plain Do blurs
// the scene again. The caller's texture must stay alive until the call returns.
void EngineDD9::PPGaussianBlur::BlurTexture(bool toBackBuffer, gpu::Texture* texture) {
  sourceOverride = texture;
  Do(toBackBuffer);
  sourceOverride = nullptr;
}

void EngineDD9::PPGaussianBlur::Do(bool) {
  EngineDD9& e = engine_;
  // Direct3D 9 scenes do not nest, so a scene is opened only when none is open, and only a scene
  // opened here is closed at the end.
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  const float w = static_cast<float>(std::max(e.GetWidth(), 1)), h = static_cast<float>(std::max(e.GetHeight(), 1));
  {
    // 1.
    ScopedShaderConstants vsSaved(e, false, 0, 9);
    ScopedShaderConstants psSaved(e, true, 0, 1);
    // The source is settled before the render target changes. Without an override it is a copy of
    // the scene, because a texture must not be read while it is also the target.
    gpu::Texture* source = sourceOverride ? sourceOverride : e.CopySceneToSpare();
    // 2.
    e.PushRenderTarget(wide.Get(), wideSurface.Get(), nullptr);
    // Setting a render target in Direct3D 9 resets the viewport, so the viewport has to follow the
    // target, here and in the second pass.
    e.SetViewportRecorded(0, 0, static_cast<uint32_t>(wideWidth), static_cast<uint32_t>(wideHeight), 0.0f, 1.0f);
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState srgbWrite(e, gpu::D3DRS_SRGBWRITEENABLE, e.SrgbInUse() ? 1 : 0);
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    // 3.
    EdgeCorners(e, 0.5f / static_cast<float>(wideWidth), 0.5f / h);
    // The step is one texel of the full-width source, not of the quarter-width target: at width
    // 1280 it is 1/1280, although the target has 320 columns.
    const float c0h[4] = {1.0f / w, 1.0f / w, 1.0f / w, 1.0f / w};
    e.SetPixelShaderConstantsF(-1, 0, c0h, 1);
    ScopedTexture t0(e, 0, source);
    e.SetPixelShaderCached(-1, blurH.Get());
    DrawQuad(e);
    // 4.
    e.SetRenderTargetAndDepth(smallSurface.Get(), small.Get(), nullptr, true);
    e.SetViewportRecorded(0, 0, static_cast<uint32_t>(smallWidth), static_cast<uint32_t>(smallHeight), 0.0f, 1.0f);
    EdgeCorners(e, 0.5f / static_cast<float>(wideWidth), 0.5f / static_cast<float>(smallHeight));
    // The first pass kept the full height, so one texel of wide is 1/h vertically; this pass does
    // the reduction to a quarter of the height.
    const float c0v[4] = {1.0f / h, 1.0f / h, 1.0f / h, 1.0f / h};
    e.SetPixelShaderConstantsF(-1, 0, c0v, 1);
    e.SetTextureCached(-1, 0, wide.Get());
    e.SetPixelShaderCached(-1, blurV.Get());
    DrawQuad(e);
    // 5.
    e.PopRenderTarget();
  }
  if (opened) e.EndSceneRecorded();
  e.SetDrawMode(0);
}

// ---- Bicubic rescale

void EngineDD9::PPRescaleBicubic::Weights(int i, float out[4]) {
  // The four cubic B-spline weights are folded into two pairs so that two linear fetches can
  // replace four point fetches along an axis. Dividing by 127 makes the last entry exactly a = 1.
  // For i = 0 the weights are 1/6, 4/6, 1/6, 0, which gives h1 = 1, h0 = 0.2, g1 = 1/6, g0 = 5/6;
  // for i = 127 the two sides change places.
  const float a = static_cast<float>(i) / 127.0f;
  const float w0 = (1 - a) * (1 - a) * (1 - a) / 6;
  const float w1 = (3 * a * a * a - 6 * a * a + 4) / 6;
  const float w2 = (-3 * a * a * a + 3 * a * a + 3 * a + 1) / 6;
  const float w3 = a * a * a / 6;
  // The pair sums add up to 1 and stay between 1/6 and 5/6 for a from 0 to 1, so the divisions
  // below cannot hit zero.
  const float g0 = w0 + w1, g1 = w2 + w3;
  out[0] = 1 + w3 / g1 - a;  // h1
  out[1] = 1 - w1 / g0 + a;  // h0
  out[2] = g1;
  out[3] = g0;
}

bool EngineDD9::PPRescaleBicubic::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  EngineDD9& e = engine_;
  if (!InitQuad(sourceA, sourceB, "VSPostProcessRescaleBicubic")) return false;
  if (!e.CreatePixelShaderByName(sourceA, "PSPostProcessRescaleBicubic", pixelShader, false)) return false;
  gpu::Device* device = e.GetDevice();
  ComRef<gpu::Texture> system;
  // A default-pool texture of this kind cannot be locked, so the table is written to a
  // system-memory twin and copied over with UpdateTexture. That call needs both textures to agree
  // in format, and here they agree in size too.
  gpu::Result r = device->CreateTexture(128, 1, 1, 0, gpu::D3DFMT_A16B16G16R16F, gpu::D3DPOOL_DEFAULT, weights.Out(),
                                        nullptr);
  if (gpu::Succeeded(r))
    r = device->CreateTexture(128, 1, 1, 0, gpu::D3DFMT_A16B16G16R16F, gpu::D3DPOOL_SYSTEMMEM, system.Out(), nullptr);
  if (gpu::Failed(r)) return ReportCreationFailure("Post process bicubic weight texture creation failed", r), false;
  // 128 texels of four channels make 512 values; the texture format stores them as 16-bit floats,
  // hence the conversion before the copy.
  float values[512];
  for (int i = 0; i < 128; ++i) Weights(i, values + 4 * i);
  uint16_t halves[512];
  gpu::D3DXFloat32To16Array(halves, values, 512);
  gpu::LockedRect locked;
  if (gpu::Failed(system->LockRect(0, &locked, nullptr, 0))) return false;
  // The texture has a single row, so the 1024 bytes go in at once and the row pitch plays no part.
  std::memcpy(locked.pBits, halves, sizeof halves);
  system->UnlockRect(0);
  return gpu::Succeeded(device->UpdateTexture(system.Get(), weights.Get()));
}

bool EngineDD9::PPRescaleBicubic::ReleaseDeviceResources() {
  weights.Reset();
  return PPSimple::ReleaseDeviceResources();
}

void EngineDD9::PPRescaleBicubic::Do(bool) {
  EngineDD9& e = engine_;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  {
    // 1.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    // The scene copy is fetched before the back buffer becomes the target. The viewport then spans
    // the back buffer, whose size can differ from the size the scene was rendered at.
    gpu::Texture* source = e.GetSceneCopy();
    e.SetBackBufferTarget();
    e.SetViewportRecorded(0, 0, e.GetPresentParameters().BackBufferWidth, e.GetPresentParameters().BackBufferHeight,
                          0.0f, 1.0f);
    // 2.
    ScopedTexture t0(e, 0, source);
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse() && e.SrgbReadAll());
    ScopedTexture t1(e, 1, weights.Get());
    // Point sampling returns a table entry as stored, without mixing it with its neighbours, and
    // wrapping restarts the table for coordinates beyond 1. The entries are numbers and not
    // colours, so they get no sRGB conversion.
    ScopedSampler s1(e, 1, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_WRAP, false);
    // 3.
    ScopedShaderConstants vsSaved(e, false, 0, 9);
    ScopedShaderConstants psSaved(e, true, 0, 2);
    const float w = static_cast<float>(std::max(e.GetWidth(), 1)), h = static_cast<float>(std::max(e.GetHeight(), 1));
    // The first register holds the source size in texels. The second holds two offset vectors:
    // (1/w, 0) steps one texel across and (0, 1/h) one texel down.
    const float c[2][4] = {{w, h, 0, 0}, {1 / w, 0, 0, 1 / h}};
    e.SetPixelShaderConstantsF(-1, 0, &c[0][0], 2);
    // 4.
    DrawQuad(e);
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}

// ---- Rotation blur

void EngineDD9::PPRotBlur::GridVertices(int w, int h, float* out) {
  // Fills a strip of 10 rows by 16 columns. Each row gives 17 * 2 = 34 vertices and each of the 9
  // joins adds 2, so 340 + 18 = 358 vertices of five floats are written, and out must have room
  // for them.
  const float du = 0.5f / static_cast<float>(std::max(w, 1));
  const float dv = 0.5f / static_cast<float>(std::max(h, 1));
  int n = 0;
  auto put = [&](float x, float y, float u, float v) {
    float* p = out + 5 * n++;
    p[0] = x;
    p[1] = y;
    p[2] = 1.0f;
    p[3] = u;
    p[4] = v;
  };
  for (int r = 0; r < 10; ++r) {
    // y climbs from the bottom while v falls from 1, as texture rows count downwards: row 0 covers
    // y from -1 to -0.8 and v from 1 to 0.9, each v shifted by half a texel.
    const float y0 = -1.0f + 0.2f * static_cast<float>(r), y1 = -1.0f + 0.2f * static_cast<float>(r + 1);
    const float v0 = 1.0f + dv - 0.1f * static_cast<float>(r), v1 = 1.0f + dv - 0.1f * static_cast<float>(r + 1);
    for (int c = 0; c <= 16; ++c) {
      const float x = -1.0f + static_cast<float>(c) / 8.0f, u = du + static_cast<float>(c) / 16.0f;
      put(x, y0, u, v0);
      put(x, y1, u, v1);
    }
    if (r < 9) {
      // The row's last vertex and the next row's first position are repeated, which makes the
      // triangles between the rows zero in area. The u of 0 in the second one is therefore never
      // seen. Adding an even number of vertices also keeps the winding of the next row unchanged.
      const float* last = out + 5 * (n - 1);
      put(last[0], last[1], last[3], last[4]);
      put(-1.0f, y1, 0.0f, v1);
    }
  }
}

bool EngineDD9::PPRotBlur::Init(LazyLoadFile& sourceA, LazyLoadFile&) {
  EngineDD9& e = engine_;
  SetQualityMask(255);
  enabled = false;
  // angleLimit is a cosine, about 0.0173 radians or one degree, while maxAngle is in radians and
  // equals ten degrees.
  angleLimit = 0.99985f;
  strength = 0.015f;
  edge = 0.87f;
  maxAngle = 0.17453294f;
  // A strip of 358 vertices has 356 triangles. Both counts and the array below depend on the loop
  // bounds in GridVertices and have to change together with them.
  vertexCount = 358;
  primitiveCount = 356;
  float vertices[358 * 5];
  GridVertices(e.GetWidth(), e.GetHeight(), vertices);
  grid = CreateFilledVertexBuffer(e, vertices, sizeof vertices);
  if (!grid || gpu::Failed(CreateSimpleQuadDeclaration(e.GetDevice(), declaration))) return false;
  if (!e.CreateVertexShaderByName(sourceA, "VsPpRotBlur", vertexShader) ||
      !e.CreatePixelShaderByName(sourceA, "PsPpRotBlur", pixelShader, false))
    return false;
  // The first Do measures its turn from the identity, so a camera turned beyond the limit gets no
  // blur on that frame.
  previousTime = AppTickCount();
  previousOrientation = M3Identity;
  return true;
}

bool EngineDD9::PPRotBlur::ReleaseDeviceResources() {
  grid.Free();
  declaration.Reset();
  vertexShader.Reset();
  pixelShader.Reset();
  return true;
}

namespace {

// The unit quaternion of a rotation matrix (w not negative).
Quaternion QuaternionOf(const Matrix3& m) {
  // Each branch divides by a component that is large enough, since the trace form breaks down near
  // half turns. For half a turn about x the diagonal is 1, -1, -1 and the trace -1; the second
  // branch has s = 4 and gives (1, 0, 0, 0).
  const float trace = m(0, 0) + m(1, 1) + m(2, 2);
  Quaternion q;
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = Quaternion((m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s);
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;
    q = Quaternion(0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s);
  } else if (m(1, 1) > m(2, 2)) {
    const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;
    q = Quaternion((m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s);
  } else {
    const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;
    q = Quaternion((m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s);
  }
  // Normalising removes the rounding error of the matrix product. A quaternion and its negative
  // mean the same rotation, and choosing w >= 0 keeps the angle at half a turn or less.
  const float n = std::sqrt(q.Dot(q));
  if (n > 0.0f) q = Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
  if (q.w < 0.0f) q = Quaternion(-q.x, -q.y, -q.z, -q.w);
  return q;
}

Matrix3 RotationAbout(const Quaternion& q, float angle) {
  // For a unit quaternion this is the sine of half its angle, and so the length of its vector
  // part. A value near zero leaves no usable axis, and the identity is returned instead of
  // dividing by it.
  const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  if (s < 1e-6f) return M3Identity;
  const float h = std::sin(angle * 0.5f) / s;
  return Quaternion(q.x * h, q.y * h, q.z * h, std::cos(angle * 0.5f)).ToMatrix();
}

}  // namespace

bool EngineDD9::PPRotBlur::TurnToBlur(const Matrix3& r, float dt, Matrix3& turn) const {
  const Quaternion q = QuaternionOf(r);
  const float angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
  // A turn of angleLimit's angle (the limit's cosine) or more is a cut: no blur. The cosine of
  // the turn is 2w² - 1 for the quaternion's w = cos(angle / 2).
  if (!(2.0f * q.w * q.w - 1.0f > angleLimit)) return false;
  // Frames shorter than 1/30 s use their turn as it is, up to maxAngle. Longer ones are scaled to
  // the turn made in 1/30 s, so slow frames do not smear more: 0.015 radians in 0.1 s become
  // 0.005. A dt of zero takes the first branch and never reaches the division.
  if (dt < 0.033333f) turn = angle > maxAngle ? RotationAbout(q, maxAngle) : r;
  else turn = RotationAbout(q, std::min(angle / dt * 0.033333f, maxAngle));
  return true;
}

void EngineDD9::PPRotBlur::Do(bool) {
  EngineDD9& e = engine_;
  const Matrix3 c = TheScene && TheScene->GetCamera() ? TheScene->GetCamera()->Orientation() : M3Identity;
  Matrix3 inverse;
  inverse.SetInvertGeneral(c);
  // This rotation leads from the current orientation back to the previous one. A still camera
  // gives the identity, which passes TurnToBlur, so the pass is drawn then too.
  const Matrix3 r = previousOrientation * inverse;
  const float s = strength * (e.Chain().frame.nightVision ? 0.33f : 1.0f);
  const uint32_t now = AppTickCount();
  // The unsigned difference stays right when the tick counter wraps around; a negative result is
  // raised to zero in the call below.
  const float dt = static_cast<float>(static_cast<int32_t>(now - previousTime)) * 0.001f;
  Matrix3 turn;
  if (TurnToBlur(r, std::max(dt, 0.0f), turn)) {
    const bool opened = !e.IsSceneOpen();
    if (opened) e.BeginSceneRecorded();
    Prepare();
    {
      ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
      ScopedTexture t0(e, 0, e.CopySceneToSpare());
      ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
      ScopedTexture t1(e, 1, e.SceneDepthTexture());
      ScopedSampler s1(e, 1, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
      ScopedShaderConstants vsSaved(e, false, 0, 7);
      float p0, p1;
      ProjectionScales(&p0, &p1);
      // Each register takes one column of the turn matrix, and the spare w components carry the
      // edge value and the strength. Rows 3 to 5 of the array are not uploaded: the two calls
      // below write registers 0 to 2 and 6 only.
      const float k[7][4] = {{turn(0, 0), turn(1, 0), turn(2, 0), edge},
                             {turn(0, 1), turn(1, 1), turn(2, 1), s},
                             {turn(0, 2), turn(1, 2), turn(2, 2), 0.0f},
                             {},
                             {},
                             {},
                             {1 / p0, 1 / p1, p1 / p0, 0.0f}};
      e.SetVertexShaderConstantsF(-1, 0, &k[0][0], 3);
      e.SetVertexShaderConstantsF(-1, 6, k[6], 1);
      // The stride of 20 bytes is the five floats that GridVertices writes for each vertex.
      e.SetStreamSourceCached(grid.GetRef(), 20);
      e.SetVertexDeclarationCached(-1, declaration.Get());
      e.SetVertexShaderCached(-1, vertexShader.Get());
      e.SetPixelShaderCached(-1, pixelShader.Get());
      e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLESTRIP, 0, static_cast<uint32_t>(primitiveCount));
    }
    if (opened) e.EndSceneRecorded();
    Finish();
  }
  // Both are updated even when the blur was skipped. Otherwise every frame after a cut would still
  // be compared with the view before it, and the blur would stay off.
  previousTime = now;
  previousOrientation = c;
}

// ---- Depth of field

bool EngineDD9::PPDOF::InitWithBlur(LazyLoadFile& sourceA, LazyLoadFile& sourceB, PPGaussianBlur* gaussian) {
  if (!InitQuad(sourceA, sourceB, "VSPostProcess")) return false;
  if (!engine_.CreatePixelShaderByName(sourceA, distanceMode ? "PSPostProcessDistanceDOF" : "PSPostProcessDOF",
                                       pixelShader, true))
    return false;
  // Do samples the small target of this blur, so the Gaussian blur has to run earlier in the
  // frame; the chain does that whenever depth of field is active.
  blur = gaussian;
  return true;
}

void EngineDD9::PPDOF::PassConstants(float p0, float c0[4], float c1[4]) const {
  const PostProcessChain::Snapshot& f = engine_.Chain().frame;
  // When the camera's scale is four times the interface's fovLeft, zoom is 2. Outside distance
  // mode, focusScale and z2 are then 2 as well, amount is 6 * dofBlur and c0[2] is 4. In distance
  // mode c0[2] is fixed at 1.875.
  const float zoom = p0 / std::max(engine_.GetUIArea().fovLeft, 1e-6f) * 0.5f;
  const float focusScale = std::clamp(distanceMode ? 1.5f : zoom, 1.0f, 10.0f);
  const float z2 = std::clamp(zoom, 1.0f, 2.5f);
  const float amount = f.dofBlur * z2 * 3.0f;
  c0[0] = amount / static_cast<float>(std::max(engine_.GetWidth(), 1));
  c0[1] = amount / static_cast<float>(std::max(engine_.GetHeight(), 1));
  c0[2] = (distanceMode ? 1.25f : 2.0f) * focusScale;
  c0[3] = 0.0f;
  // The floor of 0.01 keeps a focus distance of zero from dividing by zero and limits the factor
  // to 100.
  c1[0] = 1.0f / std::max(f.dofFocus, 0.01f);
  c1[1] = 1.0f;
  c1[2] = 2.0f;
  c1[3] = 0.0f;
}

void EngineDD9::PPDOF::Do(bool) {
  EngineDD9& e = engine_;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  {
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedTexture t0(e, 0, e.CopySceneToSpare());
    ScopedSampler s0(e, 0, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    ScopedTexture t1(e, 1, blur ? blur->Small() : nullptr);
    ScopedSampler s1(e, 1, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, e.SrgbInUse());
    ScopedTexture t2(e, 2, e.SceneDepthTexture());
    // Depth is point sampled because a mixture of two depths across an edge would belong to
    // neither surface; the blurred image is filtered linearly as it is stretched to full size.
    ScopedSampler s2(e, 2, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
    float p0, p1;
    ProjectionScales(&p0, &p1);
    float c[2][4];
    PassConstants(p0, c[0], c[1]);
    ScopedShaderConstants psSaved(e, true, 0, 2);
    e.SetPixelShaderConstantsF(-1, 0, &c[0][0], 2);
    DrawQuad(e);
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}
