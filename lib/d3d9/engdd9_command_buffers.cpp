// Command buffers: the ring of recorded slots, the engine's command-buffer methods, the
// recorded device calls and their replay, the "Render" thread, main-thread tasks and the
// deferred releases of what the replays gave up.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engdd9_command_ring.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "d3d9/render_thread.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "platform/gpu/device.hpp"
#include "platform/gpu/gl_device.hpp"
#include "render_base/engine_stored_refs.hpp"

namespace gpu = platform::gpu;

namespace {

// Records Direct3D 9 calls into per-context word streams, copies finished streams into the slots
// of a ring, and replays those slots in order on the device. While a context does not record, its
// calls go straight to the device. The main context publishes through FlushRecording; job contexts
// fill slots that StartCommandBuffers reserves and EndCommandBuffers publishes as one batch.
// References held by recorded commands pass to the replay, which hands device objects to
// deferredReleases_. When a separate thread replays, deviceOwner_ tracks who holds the device's
// context, and StopRecording drains the ring before the main thread draws directly again.
constexpr int32_t kNoJob = 0x7FFFFFFF;

// The slot takes a copy of the context's recording: arena memory, or heap memory for a
// recording kept for reuse (its copies release it later than the arena's order would).
void FillSlot(RenderCBToPlay& slot, CommandArena& arena, const DrawContext& c, int passIndex, bool keep) {
  const uint32_t bytes = static_cast<uint32_t>(c.commandBuffer.Size());
  uint8_t* data = nullptr;
  if (bytes > 0) {
    data = keep ? static_cast<uint8_t*>(std::malloc(bytes)) : arena.Allocate(bytes);
    // A byte copy carries the pointers inside the words along, so the references they stand for
    // now belong to the slot. That is why callers detach the stream after this instead of clearing
    // it.
    if (data) std::memcpy(data, c.commandBuffer.Words(), bytes);
  }
  slot.data = data;
  // The length is in bytes. An empty recording or a failed allocation gives null data and length
  // 0, and ReplayWords returns at once for such a slot.
  slot.length = data ? static_cast<int32_t>(bytes) : 0;
  // Filling a slot counts no arena bytes. FlushRecording stores the total taken since the last
  // mark in its own slot, which also covers what the job slots before it allocated.
  slot.arenaBytes = 0;
  slot.passIndex = passIndex;
  slot.keep = keep ? 1 : 0;
  slot.segments.Copy(c.segments.Data(), c.segments.Size());
}

// A pointer takes two words of the stream whatever its native size. Returning the buffer lets a
// call write the pointer and pass its words in one expression.
const uint32_t* PointerWords(const void* p, uint32_t out[2]) {
  DrawCommandStream::WritePointer(out, p);
  return out;
}

}  // namespace

// ---- The context cache

void DrawContext::CopyCacheFrom(const DrawContext& o) {
  std::memcpy(vsConstF, o.vsConstF, sizeof vsConstF);
  std::memcpy(vsConstI, o.vsConstI, sizeof vsConstI);
  std::memcpy(psConstF, o.psConstF, sizeof psConstF);
  std::memcpy(psConstI, o.psConstI, sizeof psConstI);
  std::memcpy(vsConstB, o.vsConstB, sizeof vsConstB);
  for (int i = 0; i < kSamplers; ++i) samplerStates[i] = o.samplerStates[i];
  for (int i = 0; i < 3; ++i) renderStates[i] = o.renderStates[i];
  // The textures are counted references, so they are copied element by element; a memcpy like the
  // ones above would leave the counts wrong.
  std::copy(o.textures, o.textures + kStages, textures);
  declaration = o.declaration;
  vertexShader = o.vertexShader;
  pixelShader = o.pixelShader;
  std::memcpy(textureColorMax, o.textureColorMax, sizeof textureColorMax);
  std::memcpy(textureColorRatio, o.textureColorRatio, sizeof textureColorRatio);
  // Derived state is not taken over: marking it invalid here makes the copying context work it out
  // again for itself.
  lastSectionValid = false;
  texGenDirty = 1;
  // The source's handles gain their references before this context drops its own. If both hold the
  // same handle, dropping first could release the last reference to it.
  if (o.streamHandle) o.streamHandle->AddRef();
  if (o.indexHandle) o.indexHandle->AddRef();
  DropBufferHandles();
  streamHandle = o.streamHandle;
  streamStride = o.streamStride;
  indexHandle = o.indexHandle;
}

// ---- Recorded device calls

void EngineDD9::DrawIndexedCmd(int context, uint32_t type, int32_t baseVertex, uint32_t minVertex, uint32_t vertices,
                               uint32_t startIndex, uint32_t primitives) {
  if (!RecordsCommands(context)) {
    if (device_) device_->DrawIndexedPrimitive(type, baseVertex, minVertex, vertices, startIndex, primitives);
    return;
  }
  // The signed base vertex travels as its bit pattern and the replay casts it back: -4 is stored
  // as 0xFFFFFFFC and read as -4.
  const uint32_t w[6] = {type, static_cast<uint32_t>(baseVertex), minVertex, vertices, startIndex, primitives};
  Context(context).commandBuffer.Write(draw_ops::kDrawIndexed, w, 6);
}

void EngineDD9::DrawCmd(int context, uint32_t type, uint32_t startVertex, uint32_t primitives) {
  if (!RecordsCommands(context)) {
    if (device_) device_->DrawPrimitive(type, startVertex, primitives);
    return;
  }
  const uint32_t w[3] = {type, startVertex, primitives};
  Context(context).commandBuffer.Write(draw_ops::kDraw, w, 3);
}

void EngineDD9::DrawUPCmd(int context, uint32_t type, uint32_t primitives, const void* vertices, uint32_t stride) {
  if (!RecordsCommands(context)) {
    if (device_) device_->DrawPrimitiveUP(type, primitives, vertices, stride);
    // The device unbinds stream 0 and the index buffer after a draw from memory: the caches
    // follow it.
    boundStream_ = nullptr;
    boundIndices_ = nullptr;
    replayStreamBound_ = false;
    replayIndicesBound_ = false;
    Context(context).DropBufferHandles();
    return;
  }
  // Triangle lists and fans; the vertex stride is a whole number of words.
  const uint32_t count = type == gpu::D3DPT_TRIANGLELIST ? primitives * 3 : primitives + 2;
  // The vertices themselves go into the stream, so the caller's memory may be reused right after
  // the call. Two primitives with a stride of 20 take 6 vertices and 120 bytes as a list, or 4
  // vertices and 80 bytes as a fan.
  const uint32_t bytes = count * (stride & ~3u);
  const uint32_t head[4] = {type, primitives, stride & ~3u, bytes};
  DrawContext& c = Context(context);
  c.commandBuffer.WriteWithData(draw_ops::kDrawUP, head, 4, vertices, static_cast<int>(bytes));
  // Its replay leaves stream 0 and the index buffer unbound: the next buffer draw records
  // both again.
  c.DropBufferHandles();
}

void EngineDD9::SetStreamSourceCached(int context, DeferredVertexBuffer* handle, uint32_t stride) {
  if (!RecordsCommands(context)) {
    // Direct calls compare the real buffer, not the handle, because the device is bound to what
    // Get returns at this moment.
    gpu::VertexBuffer* vb = handle ? handle->Get() : nullptr;
    if (!device_ || (vb == boundStream_ && stride == boundStride_)) return;
    device_->SetStreamSource(0, vb, 0, stride);
    boundStream_ = vb;
    boundStride_ = stride;
    // The replay's flag follows direct bindings as well, so a recording that starts afterwards
    // begins with the right idea of what is bound.
    replayStreamBound_ = vb != nullptr;
    return;
  }
  DrawContext& c = Context(context);
  // A repeated binding records nothing. This relies on the cache matching what the earlier
  // commands will have bound at replay, so whatever disturbs that must drop the handles or forget
  // the cache.
  if (c.streamHandle == handle && c.streamStride == stride) return;
  // The new handle is retained before the old one is released, since with only the stride changed
  // both are the same handle.
  if (handle) handle->AddRef();
  if (c.streamHandle) c.streamHandle->Release();
  c.streamHandle = handle;
  c.streamStride = stride;
  // Word layout: stream number 0, two pointer words, byte offset 0, then the stride. The replay
  // reads the same positions.
  uint32_t w[5] = {0, 0, 0, 0, stride};
  DrawCommandStream::WritePointer(&w[1], handle);
  // The command holds a reference of its own.
  if (handle) handle->AddRef();
  c.commandBuffer.Write(draw_ops::kStreamSource, w, 5);
}

void EngineDD9::SetIndicesCached(int context, DeferredIndexBuffer* handle) {
  if (!RecordsCommands(context)) {
    gpu::IndexBuffer* ib = handle ? handle->Get() : nullptr;
    if (!device_ || ib == boundIndices_) return;
    device_->SetIndices(ib);
    boundIndices_ = ib;
    replayIndicesBound_ = ib != nullptr;
    return;
  }
  DrawContext& c = Context(context);
  if (c.indexHandle == handle) return;
  if (handle) handle->AddRef();
  if (c.indexHandle) c.indexHandle->Release();
  c.indexHandle = handle;
  uint32_t w[2];
  DrawCommandStream::WritePointer(w, handle);
  // One reference belongs to the context's cache and this second one to the recorded command, so
  // the handle lives until the replay even if the cache moves on.
  if (handle) handle->AddRef();
  c.commandBuffer.Write(draw_ops::kIndices, w, 2);
}

void EngineDD9::SetRenderTargetCmd(int context, uint32_t index, gpu::Surface* surface) {
  if (!RecordsCommands(context)) {
    if (device_) device_->SetRenderTarget(index, surface);
    return;
  }
  uint32_t w[3] = {index, 0, 0};
  // No reference is added for a surface, unlike for buffer handles: whoever records it must keep
  // it alive until the slot has been played.
  DrawCommandStream::WritePointer(&w[1], surface);
  Context(context).commandBuffer.Write(draw_ops::kRenderTarget, w, 3);
}

void EngineDD9::SetDepthStencilCmd(int context, gpu::Surface* surface) {
  if (!RecordsCommands(context)) {
    if (device_) device_->SetDepthStencilSurface(surface);
    return;
  }
  uint32_t w[2];
  Context(context).commandBuffer.Write(draw_ops::kDepthStencil, PointerWords(surface, w), 2);
}

void EngineDD9::SetViewportCmd(int context, const gpu::Viewport& viewport) {
  if (!RecordsCommands(context)) {
    if (device_) device_->SetViewport(&viewport);
    return;
  }
  uint32_t w[6] = {viewport.X, viewport.Y, viewport.Width, viewport.Height, 0, 0};
  // The depth range is stored as raw float bits; a conversion to integer would turn a value such
  // as 0.5 into 0.
  std::memcpy(&w[4], &viewport.MinZ, 4);
  std::memcpy(&w[5], &viewport.MaxZ, 4);
  Context(context).commandBuffer.Write(draw_ops::kViewport, w, 6);
}

void EngineDD9::ClearCmd(int context, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (!RecordsCommands(context)) {
    if (device_) device_->Clear(0, nullptr, flags, colour, z, stencil);
    return;
  }
  // The words follow the device call: rectangle count, a flag for a rectangle, its four edges,
  // flags, colour, depth bits, stencil. The flag stays 0, so the replay passes a null rectangle.
  uint32_t w[10] = {0, 0, 0, 0, 0, 0, flags, colour, 0, stencil};
  std::memcpy(&w[8], &z, 4);
  Context(context).commandBuffer.Write(draw_ops::kClear, w, 10);
}

void EngineDD9::BeginSceneCmd(int context) {
  if (!RecordsCommands(context)) {
    if (device_) device_->BeginScene();
    return;
  }
  Context(context).commandBuffer.Write(draw_ops::kBeginScene, nullptr, 0);
}

void EngineDD9::EndSceneCmd(int context) {
  if (!RecordsCommands(context)) {
    if (device_) device_->EndScene();
    return;
  }
  Context(context).commandBuffer.Write(draw_ops::kEndScene, nullptr, 0);
}

void EngineDD9::StretchRectCmd(int context, gpu::Surface* source, gpu::Surface* destination, uint32_t filter) {
  if (!RecordsCommands(context)) {
    if (device_) device_->StretchRect(source, nullptr, destination, nullptr, filter);
    return;
  }
  // Each surface takes seven words: two for the pointer, one flag and four edges. The flags at
  // words 2 and 9 stay 0, so the replay passes null rectangles for both surfaces, and word 14
  // holds the filter.
  uint32_t w[15] = {};
  DrawCommandStream::WritePointer(&w[0], source);
  DrawCommandStream::WritePointer(&w[7], destination);
  w[14] = filter;
  Context(context).commandBuffer.Write(draw_ops::kStretchRect, w, 15);
}

// ---- Replay

void EngineDD9::ReplayWords(const uint32_t* w, int total, const AutoArray<uint32_t>* segments, int passIndex,
                            bool releasing) {
  gpu::Device* device = device_.Get();
  if (!device || !w) return;
  // Pass 0 gives bit value 1, pass 1 gives 2, pass 2 gives 4. A negative index sets all bits, so a
  // segment is left out only when its mask is zero.
  const uint32_t passBits = passIndex < 0 ? 0xFFFFFFFFu : 1u << passIndex;
  auto replay = [&](int from, int to) {
    for (int p = from; p < to;) {
      const uint32_t op = w[p];
      const uint32_t* a = w + p + 1;
      // The size covers the operation word and its operands, and is what carries the loop to the
      // next command. An operation whose recorded length disagreed with it would misread
      // everything after it.
      const int size = DrawCommandStream::CommandWords(w + p);
      switch (op) {
      case draw_ops::kDrawIndexed:
        // A draw is dropped when the last binding was null, for instance because a handle's Get
        // returned no buffer, so the device is not asked to draw without its streams.
        if (replayIndicesBound_ && replayStreamBound_) device->DrawIndexedPrimitive(a[0], static_cast<int32_t>(a[1]), a[2], a[3], a[4], a[5]);
        break;
      case draw_ops::kDraw:
        if (replayStreamBound_) device->DrawPrimitive(a[0], a[1], a[2]);
        break;
      case draw_ops::kDrawUP:
        // The vertices start after the four head words that DrawUPCmd wrote, hence a + 4.
        device->DrawPrimitiveUP(a[0], a[1], a + 4, a[2]);
        boundStream_ = nullptr;
        boundIndices_ = nullptr;
        replayStreamBound_ = false;
        replayIndicesBound_ = false;
        break;
      case draw_ops::kSamplerState: device->SetSamplerState(a[0], a[1], a[2]); break;
      case draw_ops::kRenderState: device->SetRenderState(a[0], a[1]); break;
      case draw_ops::kTextureRef: {
        auto* t = static_cast<gpu::Texture*>(DrawCommandStream::ReadPointer(a + 1));
        device->SetTexture(a[0], t);
        // The command's own texture reference is handed over, so none is added here. A replay of a
        // kept slot skips this, because a later copy plays the same words again.
        if (releasing && t) deferredReleases_->AddTexture(t);
        break;
      }
      case draw_ops::kStreamSource: {
        auto* h = static_cast<DeferredVertexBuffer*>(DrawCommandStream::ReadPointer(a + 1));
        gpu::VertexBuffer* vb = h ? h->Get() : nullptr;
        device->SetStreamSource(a[0], vb, a[3], a[4]);
        replayStreamBound_ = vb != nullptr;
        if (releasing) {
          if (vb) {
            // The buffer gets a reference for the deferred list before the handle is released. The
            // handle may be the last owner, and without this the buffer could be destroyed on the
            // replaying thread while still bound.
            vb->AddRef();
            deferredReleases_->AddResource(vb);
          }
          if (h) h->Release();
        }
        break;
      }
      case draw_ops::kIndices: {
        auto* h = static_cast<DeferredIndexBuffer*>(DrawCommandStream::ReadPointer(a));
        gpu::IndexBuffer* ib = h ? h->Get() : nullptr;
        device->SetIndices(ib);
        replayIndicesBound_ = ib != nullptr;
        if (releasing) {
          if (ib) {
            ib->AddRef();
            deferredReleases_->AddResource(ib);
          }
          if (h) h->Release();
        }
        break;
      }
      case draw_ops::kVertexDeclaration:
        device->SetVertexDeclaration(static_cast<gpu::VertexDeclaration*>(DrawCommandStream::ReadPointer(a)));
        break;
      case draw_ops::kVertexShader:
        device->SetVertexShader(static_cast<gpu::VertexShader*>(DrawCommandStream::ReadPointer(a)));
        break;
      case draw_ops::kPixelShader:
        device->SetPixelShader(static_cast<gpu::PixelShader*>(DrawCommandStream::ReadPointer(a)));
        break;
      case draw_ops::kPixelConstantsF:
        device->SetPixelShaderConstantF(a[0], reinterpret_cast<const float*>(a + 2), a[1]);
        break;
      case draw_ops::kVertexConstantsF:
        device->SetVertexShaderConstantF(a[0], reinterpret_cast<const float*>(a + 2), a[1]);
        break;
      case draw_ops::kPixelConstantsI:
        device->SetPixelShaderConstantI(a[0], reinterpret_cast<const int32_t*>(a + 2), a[1]);
        break;
      case draw_ops::kVertexConstantsI:
        device->SetVertexShaderConstantI(a[0], reinterpret_cast<const int32_t*>(a + 2), a[1]);
        break;
      case draw_ops::kPixelConstantsB:
        device->SetPixelShaderConstantB(a[0], reinterpret_cast<const int32_t*>(a + 2), a[1]);
        break;
      case draw_ops::kVertexConstantsB:
        device->SetVertexShaderConstantB(a[0], reinterpret_cast<const int32_t*>(a + 2), a[1]);
        break;
      case draw_ops::kRenderTarget:
        device->SetRenderTarget(a[0], static_cast<gpu::Surface*>(DrawCommandStream::ReadPointer(a + 1)));
        break;
      case draw_ops::kDepthStencil:
        device->SetDepthStencilSurface(static_cast<gpu::Surface*>(DrawCommandStream::ReadPointer(a)));
        break;
      case draw_ops::kClear: {
        gpu::Rect rect{static_cast<int32_t>(a[2]), static_cast<int32_t>(a[3]), static_cast<int32_t>(a[4]),
                       static_cast<int32_t>(a[5])};
        float z;
        std::memcpy(&z, &a[8], 4);
        device->Clear(a[0], a[1] ? &rect : nullptr, a[6], a[7], z, a[9]);
        break;
      }
      case draw_ops::kViewport: {
        gpu::Viewport v;
        v.X = a[0];
        v.Y = a[1];
        v.Width = a[2];
        v.Height = a[3];
        std::memcpy(&v.MinZ, &a[4], 4);
        std::memcpy(&v.MaxZ, &a[5], 4);
        device->SetViewport(&v);
        break;
      }
      case draw_ops::kBeginScene: device->BeginScene(); break;
      case draw_ops::kEndScene: device->EndScene(); break;
      case draw_ops::kStretchRect: {
        gpu::Rect source{static_cast<int32_t>(a[3]), static_cast<int32_t>(a[4]), static_cast<int32_t>(a[5]),
                         static_cast<int32_t>(a[6])};
        gpu::Rect dest{static_cast<int32_t>(a[10]), static_cast<int32_t>(a[11]), static_cast<int32_t>(a[12]),
                       static_cast<int32_t>(a[13])};
        device->StretchRect(static_cast<gpu::Surface*>(DrawCommandStream::ReadPointer(a)), a[2] ? &source : nullptr,
                            static_cast<gpu::Surface*>(DrawCommandStream::ReadPointer(a + 7)), a[9] ? &dest : nullptr,
                            a[14]);
        break;
      }
      case draw_ops::kUnbindAndRelease:
        // Everything is unbound before the release, so that the device no longer holds the
        // resources that are about to go.
        for (uint32_t s = 0; s < 15; ++s) device->SetTexture(s, nullptr);
        device->SetIndices(nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        replayIndicesBound_ = replayStreamBound_ = false;
        BGReleaseResourcesAndTextures();
        break;
      // Only the low byte counts: 1 shows the cursor, while 0x100 hides it.
      case draw_ops::kShowCursor: device->ShowCursor((a[0] & 0xFF) != 0); break;
      case draw_ops::kSceneColor: {
        float rgba[4];
        std::memcpy(rgba, a, sizeof rgba);
        SetSceneColorConstant(Color(rgba[0], rgba[1], rgba[2], rgba[3]));
        break;
      }
      // The releasing flag goes along because these commands can hold references too, which must
      // be given up in the last replay and kept in the earlier ones.
      default: ReplayHighLevel(op, a, releasing); break;
      }
      p += size;
    }
  };
  // Segments that do not take part in this pass still give up their references when the
  // slot is released by this replay: device objects as the releasing replay of their commands
  // gives them up, through the deferred releases (they go on the main thread).
  auto skip = [&](int from, int to) {
    // A kept slot's references stay with its words, since a copy for another pass may still play
    // the stretch left out here.
    if (!releasing) return;
    for (int p = from; p < to; p += DrawCommandStream::CommandWords(w + p)) {
      const uint32_t* a = w + p + 1;
      switch (w[p]) {
      case draw_ops::kTextureRef:
        if (auto* t = static_cast<gpu::Texture*>(DrawCommandStream::ReadPointer(a + 1))) deferredReleases_->AddTexture(t);
        break;
      case draw_ops::kStreamSource:
        if (auto* h = static_cast<DeferredVertexBuffer*>(DrawCommandStream::ReadPointer(a + 1))) {
          // A pending fill is not waited for: the handle keeps its buffer until it is set.
          if (gpu::VertexBuffer* vb = h->Peek()) {
            vb->AddRef();
            deferredReleases_->AddResource(vb);
          }
          h->Release();
        }
        break;
      case draw_ops::kIndices:
        if (auto* h = static_cast<DeferredIndexBuffer*>(DrawCommandStream::ReadPointer(a))) {
          if (gpu::IndexBuffer* ib = h->Peek()) {
            ib->AddRef();
            deferredReleases_->AddResource(ib);
          }
          h->Release();
        }
        break;
      default: DrawCommandStream::ReleaseReferences(w + p, DrawCommandStream::CommandWords(w + p)); break;
      }
    }
  };
  int from = 0;
  if (segments) {
    for (const uint32_t entry : *segments) {
      // An entry holds the byte offset of the segment's end above a three-bit pass mask. Entry 386
      // is 48 << 3 | 2: the segment ends at byte 48, which is word 12, and plays in pass 1 but not
      // in pass 0. The end is capped at the recording's length.
      const int end = std::min(static_cast<int>(entry >> 3) / 4, total);
      if (end < from) continue;
      // The mask bits sign-extended from bit 2: a mask with bit 2 matches every later pass.
      const uint32_t bits = (entry & 4u) ? (entry & 7u) | 0xFFFFFFF8u : entry & 7u;
      if (bits & passBits) replay(from, end);
      else skip(from, end);
      from = end;
    }
  }
  // Words after the last segment carry no mask and play in whatever pass the slot has. Without
  // segments that is the whole recording.
  if (from < total) replay(from, total);
}

void EngineDD9::ReplaySlot(const RenderCBToPlay& slot) {
  // The slot's length is in bytes and the replay counts words. References are given up only by a
  // slot that is not kept, which for a reused range is its final copy.
  ReplayWords(reinterpret_cast<const uint32_t*>(slot.data), slot.length / 4, &slot.segments, slot.passIndex,
              slot.keep == 0);
}

void EngineDD9::ReleaseSlot(RenderCBToPlay& slot) {
  if (!slot.keep) {
    // The data may be arena memory or a heap block: the final copy of a kept range has keep 0 but
    // points at memory that FillSlot took from the heap.
    ring_->Arena().FreeBlock(const_cast<uint8_t*>(slot.data));
    ring_->Arena().GiveBack(static_cast<uint32_t>(slot.arenaBytes));
  }
  // A kept slot's data lives on in its copies.
  slot.data = nullptr;
  slot.length = 0;
  slot.arenaBytes = 0;
  slot.segments.Resize(0);
}

// ---- Settings

int EngineDD9::ThreadedRenderingSetting() const { return host_.ThreadedRenderingSetting(); }

bool EngineDD9::IsThreadedRecording() const {
  // All three conditions must hold before ranges are kept for reuse. Otherwise
  // BeginCommandBufferFor just tells the caller to draw and CopyCommandBufferFor refuses.
  return host_.ThreadedRenderingSetting() != 0 && host_.SceneMicroJobsEnabled() && host_.ObjectLightsForEveryPass();
}

const RenderCommandRing& EngineDD9::GetCommandRing() const { return *ring_; }

// ---- Flushing and stopping

bool EngineDD9::FlushRecording(bool countArena, bool wake, const char* name) {
  (void)name;
  DrawContext& m = Context(-1);
  // While jobs fill their reserved slots the main context's commands wait for the batch's end.
  if (activeContexts_ > 0 && reservedSlots_ > 0) return false;
  CommandArena& arena = ring_->Arena();
  // Without commands a slot is still published when arena bytes are waiting to be counted: it has
  // length 0 and exists to return those bytes when it is released.
  if (m.commandBuffer.Empty() && (!countArena || arena.SinceMark() == 0)) {
    m.segments.Resize(0);
    return false;
  }
  const int setting = ThreadedRenderingSetting();
  // Without recordings kept for reuse nothing must outlive its replay.
  if (!IsThreadedRecording() || recordingMode_ == 2) ring_->SetReleaseLimit(ring_->Written());
  else MoveReleaseLimit(ring_->Written());
  // The release limit is raised before this wait, so that slots already written may be freed to
  // make the space. Waiting first could mean waiting for slots that nothing allows to go.
  ring_->WaitForSpace(1, setting == 1, processorCount_);
  const int32_t w = ring_->Written();
  RenderCBToPlay& slot = ring_->Slot(w);
  FillSlot(slot, arena, m, CurrentPassVariant(), keepFlag_);
  slot.arenaBytes = countArena ? static_cast<int32_t>(arena.TakeSinceMark()) : 0;
  // The slot is filled completely before it is published, because from then on the replay may read
  // it.
  ring_->Publish(w + 1);
  ring_->Wake(wake && setting == 2);
  // The slot's copy now owns the references in the commands, so the stream lets go of its words
  // without releasing them.
  m.commandBuffer.Detach();
  m.segments.Resize(0);
  mainFlushedInBatch_ = true;
  return true;
}

void EngineDD9::FinishRecording(bool resetArena) {
  const int setting = ThreadedRenderingSetting();
  if (recordingMode_ != 0) {
    // Asking for all the ring's slots waits until none is in use. Only then may the mode drop to
    // 0, because direct calls would otherwise overtake commands still to be played.
    ring_->WaitForSpace(RenderCommandRing::kSlots, setting == 1, processorCount_);
    recordingMode_ = 0;
    TakeDeviceBack();
    // The textures asked for while the replay drew with their levels load now.
    if (textBank_) textBank_->UseDeferredMipmaps();
  }
  // The arena starts over only when no written slot is left unreleased, since a slot's data may
  // point into it.
  if (resetArena && ring_->Released() == ring_->Written()) ring_->Arena().Reset();
  // The counters restart only when played, released and limit have all caught up with written, and
  // not under setting 2, where the render thread is in use.
  if (setting != 2 && ring_->Played() == ring_->Written() && ring_->Released() == ring_->Written() &&
      ring_->ReleaseLimit() == ring_->Written())
    ring_->ResetCounters();
}

void EngineDD9::StopRecording(bool countArena, const char* name, bool finish) {
  // There are three ways through: a finishing stop drains the ring and takes the device back, a
  // non-finishing one only publishes and moves the limit, and with no recording active the
  // leftover slots are discarded unplayed.
  if (recordingMode_ != 0) {
    if (finish) {
      // The last slots are published first; the render thread then gives the device back in
      // the wake that replays them, not in one more wake afterwards.
      FlushRecording(countArena, false, name);
      AskDeviceBack();
      ring_->Wake(ThreadedRenderingSetting() == 2);
    } else {
      ring_->DeliverPendingWake();
      FlushRecording(countArena, true, name);
    }
    if (!finish) {
      // Ranges still waiting for a copy hold the limit back here, so their slots survive a stop
      // that does not finish.
      MoveReleaseLimit(ring_->Written());
      return;
    }
    // The data pointers of kept ranges are saved before the limit passes their slots, because
    // releasing a kept slot clears its pointer without freeing the memory. The memory itself is
    // freed only after FinishRecording has waited for the replays that may still read it.
    OrphanLiveRanges();
    ring_->SetReleaseLimit(ring_->Written());
    FinishRecording(true);
    FreeOrphanRanges();
    return;
  }
  // Nothing records: whatever was written and not released goes now, on this thread.
  for (int32_t s = ring_->Released(); static_cast<int32_t>(ring_->Written() - s) > 0; ++s) {
    RenderCBToPlay& slot = ring_->Slot(s);
    if (!slot.keep) ring_->Arena().FreeBlock(const_cast<uint8_t*>(slot.data));
    // Cleared slots leave ReleasePlayed nothing to free a second time. Their arena byte counts may
    // be dropped, as the arena is reset as a whole below.
    slot.data = nullptr;
    slot.length = slot.arenaBytes = 0;
    slot.segments.Resize(0);
  }
  ring_->SetReleaseLimit(ring_->Written());
  ring_->ReleasePlayed(false);
  liveRanges_.Resize(0);
  ring_->Arena().Reset();
  FinishRecording(false);
}

void EngineDD9::OrphanLiveRanges() {
  for (const LiveRange& live : liveRanges_) {
    for (int32_t s = live.first; static_cast<int32_t>(live.end - s) > 0; ++s) {
      const RenderCBToPlay& slot = ring_->Slot(s);
      // Slots without data have nothing to free, and slots that are not kept free their own data
      // in ReleaseSlot.
      if (!slot.keep || !slot.data) continue;
      RenderCBToPlay& o = orphanRanges_.Append();
      o.data = slot.data;
      o.length = slot.length;
    }
  }
  liveRanges_.Resize(0);
}

void EngineDD9::FreeOrphanRanges() {
  for (RenderCBToPlay& o : orphanRanges_) {
    // Replays of kept slots gave up no references, so the ones in these words are released here,
    // before the words themselves are freed.
    DrawCommandStream::ReleaseReferences(reinterpret_cast<const uint32_t*>(o.data), o.length / 4);
    ring_->Arena().FreeBlock(const_cast<uint8_t*>(o.data));
  }
  orphanRanges_.Resize(0);
}

void EngineDD9::UnbindContexts(bool device) {
  for (DrawContext& c : contexts_) {
    for (gpu::ComRef<gpu::Texture>& t : c.textures) t.Reset();
    c.DropBufferHandles();
  }
  if (!device || !device_) return;
  for (uint32_t s = 0; s < 15; ++s) device_->SetTexture(s, nullptr);
  device_->SetIndices(nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
  // The replays bound buffers without updating these two, so they are cleared together with the
  // device. A stale match would make the next direct call skip a binding it needs.
  boundStream_ = nullptr;
  boundIndices_ = nullptr;
  replayIndicesBound_ = replayStreamBound_ = false;
}

void EngineDD9::SwitchOff(bool countArena, const char* name) {
  // Fans queued while the main context records draw from the stream it recorded: they go into
  // the recording before the bindings are dropped, not after it with nothing bound.
  if (recordingMode_ == 1) FlushFans();
  const bool recording = recordingMode_ != 0;
  if (recording) {
    // The finishing stop comes first because it brings the device back to this thread; the
    // unbinding below calls the device directly.
    StopRecording(countArena, name, true);
    recordingMode_ = 0;
    BGReleaseResourcesAndTextures();
    ReleaseStoredReferences();
  }
  UnbindContexts(true);
  Context(-1).ForgetCache();
  if (ThreadedRenderingSetting() == 1) {
    BGReleaseResourcesAndTextures();
    ReleaseStoredReferences();
  }
}

void EngineDD9::StopRecordingAndUnbind() {
  if (recordingMode_ == 1) FlushFans();
  if (recordingMode_ != 0) {
    // This drains the ring and gathers what its replays gave up, so the two releases that follow
    // find the complete lists.
    StopRecording(true, "endHL", true);
    BGReleaseResourcesAndTextures();
    ReleaseStoredReferences();
  }
  UnbindContexts(true);
  Context(-1).ForgetCache();
}

// ---- The engine's command-buffer methods

void EngineDD9::StartCommandBuffers(int contexts, int slots) {
  mainTasks_->ResetWhenIdle();
  slots = std::clamp(slots, 0, RenderCommandRing::kSlots);
  const int setting = ThreadedRenderingSetting();
  if (recordingMode_ != 0) {
    // The main context's earlier commands must take their slot before any are reserved, both to
    // keep their place ahead of the batch and because FlushRecording refuses while the jobs' slots
    // are held.
    FlushRecording(true, false, "begCB");
    ring_->WaitForSpace(slots, setting == 1, processorCount_);
  }
  reservedSlots_ = slots;
  // Job n of the batch owns slot batchWritten_ + n. With 40 slots written and 8 reserved, job 3
  // fills slot 43 and the batch ends at 48.
  batchWritten_ = ring_->Written();
  mainFlushedInBatch_ = false;
  if (recordingMode_ == 0) {
    if (setting != 0) {
      recordingMode_ = 1;
      HandDeviceToRenderThread();
    } else if (ring_->Released() == ring_->Written()) {
      ring_->Arena().Reset();
    }
  }
  activeContexts_ = slots > 0 ? std::max(0, contexts) : 0;
  if (activeContexts_ > 0) {
    // Every job's worker has a context of its own (they never move: the contexts are a deque).
    while (WorkerContextCount() < activeContexts_) contexts_.emplace_back();
    DrawContext& m = Context(-1);
    m.open = 1;
    // The cache is forgotten before it is copied into the template, so the jobs do not inherit
    // assumptions about device state and record what they need.
    m.ForgetCache();
    contextTemplate_->CopyCacheFrom(m);
    // The batch's jobs draw in the pass the main context is in: they receive shadows when it
    // does.
    contextTemplate_->screenSpaceShadows = m.screenSpaceShadows;
    // The marker says that a context has run no job in this batch yet, which makes
    // PrepareCommandBuffer start it from the template.
    for (int i = 0; i < WorkerContextCount(); ++i) Context(i).lastJob = kNoJob;
  }
  for (DrawContext& c : contexts_) {
    for (gpu::ComRef<gpu::Texture>& t : c.textures) t.Reset();
    c.DropBufferHandles();
  }
}

int EngineDD9::PrepareCommandBuffer(int job, int context) {
  if (context >= 0) {
    if (context >= WorkerContextCount()) {
      ReportMessage("Error: draw context %d out of range", context);
      return -1;
    }
    DrawContext& c = Context(context);
    c.commandBuffer.Clear();
    c.segments.Resize(0);
    c.variantMask = -1;
    // Slots replay in job order, so a context's cache stays true only from one job to the next.
    // After job 4, job 5 keeps it; job 7 must forget it, because jobs 5 and 6 change the device in
    // between. The first job of a context starts from the template.
    if (c.lastJob == kNoJob) c.CopyCacheFrom(*contextTemplate_);
    else if (job != c.lastJob + 1) c.ForgetCache();
    c.screenSpaceShadows = contextTemplate_->screenSpaceShadows;
    return context;
  }
  // A negative context is the main one. What it has recorded so far goes into a slot of its own,
  // apart from the commands that follow.
  if (recordingMode_ != 0) FlushRecording(true, false, "cbPrp");
  return context;
}

void EngineDD9::SubmitCommandBuffer(int context, int job, const char* name) {
  if (context < 0) {
    if (recordingMode_ != 0) FlushRecording(true, true, name ? name : "subCB");
    return;
  }
  if (context >= WorkerContextCount()) return;
  DrawContext& c = Context(context);
  if (job < 0 || job >= reservedSlots_) {
    // No slot was reserved for it: the commands would land in another job's slot.
    ReportMessage("Error: command buffer of job %d outside the batch of %d", job, reservedSlots_);
    c.commandBuffer.Clear();
    c.segments.Resize(0);
    return;
  }
  // Each job writes only its own reserved slot, so jobs may finish in any order. Nothing is
  // published here; EndCommandBuffers does that for the batch as a whole.
  FillSlot(ring_->Slot(batchWritten_ + job), ring_->Arena(), c, CurrentPassVariant(), keepFlag_);
  c.lastJob = job;
  c.commandBuffer.Detach();
  c.segments.Resize(0);
}

void EngineDD9::EndCommandBuffers() {
  const bool wasActive = activeContexts_ > 0;
  // The jobs' replays leave the device in a state the main context does not know.
  if (wasActive) Context(-1).ForgetCache();
  // Both counts must be cleared before the flush at the end of this method, as FlushRecording
  // returns without publishing while they are set.
  activeContexts_ = 0;
  const int slots = reservedSlots_;
  reservedSlots_ = 0;
  // The reserved slots follow what was written before the batch (nothing is written while
  // they are reserved).
  if (slots > 0) ring_->Publish(batchWritten_ + slots);
  if (!IsThreadedRecording()) ring_->SetReleaseLimit(ring_->Written());
  else MoveReleaseLimit(ring_->Written());
  const int setting = ThreadedRenderingSetting();
  if (recordingMode_ != 0) {
    if (slots > 0) ring_->Wake(setting == 2);
  } else {
    // With no recording active the batch plays here, on the calling thread. It must come before
    // StopRecording, which on that path discards written slots without playing them.
    const int replayed = ring_->ReplayPending();
    StopRecording(true, "endCB", false);
    if (replayed > 0) UnbindContexts(true);
  }
  // The tasks may draw through the main context, so they run after the batch is published and
  // before the flush that sends out what they recorded.
  mainTasks_->RunAll(*this);
  if (recordingMode_ != 0) FlushRecording(true, true, "endCB");
  ProcessRefreshQueue();
  if (setting == 1) {
    BGReleaseResourcesAndTextures();
    ReleaseStoredReferences();
  }
}

namespace {

EngineDD9::CommandBufferRange& RangeOf(const void* range) {
  // The render front's recorded ranges have this record's layout.
  return *static_cast<EngineDD9::CommandBufferRange*>(const_cast<void*>(range));
}

}  // namespace

// True asks the caller to draw the content itself; false means an earlier recording was copied
// instead. Without a range nothing can be kept, so the answer is to draw.
bool EngineDD9::BeginCommandBuffer(const void* range, bool pass) {
  return range ? BeginCommandBufferFor(RangeOf(range), pass ? 1 : 0) : true;
}

void EngineDD9::EndCommandBuffer(const void* range) {
  if (range) EndCommandBufferFor(RangeOf(range));
}

// The sense is the reverse of BeginCommandBuffer: true means the copy did the work, false that the
// caller must draw.
bool EngineDD9::CopyCommandBuffer(const void* range, bool pass) {
  return range ? CopyCommandBufferFor(RangeOf(range), pass ? 1 : 0) : false;
}

bool EngineDD9::BeginCommandBufferFor(CommandBufferRange& range, int pass) {
  if (!IsThreadedRecording()) return true;
  // Earlier commands are flushed before keepFlag_ is set, so they land in a slot that is not kept
  // and stay outside the range.
  FlushRecording(true, true, "begCB");
  keepFlag_ = true;
  variantRecording_ = true;
  // A recording that is still live is replayed instead of made again. The keep flag is set during
  // this copy, so the range remains available for another one.
  if (LiveRangeIndex(range) >= 0) {
    CopyCommandBufferFor(range, pass);
    keepFlag_ = false;
    variantRecording_ = false;
    return false;
  }
  range.first = ring_->Written();
  range.end = 0;
  range.final = false;
  // The stretch starts from a fully set state, receiving shadows as its colour pass will.
  Context(-1).ForgetCache();
  SetShadowReceiving(-1, mainShadowReceivingAsked_);
  return true;
}

void EngineDD9::EndCommandBufferFor(CommandBufferRange& range) {
  if (!IsThreadedRecording()) return;
  // The flush runs while keepFlag_ is still set, so the range's last slot is kept like the others.
  // The end is read afterwards to include that slot.
  FlushRecording(true, true, "endCB");
  range.end = ring_->Written();
  keepFlag_ = false;
  variantRecording_ = false;
  SetShadowReceiving(-1, mainShadowReceivingAsked_);
  // Only from here does the range hold the release limit back. A negative start marks a range
  // without a recording, and the index check avoids a second entry.
  if (range.first >= 0 && LiveRangeIndex(range) < 0) liveRanges_.Add(LiveRange{&range, range.first, range.end});
}

void EngineDD9::MoveReleaseLimit(int32_t target) {
  // Never past the slots of a range kept for a copy.
  for (const LiveRange& live : liveRanges_) {
    if (static_cast<int32_t>(live.first - target) < 0) target = live.first;
  }
  // The limit only moves forward. With a target of 50, live ranges starting at 42 and 47 and the
  // limit at 40, it moves to 42.
  if (static_cast<int32_t>(target - ring_->ReleaseLimit()) > 0) ring_->SetReleaseLimit(target);
}

int EngineDD9::LiveRangeIndex(const CommandBufferRange& range) const {
  for (int i = 0; i < liveRanges_.Size(); ++i) {
    // The address alone is not enough, because the same record may have been recorded again since.
    // The start must match too, so an entry for an older recording is not taken for the current
    // one.
    if (liveRanges_[i].range == &range && liveRanges_[i].first == range.first) return i;
  }
  return -1;
}

bool EngineDD9::CopyCommandBufferFor(CommandBufferRange& range, int pass) {
  if (!IsThreadedRecording()) return false;
  if (range.first < 0) return false;
  // A range that recorded no slots, such as first 12 and end 12, counts as copied: there is
  // nothing to play and the caller need not draw.
  if (static_cast<int32_t>(range.end - range.first) <= 0) {
    if (!keepFlag_) range.final = true;
    return true;
  }
  // Slots of an earlier recording, or already handed to their final copy, are gone: the
  // caller draws again.
  const int live = LiveRangeIndex(range);
  if (live < 0) return false;
  // The main context's pending commands go out before the copy's position is read, so the copy
  // plays after them.
  FlushRecording(true, true, "cpyCB");
  const int32_t count = range.end - range.first;
  ring_->WaitForSpace(count, ThreadedRenderingSetting() == 1, processorCount_);
  const int32_t start = ring_->Written();
  for (int32_t i = 0; i < count; ++i) {
    RenderCBToPlay& source = ring_->Slot(range.first + i);
    RenderCBToPlay& copy = ring_->Slot(start + i);
    // Source and copy share one block of data. The source stays marked as kept, so releasing it
    // leaves the block alone, and the copy that is not kept frees it.
    copy.data = source.data;
    copy.length = source.length;
    copy.arenaBytes = source.arenaBytes;
    copy.segments = source.segments;
    // The same words are played for another pass: the pass index given here selects which segments
    // take part.
    copy.passIndex = pass;
    copy.keep = keepFlag_ ? 1 : 0;
    // The newest copy owns the data.
    source.arenaBytes = 0;
  }
  ring_->Publish(start + count);
  ring_->Wake(ThreadedRenderingSetting() == 2);
  // The copied slots may go (unless another kept range still needs its own).
  range.first = start;
  range.end = start + count;
  if (!keepFlag_) {
    range.final = true;
    liveRanges_.Delete(live);
  } else {
    liveRanges_[live].first = start;
    liveRanges_[live].end = start + count;
  }
  // The limit moves after the live entry was changed or removed; before that, the old start would
  // still have held it back.
  MoveReleaseLimit(start);
  // The copied commands will have changed the device's state by the time later ones play, so
  // nothing cached may be relied on.
  Context(-1).ForgetCache();
  return true;
}

void EngineDD9::FlushCommandBuffer() {
  if (recordingMode_ != 0) FlushRecording(true, true, "flush");
}

void EngineDD9::Flush() {
  // Unlike FlushCommandBuffer, which only publishes what is recorded and lets recording go on,
  // this drains the ring and ends it.
  if (recordingMode_ != 0) SwitchOff(true, "flush");
  ReleaseStoredReferences();
}

bool EngineDD9::SyncCommandBuffers() {
  // Only mode 2 is stopped here. The mode that StartCommandBuffers begins continues across this
  // call.
  if (recordingMode_ == 2) StopRecordingAndUnbind();
  ReleaseStoredReferences();
  return true;
}

void EngineDD9::EndRecording() {
  if (recordingMode_ != 0) SwitchOff(true, "endRec");
  ReleaseStoredReferences();
}

void EngineDD9::StopThreadedRendering() {
  StopRecordingAndUnbind();
  Flush();
  threadedRenderingPossible_ = false;
}

// ---- Tasks, releases and the render thread

void EngineDD9::QueueMainThreadTask(MainThreadTask* task) { mainTasks_->Queue(task); }

int EngineDD9::PendingMainThreadTasks() const { return mainTasks_->Pending(); }

void EngineDD9::BGReleaseResourcesAndTextures() { deferredReleases_->ReleaseAll("BGReleaseResourcesAndTextures"); }

void EngineDD9::ReleaseStoredReferences() { EngineStoredRefs().Drain(); }

void EngineDD9::StartRenderThread() {
  keepFlag_ = false;
  ring_->SetThreadReplays(ThreadedRenderingSetting() != 1);
  // For these device types no thread is started. HandDeviceToRenderThread then finds none and the
  // main thread keeps the device.
  if (deviceType_ == gpu::D3DDEVTYPE_REF || deviceType_ == gpu::D3DDEVTYPE_NULLREF) return;
  ring_->StartThread("Render", 2);
}

void EngineDD9::StopRenderThread() {
  if (recordingMode_ != 0) StopRecordingAndUnbind();
  // The device must be back before the thread stops: TakeDeviceBack waits for the thread to
  // answer, and a stopped one would leave it waiting forever.
  TakeDeviceBack();
  ring_->StopThread();
  BGReleaseResourcesAndTextures();
}

bool EngineDD9::HasRenderThread() const { return ring_->HasThread(); }

// ---- The device's context between the main thread and the render thread

namespace {

// Ownership runs main, handed, render, asked, returned and back to main. A device that was handed
// over but not yet taken goes straight from handed to main.
enum : int { kOwnerMain = 0, kOwnerHanded = 1, kOwnerRender = 2, kOwnerAsked = 3, kOwnerReturned = 4 };

}  // namespace

void EngineDD9::HandDeviceToRenderThread() {
  if (ThreadedRenderingSetting() != 2 || !HasRenderThread() || !device_) return;
  if (deviceOwner_.load(std::memory_order_acquire) != kOwnerMain) return;
  // Only a device bound to one thread lets its context go; the others are used from any.
  if (!gpu::ReleaseContext(device_.Get())) return;
  // The context is released before the new state is stored, so a thread that sees the handover can
  // already acquire it.
  deviceOwner_.store(kOwnerHanded, std::memory_order_release);
}

void EngineDD9::AskDeviceBack() {
  // This acts only while the render thread holds the device. If the device is merely handed over,
  // the state stays as it is and TakeDeviceBack settles it later.
  int expected = kOwnerRender;
  deviceOwner_.compare_exchange_strong(expected, kOwnerAsked, std::memory_order_acq_rel);
}

void EngineDD9::TakeDeviceBack() {
  if (deviceOwner_.load(std::memory_order_acquire) == kOwnerMain) return;
  int expected = kOwnerHanded;
  // The exchange decides a race with RenderThreadTakesDevice, which starts from the same state:
  // exactly one of the two moves it on. If the main thread wins, no waiting is needed.
  if (!deviceOwner_.compare_exchange_strong(expected, kOwnerMain, std::memory_order_acq_rel)) {
    // The render thread has it: asked back (unless it was asked already), it lets it go after
    // its current replay.
    AskDeviceBack();
    // The render thread may be asleep with nothing to play, so it is woken to notice the question.
    // Without the wake the loop below might not end.
    if (deviceOwner_.load(std::memory_order_acquire) != kOwnerReturned) ring_->Wake(true);
    while (deviceOwner_.load(std::memory_order_acquire) != kOwnerReturned) std::this_thread::yield();
    deviceOwner_.store(kOwnerMain, std::memory_order_release);
  }
  if (!gpu::AcquireContext(device_.Get())) LogMessage("Rendering context could not be taken back by the main thread");
}

void EngineDD9::RenderThreadTakesDevice() {
  int expected = kOwnerHanded;
  // Nothing happens unless the device was handed over, so this may be called again while the
  // render thread already owns it.
  if (!deviceOwner_.compare_exchange_strong(expected, kOwnerRender, std::memory_order_acq_rel)) return;
  // The main thread let it go before it handed it over.
  while (!gpu::AcquireContext(device_.Get())) std::this_thread::yield();
}

void EngineDD9::RenderThreadReturnsDevice() {
  if (deviceOwner_.load(std::memory_order_acquire) != kOwnerAsked) return;
  // Asked while slots published before the question still wait: they are played first (the
  // wake that came with the question runs this again).
  if (!ring_->Drained()) return;
  // The context is let go before the state says so, because the main thread acquires it as soon as
  // it reads the returned state.
  gpu::ReleaseContext(device_.Get());
  deviceOwner_.store(kOwnerReturned, std::memory_order_release);
}
