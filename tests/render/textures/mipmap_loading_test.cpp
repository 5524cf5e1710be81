// Mipmap loading jobs, the pending heap and loading now, over a fake device whose textures are
// plain memory and a source that records which levels it was asked for, in what order and on
// which thread.

#include "render/textures/mipmap_loading.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/thread.hpp"
#include "render/textures/texture_source.hpp"
#include "render_base/engine_stored_refs.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// A device texture of ARGB8888 levels in memory, each row padded by 8 bytes.
class MemoryDeviceTexture : public MipmapDeviceTexture {
public:
  MemoryDeviceTexture(int width, int height, int levels) {
    for (int i = 0; i < levels; i++) {
      Level level;
      level.width = std::max(width >> i, 1);
      level.height = std::max(height >> i, 1);
      level.pitch = level.width * 4 + 8;
      level.bytes.assign(static_cast<size_t>(level.pitch * level.height), 0xEE);
      levels_.push_back(std::move(level));
    }
  }
  int LockLevel(int level, unsigned flags, LockedLevel& locked) override {
    lockFlags = flags;
    if (level == failLock) return -7;
    locked.bits = levels_[static_cast<size_t>(level)].bytes.data();
    locked.pitch = levels_[static_cast<size_t>(level)].pitch;
    return 0;
  }
  int UnlockLevel(int) override { return 0; }
  uint32_t Texel(int level, int x, int y) const {
    const Level& l = levels_[static_cast<size_t>(level)];
    uint32_t v;
    std::memcpy(&v, &l.bytes[static_cast<size_t>(y * l.pitch + x * 4)], 4);
    return v;
  }
  int LevelCount() const { return static_cast<int>(levels_.size()); }
  int Width(int level) const { return levels_[static_cast<size_t>(level)].width; }
  int Pitch(int level) const { return levels_[static_cast<size_t>(level)].pitch; }

  int failLock = -1;
  unsigned lockFlags = 0;

private:
  struct Level {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
  };
  std::vector<Level> levels_;
};

// Every read a source was asked for: which texture, which level, on which thread.
struct ReadLog {
  struct Read {
    int texture;
    int level;
    std::thread::id thread;
  };
  std::mutex mutex;
  std::vector<Read> reads;
  void Add(int texture, int level) {
    std::lock_guard<std::mutex> lock(mutex);
    reads.push_back({texture, level, std::this_thread::get_id()});
  }
  std::vector<Read> Copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return reads;
  }
};

// ARGB8888 levels whose texel (x, y) of level L of texture T is 0xFF000000 | T << 16 | L << 8
// | (x + y) & 0xFF; one level may fail to read.
class PatternSource : public ITextureSource {
public:
  PatternSource(int id, ReadLog* log) : id_(id), log_(log) {}
  bool Init(MipmapInfo*, int) override { return true; }
  int GetMipmapCount() const override { return 4; }
  PixelFormat GetFormat() const override { return PixelFormat::ARGB8888; }
  TextureType GetTextureType() const override { return 0; }
  TexFilter GetMaxFilter() const override { return TFAnizotropic16; }
  bool IsAlpha() const override { return false; }
  bool IsAlphaNonOpaque() const override { return false; }
  bool IsTransparent() const override { return false; }
  bool AreHeadersValid() const override { return true; }
  bool GetMipmapData(void* dst, const MipmapInfo& level, int levelIndex, int) override {
    log_->Add(id_, levelIndex);
    if (levelIndex == failLevel) return false;
    for (int y = 0; y < level.height; y++) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst) + y * level.pitch);
      for (int x = 0; x < level.width; x++) row[x] = Expected(id_, levelIndex, x, y);
    }
    return true;
  }
  bool RequestMipmapData(const MipmapInfo*, int, int, int) override { return true; }
  PackedColor GetAverageColor() const override { return PackedColor(0xFF112233u); }
  PackedColor GetMaxColor() const override { return PackedColor(0xFFFFFFFFu); }
  float LimitFinestLevelArea(float area) const override { return area; }
  void ForceAlpha() override {}
  int GetTimestamp() const override { return 0; }
  void Touch() override {}
  int GetClamp() const override { return 0; }
  void SetClamp(int) override {}

  static uint32_t Expected(int id, int level, int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(id) << 16 | static_cast<uint32_t>(level) << 8 | static_cast<uint32_t>((x + y) & 0xFF);
  }
  int failLevel = -1;

private:
  int id_;
  ReadLog* log_;
};

class FakeDevice : public MipmapLoadingDevice {
public:
  explicit FakeDevice(int workers) {
    if (workers > 0) jobs_.CreateThreads(workers);
  }
  ~FakeDevice() override { jobs_.Stop(); }
  Ref<MipmapDeviceTexture> CreateLevelsTexture(int width, int height, int levelCount, PixelFormat format, bool plainType,
                                               int levelsHeld) override {
    created++;
    lastFormat = format;
    lastPlain = plainType;
    lastHeld = levelsHeld;
    auto* texture = new MemoryDeviceTexture(width, height, levelCount);
    texture->failLock = failLock;
    return Ref<MipmapDeviceTexture>(texture);
  }
  void OnDeviceError(const char* text, int result) override {
    std::lock_guard<std::mutex> lock(mutex);
    errors.push_back(std::string(text) + " " + std::to_string(result));
  }
  int CurrentFrame() const override { return frame; }
  JobManager& LoadingJobs() override { return jobs_; }

  int frame = 0;
  int created = 0;
  int failLock = -1;
  PixelFormat lastFormat = PixelFormat::Unknown;
  bool lastPlain = false;
  int lastHeld = -1;
  std::mutex mutex;
  std::vector<std::string> errors;

private:
  JobManager jobs_;
};

// Four levels of 64 x 32 down to 8 x 4, none held at first.
class FakeTexture : public MipmapLoadingTexture {
public:
  FakeTexture(int id, FakeDevice* device, ReadLog* log)
      : MipmapLoadingTexture(("t" + std::to_string(id)).c_str(), device), source(id, log) {
    for (int i = 0; i < 4; i++) {
      levels[i].width = static_cast<int16_t>(64 >> i);
      levels[i].height = static_cast<int16_t>(32 >> i);
      levels[i].sourceFormat = levels[i].destinationFormat = PixelFormat::ARGB8888;
    }
  }
  ITextureSource* LoadingSource() const override { return const_cast<PatternSource*>(&source); }
  MipmapInfo* LoadingLevels() override { return levels; }
  int LoadingLevelCount() const override { return 4; }
  int FinestLevelHeld() const override { return held; }
  bool HoldsDeviceTexture() const override { return data.NotNull(); }
  int LevelViewBound() const override { return 3; }
  void ReplaceData(MipmapDeviceTexture* d) override { replaced++; }
  bool MakeLevelView(MipmapDeviceTexture*, int level) override {
    if (level == failView) return false;
    views.push_back(level);
    return true;
  }
  void TakeLoadedData(Ref<MipmapDeviceTexture> d, int level) override {
    data = std::move(d);
    held = level;
  }
  MemoryDeviceTexture* Data() const { return static_cast<MemoryDeviceTexture*>(data.GetRef()); }

  PatternSource source;
  MipmapInfo levels[4];
  int held = 4;
  int replaced = 0;
  int failView = -1;
  std::vector<int> views;
  Ref<MipmapDeviceTexture> data;
};

// Blocks the only worker until released, so that the jobs queued meanwhile start together.
class GateJob : public Job {
public:
  bool Run() override {
    started.store(true);
    while (!open.load()) platform::YieldThread();
    return true;
  }
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
};

void WaitUntilRun(LoadLevelsJob* job) {
  while (!job->HasRun()) platform::YieldThread();
}

class MipmapLoadingTest : public ::testing::Test {
protected:
  // The devices outlive the textures: the jobs park their texture references, which the
  // renderer's thread releases (here, at the end), and a texture's end settles its job there.
  void TearDown() override { EngineStoredRefs().Drain(); }
  FakeDevice& Device(int workers) { return Own(new FakeDevice(workers)); }
  template <class D>
  D& Own(D* device) {
    devices_.emplace_back(device);
    return *device;
  }

  std::vector<std::unique_ptr<FakeDevice>> devices_;
  ReadLog log_;
};

void ExpectLevelMatches(const FakeTexture& texture, const MemoryDeviceTexture& data, int deviceLevel, int level, int id) {
  for (int y = 0; y < (32 >> level); y++) {
    for (int x = 0; x < (64 >> level); x++) {
      ASSERT_EQ(data.Texel(deviceLevel, x, y), PatternSource::Expected(id, level, x, y)) << level << " " << x << "," << y;
    }
  }
  EXPECT_EQ(texture.levels[level].pitch, data.Pitch(deviceLevel));
}

TEST_F(MipmapLoadingTest, LevelsLoadOnJobThreadsInRequestOrder) {
  FakeDevice& device = Device(1);
  GateJob gate;
  device.LoadingJobs().Submit(&gate, 0);
  while (!gate.started.load()) platform::YieldThread();

  std::vector<Ref<FakeTexture>> textures;
  for (int id = 0; id < 6; id++) {
    textures.emplace_back(new FakeTexture(id, &device, &log_));
    ASSERT_TRUE(RequestLevelsJob(textures.back(), id % 2));  // half of them from level 1 on
  }
  EXPECT_EQ(device.Pending().Size(), 6);
  EXPECT_EQ(device.Pending().LoadingCount(), 6);
  gate.open.store(true);
  for (auto& texture : textures) WaitUntilRun(texture->CurrentJob());
  // Run, but not taken over yet: still pending, no longer loading.
  EXPECT_EQ(device.Pending().Size(), 6);
  EXPECT_EQ(device.Pending().LoadingCount(), 0);

  const std::vector<ReadLog::Read> reads = log_.Copy();
  std::vector<std::pair<int, int>> order;
  for (const ReadLog::Read& read : reads) {
    EXPECT_NE(read.thread, std::this_thread::get_id());
    order.emplace_back(read.texture, read.level);
  }
  std::vector<std::pair<int, int>> expected;
  for (int id = 0; id < 6; id++) {
    for (int level = id % 2; level < 4; level++) expected.emplace_back(id, level);
  }
  EXPECT_EQ(order, expected);
  for (int id = 0; id < 6; id++) {
    const auto* data = static_cast<MemoryDeviceTexture*>(textures[static_cast<size_t>(id)]->CurrentJob()->GetDeviceTexture());
    ASSERT_EQ(data->LevelCount(), 4 - id % 2);
    EXPECT_EQ(data->lockFlags, kLockNoDirtyUpdate);
    for (int level = id % 2; level < 4; level++) ExpectLevelMatches(*textures[static_cast<size_t>(id)], *data, level - id % 2, level, id);
  }

  // Loading now takes a finished job over: no read again, the job's own data, out of the heap.
  FakeTexture& first = *textures[0];
  MipmapDeviceTexture* jobData = first.CurrentJob()->GetDeviceTexture();
  LoadLevels(&first, 0, false);
  EXPECT_EQ(log_.Copy().size(), reads.size());
  EXPECT_EQ(first.data.GetRef(), jobData);
  EXPECT_EQ(first.held, 0);
  EXPECT_EQ(first.CurrentJob(), nullptr);
  EXPECT_FALSE(device.Pending().Contains(&first));
  EXPECT_EQ(device.Pending().Size(), 5);
  EXPECT_EQ(first.InLoad(), 0);
}

TEST_F(MipmapLoadingTest, AFinishedJobForCoarserLevelsIsNotTakenOver) {
  FakeDevice& device = Device(1);
  Ref<FakeTexture> texture = new FakeTexture(3, &device, &log_);
  ASSERT_TRUE(RequestLevelsJob(texture, 2));
  WaitUntilRun(texture->CurrentJob());
  // Level 1 is finer than the job's levels: the work is done now, on this thread.
  LoadLevels(texture, 1, false);
  ASSERT_TRUE(texture->Data());
  EXPECT_EQ(texture->Data()->LevelCount(), 3);
  EXPECT_EQ(texture->held, 1);
  ExpectLevelMatches(*texture, *texture->Data(), 0, 1, 3);
  EXPECT_EQ(log_.Copy().back().thread, std::this_thread::get_id());
  // The superseded job leaves the texture and the pending list: a texture left pending counts
  // as loading for ever.
  EXPECT_EQ(texture->CurrentJob(), nullptr);
  EXPECT_FALSE(device.Pending().Contains(texture));
  EXPECT_EQ(device.Pending().Size(), 0);
}

TEST_F(MipmapLoadingTest, APendingJobIsCancelledOrTakenOver) {
  // No worker: the job for level 2 stays queued, so loading level 3 cancels it and loads now.
  {
    FakeDevice& device = Device(0);
    Ref<FakeTexture> texture = new FakeTexture(1, &device, &log_);
    ASSERT_TRUE(RequestLevelsJob(texture, 2));
    EXPECT_EQ(device.Pending().Size(), 1);
    LoadLevels(texture, 3, false);
    ASSERT_TRUE(texture->Data());
    EXPECT_EQ(texture->Data()->LevelCount(), 1);  // level 3 alone
    EXPECT_EQ(texture->held, 3);
    ExpectLevelMatches(*texture, *texture->Data(), 0, 3, 1);
    // The cancelled job, which could never run, is gone with its place among the pending and
    // its reference: the texture is held by this test alone (and the reference the load now
    // parked for the renderer's thread).
    EXPECT_EQ(texture->CurrentJob(), nullptr);
    EXPECT_EQ(device.Pending().Size(), 0);
    EngineStoredRefs().Drain();
    EXPECT_EQ(texture->RefCounter(), 1);
  }
  // One worker: the job runs; its data (levels 2 and 3) is taken over for level 3.
  {
    FakeDevice& device = Device(1);
    Ref<FakeTexture> texture = new FakeTexture(2, &device, &log_);
    ASSERT_TRUE(RequestLevelsJob(texture, 2));
    WaitUntilRun(texture->CurrentJob());
    const size_t reads = log_.Copy().size();
    LoadLevels(texture, 3, false);
    EXPECT_EQ(log_.Copy().size(), reads);
    ASSERT_TRUE(texture->Data());
    EXPECT_EQ(texture->Data()->LevelCount(), 2);
    EXPECT_EQ(device.Pending().Size(), 0);
  }
}

TEST_F(MipmapLoadingTest, LoadingALevelAlreadyHeldDoesNothing) {
  FakeDevice& device = Device(0);
  Ref<FakeTexture> texture = new FakeTexture(4, &device, &log_);
  texture->held = 2;
  LoadLevels(texture, 2, false);
  LoadLevels(texture, 3, true);  // replace counts only with a device texture
  LoadLevels(texture, -1, false);
  EXPECT_TRUE(log_.Copy().empty());
  EXPECT_EQ(device.created, 0);
  // With its data, a replacing load of a held level goes through.
  LoadLevels(texture, 1, false);
  EXPECT_EQ(texture->replaced, 0);
  LoadLevels(texture, 2, true);
  EXPECT_EQ(texture->replaced, 1);
  EXPECT_EQ(device.created, 2);
}

TEST_F(MipmapLoadingTest, UnreadableLevelsTakeTheAverageColourAndDeviceFailuresAreReported) {
  test_support::RecordingFrameFunctions messages;
  FakeDevice& device = Device(0);
  device.failLock = 1;  // device level 1: texture level 1 of a load from 0
  Ref<FakeTexture> texture = new FakeTexture(5, &device, &log_);
  texture->source.failLevel = 0;
  texture->failView = 1;
  LoadLevels(texture, 0, false);
  ASSERT_TRUE(texture->Data());
  MemoryDeviceTexture& data = *texture->Data();
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 64; x++) ASSERT_EQ(data.Texel(0, x, y), 0xFF112233u) << x << "," << y;
  }
  EXPECT_EQ(data.Texel(1, 0, 0), 0xEEEEEEEEu);  // the level that could not be locked is skipped
  ExpectLevelMatches(*texture, data, 2, 2, 5);
  ExpectLevelMatches(*texture, data, 3, 3, 5);
  EXPECT_EQ(device.errors, (std::vector<std::string>{"Cannot lock mipmap -7"}));
  // Views from the bound down: level 3, 2 made; 1 fails and ends the views.
  EXPECT_EQ(texture->views, (std::vector<int>{3, 2}));
  EXPECT_EQ(messages.Reports(), (std::vector<std::string>{"Error: Failed to create surface texture (t5:1)"}));
  EXPECT_EQ(texture->held, 0);
  EXPECT_EQ(device.lastFormat, PixelFormat::ARGB8888);
  EXPECT_TRUE(device.lastPlain);
}

TEST_F(MipmapLoadingTest, NoDeviceTextureWarns) {
  test_support::RecordingFrameFunctions messages;
  class NoTextures : public FakeDevice {
  public:
    NoTextures() : FakeDevice(0) {}
    Ref<MipmapDeviceTexture> CreateLevelsTexture(int, int, int, PixelFormat, bool, int) override { return {}; }
  };
  NoTextures& none = Own(new NoTextures());
  Ref<FakeTexture> texture = new FakeTexture(6, &none, &log_);
  EXPECT_FALSE(RequestLevelsJob(texture, 0));
  LoadLevels(texture, 0, false);
  EXPECT_EQ(messages.Warnings(), (std::vector<std::string>{"Cannot load mipmap t6"}));
  EXPECT_EQ(texture->held, 4);
}

TEST_F(MipmapLoadingTest, TheOldestPendingJobIsDroppedWhenMoreThanEightWaitTooLong) {
  FakeDevice& device = Device(0);  // the jobs stay queued
  std::vector<Ref<FakeTexture>> textures;
  // Requested at frames 0, 20, 21, ... 27: the first is the oldest.
  for (int i = 0; i < 9; i++) {
    device.frame = i == 0 ? 0 : 19 + i;
    textures.emplace_back(new FakeTexture(10 + i, &device, &log_));
    ASSERT_TRUE(RequestLevelsJob(textures.back(), 0));
  }
  // A renewed request moves the second texture behind the others.
  device.Pending().Touch(textures[1], 60);
  EXPECT_FALSE(device.Pending().DropStale(100));  // 100 frames old: not more than 100
  EXPECT_EQ(device.Pending().Size(), 9);
  EXPECT_TRUE(device.Pending().DropStale(101));
  EXPECT_EQ(device.Pending().Size(), 8);
  EXPECT_FALSE(device.Pending().Contains(textures[0]));
  EXPECT_EQ(textures[0]->CurrentJob(), nullptr);
  // Eight left, however old: nothing more is dropped.
  EXPECT_FALSE(device.Pending().DropStale(100000));
  // The heap hands the rest out oldest first.
  std::vector<Ref<MipmapLoadingTexture>> popped;
  while (Ref<MipmapLoadingTexture> t = device.Pending().PopOldest()) popped.push_back(t);
  ASSERT_EQ(popped.size(), 8u);
  for (size_t i = 0; i + 1 < 7; i++) EXPECT_EQ(popped[i].GetRef(), textures[i + 2].GetRef());
  EXPECT_EQ(popped[7].GetRef(), textures[1].GetRef());
  for (auto& texture : textures) texture->CancelLoadJob();
}

}  // namespace
