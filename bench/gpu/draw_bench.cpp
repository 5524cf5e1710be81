// Drawing through the device layer against the same frame written straight in GL, both on
// Mesa's software driver in this process: 20,000 triangles in 200 draws at 640 x 360, one
// vertex register written before each draw, the frame waited for at its end. The ratio is
// the layer's overhead (state, constant and binding tracking per draw).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_bench_peer.hpp"
#include "platform/gpu/gl_device.hpp"

namespace {

using namespace platform::gpu;

// kTriangles has to stay a multiple of kDraws: 20000 / 200 gives 100 triangles a draw, and a
// remainder would go undrawn while still being counted as processed.
constexpr uint32_t kWidth = 640, kHeight = 360, kTriangles = 20000, kDraws = 200;

// Positions arrive in pixels and are mapped to clip space with y flipped: on a 640-wide target x =
// 320 gives 0, and y = 0 gives 1, the top edge. Registers c0 and c1 are the ones the draw loop
// writes by number.
const char* kShaders = R"(
float4 targetSize : register(c0);
float4 shift : register(c1);
struct VIn { float3 pos : POSITION0; float4 color : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 color : COLOR0; };
VOut VSMain(VIn i) {
  VOut o;
  float2 p = i.pos.xy + shift.xy;
  o.pos = float4(p.x / targetSize.x * 2 - 1, 1 - p.y / targetSize.y * 2, i.pos.z, 1);
  o.color = i.color;
  return o;
}
float4 PSMain(float4 color : COLOR0) : COLOR0 { return color; }
)";

// The field order is a contract with the vertex declaration below: position at byte 0, colour at
// 12, uv at 16, 24 bytes in all.
struct Vertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// Small triangles over the whole target, each draw's hundred in its own band.
std::vector<Vertex> Triangles() {
  std::vector<Vertex> v;
  v.reserve(kTriangles * 3);
  for (uint32_t i = 0; i < kTriangles; ++i) {
    // The margin of 12 keeps whole triangles on the target: x is at most 627, so 627 + 10 plus the
    // largest shift of 2 is 639; y reaches 347 + 11 + 1 = 359.
    const float x = float((i * 37) % (kWidth - 12)), y = float((i * 53) % (kHeight - 12));
    // Depth runs from 0 to 96/97, so it stays below the 1.0 the depth buffer is cleared to.
    const float z = float(i % 97) / 97.0f;
    // The product wraps at 32 bits and the shift leaves 24 of them, so the alpha byte stays 0xFF.
    const uint32_t c = 0xFF000000u | (i * 2654435761u >> 8);
    v.push_back({x, y, z, c, 0, 0});
    v.push_back({x + 10, y + 2, z, c, 0, 0});
    v.push_back({x + 3, y + 11, z, c, 0, 0});
  }
  return v;
}

// Returns the compiled shader as 32-bit words, or an empty vector when compilation fails. Callers
// creating shaders turn the count back into bytes; the GLSL translation takes the word count.
std::vector<uint32_t> Code(const char* entry, const char* profile) {
  ComRef<Buffer> code;
  if (D3DXCompileShader(kShaders, uint32_t(std::strlen(kShaders)), nullptr, nullptr, entry, profile, 0, code.Out(),
                        nullptr, nullptr) != S_OK)
    return {};
  std::vector<uint32_t> w(code->GetBufferSize() / 4);
  std::memcpy(w.data(), code->GetBufferPointer(), w.size() * 4);
  return w;
}

std::vector<float> Shifts() {
  std::vector<float> s(kDraws * 4, 0.0f);
  // Four floats, one register, per draw; draw 5 gets (2, 1, 0, 0). Since y alternates between 0
  // and 1, no draw repeats the value of the one before.
  for (uint32_t i = 0; i < kDraws; ++i) s[i * 4] = float(i % 3), s[i * 4 + 1] = float(i % 2);
  return s;
}

void BM_Ours_DrawTriangles(benchmark::State& state) {
  ComRef<GLDirect3D> d3d = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D());
  PresentParameters pp;
  pp.BackBufferWidth = kWidth;
  pp.BackBufferHeight = kHeight;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.EnableAutoDepthStencil = true;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  ComRef<Device> device;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &pp, device.Out()) != D3D_OK) {
    state.SkipWithError("no GL device");
    return;
  }
  const auto vsCode = Code("VSMain", "vs_3_0"), psCode = Code("PSMain", "ps_3_0");
  ComRef<VertexShader> vs;
  ComRef<PixelShader> ps;
  device->CreateVertexShader(vsCode.data(), uint32_t(vsCode.size() * 4), vs.Out());
  device->CreatePixelShader(psCode.data(), uint32_t(psCode.size() * 4), ps.Out());
  const VertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END};
  ComRef<VertexDeclaration> decl;
  device->CreateVertexDeclaration(elements, decl.Out());
  const auto vertices = Triangles();
  ComRef<VertexBuffer> vb;
  device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vb.Out(), nullptr);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
  vb->Unlock();
  ComRef<Query> done;
  device->CreateQuery(D3DQUERYTYPE_EVENT, done.Out());
  const auto shifts = Shifts();
  const float size[4] = {float(kWidth), float(kHeight), 0, 0};
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->SetVertexDeclaration(decl.Get());
    device->SetVertexShader(vs.Get());
    device->SetPixelShader(ps.Get());
    device->SetStreamSource(0, vb.Get(), 0, sizeof(Vertex));
    // The target size is the same for every draw, so it is written once a frame, outside the draw
    // loop.
    device->SetVertexShaderConstantF(0, size, 1);
    for (uint32_t i = 0; i < kDraws; ++i) {
      device->SetVertexShaderConstantF(1, &shifts[i * 4], 1);
      // The second argument is a start vertex, not a triangle: draw 2 begins at 2 * 100 * 3 = 600.
      device->DrawPrimitive(D3DPT_TRIANGLELIST, i * (kTriangles / kDraws) * 3, kTriangles / kDraws);
    }
    done->Issue(D3DISSUE_END);
    uint32_t finished = 0;
    // S_FALSE means the event has not been reached yet. The flush flag pushes queued commands out
    // so the wait can end; without the wait, the time could cover little more than submission.
    while (done->GetData(&finished, 4, D3DGETDATA_FLUSH) == S_FALSE) {
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}

void BM_Peer_DrawTriangles(benchmark::State& state) {
  std::string vsGlsl, psGlsl, why;
  ShaderStage stage;
  // Both sides start from the same shader source; here the compiled words are translated to GLSL
  // for the direct scene.
  const auto vsCode = Code("VSMain", "vs_3_0"), psCode = Code("PSMain", "ps_3_0");
  TranslateSpirvToGlsl(vsCode.data(), vsCode.size(), &stage, &vsGlsl, &why);
  TranslateSpirvToGlsl(psCode.data(), psCode.size(), &stage, &psGlsl, &why);
  const auto vertices = Triangles();
  auto scene = DirectGLScene::Create(kWidth, kHeight, vsGlsl, psGlsl, vertices.data(), uint32_t(vertices.size()));
  if (!scene) {
    state.SkipWithError("no GL context");
    return;
  }
  const auto shifts = Shifts();
  const float size[4] = {float(kWidth), float(kHeight), 0, 0};
  for (auto _ : state) scene->DrawFrame(size, 1, 1, shifts.data(), kDraws);
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}

BENCHMARK(BM_Ours_DrawTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_DrawTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
