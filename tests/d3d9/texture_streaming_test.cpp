// Background level loading: with background loading on, a level request queues a job that
// fills a system chain on a job worker; the texture draws what it has until a later request
// takes the finished chain over. Many textures are requested, released and dropped while the
// jobs run (also built for the thread sanitizer).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/diagnostics/frame_time_budget.hpp"
#include "core/threads/job_manager.hpp"
#include "platform/gpu/recording_device.hpp"
#include "render_base/engine_stored_refs.hpp"
#include "texture_bank_fixture.hpp"

namespace texture_bank_testing {
namespace {

using namespace platform::gpu;

// The bank with a job pool of its own.
class WorkerBank : public TextBankD3D9 {
public:
  explicit WorkerBank(TextBankEngine& link, int workers = 2) : TextBankD3D9(link) { jobs_.CreateThreads(workers); }
  ~WorkerBank() override {
    // Jobs still pending are settled while the pool exists; then the pool stops.
    while (Ref<MipmapLoadingTexture> t = Pending().PopOldest()) t->CancelLoadJob();
    EngineStoredRefs().Drain();
    jobs_.Stop();
  }
  JobManager& LoadingJobs() override { return jobs_; }

private:
  JobManager jobs_;
};

class TextureStreamingTest : public ::testing::Test {
protected:
  void SetUp() override {
    d3d_ = CreateRecordingDirect3D();
    PresentParameters pp;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device_.Out()), D3D_OK);
    link_.device = device_.Get();
    link_.memory.textureGranularity = 256;
    link_.memory.directDrawFiguresTracked = false;
    link_.background = true;
    bank_ = std::make_unique<WorkerBank>(link_);
    GFrameTimeBudget().Start(10.0f);
  }
  void TearDown() override {
    bank_.reset();
    EngineStoredRefs().Drain();
    device_.Reset();
    if (d3d_) d3d_->Release();
  }
  Ref<TextureD3D9> Make(int size, int levels) {
    Ref<::Texture> t = bank_->CreateTexture(new PatternSource(PixelFormat::ARGB8888, size, size, levels));
    return Ref<TextureD3D9>(static_cast<TextureD3D9*>(t.GetRef()));
  }
  // A normal draw request for the whole texture.
  MipInfo Request(TextureD3D9* t) {
    t->RequestFull(false);
    return bank_->UseMipmap(t, AbstractTextBank::kFollowRecord, AbstractTextBank::kFollowRecord, 100);
  }

  RecordingDirect3D* d3d_ = nullptr;
  ComRef<Device> device_;
  TestLink link_;
  std::unique_ptr<WorkerBank> bank_;
};

TEST_F(TextureStreamingTest, AJobFillsTheChainAndALaterRequestTakesItOver) {
  Ref<TextureD3D9> t = Make(64, 7);
  MipInfo first = Request(t);
  // Nothing loaded yet: the job is pending and the texture draws as nothing.
  EXPECT_EQ(first.level, t->LevelCount());
  ASSERT_NE(t->CurrentJob(), nullptr);
  EXPECT_TRUE(bank_->Pending().Contains(t));
  // Wait for the job's state, then ask again.
  while (!t->CurrentJob()->HasRun()) std::this_thread::yield();
  MipInfo second = Request(t);
  EXPECT_EQ(second.level, 0);
  EXPECT_EQ(t->FirstLoadedLevel(), 0);
  EXPECT_EQ(t->CurrentJob(), nullptr);
  EXPECT_FALSE(bank_->Pending().Contains(t));
}

// A texture asked for less detail than its smallest level holds (far away and small on the
// screen) still gets that level, and until it has it each use counts as drawn short in its
// frame (the count a screenshot waits on).
// A far use asked to keep the smallest level (as the terrain's layers ask) loads it, and the
// frame counts the use short until the level is there.
TEST_F(TextureStreamingTest, AFarUseKeepingItsSmallestLevelGetsItAndCountsShortUntilThen) {
  Ref<TextureD3D9> t = Make(64, 7);
  auto use = [&] {
    t->RequestDrawDetail(1e12f, 1.0f, kRequestKeepLastLevel);
    return bank_->UseMipmap(t, AbstractTextBank::kFollowRecord, AbstractTextBank::kFollowRecord, 100);
  };
  EXPECT_EQ(use().level, t->LevelCount());
  ASSERT_NE(t->CurrentJob(), nullptr);
  while (!t->CurrentJob()->HasRun()) std::this_thread::yield();
  // The smallest levels load together: the texture draws with the first of them.
  EXPECT_EQ(use().level, t->LastSeparateLevel());
  EXPECT_EQ(t->FirstLoadedLevel(), t->LastSeparateLevel());
  // Of the frame's two uses the first was short.
  bank_->StartFrame();
  EXPECT_EQ(bank_->ShortUseCount(), 1);
  GFrameTimeBudget().Start(10.0f);
  use();
  bank_->StartFrame();
  EXPECT_EQ(bank_->ShortUseCount(), 0);
}

TEST_F(TextureStreamingTest, ReleasingTheJobsLevelsCancelsItOthersStay) {
  Ref<TextureD3D9> t = Make(64, 7);
  bank_->UseMipmap(t, 4, 4, 100);  // levels 4.. at once
  ASSERT_EQ(t->FirstLoadedLevel(), 4);
  Request(t);  // a job for level 0
  ASSERT_NE(t->CurrentJob(), nullptr);
  // Releasing levels below the job's first level leaves it alone.
  t->ReleaseLevels(5, 7, false);
  ASSERT_NE(t->CurrentJob(), nullptr);
  // A range holding its first level cancels it (waiting for it when it runs).
  t->ReleaseLevels(0, 7, false);
  EXPECT_EQ(t->CurrentJob(), nullptr);
  EXPECT_FALSE(bank_->Pending().Contains(t));
}

// A job cancelled behind the texture's back (the pool emptied its queue) never runs: the next
// request treats it as absent and queues a new one, which then loads the levels.
TEST_F(TextureStreamingTest, ACancelledJobIsReplacedByTheNextRequest) {
  bank_.reset();
  bank_ = std::make_unique<WorkerBank>(link_, 0);
  Ref<TextureD3D9> t = Make(64, 7);
  Request(t);
  ASSERT_NE(t->CurrentJob(), nullptr);
  ASSERT_EQ(t->CurrentJob()->GetState(), Job::StateQueued);
  bank_->LoadingJobs().Cancel(t->CurrentJob());
  ASSERT_EQ(t->CurrentJob()->GetState(), Job::StateCancelled);
  Request(t);
  ASSERT_NE(t->CurrentJob(), nullptr);
  ASSERT_EQ(t->CurrentJob()->GetState(), Job::StateQueued);
  EXPECT_TRUE(bank_->Pending().Contains(t));
  ASSERT_EQ(bank_->LoadingJobs().CreateThreads(1), 1);
  while (!t->CurrentJob()->HasRun()) std::this_thread::yield();
  EXPECT_EQ(Request(t).level, 0);
}

TEST_F(TextureStreamingTest, ManyTexturesLoadReleaseAndDieWhileJobsRun) {
  std::vector<Ref<TextureD3D9>> textures;
  for (int i = 0; i < 24; i++) textures.push_back(Make(32 << (i % 3), 6));
  for (int round = 0; round < 6; round++) {
    for (size_t i = 0; i < textures.size(); i++) {
      Request(textures[i]);
      if ((i + round) % 5 == 0) textures[i]->ReleaseAllLevels(round % 2 == 0);
    }
    // Some die with their jobs pending.
    textures.back() = Make(64, 6);
    Request(textures.back());
  }
  // Every texture reaches its finest level once its job has run.
  for (Ref<TextureD3D9>& t : textures) {
    for (int guard = 0; guard < 100000 && t->FirstLoadedLevel() != 0; guard++) {
      if (t->CurrentJob() && !t->CurrentJob()->HasRun()) std::this_thread::yield();
      Request(t);
    }
    EXPECT_EQ(t->FirstLoadedLevel(), 0);
  }
  // The dead textures whose jobs were pending die with their jobs, the others once the request
  // list lets them go (without an engine, textures made from a source queue on the current
  // bank's list); every level of every texture is then in the free surfaces.
  textures.clear();
  TextureRequests().ReleaseAll();
  while (Ref<MipmapLoadingTexture> t = bank_->Pending().PopOldest()) t->CancelLoadJob();
  EngineStoredRefs().Drain();
  EXPECT_EQ(bank_->VideoBytes(), bank_->FreeVideoBytes());
  EXPECT_TRUE(bank_->LevelCache().Empty());

}

}  // namespace
}  // namespace texture_bank_testing
