/*
 * Lays out the vertex formats as Direct3D 9 element arrays and packs floats into the 32-bit
 * colours those layouts carry. One constant table, indexed by kind and variant, pairs each array
 * with its byte size; the size lookup, the element lookup and the creation of the device's
 * declarations all read it. The 2D layout stands outside that table and is created last. Creation
 * is all or nothing: a failed call releases whatever was made before it.
 */
#include "d3d9/vertex_formats.hpp"

#include <cmath>

#include "platform/gpu/device.hpp"

namespace gpu = platform::gpu;

namespace {

// To nearest with ties to even (the processor's default rounding), clamped to 0..255.
uint32_t Channel(float value) {
  const float r = std::nearbyint(value * 255.0f);
  // Written as a negated test so that NaN, which fails every comparison, gives 0 just as negative
  // values do.
  if (!(r > 0.0f)) return 0;
  // The clamp comes before the cast because converting a float that is out of range to an integer
  // is undefined.
  return r >= 255.0f ? 255u : static_cast<uint32_t>(r);
}

// The scale is reversed: 1 gives 0 and -1 gives 255. For 0 the product is 127.5, a tie that goes
// to the even 128, so a zero component decodes to about -0.004, not exactly 0.
uint32_t VectorChannel(float c) {
  const float r = std::nearbyint((1.0f - c) * 0.5f * 255.0f);
  if (!(r > 0.0f)) return 0;
  return r >= 255.0f ? 255u : static_cast<uint32_t>(r);
}

constexpr uint8_t kF3 = gpu::D3DDECLTYPE_FLOAT3;
constexpr uint8_t kS2 = gpu::D3DDECLTYPE_SHORT2;
constexpr uint8_t kC = gpu::D3DDECLTYPE_D3DCOLOR;
constexpr uint8_t kPos = gpu::D3DDECLUSAGE_POSITION;
constexpr uint8_t kNrm = gpu::D3DDECLUSAGE_NORMAL;
constexpr uint8_t kTex = gpu::D3DDECLUSAGE_TEXCOORD;
constexpr uint8_t kTan = gpu::D3DDECLUSAGE_TANGENT;
constexpr uint8_t kBW = gpu::D3DDECLUSAGE_BLENDWEIGHT;
constexpr uint8_t kBI = gpu::D3DDECLUSAGE_BLENDINDICES;
constexpr uint8_t kCol = gpu::D3DDECLUSAGE_COLOR;

constexpr gpu::VertexElement E(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0) {
  return gpu::VertexElement{0, offset, type, gpu::D3DDECLMETHOD_DEFAULT, usage, index};
}
constexpr gpu::VertexElement kEnd = gpu::D3DDECL_END;

// The common 20-byte start: position at 0, normal at 12, first texture coordinates at 16. Formats
// built on it put their own elements from offset 20 on.
#define BASIC E(0, kF3, kPos), E(12, kC, kNrm), E(16, kS2, kTex)
constexpr gpu::VertexElement kSprite[] = {E(0, kC, kTex), kEnd};
constexpr gpu::VertexElement kPoint[] = {E(0, kF3, kPos), E(12, kS2, kTex), E(16, kC, kCol), kEnd};
constexpr gpu::VertexElement kBasic[] = {BASIC, kEnd};
constexpr gpu::VertexElement kSkinned[] = {BASIC, E(20, kC, kBW), E(24, kC, kBI), kEnd};
constexpr gpu::VertexElement kInstanced[] = {BASIC, E(20, kC, kBI), kEnd};
constexpr gpu::VertexElement kNormal[] = {BASIC, E(20, kC, kTan, 0), E(24, kC, kTan, 1), kEnd};
constexpr gpu::VertexElement kNormalSkinned[] = {BASIC, E(20, kC, kTan, 0), E(24, kC, kTan, 1), E(28, kC, kBW),
                                                 E(32, kC, kBI), kEnd};
constexpr gpu::VertexElement kNormalInstanced[] = {BASIC, E(20, kC, kTan, 0), E(24, kC, kTan, 1), E(28, kC, kBI), kEnd};
constexpr gpu::VertexElement kUV2[] = {BASIC, E(20, kS2, kTex, 1), kEnd};
constexpr gpu::VertexElement kSkinnedUV2[] = {BASIC, E(20, kS2, kTex, 1), E(24, kC, kBW), E(28, kC, kBI), kEnd};
constexpr gpu::VertexElement kInstancedUV2[] = {BASIC, E(20, kS2, kTex, 1), E(24, kC, kBI), kEnd};
// The second texture coordinates come before the tangents, which moves those from 20 and 24 to 24
// and 28. The offsets must follow the member order of the matching struct.
constexpr gpu::VertexElement kNormalUV2[] = {BASIC, E(20, kS2, kTex, 1), E(24, kC, kTan, 0), E(28, kC, kTan, 1), kEnd};
constexpr gpu::VertexElement kNormalSkinnedUV2[] = {BASIC, E(20, kS2, kTex, 1), E(24, kC, kTan, 0), E(28, kC, kTan, 1),
                                                    E(32, kC, kBW), E(36, kC, kBI), kEnd};
constexpr gpu::VertexElement kNormalInstancedUV2[] = {BASIC, E(20, kS2, kTex, 1), E(24, kC, kTan, 0),
                                                      E(28, kC, kTan, 1), E(32, kC, kBI), kEnd};
// The custom vector travels as POSITION1, three floats at 28, ending at byte 40.
constexpr gpu::VertexElement kNormalCustom[] = {BASIC, E(20, kC, kTan, 0), E(24, kC, kTan, 1), E(28, kF3, kPos, 1), kEnd};
constexpr gpu::VertexElement kShadowVolume[] = {E(0, kF3, kPos), E(12, kC, kNrm), kEnd};
// Three records of 20 bytes at 0, 20 and 40, each with position, weights and bone indices, told
// apart by usage index 0 to 2. This format carries no normal.
constexpr gpu::VertexElement kShadowVolumeSkinned[] = {
    E(0, kF3, kPos, 0),  E(12, kC, kBW, 0), E(16, kC, kBI, 0), E(20, kF3, kPos, 1), E(32, kC, kBW, 1),
    E(36, kC, kBI, 1),   E(40, kF3, kPos, 2), E(52, kC, kBW, 2), E(56, kC, kBI, 2), kEnd};
constexpr gpu::VertexElement kShadowVolumeInstanced[] = {E(0, kF3, kPos), E(12, kC, kNrm), E(16, kC, kBI), kEnd};
constexpr gpu::VertexElement k2D[] = {E(0, gpu::D3DDECLTYPE_FLOAT4, kPos), E(16, kC, kCol, 0), E(20, kC, kCol, 1),
                                      E(24, gpu::D3DDECLTYPE_FLOAT2, kTex, 0), E(32, gpu::D3DDECLTYPE_FLOAT2, kTex, 1),
                                      kEnd};
#undef BASIC

// The size is written by hand and must equal the end of the last element: the skinned basic format
// ends with four bytes at 24, hence 28.
struct Entry {
  const gpu::VertexElement* elements;
  int size;
};

// [VertexDecl][DeclVariant]; the skinned rows 7..10 and 12 have no entries of their own.
constexpr Entry kTable[VDCount][DVCount] = {
    {{nullptr, 0}, {nullptr, 0}, {kSprite, 4}},
    {{kPoint, 20}, {nullptr, 0}, {nullptr, 0}},
    {{kBasic, 20}, {kSkinned, 28}, {kInstanced, 24}},
    {{kNormal, 28}, {kNormalSkinned, 36}, {kNormalInstanced, 32}},
    {{kUV2, 24}, {kSkinnedUV2, 32}, {kInstancedUV2, 28}},
    {{kNormalUV2, 32}, {kNormalSkinnedUV2, 40}, {kNormalInstancedUV2, 36}},
    {{kNormalCustom, 40}, {nullptr, 0}, {nullptr, 0}},
    {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
    {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
    {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
    {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
    {{kShadowVolume, 16}, {kShadowVolumeSkinned, 60}, {kShadowVolumeInstanced, 20}},
    {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}},
};

// Both enums are plain ints, so a cast can carry any value; the lookups test both bounds before
// they index the table.
bool InTable(VertexDecl decl, DeclVariant variant) {
  return decl >= 0 && decl < VDCount && variant >= 0 && variant < DVCount;
}

}  // namespace

// For example (1, 0.5, 0, 2) packs to 0xFF8000FF: 127.5 rounds to 128 and the 2 is clamped to 255.
uint32_t PackColor(float alpha, float red, float green, float blue) {
  return (Channel(alpha) << 24) | (Channel(red) << 16) | (Channel(green) << 8) | Channel(blue);
}

// The vector (0, 0, 1) packs to 0x00808000.
uint32_t PackVectorColor(float x, float y, float z) {
  return (VectorChannel(x) << 16) | (VectorChannel(y) << 8) | VectorChannel(z);
}

uint32_t PackVectorColor(PackedNormal packed) {
  const Vector3 v = packed.Get();
  return PackVectorColor(v.x, v.y, v.z);
}

int VertexFormatSize(VertexDecl decl, DeclVariant variant) {
  return InTable(decl, variant) ? kTable[decl][variant].size : 0;
}

const gpu::VertexElement* VertexDeclarationElements(VertexDecl decl, DeclVariant variant) {
  return InTable(decl, variant) ? kTable[decl][variant].elements : nullptr;
}

const gpu::VertexElement* Vertex2DDeclarationElements() { return k2D; }

// Starts by releasing earlier declarations, so a repeated call does not leak them; with a null
// device the table stays empty.
bool VertexDeclarationTable::Create(gpu::Device* device) {
  Release();
  if (!device) return false;
  // The fixed order: the plain, then the skinned, then the instanced formats, the sprite
  // corners last.
  auto make = [&](int d, int v) {
    const gpu::VertexElement* elements = kTable[d][v].elements;
    // An empty table entry counts as success and its slot stays null.
    if (!elements) return true;
    if (gpu::Succeeded(device->CreateVertexDeclaration(elements, &entries_[d][v]))) return true;
    // Cleared first, so that Release does not touch whatever the failed call left in the slot.
    entries_[d][v] = nullptr;
    Release();
    return false;
  };
  for (int v = 0; v < DVCount; v++) {
    for (int d = VDSprite + 1; d < VDCount; d++) {
      if (!make(d, v)) return false;
    }
  }
  if (!make(VDSprite, DVInstanced)) return false;
  if (gpu::Failed(device->CreateVertexDeclaration(k2D, &decl2D_))) {
    decl2D_ = nullptr;
    Release();
    return false;
  }
  return true;
}

// Nulling each pointer makes a second call harmless, as when the destructor runs after a failed
// Create.
void VertexDeclarationTable::Release() {
  for (auto& row : entries_) {
    for (gpu::VertexDeclaration*& entry : row) {
      if (entry) entry->Release();
      entry = nullptr;
    }
  }
  if (decl2D_) decl2D_->Release();
  decl2D_ = nullptr;
}
