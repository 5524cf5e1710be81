#pragma once

// The vertex formats of model buffers: eighteen packed layouts, a hardware contract with the
// vertex shaders, which read exactly these bytes. All values little-endian, stream 0.
//
// Encodings (the fill ops write them, vertex_fill_ops.cpp):
// - position: three floats in model space;
// - normal and tangents (NORMAL0, TANGENT0 = S, TANGENT1 = T): a unit vector packed into a
//   D3DCOLOR as red = x, green = y, blue = z, alpha 0, each channel round((1 - c) * 0.5 * 255)
//   (to nearest, ties to even), at most 255; a shader recovers c = 1 - 2 * channel;
// - texture coordinates: the shape's two 16-bit compressed values as they are (u, then v),
//   decoded by the shader with the buffer's UV range;
// - blend weights and indices: four weight bytes and four bone bytes in memory order;
// - instance index (BLENDINDICES0 of the instanced formats): the instance number in all four
//   bytes;
// - sprite corner code: instance * 65536 + (0 or 0xFF00) + (0 or 0x00FF);
// - point vertex: the point's position four times, TEXCOORD0 the corner (0,0), (0,1), (1,0),
//   (1,1) as two 16-bit integers, COLOR0 alpha = the point's user value.

#include <cstdint>

#include "model/packed_vertex.hpp"

namespace platform::gpu {
class Device;
class VertexDeclaration;
struct VertexElement;
}  // namespace platform::gpu

// The vertex declaration kinds; a shape level itself only has 0..6 or 11 (Shape::VertexDataClass).
enum VertexDecl : int {
  VDSprite = 0,
  VDPoint = 1,
  VDBasic = 2,
  VDNormal = 3,
  VDUV2 = 4,
  VDNormalUV2 = 5,
  VDNormalCustom = 6,
  VDSkinned = 7,
  VDNormalSkinned = 8,
  VDSkinnedUV2 = 9,
  VDNormalSkinnedUV2 = 10,
  VDShadowVolume = 11,
  VDShadowVolumeSkinned = 12,
  VDCount = 13
};

enum DeclVariant : int { DVPlain = 0, DVSkinned = 1, DVInstanced = 2, DVCount = 3 };

struct SVertexSpriteInstanced9 {
  uint32_t corner;
};
struct SVertexPoint9 {
  float pos[3];
  uint32_t uv;
  uint32_t color;
};
struct SVertex9 {
  float pos[3];
  uint32_t normal;
  uint32_t uv0;
};
struct SVertexSkinned9 : SVertex9 {
  uint32_t weights;
  uint32_t indices;
};
struct SVertexInstanced9 : SVertex9 {
  uint32_t index;
};
struct SVertexNormal9 : SVertex9 {
  uint32_t s;
  uint32_t t;
};
struct SVertexNormalSkinned9 : SVertexNormal9 {
  uint32_t weights;
  uint32_t indices;
};
struct SVertexNormalInstanced9 : SVertexNormal9 {
  uint32_t index;
};
struct SVertexUV29 : SVertex9 {
  uint32_t uv1;
};
struct SVertexSkinnedUV29 : SVertexUV29 {
  uint32_t weights;
  uint32_t indices;
};
struct SVertexInstancedUV29 : SVertexUV29 {
  uint32_t index;
};
struct SVertexNormalUV29 : SVertexUV29 {
  uint32_t s;
  uint32_t t;
};
struct SVertexNormalSkinnedUV29 : SVertexNormalUV29 {
  uint32_t weights;
  uint32_t indices;
};
struct SVertexNormalInstancedUV29 : SVertexNormalUV29 {
  uint32_t index;
};
struct SVertexNormalCustom9 : SVertexNormal9 {
  float custom[3];
};
struct SVertexShadowVolume9 {
  float pos[3];
  uint32_t normal;
};
struct SVertexShadowVolumeSkinned9 {
  struct Triple {
    float pos[3];
    uint32_t weights;
    uint32_t indices;
  };
  Triple own, a, b;
};
struct SVertexShadowVolumeInstanced9 : SVertexShadowVolume9 {
  uint32_t index;
};

static_assert(sizeof(SVertexSpriteInstanced9) == 4);
static_assert(sizeof(SVertexPoint9) == 20);
static_assert(sizeof(SVertex9) == 20);
static_assert(sizeof(SVertexSkinned9) == 28);
static_assert(sizeof(SVertexInstanced9) == 24);
static_assert(sizeof(SVertexNormal9) == 28);
static_assert(sizeof(SVertexNormalSkinned9) == 36);
static_assert(sizeof(SVertexNormalInstanced9) == 32);
static_assert(sizeof(SVertexUV29) == 24);
static_assert(sizeof(SVertexSkinnedUV29) == 32);
static_assert(sizeof(SVertexInstancedUV29) == 28);
static_assert(sizeof(SVertexNormalUV29) == 32);
static_assert(sizeof(SVertexNormalSkinnedUV29) == 40);
static_assert(sizeof(SVertexNormalInstancedUV29) == 36);
static_assert(sizeof(SVertexNormalCustom9) == 40);
static_assert(sizeof(SVertexShadowVolume9) == 16);
static_assert(sizeof(SVertexShadowVolumeSkinned9) == 60);
static_assert(sizeof(SVertexShadowVolumeInstanced9) == 20);

// The D3DCOLOR of four channels in 0..1 (each the nearest integer to value * 255, at most 255).
uint32_t PackColor(float alpha, float red, float green, float blue);
// A unit vector as NORMAL0/TANGENT0/TANGENT1 carry it.
uint32_t PackVectorColor(float x, float y, float z);
// The shape's 10:10:10 vector decoded and packed as above.
uint32_t PackVectorColor(PackedNormal packed);
// The instance number in all four bytes.
inline uint32_t InstanceIndexColor(int instance) { return static_cast<uint32_t>(instance & 0xFF) * 0x01010101u; }
// The sprite corner code of an instance's corner 0..3.
inline uint32_t SpriteCornerCode(int instance, int corner) {
  static constexpr uint32_t kCorner[4] = {0x0000, 0xFF00, 0x00FF, 0xFFFF};
  return static_cast<uint32_t>(instance) * 65536u + kCorner[corner & 3];
}

// The byte size of the format of a table entry (0 for an entry without a format).
int VertexFormatSize(VertexDecl decl, DeclVariant variant);
// The elements of a table entry, D3DDECL_END included; null for an entry without a format.
const platform::gpu::VertexElement* VertexDeclarationElements(VertexDecl decl, DeclVariant variant);
// The declaration of the pre-transformed 2D vertices (40 bytes).
const platform::gpu::VertexElement* Vertex2DDeclarationElements();

// The engine's table of declarations and the 2D declaration. Counted references.
class VertexDeclarationTable {
public:
  VertexDeclarationTable() = default;
  ~VertexDeclarationTable() { Release(); }
  VertexDeclarationTable(const VertexDeclarationTable&) = delete;
  VertexDeclarationTable& operator=(const VertexDeclarationTable&) = delete;

  // All nineteen; when one fails the ones made are released and false is answered.
  bool Create(platform::gpu::Device* device);
  void Release();
  platform::gpu::VertexDeclaration* Get(VertexDecl decl, DeclVariant variant) const {
    return entries_[decl][variant];
  }
  platform::gpu::VertexDeclaration* Get2D() const { return decl2D_; }

private:
  platform::gpu::VertexDeclaration* entries_[VDCount][DVCount] = {};
  platform::gpu::VertexDeclaration* decl2D_ = nullptr;
};
