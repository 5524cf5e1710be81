// The device engine's vertex buffers: creation, the cache and its ageing and eviction, the
// refresh queue, memory release, the shared dynamic buffers, background filling and binding.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_heap.hpp"
#include "core/threads/threads.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "entity/entity_services.hpp"
#include "model/animation_context.hpp"
#include "model/shape.hpp"

namespace gpu = platform::gpu;

namespace {

// The cast is unchecked and leans on every level buffer being a VertexBufferD3D9. A level without
// a buffer gives null, which callers have to test.
VertexBufferD3D9* BufferOf(const Shape& level) { return static_cast<VertexBufferD3D9*>(level.GetVertexBuffer()); }

// The renderer's buffers are the only ones the engine makes: a level's buffer reference holds one.
VertexBufferD3D9* ItemBuffer(VertexBufferD3D9LRUItem* item) { return static_cast<VertexBufferD3D9*>(item); }

}  // namespace

// ---- Creation and the cache

Ref<RefCount> EngineDD9::CreateVertexBuffer(Shape& level, int kind, int option) {
  LockDevice();
  Ref<VertexBufferD3D9> buffer = new VertexBufferD3D9(*this);
  Ref<RefCount> result;
  if (buffer->Init(*this, level, kind, option != 0)) {
    vbCache_.Add(buffer.GetRef(), static_cast<size_t>(buffer->GetCachedSize()));
    buffer->SetOwner(&level);
    buffer->refreshFrame = vbCache_.CurrentFrame();
    level.TouchVertexBuffer(vbCache_.CurrentFrame());
    result = buffer.GetRef();
  }
  // Dropped by hand before unlocking: after a failed Init this is the last reference taken here,
  // and the buffer should go while the device lock is still held.
  buffer.Free();
  UnlockDevice();
  return result;
}

void EngineDD9::VertexBufferCacheRemove(VertexBufferD3D9* buffer) {
  LockDevice();
  vbCache_.Remove(buffer);
  UnlockDevice();
}

void EngineDD9::VertexBufferCacheResize(VertexBufferD3D9* buffer, int size) {
  LockDevice();
  // A negative size becomes 0, because cast straight to size_t it would turn into an enormous one.
  vbCache_.Resize(buffer, static_cast<size_t>(size < 0 ? 0 : size));
  UnlockDevice();
}

void EngineDD9::NextVertexBufferFrame() {
  LockDevice();
  vbCache_.Frame();
  UnlockDevice();
}

// Marks the level's buffer as used in this frame, at most once per frame. While a command buffer
// is being recorded the cache is left alone and the touch is queued for ProcessRefreshQueue;
// otherwise it happens at once under the device lock.
void EngineDD9::RefreshVertexBuffer(Shape& level) {
  VertexBufferD3D9* b = BufferOf(level);
  if (!b) return;
  const uint32_t frame = vbCache_.CurrentFrame();
  level.TouchVertexBuffer(frame);
  if (b->refreshFrame == frame) return;
  b->refreshFrame = frame;
  if (IsCommandBufferActive()) {
    // The queue link lives inside the buffer, so a buffer may be in the list only once. The
    // exchange lets just the caller that turns 0 into 1 push it; a second push would corrupt the
    // list.
    if (b->queued.exchange(1) == 0) {
      // This reference keeps the buffer, and the link inside it, alive until ProcessRefreshQueue
      // has popped it and calls Release.
      b->AddRef();
      b->queueEntry.buffer = b;
      refreshQueue_.Push(&b->queueEntry.link);
    }
    return;
  }
  LockDevice();
  if (!b->IsInFrameStore()) {
    LogMessage("%s", "Refreshed buffer should be already in LRU");
    vbCache_.Add(b, static_cast<size_t>(b->GetCachedSize()));
    b->SetOwner(&level);
  } else {
    vbCache_.Touch(b);
  }
  UnlockDevice();
}

// Carries out the cache touches put off by RefreshVertexBuffer. A buffer that has left the cache
// meanwhile is only logged, not added again as in the direct path.
void EngineDD9::ProcessRefreshQueue() {
  LockDevice();
  while (platform::SListEntry* entry = refreshQueue_.Pop()) {
    // The cast from link to entry holds only while link is the first member of QueueEntry.
    VertexBufferD3D9* b = reinterpret_cast<VertexBufferD3D9::QueueEntry*>(entry)->buffer;
    // Cleared only after the pop, when the link is free to be pushed again.
    b->queued.store(0);
    if (!b->IsInFrameStore()) LogMessage("%s", "Refreshed buffer should be already in LRU");
    else vbCache_.Touch(b);
    // Must come last for this buffer: it gives back the queue's reference and may destroy it.
    b->Release();
  }
  UnlockDevice();
}

// Only the buffer's side of the tie is cut here; the level's own reference is not released by this
// call.
void EngineDD9::ReleaseVertexBuffer(Shape* level) {
  if (!level) return;
  if (VertexBufferD3D9* b = BufferOf(*level)) b->DetachShape();
}

// Takes the first buffer that can be given up, walking from the cache's oldest end, and returns
// its size in bytes. A result of 0 means nothing was freed, and ReleaseVertexBuffers ends its loop
// on it. With minimumAge of 0 or less, age is ignored and the shape is made to let go; with a
// positive age the shape may refuse and the walk goes on.
int EngineDD9::FreeOneVertexBuffer(int minimumAge) {
  // Shapes belong to the thread that draws them: other threads never take their buffers.
  if (!OnOwnerThread()) return 0;
  LockDevice();
  int released = 0;
  for (VertexBufferD3D9LRUItem* item = vbCache_.First(); item;) {
    VertexBufferD3D9LRUItem* next = vbCache_.Next(item);
    // The true age: the oldest bucket holds items of any age from 2 up.
    if (minimumAge > 0 && vbCache_.Age(item) < static_cast<uint32_t>(minimumAge)) break;
    VertexBufferD3D9* b = ItemBuffer(item);
    Shape* shape = b->Owner();
    if (!shape) {
      item = next;
      continue;
    }
    // Read before anything is released, since the buffer may be gone afterwards.
    const int size = static_cast<int>(std::min<size_t>(b->StoredSize(), 0x7FFFFFFF));
    // The shape has moved on to another buffer, so only the stale owner link is cut and the
    // shape's present buffer stays.
    if (shape->GetVertexBuffer() != b) {
      b->DetachShape();
      // An empty buffer still reports 1, so that callers don't take it for the 0 that means
      // nothing was found.
      released = size > 0 ? size : 1;
      break;
    }
    if (minimumAge <= 0) {
      b->DetachShape();
      shape->ReleaseVertexBuffer();
      released = size > 0 ? size : 1;
      break;
    }
    // TryReleaseVertexBuffer may drop the shape's reference; this one keeps the buffer valid for
    // the DetachShape call after it.
    Ref<VertexBufferD3D9> keep = b;
    if (shape->TryReleaseVertexBuffer(vbCache_.CurrentFrame())) {
      b->DetachShape();
      released = size > 0 ? size : 1;
      break;
    }
    item = next;
  }
  UnlockDevice();
  return released;
}

// Whole buffers are freed, so the result can exceed the request: asking for 1000 with buffers of
// 600 each frees two and returns 1200. It falls short when no further buffer qualifies. The sum is
// 64-bit so that adding a large last buffer can't overflow, and it is capped on return.
int EngineDD9::ReleaseVertexBuffers(int bytes, int minimumAge) {
  int64_t sum = 0;
  while (sum < bytes) {
    const int one = FreeOneVertexBuffer(minimumAge);
    if (one == 0) break;
    sum += one;
  }
  return static_cast<int>(std::min<int64_t>(sum, 0x7FFFFFFF));
}

// Frees only the excess over the target: with 500 bytes allocated and a target of 300, it asks for
// 200.
int EngineDD9::TrimVertexBuffers(int target, int minimumAge) {
  if (memory_.allocatedVertexBytes <= target) return 0;
  return ReleaseVertexBuffers(memory_.allocatedVertexBytes - target, minimumAge);
}

void EngineDD9::ReleaseAllVertexBuffers() {
  // Recording ends before the device lock is taken: the render thread may be waiting for a
  // buffer that a background fill makes under that lock.
  if (IsCommandBufferActive()) steps_.FlushRecording("vertex buffers");
  if (recordingMode_ != 0) StopRecordingAndUnbind();
  LockDevice();
  for (VertexBufferD3D9LRUItem* item = vbCache_.First(); item;) {
    VertexBufferD3D9LRUItem* next = vbCache_.Next(item);
    VertexBufferD3D9* b = ItemBuffer(item);
    // Detaching and the shape's release may each drop a reference, so this one holds the buffer
    // across both.
    Ref<VertexBufferD3D9> keep = b;
    if (Shape* shape = b->Owner()) {
      b->DetachShape();
      // A shape that already holds a different buffer keeps it.
      if (shape->GetVertexBuffer() == b) shape->ReleaseVertexBuffer();
    }
    // The buffer may have left the cache with its last reference: the next item was taken first.
    keep.Free();
    item = next;
  }
  UnlockDevice();
}

// Age 0 makes every owned buffer a candidate, however recently used. Off the owner thread this
// returns 0.
size_t EngineDD9::VertexBufferFreeOnDemand::FreeOneItem() {
  return static_cast<size_t>(engine_.FreeOneVertexBuffer(0));
}

int EngineDD9::ReserveVideoMemory(int bytes, int minimumAge) {
  if (bytes <= 0) return 0;
  return ReleaseVertexBuffers(bytes, minimumAge);
}

// Returns the larger of the two amounts, not their sum: 3000 from the lists and 5000 from vertex
// buffers gives 5000.
int EngineDD9::FreeMemory(int bytes) {
  int system = 0;
  if (OnOwnerThread() && bytes > 0) {
    const uint64_t r = ReleaseFromLists(bytes, false, nullptr, 0);
    system = static_cast<int>(std::min<uint64_t>(r, 0x7FFFFFFF));
  }
  // At least 4096 bytes are asked for, even when bytes is zero or negative.
  const int video = ReserveVideoMemory(std::max(bytes, 4096), 0);
  return std::max(system, video);
}

void EngineDD9::ReportVideoMemory() {
  MemoryStatusReportLines();
  ReportMessage("%s", VideoMemoryStatus(memory_, nullptr, device_.Get(), 0).c_str());
}

// ---- Shared dynamic buffers

void EngineDD9::CreateSharedDynamicBuffers() {
  if (!device_) return;
  // Dynamic usage needs the default pool, and such buffers must be released before the device can
  // be reset.
  constexpr uint32_t kUsage = gpu::D3DUSAGE_DYNAMIC | gpu::D3DUSAGE_DONOTCLIP | gpu::D3DUSAGE_WRITEONLY;
  for (int i = 0; i < 4; i++) {
    gpu::VertexBuffer* vb = nullptr;
    // Lengths are in bytes: 655360 for each vertex buffer, and 65536 for each index buffer, which
    // is room for 32768 16-bit indices. A failure ends the setup, and the buffers made so far
    // stay.
    if (gpu::Failed(device_->CreateVertexBuffer(0xA0000, kUsage, 0, gpu::D3DPOOL_DEFAULT, &vb, nullptr)) || !vb) return;
    sharedVertexBuffers_[i] = new DeferredVertexBuffer(VertexEventPool());
    sharedVertexBuffers_[i]->Set(vb);
    vb->Release();
    gpu::IndexBuffer* ib = nullptr;
    if (gpu::Failed(device_->CreateIndexBuffer(65536, kUsage, gpu::D3DFMT_INDEX16, gpu::D3DPOOL_DEFAULT, &ib, nullptr)) ||
        !ib) {
      ReportVideoMemory();
      return;
    }
    sharedIndexBuffers_[i] = new DeferredIndexBuffer(IndexEventPool());
    sharedIndexBuffers_[i]->Set(ib);
    ib->Release();
  }
  sharedWritePosition_[0] = sharedWritePosition_[1] = 0;
  // The fan queue starts a fresh ring buffer in new buffers.
  fanRingDiscard_ = true;
}

void EngineDD9::ReleaseSharedDynamicBuffers() {
  for (int i = 0; i < 4; i++) {
    sharedVertexBuffers_[i].Free();
    sharedIndexBuffers_[i].Free();
  }
  // The remembered bindings must not go on pointing at buffers that may no longer exist.
  boundStream_ = nullptr;
  boundIndices_ = nullptr;
  // Fans pending for the buffers just released are dropped with them.
  fanPending_.Clear();
  fanSourceSet_ = false;
  fanSource_ = FanSource();
  fanRingDiscard_ = true;
}

// ---- Background filling

bool EngineDD9::IsBackgroundFillEnabled() const {
  if (!host_.SceneMicroJobsEnabled() || !host_.FileServerThreaded()) return false;
  return IsExtThreadEnabled(4, processorCount_ >= 4);
}

// Returns once the work queued ahead of the call is finished. With no worker thread nobody would
// ever reach a fence, so the caller drains the queue itself.
void EngineDD9::FlushBackgroundQueue() {
  if (!backgroundQueue_.HasThread()) {
    backgroundQueue_.Drain();
    return;
  }
  platform::Event done(true, false);
  backgroundQueue_.PushFence(&done);
  // The event lives on this stack and the queue holds its address, so the wait has no time limit:
  // returning early would leave the queue a dangling pointer.
  platform::Wait(done, platform::INFINITE);
}

namespace {

// Runs an op now or queues it; the data object in both cases.
template <class Op, class Data>
Ref<Data> RunOrQueue(EngineDD9& engine, Op* op, bool background, int threadedMode) {
  Ref<Data> result;
  if (!background) {
    op->Prepare(result, false);
    delete op;
    return result;
  }
  // Prepare has to set the result before the push, because afterwards the op belongs to the queue
  // and may already be running or gone.
  op->Prepare(result, true);
  BackgroundQueue& queue = engine.GetBackgroundQueue();
  queue.PushOp(op);
  // In mode 1 the caller drains the queue at once, so the op doesn't wait for a worker.
  if (threadedMode == 1) queue.Drain();
  return result;
}

}  // namespace

Ref<VertexStaticData9> EngineDD9::CreateShapeVertices(const Shape& level, VertexBufferD3D9* buffer, VertexDecl kind,
                                                      bool staticPlacement, bool dynamic, int instances) {
  const int mode = host_.ThreadedRenderingSetting();
  // Queueing needs someone to empty the queue: either a worker thread or mode 1, where RunOrQueue
  // drains it. Otherwise the op runs directly.
  const bool background = IsBackgroundFillEnabled() && (backgroundQueue_.HasThread() || mode == 1);
  auto* op = new AddShapeOp(*this, level, buffer, kind, staticPlacement, dynamic, instances);
  return RunOrQueue<AddShapeOp, VertexStaticData9>(*this, op, background, mode);
}

Ref<VertexStaticData9> EngineDD9::CreateSpriteVertices(bool staticPlacement, bool dynamic, int instances) {
  // Dynamic geometry gets no static data, so callers must accept null.
  if (dynamic) return nullptr;
  const int mode = host_.ThreadedRenderingSetting();
  const bool background = IsBackgroundFillEnabled() && (backgroundQueue_.HasThread() || mode == 1);
  auto* op = new AddShapeSpriteInstancedOp(*this, staticPlacement, instances);
  return RunOrQueue<AddShapeSpriteInstancedOp, VertexStaticData9>(*this, op, background, mode);
}

Ref<VertexStaticData9> EngineDD9::CreatePointVertices(const Shape& level, bool staticPlacement, bool dynamic) {
  if (dynamic) return nullptr;
  const int mode = host_.ThreadedRenderingSetting();
  const bool background = IsBackgroundFillEnabled() && (backgroundQueue_.HasThread() || mode == 1);
  auto* op = new AddShapePointOp(*this, level, staticPlacement);
  return RunOrQueue<AddShapePointOp, VertexStaticData9>(*this, op, background, mode);
}

Ref<IndexStaticData9> EngineDD9::CreateShapeIndices(AddShapeIndicesOp::Kind kind, const Shape& level, bool dynamic,
                                                    int instances, int vertexCount) {
  const int mode = host_.ThreadedRenderingSetting();
  const bool background = IsBackgroundFillEnabled() && (backgroundQueue_.HasThread() || mode == 1);
  // Unlike for sprites and points, a dynamic request is not turned away here but passed on to the
  // op.
  auto* op = new AddShapeIndicesOp(*this, kind, level, dynamic, instances, vertexCount);
  return RunOrQueue<AddShapeIndicesOp, IndexStaticData9>(*this, op, background, mode);
}

// ---- Binding

void EngineDD9::SetUVRange(int context, const float scale[2][2], const float offset[2][2]) {
  if (context < 0) {
    const float values[8] = {scale[0][0], scale[0][1], offset[0][0], offset[0][1],
                             scale[1][0], scale[1][1], offset[1][0], offset[1][1]};
    std::copy(values, values + 8, uvRange_);
  }
  // The shaders read the packed coordinates raw (-32767..32767): the decode maps that span onto
  // the buffer's range and is folded into the texture-generation rows, so a new decode sends
  // them again. Each context keeps its own: a drawing job's context binds its own buffers.
  DrawContext& c = Context(context);
  for (int set = 0; set < 2; set++) {
    // Worked example: a range from 0 to 2 has scale 2 and offset 0, so the factor is 2 / 65534 and
    // the bias is 1. Raw -32767 then decodes to 0, raw 0 to 1 and raw 32767 to 2.
    const float decode[4] = {scale[set][0] / 65534.0f, scale[set][1] / 65534.0f,
                             offset[set][0] + scale[set][0] * 0.5f, offset[set][1] + scale[set][1] * 0.5f};
    // An unchanged decode leaves texGenDirty alone, so binding buffers with equal ranges doesn't
    // cause the rows to be sent again.
    if (!std::equal(decode, decode + 4, c.uvDecode[set])) {
      std::copy(decode, decode + 4, c.uvDecode[set]);
      c.texGenDirty = 1;
    }
  }
}

void EngineDD9::BindVertexBuffer(VertexBufferD3D9& buffer, const Shape& level, const AnimationContext* animation,
                                 int context) {
  if (buffer.IsDynamic()) {
    // The dynamic arrays are shared engine members, so only the main context, given as a negative
    // number, rebuilds them. Other contexts bind nothing for a dynamic buffer.
    if (context < 0) BuildDynamicGeometry(level, animation);
    return;
  }
  {
    float scale[2][2], offset[2][2];
    for (int set = 0; set < 2; set++) {
      for (int c = 0; c < 2; c++) {
        const float s = buffer.maxUV[set][c] - buffer.minUV[set][c];
        // Coordinates that are all equal, say minimum and maximum both 0.25, give a span of 0; the
        // floor keeps the scale above zero.
        scale[set][c] = s > 1e-6f ? s : 1e-6f;
        offset[set][c] = buffer.minUV[set][c];
      }
    }
    SetUVRange(context, scale, offset);
  }
  // The stamp lies two frames ahead: data bound in render frame 100 is marked in use for 102.
  const int inUse = GEntityServices().RenderFrame() + 2;
  if (VertexStaticData9* v = buffer.Vertices()) {
    v->SetInUseFrame(inUse);
    SetStreamSourceCached(context, v->Handle(), static_cast<uint32_t>(v->Stride()));
  }
  if (IndexStaticData9* i = buffer.Indices()) {
    i->SetInUseFrame(inUse);
    SetIndicesCached(context, i->Handle());
  }
}

// Builds an unindexed triangle list in dynamicTriangles_, from animated positions where they are
// usable and the level's own otherwise. A level without data gives n = 0, so the vertex loop never
// reads through the null pointer.
void EngineDD9::BuildDynamicGeometry(const Shape& level, const AnimationContext* animation) {
  const VertexTableData* d = level.GetData();
  const int n = d ? level.NVertices() : 0;
  float scale[2][2], offset[2][2];
  const UVSet* first = d ? &d->uv[0] : nullptr;
  for (int set = 0; set < 2; set++) {
    // Both sets take their range from uv[0], the one set whose coordinates are written to the
    // vertices below.
    const float su = first ? first->MaxU() - first->MinU() : 1.0f;
    const float sv = first ? first->MaxV() - first->MinV() : 1.0f;
    scale[set][0] = su > 1e-6f ? su : 1e-6f;
    scale[set][1] = sv > 1e-6f ? sv : 1e-6f;
    offset[set][0] = first ? first->MinU() : 0.0f;
    offset[set][1] = first ? first->MinV() : 0.0f;
  }
  SetUVRange(-1, scale, offset);
  dynamicVertices_.Resize(n);
  // Animated positions are used only if they cover all n vertices, so a short array is never read
  // past its end or mixed with the level's own. Animated normals further require that the
  // positions are in use.
  const bool animated = animation && animation->IsActive() && animation->Positions().Size() >= n;
  const bool turned = animated && animation->HasNormals() && animation->Normals().Size() >= n;
  for (int i = 0; i < n; i++) {
    SVertex9& v = dynamicVertices_[i];
    const Vector3 p = animated ? animation->Positions()[i] : (i < d->positions.Size() ? d->positions[i] : Vector3());
    v.pos[0] = p.x;
    v.pos[1] = p.y;
    v.pos[2] = p.z;
    v.normal = PackVectorColor(turned ? animation->Normals()[i] : i < d->normals.Size() ? d->normals[i] : PackedNormal());
    // A vertex without a coordinate gets raw 0, which decodes to the middle of the range, not to
    // its minimum.
    v.uv0 = i < d->uv[0].Size() ? d->uv[0].GetPacked(i).Raw() : 0u;
  }
  // Cleared before the test for faces, so a level without any leaves no triangles from the
  // previous build.
  dynamicTriangles_.Clear();
  const FaceData* faces = level.GetFaces();
  if (!faces) return;
  int previousEnd = 0;
  for (const ShapeSection& s : level.Sections()) {
    // A section that starts before the last accepted one ended is skipped, so shared faces aren't
    // added twice. With sections 0-40, 0-40 and 40-90, the second is dropped and the third is
    // kept.
    if (s.beg < previousEnd) continue;
    previousEnd = s.end;
    for (int offset = s.beg; offset < s.end;) {
      int next = -1;
      // The call also sets next, so a face with no indices to draw is passed over while the walk
      // goes on.
      if (FaceIndexCount(*faces, offset, n, next) > 0) {
        const int c = faces->VertexCount(offset);
        // Splits the face into a fan around its first vertex: a quad 0, 1, 2, 3 gives 0-1-2 and
        // 0-2-3. Fewer than three vertices give nothing.
        for (int m = 2; m < c; m++) {
          dynamicTriangles_.Add(dynamicVertices_[faces->Vertex(offset, 0)]);
          dynamicTriangles_.Add(dynamicVertices_[faces->Vertex(offset, m - 1)]);
          dynamicTriangles_.Add(dynamicVertices_[faces->Vertex(offset, m)]);
        }
      }
      // A next still at -1 means there is no face to step to; without this stop the offset would
      // become negative.
      if (next < 0) break;
      offset = next;
    }
  }
}
