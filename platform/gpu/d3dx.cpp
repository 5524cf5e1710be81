/*
 * Compiles HLSL into SPIR-V buffers, moves surface pixels to and from PNG, and does half-float and
 * matrix arithmetic on the CPU. Both image functions go through a packed RGBA byte array, and
 * ColorLayout tells them whether red and blue swap places. Where a surface cannot be reached
 * directly, a system-memory surface from the same device stands between: GetRenderTargetData fills
 * it for a save, UpdateSurface copies it out for a load. Each buffer is handed out with one
 * reference, which the caller must release.
 */
#include "platform/gpu/d3dx.hpp"

#include <png.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace platform::gpu {

namespace {

// The vector is sized and zero-filled once and never resized, so the pointer handed out stays
// valid until the last Release.
class ByteBuffer final : public Buffer {
public:
  explicit ByteBuffer(uint32_t size) : bytes_(size) {}
  void* GetBufferPointer() override { return bytes_.data(); }
  uint32_t GetBufferSize() override { return uint32_t(bytes_.size()); }

private:
  std::vector<uint8_t> bytes_;
};

Buffer* NewBuffer(const void* data, size_t size) {
  auto* b = new ByteBuffer(uint32_t(size));
  if (size) std::memcpy(b->GetBufferPointer(), data, size);
  return b;
}

// The 32-bit colour formats the file helpers read and write, and where red and blue sit.
bool ColorLayout(FormatId f, bool* bgra, bool* alpha) {
  // The names list channels from the top byte down, while little-endian memory starts at the
  // bottom: an A8R8G8B8 pixel 0x80FF4020 lies as 20 40 FF 80, with blue in byte 0 and red in byte
  // 2.
  switch (f) {
    case D3DFMT_A8R8G8B8: *bgra = true; *alpha = true; return true;
    case D3DFMT_X8R8G8B8: *bgra = true; *alpha = false; return true;
    case D3DFMT_A8B8G8R8: *bgra = false; *alpha = true; return true;
    case D3DFMT_X8B8G8R8: *bgra = false; *alpha = false; return true;
    default: return false;
  }
}

}  // namespace

Result D3DXCreateBuffer(uint32_t size, Buffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new ByteBuffer(size);
  return S_OK;
}

Result D3DXCompileShader(const char* source, uint32_t length, const D3DXMACRO* defines, ShaderInclude* include,
                         const char* entry, const char* profile, uint32_t flags, Buffer** code, Buffer** errors,
                         void** constantTable) {
  if (constantTable || !source) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> spirv;
  std::string messages;
  const Result r = CompileHlslToSpirv(source, length, defines, include, entry, profile, flags, &spirv, &messages);
  // The extra byte is the string's terminating zero, so the text reads as a C string. This stands
  // before the result check because a failed compile must still deliver its messages.
  if (errors && !messages.empty()) *errors = NewBuffer(messages.data(), messages.size() + 1);
  if (r < 0) return r;
  if (code) *code = NewBuffer(spirv.data(), spirv.size() * 4);
  return S_OK;
}

Result D3DXSaveSurfaceToFileA(const char* path, uint32_t fileFormat, Surface* surface, const void* palette,
                              const Rect* rect) {
  if (!path || !surface || palette || rect) return D3DERR_INVALIDCALL;
  if (fileFormat != D3DXIFF_PNG) return D3DERR_NOTAVAILABLE;
  SurfaceDesc d;
  bool bgra = false, alpha = false;
  if (surface->GetDesc(&d) < 0 || !ColorLayout(d.Format, &bgra, &alpha)) return D3DERR_INVALIDCALL;
  // A render target (the back buffer of a screenshot) is read back into system memory first.
  ComRef<Surface> copy;
  if (d.Usage & D3DUSAGE_RENDERTARGET) {
    ComRef<Device> device = ComRef<Device>::Adopt(surface->GetDevice());
    if (device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, copy.Out(), nullptr) < 0 ||
        device->GetRenderTargetData(surface, copy.Get()) < 0)
      return D3DERR_INVALIDCALL;
    // The copy is declared outside this block because its pointer is still used by the lock and
    // unlock below.
    surface = copy.Get();
  }
  LockedRect lr;
  if (surface->LockRect(&lr, nullptr, D3DLOCK_READONLY) < 0) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> rgba(size_t(d.Width) * d.Height * 4);
  for (uint32_t y = 0; y < d.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch);
    for (uint32_t x = 0; x < d.Width; ++x) {
      uint8_t* o = &rgba[(size_t(y) * d.Width + x) * 4];
      const uint8_t* i = row + x * 4;
      o[0] = bgra ? i[2] : i[0];
      o[1] = i[1];
      o[2] = bgra ? i[0] : i[2];
      // An X format's fourth byte has no meaning, so the pixel is written opaque instead of taking
      // a stray alpha.
      o[3] = alpha ? i[3] : 0xFF;
    }
  }
  surface->UnlockRect();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = d.Width;
  image.height = d.Height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path, 0, rgba.data(), 0, nullptr)) return E_FAIL;
  return S_OK;
}

Result D3DXLoadSurfaceFromFileInMemory(Surface* dest, const void* palette, const Rect* destRect, const void* data,
                                       uint32_t size, const Rect* sourceRect, uint32_t filter, uint32_t colorKey,
                                       ImageInfo* info) {
  if (!dest || !data || palette || destRect || sourceRect) return D3DERR_INVALIDCALL;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return D3DXERR_INVALIDDATA;
  // The read call above filled in the file's own format. Replacing it before PNG_IMAGE_SIZE makes
  // libpng convert grey, palette or 16-bit images to the four bytes per pixel that the indexing
  // below relies on.
  image.format = PNG_FORMAT_RGBA;
  // Sizes come from the file: refuse what would not fit a texture (8192 a side, 2^24 pixels:
  // 64 MiB decoded) before allocating.
  if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192 ||
      uint64_t(image.width) * image.height > (1u << 24)) {
    png_image_free(&image);
    return D3DXERR_INVALIDDATA;
  }
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return D3DXERR_INVALIDDATA;
  }
  if (info) *info = {image.width, image.height, D3DFMT_A8R8G8B8, D3DXIFF_PNG};
  SurfaceDesc d;
  bool bgra = false, alpha = false;
  if (dest->GetDesc(&d) < 0 || !ColorLayout(d.Format, &bgra, &alpha)) return D3DERR_INVALIDCALL;
  // A default-pool surface that cannot be locked gets the image through a system-memory one.
  Surface* target = dest;
  ComRef<Surface> staging;
  LockedRect lr;
  if (dest->LockRect(&lr, nullptr, 0) < 0) {
    ComRef<Device> device = ComRef<Device>::Adopt(dest->GetDevice());
    if (d.Pool != D3DPOOL_DEFAULT ||
        device->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, staging.Out(), nullptr) < 0 ||
        staging->LockRect(&lr, nullptr, 0) < 0)
      return D3DERR_INVALIDCALL;
    target = staging.Get();
  }
  // Point sampling when the sizes differ.
  for (uint32_t y = 0; y < d.Height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + size_t(y) * uint32_t(lr.Pitch);
    // The 64-bit product cannot overflow, and y < d.Height keeps sy below image.height. Two source
    // rows spread over four give 0, 0, 1, 1; four reduced to two give 0 and 2.
    const uint32_t sy = uint32_t(uint64_t(y) * image.height / d.Height);
    for (uint32_t x = 0; x < d.Width; ++x) {
      const uint32_t sx = uint32_t(uint64_t(x) * image.width / d.Width);
      const uint8_t* i = &rgba[(size_t(sy) * image.width + sx) * 4];
      uint8_t* o = row + x * 4;
      o[0] = bgra ? i[2] : i[0];
      o[1] = i[1];
      o[2] = bgra ? i[0] : i[2];
      o[3] = alpha ? i[3] : 0xFF;
    }
  }
  target->UnlockRect();
  if (staging) {
    ComRef<Device> device = ComRef<Device>::Adopt(dest->GetDevice());
    if (device->UpdateSurface(staging.Get(), dest) < 0) return D3DERR_INVALIDCALL;
  }
  return S_OK;
}

// Works on the bits: the sign moves from bit 31 to 15, the exponent bias changes from 127 to 15,
// and the mantissa is rounded from 23 bits to 10. 1.0f has exponent 127, so e is 15 and the result
// 0x3C00.
uint16_t* D3DXFloat32To16Array(uint16_t* out, const float* in, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t f;
    std::memcpy(&f, &in[i], 4);
    const uint32_t sign = (f >> 16) & 0x8000u;
    const uint32_t exp = (f >> 23) & 0xFFu;
    uint32_t mant = f & 0x7FFFFFu;
    uint16_t h;
    if (exp == 0xFF) {
      // Bit 0x200 keeps a NaN a NaN when its payload lies wholly in the 13 dropped bits; without
      // it the result would read as infinity.
      h = uint16_t(sign | 0x7C00u | (mant ? 0x200u | (mant >> 13) : 0));
    } else {
      const int e = int(exp) - 127 + 15;
      if (e >= 31) {
        h = uint16_t(sign | 0x7C00u);
      } else if (e <= 0) {
        // Values below 2^-25, half the smallest half float, round to zero with the sign kept.
        if (e < -10) {
          h = uint16_t(sign);
        } else {
          // A subnormal half has no implied leading 1, so the bit is made explicit and shifted
          // down with the rest: 2^-15 has e = 0, and 0x800000 >> 14 gives 0x200.
          mant |= 0x800000u;
          const uint32_t shift = uint32_t(14 - e);
          uint32_t v = mant >> shift;
          const uint32_t rest = mant & ((1u << shift) - 1), half = 1u << (shift - 1);
          if (rest > half || (rest == half && (v & 1))) ++v;
          h = uint16_t(sign | v);
        }
      } else {
        uint32_t v = (uint32_t(e) << 10) | (mant >> 13);
        // 65520.0f gives v = 0x7BFF with rest exactly 0x1000; v is odd, so it rounds up to 0x7C00,
        // which is infinity.
        const uint32_t rest = mant & 0x1FFFu;
        if (rest > 0x1000u || (rest == 0x1000u && (v & 1))) ++v;  // may carry into the exponent
        h = uint16_t(sign | v);
      }
    }
    out[i] = h;
  }
  return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // The product is built in a local because writing straight to an aliased `out` would change
  // factors still to be read.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a->m[i][k] * b->m[k][j];
      r.m[i][j] = s;
    }
  *out = r;
  return out;
}

}  // namespace platform::gpu
