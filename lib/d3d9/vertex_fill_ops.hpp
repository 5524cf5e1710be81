#pragma once

// Fill ops: the copy of a shape level's geometry into a vertex buffer of one of the formats of
// vertex_formats.hpp, and of its faces into 16-bit triangle-list indices. An op either runs at
// once on the creating thread (Prepare with background false) or is handed to the background
// queue (Prepare with background true leaves the data pending; the queue runs it later).
//
// An op holds counted references to the level's vertex data and face list and to the target
// buffer, so the level may drop its geometry or its buffer before the op runs.
//
// Model data is outside input: every face's corner count and vertex index is checked against
// the face array's end and the vertex count, and a bad face is skipped by the index count, the
// fill and the section ranges alike, so the three always agree.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "d3d9/background_queue.hpp"
#include "d3d9/vertex_formats.hpp"

namespace platform::gpu {
class IndexBuffer;
class VertexBuffer;
}  // namespace platform::gpu
class EngineDD9;
class FaceData;
class IndexStaticData9;
class Shape;
class VertexBufferD3D9;
class VertexStaticData9;
class VertexTableData;

// ---- Shared helpers

// The weights and bone bytes of a skin record (pair order; unused places 0).
void UnpackSkinWeights(uint32_t& weights, uint32_t& indices, const VertexBoneWeights& record);
// The corner codes of `instances` sprites.
void FillSpriteCorners(uint32_t* destination, int instances);
// Quads: (b, b+1, b+2), (b+2, b+1, b+3) with b = 4q.
void FillQuadIndices(uint16_t* destination, int quads);

// The indices a face at `offset` produces as a fan (0 for a face that is skipped: fewer than
// three corners, a triangle without three different vertices, a vertex index not below
// vertexCount). `next` gets the next face's offset, -1 when the face runs past the face array
// (the walk ends there). Our face lists carry no triangles-only mark, so every face is a fan.
int FaceIndexCount(const FaceData& faces, int offset, int vertexCount, int& next);
// The end offsets of the sections that do not reuse faces already covered.
void SectionEndOffsets(const Shape& level, AutoArray<int>& out);
// Indices of the whole list for the end offsets and instances.
int CountIndices(const FaceData& faces, const AutoArray<int>& ends, int instances, int vertexCount);
// Writes exactly CountIndices indices; false when the destination is too small.
bool FillIndices(const FaceData& faces, const AutoArray<int>& ends, int instances, int vertexCount,
                 uint16_t* destination, int capacity);

// Converts n vertices (times instances) of a level into the format of (kind, variant); the
// bytes written are count x VertexFormatSize. Missing-data messages are logged once.
// False only for a kind without a format of that variant.
bool ConvertVertices(const VertexTableData& data, int n, VertexDecl kind, DeclVariant variant, int instances,
                     uint8_t* destination);

// ---- The ops

// AddShapeOp over a kind (2..12) and AddShapeInstancedOp over 2..5, 11 (instances > 1 with
// the instanced variant). The kinds 7..10 and 12 are the skinned formats of Basic, Normal, UV2,
// NormalUV2 and ShadowVolume.
class AddShapeOp : public VirtDelegate0 {
public:
  AddShapeOp(EngineDD9& engine, const Shape& level, VertexBufferD3D9* buffer, VertexDecl kind, bool staticPlacement,
             bool dynamic, int instances = 1);
  ~AddShapeOp() override;
  // The data object through result (null when the immediate fill failed).
  void Prepare(Ref<VertexStaticData9>& result, bool background);
  void operator()() override;

private:
  platform::gpu::VertexBuffer* Fill();

  EngineDD9& engine_;
  Ref<VertexStaticData9> data_;
  Ref<VertexTableData> vertices_;
  int n_;
  Ref<VertexBufferD3D9> buffer_;
  VertexDecl kind_;
  DeclVariant variant_;
  bool staticPlacement_;
  bool dynamic_;
  int instances_;
};

class AddShapeSpriteInstancedOp : public VirtDelegate0 {
public:
  AddShapeSpriteInstancedOp(EngineDD9& engine, bool staticPlacement, int instances);
  void Prepare(Ref<VertexStaticData9>& result, bool background);
  void operator()() override;

private:
  platform::gpu::VertexBuffer* Fill();
  EngineDD9& engine_;
  Ref<VertexStaticData9> data_;
  bool staticPlacement_;
  int instances_;
};

class AddShapePointOp : public VirtDelegate0 {
public:
  AddShapePointOp(EngineDD9& engine, const Shape& level, bool staticPlacement);
  ~AddShapePointOp() override;
  void Prepare(Ref<VertexStaticData9>& result, bool background);
  void operator()() override;

private:
  platform::gpu::VertexBuffer* Fill();
  EngineDD9& engine_;
  Ref<VertexStaticData9> data_;
  Ref<VertexTableData> vertices_;
  int n_;
  bool staticPlacement_;
};

// The index ops: faces (AddShapeIndicesOp), sprite quads and point quads.
class AddShapeIndicesOp : public VirtDelegate0 {
public:
  enum Kind { Faces, Sprites, Points };
  // For Faces: the level's faces and sections, vertexCount of one instance; for Sprites:
  // `instances` quads; for Points: vertexCount quads.
  AddShapeIndicesOp(EngineDD9& engine, Kind kind, const Shape& level, bool dynamic, int instances, int vertexCount);
  ~AddShapeIndicesOp() override;
  void Prepare(Ref<IndexStaticData9>& result, bool background);
  void operator()() override;
  int IndexCount() const { return count_; }

private:
  bool Fill(platform::gpu::IndexBuffer* buffer);
  // A new buffer filled with the indices; null when it cannot be made or filled.
  platform::gpu::IndexBuffer* FilledBuffer();
  EngineDD9& engine_;
  Kind kind_;
  Ref<FaceData> faces_;
  bool dynamic_;
  int instances_;
  int vertexCount_;
  AutoArray<int> ends_;
  int count_ = 0;
  Ref<IndexStaticData9> data_;
};
