#pragma once

// Vertex and index buffers of model levels.
//
// - DeferredBuffer<T>: a counted handle of one device buffer that another thread may fill
//   later. Pending until Set, ready for good afterwards; a reader that needs the buffer waits
//   on the handle's manual-reset event (from one of two event pools, vertex and index). The
//   waiter count and the ready bit share one atomic word, so a reader registers and the
//   setter claims the ready state in one step each: the event goes back to its pool only when
//   the handle is ready and no reader still waits on it (the last one out returns it).
// - VertexStaticData9 / IndexStaticData9: the vertex (index) data of a buffer: its size, the
//   frame until which the device may read it, and its DeferredBuffer. Their memory is
//   accounted with the engine (EngineDD9::AccountVertexMemory, AccountIndexMemory).
// - VertexBufferD3D9: what a shape level holds (Shape's vertex buffer reference): the vertex
//   and index data, the index range of every section per instance batch and the UV ranges
//   the shaders decode the 16-bit coordinates with. The engine-wide cache holds it through
//   its VertexBufferD3D9LRUItem base (engdd9.hpp: VertexBufferCache).
//
// Threads: the main thread creates, refreshes and evicts buffers under the engine's device
// lock; the background filling thread creates and fills device buffers and completes the
// handles; counts are atomic.

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/memory/frame_store_list.hpp"
#include "d3d9/vertex_formats.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/slist.hpp"

class AnimationContext;
class EngineDD9;
class EventPool;
class Shape;
namespace platform {
class Event;
}

// The event pools of the vertex and the index handles (static; their events close at exit).
EventPool& VertexEventPool();
EventPool& IndexEventPool();

template <class T>
class DeferredBuffer : public RefCount {
public:
  static constexpr uint32_t kReady = 0x80000000u;

  // Pending: an event from the pool (fatal "Win32 Error: Cannot create MT object." when none
  // can be had).
  explicit DeferredBuffer(EventPool& pool);
  // Ready, holding a buffer (a reference is taken; null allowed).
  explicit DeferredBuffer(T* buffer);
  ~DeferredBuffer() override;

  // Stores the buffer (null allowed) and makes the handle ready; once only.
  void Set(T* buffer);
  // The buffer; waits while the handle is pending. Null for a handle completed without one.
  T* Get();
  // The buffer without waiting (null while pending).
  T* Peek() const { return IsReady() ? buffer_.load(std::memory_order_acquire) : nullptr; }
  bool IsReady() const { return (state_.load(std::memory_order_acquire) & kReady) != 0; }

private:
  // Returns the event to its pool once nobody can wait on it any more.
  void ReturnEvent();

  std::atomic<T*> buffer_{nullptr};
  EventPool* pool_ = nullptr;
  platform::Event* event_ = nullptr;
  // Ready bit 0x80000000 and the number of readers waiting.
  std::atomic<uint32_t> state_{0};
};

using DeferredVertexBuffer = DeferredBuffer<platform::gpu::VertexBuffer>;
using DeferredIndexBuffer = DeferredBuffer<platform::gpu::IndexBuffer>;

class VertexStaticData9 : public RefCount {
public:
  // The memory is accounted with the engine when count > 0; a fresh pending handle.
  VertexStaticData9(EngineDD9& engine, int count, int stride, bool staticPlacement);
  ~VertexStaticData9() override;

  int Count() const { return count_; }
  int Stride() const { return stride_; }
  bool DynamicUsage() const { return dynamicUsage_; }
  // Drawing jobs of several threads mark the same data.
  int InUseFrame() const { return inUseFrame_.load(std::memory_order_relaxed); }
  void SetInUseFrame(int frame) { inUseFrame_.store(frame, std::memory_order_relaxed); }
  DeferredVertexBuffer* Handle() const { return handle_.GetRef(); }

  // A new device buffer of count x stride bytes (after retries that make room), or null.
  platform::gpu::VertexBuffer* CreateBuffer();
  void SetPending();
  void SetBuffer(platform::gpu::VertexBuffer* buffer);
  void Complete(platform::gpu::VertexBuffer* buffer) { handle_->Set(buffer); }
  EngineDD9& Engine() const { return engine_; }

private:
  EngineDD9& engine_;
  int32_t count_;
  int32_t stride_;
  std::atomic<int32_t> inUseFrame_{0};
  bool dynamicUsage_;
  Ref<DeferredVertexBuffer> handle_;
};

class IndexStaticData9 : public RefCount {
public:
  IndexStaticData9(EngineDD9& engine, int count);
  ~IndexStaticData9() override;

  int Count() const { return count_; }
  // Drawing jobs of several threads mark the same data.
  int InUseFrame() const { return inUseFrame_.load(std::memory_order_relaxed); }
  void SetInUseFrame(int frame) { inUseFrame_.store(frame, std::memory_order_relaxed); }
  DeferredIndexBuffer* Handle() const { return handle_.GetRef(); }

  platform::gpu::IndexBuffer* CreateBuffer();
  void SetPending();
  void SetBuffer(platform::gpu::IndexBuffer* buffer);
  void Complete(platform::gpu::IndexBuffer* buffer) { handle_->Set(buffer); }
  EngineDD9& Engine() const { return engine_; }

private:
  EngineDD9& engine_;
  Ref<DeferredIndexBuffer> handle_;
  int32_t count_;
  std::atomic<int32_t> inUseFrame_{0};
};

// A write pointer to the whole buffer after retries that free memory, or null (logged).
void* LockVertexBuffer(EngineDD9& engine, platform::gpu::VertexBuffer* buffer, int bytes);
void* LockIndexBuffer(EngineDD9& engine, platform::gpu::IndexBuffer* buffer, int bytes);

// The index range of one section of one instance batch.
struct SectionRange {
  int32_t beg = 0;     // first index
  int32_t end = 0;     // one past the last index
  int32_t minVertex = 0;
  int32_t maxVertex = 0;  // highest vertex referenced plus one
};

// The part of a buffer the engine's cache holds: the cache node with its size and frame.
class VertexBufferD3D9LRUItem : public LinkBidirWithFrameStore {
public:
  VertexBufferD3D9LRUItem() = default;
  VertexBufferD3D9LRUItem(const VertexBufferD3D9LRUItem&) = delete;
  VertexBufferD3D9LRUItem& operator=(const VertexBufferD3D9LRUItem&) = delete;
  virtual ~VertexBufferD3D9LRUItem() = default;
  // Vertex count x stride plus 2 x index count (a missing part counts 0).
  virtual int GetCachedSize() const = 0;
};

class VertexBufferD3D9 : public RefCount, public VertexBufferD3D9LRUItem {
public:
  explicit VertexBufferD3D9(EngineDD9& engine);
  // Under the device lock: the data released and the buffer out of the cache.
  ~VertexBufferD3D9() override;

  int GetCachedSize() const override;
  double GetMemoryUsed() const override { return static_cast<double>(GetExtraMemory()); }
  int GetExtraMemory() const { return 0; }
  bool IsStatic() const { return !dynamic_; }
  bool IsDynamic() const { return dynamic_; }
  void SetDynamic(bool dynamic) { dynamic_ = dynamic; }
  void DetachShape() { owner_ = nullptr; }
  void ReleaseIndexData() { indices_.Free(); }
  // Recomputes the cached size and brings the cache's totals along (device lock).
  void UpdateCachedSize();

  // Before the level's sections are drawn (main context): a dynamic buffer builds its
  // triangle list on the processor, a static one binds its stream, indices and UV ranges.
  void BindForDrawing(int context, const AnimationContext* animation, const Shape& level);
  // Builds the buffer from the level (vertex_buffer_init.cpp): false when it is not usable.
  bool Init(EngineDD9& engine, Shape& level, int type, bool staticPlacement);

  Shape* Owner() const { return owner_; }
  void SetOwner(Shape* owner) { owner_ = owner; }
  VertexStaticData9* Vertices() const { return vertices_.GetRef(); }
  IndexStaticData9* Indices() const { return indices_.GetRef(); }
  void SetVertices(VertexStaticData9* data) { vertices_ = data; }
  void SetIndices(IndexStaticData9* data) { indices_ = data; }
  const AutoArray<SectionRange>& Ranges() const { return ranges_; }
  // Instances of one batch (sections x instances ranges).
  int Instances() const { return instances_; }
  // The level's vertex declaration kind; the draw picks its plain, skinned or instanced
  // declaration.
  VertexDecl Kind() const { return kind_; }
  void SetKind(VertexDecl kind) { kind_ = kind; }

  // The UV ranges of both sets: [set][0 u, 1 v].
  float maxUV[2][2];
  float minUV[2][2];

  // The refresh queue's entry (engdd9.hpp) and whether the buffer is in it.
  struct alignas(16) QueueEntry {
    platform::SListEntry link{nullptr};
    VertexBufferD3D9* buffer = nullptr;
  };
  QueueEntry queueEntry;
  std::atomic<int32_t> queued{0};
  // The frame of the last refresh (0x80000000 never).
  uint32_t refreshFrame = 0x80000000u;

private:
  friend class VertexBufferInitTestAccess;

  EngineDD9& engine_;
  Shape* owner_ = nullptr;
  bool dynamic_ = false;
  int instances_ = 1;
  VertexDecl kind_ = VDBasic;
  AutoArray<SectionRange> ranges_;
  Ref<VertexStaticData9> vertices_;
  Ref<IndexStaticData9> indices_;
};
