#pragma once

// Stand-ins of the helper library the renderer was written against: byte buffers, the shader
// compile entry (our HLSL through glslang; the byte code is SPIR-V), surface save and load as
// PNG, half-float conversion and the 4 x 4 matrix product. Failures are Result values; outputs
// stay untouched on failure (the error buffer gets the compiler's text when it has one).

#include <cstdint>

#include "platform/gpu/device.hpp"
#include "platform/gpu/shader_compiler.hpp"

namespace platform::gpu {

// A counted block of bytes.
class Buffer : public Unknown {
public:
  virtual void* GetBufferPointer() = 0;
  virtual uint32_t GetBufferSize() = 0;
};

Result D3DXCreateBuffer(uint32_t size, Buffer** buffer);

using D3DXMACRO = ShaderMacro;

// `constantTable` must be null: constants are addressed by register.
Result D3DXCompileShader(const char* source, uint32_t length, const D3DXMACRO* defines, ShaderInclude* include,
                         const char* entry, const char* profile, uint32_t flags, Buffer** code, Buffer** errors,
                         void** constantTable);

// Writes the surface as a PNG file (D3DXIFF_PNG only): a surface of the 32-bit colour formats,
// lockable or a render target (read back through system memory). `palette` and `rect` must
// be null.
Result D3DXSaveSurfaceToFileA(const char* path, uint32_t fileFormat, Surface* surface, const void* palette,
                              const Rect* rect);

// Decodes a PNG image into a 32-bit colour surface, scaled to its size by point sampling; a
// default-pool surface that cannot be locked is written through UpdateSurface. D3DXERR_INVALIDDATA for data that is not a whole PNG image or one larger than 8192
// pixels a side or 2^24 pixels; the surface is written only once the image decoded whole.
struct ImageInfo {
  uint32_t Width = 0, Height = 0;
  FormatId Format = D3DFMT_UNKNOWN;
  uint32_t ImageFileFormat = D3DXIFF_PNG;
};
Result D3DXLoadSurfaceFromFileInMemory(Surface* dest, const void* palette, const Rect* destRect, const void* data,
                                       uint32_t size, const Rect* sourceRect, uint32_t filter, uint32_t colorKey,
                                       ImageInfo* info);

// IEEE half floats, rounded to nearest even; infinities and NaN kept.
uint16_t* D3DXFloat32To16Array(uint16_t* out, const float* in, uint32_t count);

struct D3DXMATRIX {
  float m[4][4];
};
// out = a x b (row vectors); `out` may be `a` or `b`.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);

}  // namespace platform::gpu
