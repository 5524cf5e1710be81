/*
 * Creates, locks and accounts for device vertex and index buffers and hands them between threads
 * through waitable handles. A data object begins with a pending handle; its CreateBuffer makes the
 * device buffer, and either SetBuffer swaps in a ready handle or Complete fills the pending one
 * and wakes its readers. Creation and locking retry as long as the engine reports that it released
 * memory, then log and return null. What the data constructors add to the engine's memory totals,
 * their destructors take off again.
 */
#include "d3d9/vertex_buffer.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/event_pool.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/format_names.hpp"

namespace gpu = platform::gpu;

EventPool& VertexEventPool() {
  static EventPool pool;
  return pool;
}

EventPool& IndexEventPool() {
  static EventPool pool;
  return pool;
}

// ---- DeferredBuffer

template <class T>
DeferredBuffer<T>::DeferredBuffer(EventPool& pool) : pool_(&pool) {
  event_ = pool.Get();
  if (!event_) {
    ErrorMessage("%s", "Win32 Error: Cannot create MT object.");
    // With no event to wait on, the handle is ready at once with a null buffer, so Get returns
    // null instead of waiting on a null event.
    state_.store(kReady, std::memory_order_release);
  }
}

template <class T>
DeferredBuffer<T>::DeferredBuffer(T* buffer) : state_(kReady) {
  if (buffer) buffer->AddRef();
  buffer_.store(buffer, std::memory_order_release);
}

template <class T>
DeferredBuffer<T>::~DeferredBuffer() {
  if (event_ && pool_) pool_->Put(event_);
  event_ = nullptr;
  if (T* b = buffer_.exchange(nullptr)) b->Release();
}

template <class T>
void DeferredBuffer<T>::ReturnEvent() {
  platform::Event* event = event_;
  event_ = nullptr;
  if (event && pool_) pool_->Put(event);
}

template <class T>
void DeferredBuffer<T>::Set(T* buffer) {
  // The new reference is taken before the old one is dropped, so setting the same buffer again
  // cannot destroy it. The buffer is stored before the event is signalled, so a woken reader finds
  // it.
  if (buffer) buffer->AddRef();
  if (T* old = buffer_.exchange(buffer, std::memory_order_acq_rel)) old->Release();
  uint32_t state = state_.load(std::memory_order_acquire);
  if (state & kReady) return;
  if (event_) event_->Set();
  // Claims the ready state; with no reader waiting the setter gives the event back, else the
  // last reader to leave does.
  while (!state_.compare_exchange_weak(state, state | kReady, std::memory_order_acq_rel)) {
  }
  // `state` holds the value the exchange replaced. With two readers it was 2 and becomes
  // 0x80000002; as they leave it falls to 0x80000000, and the second of them returns the event in
  // Get.
  if (state == 0) ReturnEvent();
}

template <class T>
T* DeferredBuffer<T>::Get() {
  uint32_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    if (state & kReady) return buffer_.load(std::memory_order_acquire);
    // Registers as a waiter while still pending: the event stays out of the pool meanwhile.
    if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel)) break;
  }
  platform::Wait(*event_, platform::INFINITE);
  const uint32_t left = state_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // A reader can leave between the signal and the ready bit; it then sees 0 here, not kReady, and
  // Set returns the event.
  if (left == kReady) ReturnEvent();
  return buffer_.load(std::memory_order_acquire);
}

// The member bodies are in this source file, so only the types instantiated here can be linked
// elsewhere.
template class DeferredBuffer<gpu::VertexBuffer>;
template class DeferredBuffer<gpu::IndexBuffer>;

// ---- Vertex and index data

VertexStaticData9::VertexStaticData9(EngineDD9& engine, int count, int stride, bool staticPlacement)
    : engine_(engine),
      count_(count),
      stride_(stride),
      dynamicUsage_(!staticPlacement && !engine.AmpleLocalVideoMemory()),
      handle_(new DeferredVertexBuffer(VertexEventPool())) {
  // Widened before multiplying so that large counts do not overflow. The destructor passes the
  // same product negated with the same usage flag, so the totals balance.
  if (count_ > 0) engine_.AccountVertexMemory(int64_t(count_) * stride_, dynamicUsage_);
}

VertexStaticData9::~VertexStaticData9() {
  if (count_ > 0) engine_.AccountVertexMemory(-int64_t(count_) * stride_, dynamicUsage_);
}

// Ready is final for a handle, so a refill needs a new one; readers holding a reference to the old
// handle keep it.
void VertexStaticData9::SetPending() { handle_ = new DeferredVertexBuffer(VertexEventPool()); }

void VertexStaticData9::SetBuffer(gpu::VertexBuffer* buffer) { handle_ = new DeferredVertexBuffer(buffer); }

gpu::VertexBuffer* VertexStaticData9::CreateBuffer() {
  if (count_ <= 0 || stride_ <= 0) return nullptr;
  const int64_t size64 = int64_t(count_) * stride_;
  if (size64 > 0x7FFFFFFF) return nullptr;
  const int size = static_cast<int>(size64);
  gpu::Device* device = engine_.GetDevice();
  if (!device) return nullptr;
  engine_.ReserveVideoMemory(size, 3);
  const uint32_t usage = dynamicUsage_ ? (gpu::D3DUSAGE_DYNAMIC | gpu::D3DUSAGE_WRITEONLY) : gpu::D3DUSAGE_WRITEONLY;
  for (;;) {
    gpu::VertexBuffer* buffer = nullptr;
    const gpu::Result r = device->CreateVertexBuffer(size, usage, 0, gpu::D3DPOOL_DEFAULT, &buffer, nullptr);
    if (gpu::Succeeded(r) && buffer) return buffer;
    int released = 0;
    if (r == gpu::D3DERR_OUTOFVIDEOMEMORY) released = engine_.ReserveVideoMemory(std::max(size, 4096), 0);
    else if (r == gpu::E_OUTOFMEMORY) released = engine_.FreeMemory(size);
    // A repeat needs memory to have been released, so the loop ends once the engine has nothing
    // left to give.
    if (released > 0 || engine_.FreeMemory(size) > 0) continue;
    ReportMessage("Error during v-buffer creation: error %x", static_cast<uint32_t>(r));
    engine_.NoteBufferFailure();
    engine_.ReportVideoMemory();
    return nullptr;
  }
}

IndexStaticData9::IndexStaticData9(EngineDD9& engine, int count)
    : engine_(engine), handle_(new DeferredIndexBuffer(IndexEventPool())), count_(count) {
  engine_.AccountIndexMemory(2 * int64_t(count_));
}

IndexStaticData9::~IndexStaticData9() { engine_.AccountIndexMemory(-2 * int64_t(count_)); }

void IndexStaticData9::SetPending() { handle_ = new DeferredIndexBuffer(IndexEventPool()); }

void IndexStaticData9::SetBuffer(gpu::IndexBuffer* buffer) { handle_ = new DeferredIndexBuffer(buffer); }

gpu::IndexBuffer* IndexStaticData9::CreateBuffer() {
  // The upper limit keeps 2 x count_ at 0x7FFFFFFE or less, within an int.
  if (count_ <= 0 || count_ > 0x3FFFFFFF) return nullptr;
  const int size = 2 * count_;
  gpu::Device* device = engine_.GetDevice();
  if (!device) return nullptr;
  for (;;) {
    gpu::IndexBuffer* buffer = nullptr;
    const gpu::Result r =
        device->CreateIndexBuffer(size, gpu::D3DUSAGE_WRITEONLY, gpu::D3DFMT_INDEX16, gpu::D3DPOOL_DEFAULT, &buffer, nullptr);
    if (gpu::Succeeded(r) && buffer) return buffer;
    int released = 0;
    if (r == gpu::D3DERR_OUTOFVIDEOMEMORY) released = engine_.ReserveVideoMemory(std::max(size, 4096), 0);
    else if (r == gpu::E_OUTOFMEMORY) released = engine_.FreeMemory(size);
    if (released > 0 || engine_.FreeMemory(size) > 0) continue;
    ReportMessage("Error during i-buffer creation: error %x", static_cast<uint32_t>(r));
    engine_.NoteBufferFailure();
    engine_.ReportVideoMemory();
    return nullptr;
  }
}

namespace {

template <class Buffer>
void* LockBuffer(EngineDD9& engine, Buffer* buffer, int bytes, const char* format) {
  if (!buffer || bytes <= 0) return nullptr;
  for (;;) {
    void* data = nullptr;
    const gpu::Result r = buffer->Lock(0, static_cast<uint32_t>(bytes), &data, 0);
    if (gpu::Succeeded(r) && data) return data;
    // A lock that succeeded without a pointer still has to be undone before the next try.
    if (gpu::Succeeded(r)) buffer->Unlock();
    if (engine.FreeMemory(1048576) > 0) continue;
    LogMessage(format, static_cast<uint32_t>(r), ResultName(r));
    engine.ReportVideoMemory();
    return nullptr;
  }
}

}  // namespace

void* LockVertexBuffer(EngineDD9& engine, gpu::VertexBuffer* buffer, int bytes) {
  return LockBuffer(engine, buffer, bytes, "VB Lock failed, %x,%s");
}

void* LockIndexBuffer(EngineDD9& engine, gpu::IndexBuffer* buffer, int bytes) {
  return LockBuffer(engine, buffer, bytes, "IB Lock failed, %x:%s");
}

// ---- VertexBufferD3D9

VertexBufferD3D9::VertexBufferD3D9(EngineDD9& engine) : engine_(engine) {
  // Maximum below minimum marks an empty range until AddShapeOp's constructor writes one.
  for (int set = 0; set < 2; set++) {
    maxUV[set][0] = maxUV[set][1] = -1000000.0f;
    minUV[set][0] = minUV[set][1] = 1000000.0f;
  }
}

VertexBufferD3D9::~VertexBufferD3D9() {
  // One hold of the lock covers both the release of the data and the removal from the cache, so no
  // other holder of the lock finds a half-released buffer there.
  engine_.LockDevice();
  vertices_.Free();
  indices_.Free();
  engine_.VertexBufferCacheRemove(this);
  owner_ = nullptr;
  engine_.UnlockDevice();
}

int VertexBufferD3D9::GetCachedSize() const {
  int64_t size = 0;
  if (vertices_) size += int64_t(vertices_->Count()) * vertices_->Stride();
  if (indices_) size += 2 * int64_t(indices_->Count());
  // 1000 vertices of 32 bytes with 3000 indices give 32000 + 6000 = 38000; larger sums stop at the
  // int maximum.
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

void VertexBufferD3D9::BindForDrawing(int context, const AnimationContext* animation, const Shape& level) {
  engine_.BindVertexBuffer(*this, level, animation, context);
}

void VertexBufferD3D9::UpdateCachedSize() { engine_.VertexBufferCacheResize(this, GetCachedSize()); }
