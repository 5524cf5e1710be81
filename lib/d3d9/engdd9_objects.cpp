// Object drawing: the indexed draws of a level's section runs, the batch size and readiness of
// instanced draws, the per-instance and impact-point constants, and the fan queue that turns
// old-style polygon fans into indexed triangle lists drawn from the ring of shared dynamic
// index buffers.

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"

using namespace platform::gpu;

namespace {

// Direct3D draws at most this many primitives per call.
constexpr int kMaxPrimitivesPerDraw = 65535;
// The fan queue: pending indices flushed at this count, and the indices of one ring buffer.
constexpr int kFanPendingLimit = 4096;
constexpr int kFanRingIndices = 0x8000;
constexpr int kFanRingBuffers = 4;

}  // namespace

// ---- Section runs

void EngineDD9::DrawSectionRanges(const SectionRange* ranges, int first, int end, int instances,
                                  int verticesPerInstance, int baseVertex, int context) {
  if (!device_ || deviceState_ < 0 || !ranges || first >= end) return;
  const int copies = std::max(1, instances);
  for (int i = first; i < end;) {
    SectionRange run = ranges[i];
    // Consecutive sections whose index ranges touch make one draw.
    for (++i; i < end && ranges[i].beg == run.end; ++i) {
      run.end = ranges[i].end;
      run.minVertex = std::min(run.minVertex, ranges[i].minVertex);
      run.maxVertex = std::max(run.maxVertex, ranges[i].maxVertex);
    }
    const int span = (run.maxVertex - run.minVertex) + (copies - 1) * verticesPerInstance;
    int triangles = copies * ((run.end - run.beg) / 3);
    uint32_t start = static_cast<uint32_t>(run.beg);
    while (triangles > 0) {
      const int piece = std::min(triangles, kMaxPrimitivesPerDraw);
      DrawIndexedCmd(context, D3DPT_TRIANGLELIST, baseVertex, static_cast<uint32_t>(run.minVertex),
                     static_cast<uint32_t>(span), start, static_cast<uint32_t>(piece));
      ++drawCalls_;
      start += 3u * static_cast<uint32_t>(piece);
      triangles -= piece;
    }
  }
}

void EngineDD9::DrawSectionRun(int context, const SectionRange* ranges, int first, int end, int instances,
                               int verticesPerInstance) {
  if (deviceState_ < 0) return;
  DrawContext& c = Context(context);
  const int mask = (c.passParticipation[0] ? 1 : 0) | (c.passParticipation[1] ? 2 : 0) | (c.passParticipation[2] ? 4 : 0);
  if (mask == 7) {
    DrawSectionRanges(ranges, first, end, instances, verticesPerInstance, c.baseVertexIndex, context);
    return;
  }
  if (!BeginPassVariant(context, mask, CurrentPassVariant())) return;
  DrawSectionRanges(ranges, first, end, instances, verticesPerInstance, c.baseVertexIndex, context);
  EndPassVariant(context);
}

// ---- Instancing

int EngineDD9::InstanceBatchSize(int bufferInstances, int bufferKind, bool localLights) {
  int batch = bufferInstances;
  if (localLights) {
    if (bufferKind == 0) batch = std::min(batch, 56);
    else if (bufferKind >= 2 && bufferKind <= 5) batch = std::min(batch, 33);
  }
  return batch;
}

bool EngineDD9::InstanceDataReady(const VertexBufferD3D9& buffer) {
  const VertexStaticData9* vertices = buffer.Vertices();
  const IndexStaticData9* indices = buffer.Indices();
  if (!vertices || !indices) return false;
  const DeferredVertexBuffer* v = vertices->Handle();
  const DeferredIndexBuffer* i = indices->Handle();
  return v && i && v->IsReady() && i->IsReady();
}

void EngineDD9::SetInstanceTransforms(int context, const InstanceRecord* instances, int count,
                                      const Vector3& origin) {
  if (!device_ || count <= 0) return;
  std::vector<float> values(static_cast<size_t>(count) * kInstanceTransformRegisters * 4);
  FillInstanceTransforms(instances, count, origin, values.data());
  SetVertexShaderConstantsF(context, kInstanceRegisterFirst, values.data(), count * kInstanceTransformRegisters);
}

void EngineDD9::SetInstanceMatrices(int context, const InstanceRecord* instances, int count, const Vector3& origin) {
  if (!device_ || count <= 0) return;
  std::vector<float> values(static_cast<size_t>(count) * kInstanceMatrixRegisters * 4);
  FillInstanceMatrices(instances, count, origin, values.data());
  SetVertexShaderConstantsF(context, kInstanceRegisterFirst, values.data(), count * kInstanceMatrixRegisters);
}

void EngineDD9::SetSpriteInstances(int context, const SpriteInstanceValues* sprites, int count,
                                   const Vector3& origin) {
  if (!device_ || count <= 0) return;
  std::vector<float> values(static_cast<size_t>(count) * kSpriteInstanceRegisters * 4);
  FillSpriteInstances(sprites, count, origin, values.data());
  SetVertexShaderConstantsF(context, kInstanceRegisterFirst, values.data(), count * kSpriteInstanceRegisters);
}

void EngineDD9::SetImpactPoints(int context, const ImpactPoint* points, int count, int listLength,
                                const Color& light) {
  if (!device_ || deviceState_ < 0) return;
  const ImpactConstants c =
      ComputeImpactConstants(points, count, listLength, AppTickCount(), GetThermalVision(), light);
  if (c.n > 0) {
    SetPixelShaderConstantsF(context, 27, &c.points[0][0], c.n);
    SetPixelShaderConstantsF(context, 42, &c.ages[0][0], c.n);
  }
  SetPixelShaderConstantsF(context, 4, c.colour, 1);
}

// ---- The fan queue

void EngineDD9::EndMesh(int context) {
  AutoArray<const Light*>& lights = Context(context).lights;
  // A list grown beyond 64 lights gives its storage back.
  if (lights.MaxSize() > 64) lights.Clear();
  else lights.Resize(0);
}

void EngineDD9::FanSourceConstants(uint32_t flags, uint16_t sizeU, uint16_t sizeV, bool alternative, float out[4]) {
  out[0] = (flags & 0x10000000u) ? (alternative ? 0.01f : 0.1f) : 0.0f;
  out[1] = sizeU ? 1.0f / static_cast<float>(sizeU) : FLT_MAX;
  out[2] = sizeV ? 1.0f / static_cast<float>(sizeV) : FLT_MAX;
  out[3] = 0.7f;
}

void EngineDD9::SetFanQueueMode(int mode) {
  if (mode == fanQueueMode_) return;
  FlushFans();
  fanQueueMode_ = mode;
}

void EngineDD9::SetFanSource(int context, const FanSource& source, const ::Texture* texture, TexMaterial* material,
                             uint32_t flags) {
  if (fanQueueMode_ != 1) {
    FlushFans();
    fanQueueMode_ = 1;
  }
  // Fans draw pre-lit with the untransformed shader: a context drawing objects switches first.
  if (DrawMode(context) != 0) SetDrawMode(context, 0);
  const bool differs = !fanSourceSet_ || source.vertexBuffer != fanSource_.vertexBuffer || material != fanMaterial_ ||
                       texture != fanTexture_ || flags != fanFlags_ || source.baseVertex < fanSource_.baseVertex;
  if (differs) {
    FlushFans();
    fanSource_ = source;
    fanTexture_ = texture;
    fanMaterial_ = material;
    fanFlags_ = flags;
    fanSourceSet_ = true;
    fanSource2D_ = false;
  }
  // Later fans of the same source start at its new base vertex (the pending ones carry theirs)
  // and may reach further into its vertices.
  fanSource_.baseVertex = source.baseVertex;
  fanSource_.vertexCount = source.vertexCount;
}

void EngineDD9::QueueFan(const uint16_t* fan, int n) {
  if (deviceState_ < 0 || n < 3) return;
  const int needed = 3 * (n - 2);
  if (fanPending_.Size() + needed > kFanPendingLimit) FlushFans();
  if (!fanSourceSet_ || !fan) {
    LogMessage("No source in QueueFan");
    return;
  }
  if (needed > kFanPendingLimit || !SharedIndexBuffer(fanRingIndex_)) {
    LogMessage("No target in QueueFan");
    return;
  }
  const int base = fanSource_.baseVertex;
  for (int i = 1; i + 1 < n; ++i) {
    fanPending_.Add(static_cast<uint16_t>(fan[0] + base));
    fanPending_.Add(static_cast<uint16_t>(fan[i] + base));
    fanPending_.Add(static_cast<uint16_t>(fan[i + 1] + base));
  }
}

void EngineDD9::QueueFans(const FaceData& faces, int first, int end) {
  uint16_t fan[256];
  for (int offset = first; offset < end; offset = faces.Next(offset)) {
    const int n = faces.VertexCount(offset);
    if (n > static_cast<int>(sizeof fan / sizeof fan[0])) {
      LogMessage("No target in QueueFan");
      continue;
    }
    for (int i = 0; i < n; ++i) fan[i] = static_cast<uint16_t>(faces.Vertex(offset, i));
    QueueFan(fan, n);
  }
}

void EngineDD9::Set2DPixelShader() {
  if (!pixelShaderTables_) return;
  // The batch's material chooses (the flare material its own); otherwise the plain one.
  int id = fanMaterial_ ? fanMaterial_->GetPixelShaderID(0) : PSNonTL;
  if (id != PSNonTL && id != PSNonTLFlare) id = PSNonTL;
  SetPixelShaderCached(-1, pixelShaderTables_->Get(id, PSVBasic));
}

void EngineDD9::FlushFans() {
  if (RecordsHighLevel()) {
    RecordHighLevel(draw_ops::kHLFlushFans, nullptr, 0);
    return;
  }
  const int pending = fanPending_.Size();
  if (pending == 0 || !device_) return;
  // The section state of the source (main context), then the NonTL constant.
  MaterialRef material;
  material.material = fanMaterial_;
  SetSectionState(-1, fanTexture_, material, fanFlags_, nullptr);
  // The section state binds no pixel shader: the 2-D layer would otherwise draw with whatever
  // the last pass left bound (after the final pass an effect's shader, whose inputs do not
  // match the pre-transformed vertices).
  if (fanSource2D_) Set2DPixelShader();
  float c25[4] = {0.0f, 0.0f, 0.0f, 0.7f};
  if (fanSourceSet_) FanSourceConstants(fanFlags_, fanSource_.sizeU, fanSource_.sizeV, fanAlternative_, c25);
  SetPixelShaderConstantsF(-1, 25, c25, 1);
  SetDrawConstants(-1, 0, 0);

  uint32_t lockFlags = D3DLOCK_NOOVERWRITE;
  if (fanRingDiscard_ || pending + fanRingOffset_ > kFanRingIndices) {
    fanRingIndex_ = (fanRingIndex_ + 1) % kFanRingBuffers;
    fanRingDiscard_ = false;
    fanRingOffset_ = 0;
    lockFlags = 0;
  }
  DeferredIndexBuffer* handle = SharedIndexBuffer(fanRingIndex_);
  IndexBuffer* buffer = handle ? handle->Get() : nullptr;
  void* data = nullptr;
  if (buffer && Succeeded(buffer->Lock(static_cast<uint32_t>(fanRingOffset_) * 2, static_cast<uint32_t>(pending) * 2,
                                       &data, lockFlags))) {
    std::memcpy(data, fanPending_.Data(), static_cast<size_t>(pending) * 2);
    buffer->Unlock();
    SetIndicesCached(-1, handle);
    DrawIndexedCmd(-1, D3DPT_TRIANGLELIST, 0, 0, static_cast<uint32_t>(fanSource_.vertexCount),
                   static_cast<uint32_t>(fanRingOffset_), static_cast<uint32_t>(pending / 3));
    ++drawCalls_;
    fanRingOffset_ += pending;
  } else {
    LogMessage("No target in QueueFan");
  }
  fanPending_.Clear();
}
