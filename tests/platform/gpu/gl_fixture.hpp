#pragma once

// A headless GL device (EGL, Mesa's software driver) with the helpers the GL tests share:
// shaders compiled from HLSL, a vertex format in pixel coordinates, and read-back of a target.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/d3dx.hpp"
#include "platform/gpu/gl_device.hpp"

namespace platform::gpu::testing {

// Vertices in pixel coordinates of the target (D3D convention: pixel centres on integers),
// a colour and one texture coordinate.
struct PixelVertex {
  float x, y, z;
  uint32_t color;  // 0xAARRGGBB
  float u, v;
};

// Maps pixel coordinates to clip space with the target size in c0; the pixel shader
// multiplies colour and texture by c0 and c1 of its own constants (c1 adds).
inline const char* kPixelShaders = R"(
float4 targetSize : register(c0);
struct VIn { float3 pos : POSITION0; float4 color : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VOut VSPixels(VIn i) {
  VOut o;
  o.pos = float4(i.pos.x / targetSize.x * 2 - 1, 1 - i.pos.y / targetSize.y * 2, i.pos.z, 1);
  o.color = i.color;
  o.uv = i.uv;
  return o;
}
float4 tint : register(c0);
float4 offset : register(c1);
sampler2D tex : register(s0);
float4 PSColor(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return color * tint + offset; }
float4 PSTexture(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(tex, uv); }
)";

inline std::vector<uint32_t> Compile(const char* source, const char* entry, const char* profile) {
  ComRef<Buffer> code, errors;
  const Result r = D3DXCompileShader(source, uint32_t(std::strlen(source)), nullptr, nullptr, entry, profile, 0,
                                     code.Out(), errors.Out(), nullptr);
  EXPECT_EQ(r, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  if (r != S_OK) return {};
  std::vector<uint32_t> words(code->GetBufferSize() / 4);
  std::memcpy(words.data(), code->GetBufferPointer(), words.size() * 4);
  return words;
}

class GLDeviceTest : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 32, kHeight = 16;

  void SetUp() override { Open(kWidth, kHeight, {}); }

  void Open(uint32_t width, uint32_t height, const GLDeviceOptions& options) {
    device_.Reset();
    d3d_ = ComRef<GLDirect3D>::Adopt(CreateGLDirect3D(options));
    PresentParameters pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK)
        << "no GL context (EGL surfaceless with Mesa's llvmpipe is expected)";
    width_ = width;
    height_ = height;
    const VertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                      {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                      {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                      D3DDECL_END};
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, decl_.Out()), D3D_OK);
    const auto vs = Compile(kPixelShaders, "VSPixels", "vs_3_0");
    const auto ps = Compile(kPixelShaders, "PSColor", "ps_3_0");
    const auto pt = Compile(kPixelShaders, "PSTexture", "ps_3_0");
    ASSERT_FALSE(vs.empty() || ps.empty() || pt.empty());
    ASSERT_EQ(device_->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4), vs_.Out()), D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), psColor_.Out()), D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(pt.data(), uint32_t(pt.size() * 4), psTexture_.Out()), D3D_OK);
    UseColorShaders(width, height);
  }

  // Binds the shaders for a target of the given size; the colour tint is 1 and no offset.
  void UseColorShaders(uint32_t width, uint32_t height) {
    device_->SetVertexDeclaration(decl_.Get());
    device_->SetVertexShader(vs_.Get());
    device_->SetPixelShader(psColor_.Get());
    const float size[4] = {float(width), float(height), 0, 0};
    device_->SetVertexShaderConstantF(0, size, 1);
    const float tint[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    device_->SetPixelShaderConstantF(0, tint, 2);
  }

  // A quad covering pixels x0..x1-1, y0..y1-1 (edges half a pixel outside the centres), with
  // texture coordinates 0..1 across it.
  static std::vector<PixelVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
    return {{x0 - 0.5f, y0 - 0.5f, z, color, 0, 0}, {x1 - 0.5f, y0 - 0.5f, z, color, 1, 0},
            {x0 - 0.5f, y1 - 0.5f, z, color, 0, 1}, {x1 - 0.5f, y1 - 0.5f, z, color, 1, 1}};
  }
  void DrawStrip(const std::vector<PixelVertex>& v) {
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, uint32_t(v.size() - 2), v.data(), sizeof(PixelVertex)), D3D_OK);
  }

  // The pixels of a 32-bit colour target as 0xAARRGGBB, row by row from the top.
  std::vector<uint32_t> ReadBack(Surface* target) {
    SurfaceDesc d;
    target->GetDesc(&d);
    ComRef<Surface> copy;
    EXPECT_EQ(device_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr),
              D3D_OK);
    EXPECT_EQ(device_->GetRenderTargetData(target, copy.Get()), D3D_OK);
    LockedRect lr;
    EXPECT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> pixels(size_t(d.Width) * d.Height);
    for (uint32_t y = 0; y < d.Height; ++y)
      std::memcpy(&pixels[size_t(y) * d.Width], static_cast<const uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch),
                  d.Width * 4);
    copy->UnlockRect();
    return pixels;
  }
  std::vector<uint32_t> ReadBackBuffer() {
    ComRef<Surface> back;
    EXPECT_EQ(device_->GetBackBuffer(0, 0, back.Out()), D3D_OK);
    return ReadBack(back.Get());
  }

  ComRef<GLDirect3D> d3d_;
  ComRef<Device> device_;
  ComRef<VertexDeclaration> decl_;
  ComRef<VertexShader> vs_;
  ComRef<PixelShader> psColor_, psTexture_;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace platform::gpu::testing
