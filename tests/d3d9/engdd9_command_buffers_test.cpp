// The device engine's command buffers on the recording device: jobs recorded on several
// threads replay in job order with the device state of immediate drawing, reusable ranges
// replay per pass, the per-context caches follow the job order, and the switches of threaded
// rendering; main-thread tasks, 3-D text and the hardware cursor.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "d3d9/render_thread.hpp"
#include "engdd9_fixture.hpp"
#include "render_base/main_thread_task.hpp"
#include "render_base/texture.hpp"

namespace engdd9_testing {
namespace {

constexpr uint32_t kZFunc = 23;     // D3DRS_ZFUNC
constexpr uint32_t kCullMode = 22;  // D3DRS_CULLMODE

// The key of a state call: its name and first argument ("SetTexture(0").
std::string StateKey(const std::string& call) {
  const size_t cut = call.find_first_of(",)");
  return cut == std::string::npos ? call : call.substr(0, cut);
}

// Each draw of the calls from `from` on with the state the jobs set, as the device had it
// then (every call of the log counts for the state).
std::vector<std::string> DrawsWithState(const std::vector<std::string>& calls, size_t from) {
  static const char* const kKeys[] = {"SetRenderState(23", "SetRenderState(22", "SetVertexShaderConstantF(10",
                                      "SetTexture(0",      "SetStreamSource(0", "SetIndices"};
  std::map<std::string, std::string> state;
  std::vector<std::string> out;
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& c = calls[i];
    if (c.rfind("DrawIndexedPrimitive", 0) == 0) {
      if (i < from) continue;
      std::string line = c;
      for (const auto& [key, value] : state) line += " | " + value;
      out.push_back(line);
      continue;
    }
    const std::string key = StateKey(c);
    for (const char* k : kKeys)
      if (key == k) state[key] = c;
  }
  return out;
}

class CommandBuffersTest : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    host_.processors = 4;
  }
  void StartWith(int setting, bool microJobs = true) {
    host_.threadedRendering = setting;
    host_.microJobs = microJobs;
    ASSERT_TRUE(Start());
    Device* device = engine_->GetDevice();
    for (int i = 0; i < 2; ++i) {
      VertexBuffer* vb = nullptr;
      ASSERT_TRUE(Succeeded(device->CreateVertexBuffer(3 * 32, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr)));
      vertices_[i] = new DeferredVertexBuffer(vb);
      vb->Release();
      ASSERT_TRUE(Succeeded(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, textures_[i].Out(),
                                                  nullptr)));
    }
    IndexBuffer* ib = nullptr;
    ASSERT_TRUE(Succeeded(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr)));
    indices_ = new DeferredIndexBuffer(ib);
    ib->Release();
  }
  void TearDown() override {
    if (engine_) engine_->Flush();
    vertices_[0].Free();
    vertices_[1].Free();
    indices_.Free();
    textures_[0].Reset();
    textures_[1].Reset();
    EngineDD9Test::TearDown();
  }
  // What job j draws, through context `c`.
  void Job(int c, int j) {
    EngineDD9& e = *engine_;
    e.SetRenderStateCached(c, kZFunc, 1 + j % 3);
    e.SetRenderStateCached(c, kCullMode, 1 + (j / 2) % 3);
    const float values[4] = {static_cast<float>(j / 4), 1, 2, 3};
    e.SetVertexShaderConstantsF(c, 10, values, 1);
    e.SetTextureCached(c, 0, textures_[(j / 3) % 2].Get());
    e.SetStreamSourceCached(c, vertices_[(j / 5) % 2].GetRef(), 32);
    e.SetIndicesCached(c, indices_.GetRef());
    e.DrawIndexedCmd(c, D3DPT_TRIANGLELIST, 0, 0, 3, 0, static_cast<uint32_t>(1 + j));
  }
  // The jobs drawn at once on the main context.
  void DrawImmediate(int jobs) {
    for (int j = 0; j < jobs; ++j) Job(-1, j);
  }
  // The jobs recorded by `threads` workers taking jobs as they come, then ended.
  void DrawRecorded(int jobs, int threads) {
    engine_->StartCommandBuffers(threads, jobs);
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int j = next.fetch_add(1); j < jobs; j = next.fetch_add(1)) {
          const int c = engine_->PrepareCommandBuffer(j, t);
          Job(c, j);
          engine_->SubmitCommandBuffer(c, j, nullptr);
        }
      });
    }
    for (std::thread& w : workers) w.join();
    engine_->EndCommandBuffers();
    engine_->Flush();
  }

  Ref<DeferredVertexBuffer> vertices_[2];
  Ref<DeferredIndexBuffer> indices_;
  ComRef<platform::gpu::Texture> textures_[2];
};

// The same jobs give the same draws with the same device state whether drawn at once, recorded
// and replayed by the main thread (setting 1) or by the render thread (setting 2), and with
// threaded drawing on but nothing recording (setting 0: the jobs' slots replay at the end).
class RecordedJobsTest : public CommandBuffersTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecordedJobsTest, ReplayInJobOrderWithTheStateOfImmediateDrawing) {
  constexpr int kJobs = 40;
  StartWith(GetParam());
  EXPECT_TRUE(engine_->HasRenderThread());
  const size_t immediateFrom = d3d_->Calls().size();
  DrawImmediate(kJobs);
  const std::vector<std::string> immediate = DrawsWithState(d3d_->Calls(), immediateFrom);
  ASSERT_EQ(immediate.size(), static_cast<size_t>(kJobs));
  for (int round = 0; round < 3; ++round) {
    const size_t from = d3d_->Calls().size();
    DrawRecorded(kJobs, 3);
    EXPECT_EQ(engine_->RecordingMode(), 0);
    EXPECT_EQ(DrawsWithState(d3d_->Calls(), from), immediate) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, RecordedJobsTest, ::testing::Values(0, 1, 2));

// A job that follows the context's previous one keeps its cache; another resets it, and the
// first of a batch starts from the main context's (forgotten) state.
TEST_F(CommandBuffersTest, AJobAfterTheContextsPreviousOneKeepsTheCache) {
  StartWith(1);
  const size_t from = d3d_->Calls().size();
  engine_->StartCommandBuffers(1, 4);
  for (int j : {0, 1, 3}) {
    const int c = engine_->PrepareCommandBuffer(j, 0);
    engine_->SetRenderStateCached(c, kZFunc, 3);
    engine_->SubmitCommandBuffer(c, j, nullptr);
  }
  engine_->EndCommandBuffers();
  engine_->Flush();
  int sets = 0;
  for (const std::string& call : Trace(from, {"SetRenderState(23, 3)"})) sets += call == "SetRenderState(23, 3)";
  // Job 0 (first: the template knows nothing), job 1 dropped (follows 0), job 3 (after a gap).
  EXPECT_EQ(sets, 2);
}

// A range recorded with objects masked for passes replays, per pass, only the segments whose
// mask has the pass's bit, and the unmasked tail; a mask with bit 2 matches every later pass.
TEST_F(CommandBuffersTest, AReusableRangeReplaysTheSegmentsOfEachPass) {
  StartWith(2);
  EngineDD9::CommandBufferRange range;
  engine_->StartCommandBuffers(0, 0);
  const size_t recordedFrom = d3d_->Calls().size();
  ASSERT_TRUE(engine_->BeginCommandBufferFor(range, 0));
  EXPECT_TRUE(engine_->KeepFlag());
  const struct {
    int mask;
    uint32_t value;
  } objects[] = {{1, 101}, {2, 102}, {3, 103}, {4, 104}};
  for (const auto& o : objects) {
    ASSERT_TRUE(engine_->BeginPassVariant(-1, o.mask, 0));
    engine_->SetRenderStateCached(-1, kZFunc, o.value, false);
    engine_->EndPassVariant(-1);
  }
  engine_->SetRenderStateCached(-1, kZFunc, 199, false);
  engine_->EndCommandBufferFor(range);
  EXPECT_FALSE(engine_->KeepFlag());
  ASSERT_GT(range.end, range.first);
  auto values = [&](size_t from) {
    // The render thread replays: wait until the ring is drained.
    while (!engine_->GetCommandRing().Drained()) std::this_thread::yield();
    std::vector<std::string> out;
    for (const std::string& c : Trace(from, {"SetRenderState(23,"})) out.push_back(c.substr(19, 3));
    return out;
  };
  // The recording itself plays for the scene kind outside the passes (2).
  EXPECT_EQ(values(recordedFrom), (std::vector<std::string>{"104", "199"}));
  auto replayFor = [&](int pass, bool keep) {
    const size_t from = d3d_->Calls().size();
    if (keep) {
      EXPECT_FALSE(engine_->BeginCommandBufferFor(range, pass));
    } else {
      EXPECT_TRUE(engine_->CopyCommandBufferFor(range, pass));
    }
    return values(from);
  };
  EXPECT_EQ(replayFor(1, true), (std::vector<std::string>{"102", "103", "199"}));
  EXPECT_EQ(replayFor(3, true), (std::vector<std::string>{"104", "199"}));
  EXPECT_EQ(replayFor(0, false), (std::vector<std::string>{"101", "103", "199"}));
  EXPECT_TRUE(range.final);
  // Spent: the caller draws again, and the next begin records anew.
  EXPECT_FALSE(engine_->CopyCommandBufferFor(range, 1));
  EXPECT_TRUE(engine_->BeginCommandBufferFor(range, 1));
  engine_->SetRenderStateCached(-1, kZFunc, 150, false);
  engine_->EndCommandBufferFor(range);
  ASSERT_GT(range.end, range.first);
  // A range of an earlier recording is recorded anew too.
  engine_->Flush();
  engine_->StartCommandBuffers(0, 0);
  EXPECT_FALSE(engine_->CopyCommandBufferFor(range, 1));
  EXPECT_TRUE(engine_->BeginCommandBufferFor(range, 1));
  engine_->EndCommandBufferFor(range);
  engine_->Flush();
}

// A draw from memory leaves the device without stream 0 and without an index buffer, and a
// vertex buffer bound with another stride is another binding: the buffer draws after them
// bind what they draw from again, drawn at once and recorded by a job.
TEST_F(CommandBuffersTest, BufferDrawsAfterADrawFromMemoryOrAStrideChangeBindTheirBuffersAgain) {
  StartWith(1);
  const float memory[3 * 8] = {};
  auto draws = [&](int c) {
    EngineDD9& e = *engine_;
    e.SetStreamSourceCached(c, vertices_[0].GetRef(), 32);
    e.SetIndicesCached(c, indices_.GetRef());
    e.DrawIndexedCmd(c, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    e.DrawUPCmd(c, D3DPT_TRIANGLELIST, 1, memory, 32);
    e.SetStreamSourceCached(c, vertices_[0].GetRef(), 32);
    e.SetIndicesCached(c, indices_.GetRef());
    e.DrawIndexedCmd(c, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    e.SetStreamSourceCached(c, vertices_[0].GetRef(), 16);
    e.DrawIndexedCmd(c, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  };
  // The stride of stream 0 and whether an index buffer is bound at each indexed draw, as the
  // device's calls from `from` on leave them.
  auto bindingsAtDraws = [&](size_t from) {
    const std::vector<std::string> calls = d3d_->Calls();
    std::string stream = "none", indices = "none";
    std::vector<std::string> out;
    for (size_t i = from; i < calls.size(); ++i) {
      const std::string& c = calls[i];
      if (c.rfind("SetStreamSource(0,", 0) == 0) {
        stream = c.substr(c.rfind(", ") + 2);
        stream = stream.substr(0, stream.find(')'));
      } else if (c.rfind("SetIndices(", 0) == 0) {
        indices = c.find("null") == std::string::npos ? "bound" : "none";
      } else if (c.rfind("DrawPrimitiveUP", 0) == 0) {
        stream = indices = "none";
      } else if (c.rfind("DrawIndexedPrimitive", 0) == 0) {
        out.push_back(stream + " " + indices);
      }
    }
    return out;
  };
  const std::vector<std::string> expected = {"32 bound", "32 bound", "16 bound"};
  size_t from = d3d_->Calls().size();
  draws(-1);
  EXPECT_EQ(bindingsAtDraws(from), expected) << "drawn at once";
  engine_->StopRecordingAndUnbind();
  from = d3d_->Calls().size();
  engine_->StartCommandBuffers(1, 1);
  const int c = engine_->PrepareCommandBuffer(0, 0);
  draws(c);
  engine_->SubmitCommandBuffer(c, 0, nullptr);
  engine_->EndCommandBuffers();
  engine_->Flush();
  EXPECT_EQ(bindingsAtDraws(from), expected) << "recorded by a job";
}

// A stretch kept for a copy that never comes gives up what its commands hold once the
// recording ends, also when the rest of the frame, recorded whole, filled the ring meanwhile
// (its release passes the kept slots before the end).
TEST_F(CommandBuffersTest, ARangeNeverCopiedGivesUpItsReferencesWhenTheRecordingEnds) {
  StartWith(2);
  const int before = vertices_[0]->RefCounter();
  EngineDD9::CommandBufferRange range;
  engine_->StartCommandBuffers(0, 0);
  ASSERT_TRUE(engine_->BeginCommandBufferFor(range, 0));
  engine_->SetStreamSourceCached(-1, vertices_[0].GetRef(), 32);
  engine_->EndCommandBufferFor(range);
  ASSERT_GT(range.end, range.first);
  engine_->SwitchToHighLevel();
  ASSERT_EQ(engine_->RecordingMode(), 2);
  // More slots than the ring holds, each a command the replay skips.
  constexpr uint32_t kSkipped = 60;
  for (int i = 0; i < RenderCommandRing::kSlots + 16; ++i) {
    engine_->Context(-1).commandBuffer.Write(kSkipped, nullptr, 0);
    engine_->FlushCommandBuffer();
  }
  // The kept range can no longer be copied: its objects are drawn again.
  EXPECT_FALSE(engine_->CopyCommandBufferFor(range, 1));
  engine_->SyncCommandBuffers();
  EXPECT_EQ(engine_->RecordingMode(), 0);
  EXPECT_EQ(vertices_[0]->RefCounter(), before);
}

// What a releasing replay skips for its pass is given up as what it plays: into the deferred
// releases, let go on the main thread, never on the replaying thread.
TEST_F(CommandBuffersTest, TheSegmentsAReplaySkipsGiveUpTheirObjectsOnTheMainThread) {
  StartWith(2);
  platform::gpu::Texture* texture = textures_[1].Get();
  auto references = [&] {
    texture->AddRef();
    return texture->Release();
  };
  const uint32_t before = references();
  EngineDD9::CommandBufferRange range;
  engine_->StartCommandBuffers(0, 0);
  ASSERT_TRUE(engine_->BeginCommandBufferFor(range, 0));
  ASSERT_TRUE(engine_->BeginPassVariant(-1, 2, 0));
  engine_->SetTextureCached(-1, 0, texture);
  engine_->EndPassVariant(-1);
  engine_->EndCommandBufferFor(range);
  // The final copy plays for the depth pass: the colour pass's segment is skipped.
  ASSERT_TRUE(engine_->CopyCommandBufferFor(range, 0));
  while (!engine_->GetCommandRing().Drained()) std::this_thread::yield();
  EXPECT_EQ(references(), before + 1);
  engine_->Flush();
  EXPECT_EQ(references(), before);
}

TEST_F(CommandBuffersTest, WithoutThreadedRecordingRangesAreDrawnAgain) {
  StartWith(2, false);
  EXPECT_FALSE(engine_->IsThreadedRecording());
  EngineDD9::CommandBufferRange range;
  EXPECT_TRUE(engine_->BeginCommandBufferFor(range, 1));
  EXPECT_FALSE(engine_->KeepFlag());
  engine_->EndCommandBufferFor(range);
  EXPECT_EQ(range.first, -1);
  EXPECT_FALSE(engine_->CopyCommandBufferFor(range, 1));
}

TEST_F(CommandBuffersTest, AnEmptyRangeCopiesNothing) {
  StartWith(2);
  EngineDD9::CommandBufferRange range;
  range.first = range.end = 5;
  const int32_t written = engine_->GetCommandRing().Written();
  EXPECT_TRUE(engine_->CopyCommandBufferFor(range, 1));
  EXPECT_TRUE(range.final);
  EXPECT_EQ(engine_->GetCommandRing().Written(), written);
}

TEST_F(CommandBuffersTest, DebugMarkersRecordNothing) {
  StartWith(1);
  EXPECT_EQ(engine_->BeginDebugMarker(1, "scene"), -1);
  engine_->StartCommandBuffers(0, 0);
  ASSERT_TRUE(engine_->IsDeferredRecording());
  const int before = engine_->Context(-1).commandBuffer.Size();
  EXPECT_EQ(engine_->BeginDebugMarker(1, "scene"), 0);
  EXPECT_EQ(engine_->EndDebugMarker(), 0);
  EXPECT_EQ(engine_->Context(-1).commandBuffer.Size(), before);
}

TEST_F(CommandBuffersTest, StopThreadedRenderingEndsRecordingForGood) {
  StartWith(2);
  EXPECT_TRUE(engine_->IsThreadedRenderingPossible());
  engine_->StartCommandBuffers(0, 0);
  Job(-1, 0);
  ASSERT_EQ(engine_->RecordingMode(), 1);
  const size_t from = d3d_->Calls().size();
  engine_->StopThreadedRendering();
  EXPECT_EQ(engine_->RecordingMode(), 0);
  EXPECT_FALSE(engine_->IsThreadedRenderingPossible());
  // What was recorded reached the device.
  EXPECT_EQ(DrawsWithState(d3d_->Calls(), from).size(), 1u);
}

// A pending buffer handle: the replay waits for the fill, and the draw comes after it.
TEST_F(CommandBuffersTest, TheReplayWaitsForAPendingBuffer) {
  StartWith(2);
  Ref<DeferredVertexBuffer> pending = new DeferredVertexBuffer(VertexEventPool());
  engine_->StartCommandBuffers(0, 0);
  engine_->SetStreamSourceCached(-1, pending.GetRef(), 32);
  engine_->SetIndicesCached(-1, indices_.GetRef());
  engine_->DrawIndexedCmd(-1, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
  const size_t from = d3d_->Calls().size();
  engine_->FlushCommandBuffer();
  EXPECT_EQ(Trace(from, {"DrawIndexedPrimitive"}).size(), 0u);
  VertexBuffer* vb = nullptr;
  ASSERT_TRUE(Succeeded(engine_->GetDevice()->CreateVertexBuffer(96, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr)));
  pending->Set(vb);
  vb->Release();
  engine_->Flush();
  EXPECT_EQ(Trace(from, {"DrawIndexedPrimitive"}).size(), 1u);
}

struct RecordTask final : MainThreadTask {
  explicit RecordTask(std::vector<int>& out, int id) : out_(out), id_(id) {}
  void Run(Engine&) override { out_.push_back(id_); }
  std::vector<int>& out_;
  int id_;
};

// Tasks queued on job threads and a 3-D text from any thread run on the main thread at the
// end of the command buffers, in queue order.
TEST_F(CommandBuffersTest, MainThreadTasksRunAtTheEndOfTheCommandBuffers) {
  StartWith(2);
  std::vector<int> ran;
  engine_->StartCommandBuffers(2, 2);
  std::thread t([&] { engine_->QueueMainThreadTask(new RecordTask(ran, 1)); });
  t.join();
  engine_->DrawText3DCentered(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), PackedColor(0xFFFFFFFFu), nullptr,
                              12, 0, "twenty characters...", 0, 0, 1, 1);
  engine_->QueueMainThreadTask(new RecordTask(ran, 2));
  EXPECT_EQ(engine_->PendingMainThreadTasks(), 3);
  EXPECT_TRUE(ran.empty());
  engine_->EndCommandBuffers();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(engine_->PendingMainThreadTasks(), 0);
}

// A texture of 16-bit levels that a cursor reads.
class CursorTexture : public ::Texture {
public:
  CursorTexture(int size, PixelFormat format, uint16_t pixel) : ::Texture("cursor"), pixel_(pixel) {
    SetLevel0Dimensions(size, size);
    SetFormat(format);
  }
  int MipmapCount() const override {
    int n = 1;
    while ((Level0Width() >> n) > 0) ++n;
    return n;
  }
  bool ReadMipLevel(int level, PixelFormat format, void* out, int bytes) const override {
    readLevels.push_back(level);
    auto* p = static_cast<uint16_t*>(out);
    for (int i = 0; i < bytes / 2; ++i) p[i] = pixel_;
    return true;
  }
  mutable std::vector<int> readLevels;

private:
  uint16_t pixel_;
};

TEST_F(CommandBuffersTest, TheCursorIsBuiltFromItsLevelOf32x32) {
  StartWith(0);
  Ref<CursorTexture> big = new CursorTexture(64, PixelFormat::ARGB4444, 0xF8C4);
  size_t from = d3d_->Calls().size();
  engine_->SetCursorTexture(big.GetRef(), 32, 32, 0.5f, 0.25f, PackedColor(0xFFFFFFFFu), 0);
  EXPECT_EQ(big->readLevels, (std::vector<int>{1}));
  const std::vector<std::string> properties = Trace(from, {"SetCursorProperties"});
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].rfind("SetCursorProperties(16, 8, #", 0), 0u) << properties[0];
  EXPECT_TRUE(engine_->IsCursorShown());
  // A4R4G4B4 0xF8C4 in white: alpha 15 >= 3, channels x 17.
  LockedRect locked;
  ASSERT_TRUE(Succeeded(engine_->CursorSurface()->LockRect(&locked, nullptr, 0)));
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0xFF88CC44u);
  engine_->CursorSurface()->UnlockRect();
  // The same texture, colour and shadow: nothing rebuilt.
  from = d3d_->Calls().size();
  engine_->SetCursorTexture(big.GetRef(), 32, 32, 0.5f, 0.25f, PackedColor(0xFFFFFFFFu), 0);
  EXPECT_TRUE(Trace(from, {"CreateOffscreenPlainSurface", "SetCursorProperties"}).empty());
  EXPECT_EQ(big->readLevels.size(), 1u);
  // A 16 x 16 texture: built, not given to the device, not shown.
  Ref<CursorTexture> small = new CursorTexture(16, PixelFormat::ARGB1555, 0x8000 | (31 << 10));
  from = d3d_->Calls().size();
  engine_->SetCursorTexture(small.GetRef(), 16, 16, 0, 0, PackedColor(0xFF808080u), 0);
  EXPECT_EQ(Trace(from, {"CreateOffscreenPlainSurface"}).size(), 1u);
  EXPECT_TRUE(Trace(from, {"SetCursorProperties"}).empty());
  EXPECT_FALSE(engine_->IsCursorShown());
  ASSERT_TRUE(Succeeded(engine_->CursorSurface()->LockRect(&locked, nullptr, 0)));
  // A1R5G5B5 red at full: 31 x 255 / 31 x 128 / 255.
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0xFF800000u);
  engine_->CursorSurface()->UnlockRect();
  // Another format is reported and shows nothing.
  Ref<CursorTexture> other = new CursorTexture(32, PixelFormat::ARGB8888, 0);
  engine_->SetCursorTexture(other.GetRef(), 32, 32, 0, 0, PackedColor(0xFFFFFFFFu), 0);
  EXPECT_TRUE(messages_.AnyContains("Unsupported cursor format for cursor"));
  EXPECT_FALSE(engine_->IsCursorShown());
  engine_->ReleaseCursor();
}

TEST_F(CommandBuffersTest, TheCursorPositionReachesTheDeviceOnlyWhenItMoves) {
  StartWith(0);
  const size_t from = d3d_->Calls().size();
  engine_->SetCursorPosition(0, 0);
  engine_->SetCursorPosition(10, 20);
  engine_->SetCursorPosition(10, 20);
  EXPECT_EQ(Trace(from, {"SetCursorPosition"}), (std::vector<std::string>{"SetCursorPosition(10, 20, 1)"}));
}

TEST_F(CommandBuffersTest, AFullScreenDeviceWithoutColourCursorsHasNoHardwareCursor) {
  RecordingConfig config = DefaultRecordingConfig();
  config.caps.CursorCaps = 0;
  Configure(config);
  host_.threadedRendering = 0;
  ASSERT_TRUE(Start(false));
  EXPECT_FALSE(engine_->IsHardwareCursorAvailable());
  engine_.reset();
  ASSERT_TRUE(Start(true));
  EXPECT_TRUE(engine_->IsHardwareCursorAvailable());
}

}  // namespace
}  // namespace engdd9_testing
