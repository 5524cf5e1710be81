// The playing videos' file input follows the world: every frame reads ahead into their rings
// before anything of the frame decodes, and the end of a mission or of the world stops them.

#include <gtest/gtest.h>

#include <string>

#include "render/textures/video_buffers.hpp"
#include "support/temp_dir.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

class WorldVideoBuffers : public WorldTest {
protected:
  void SetUp() override {
    WorldTest::SetUp();
    TheVideoBuffers().StopVideoBuffers();
    // Three chunks' worth: two full ones and a short last one.
    bytes_.resize(2 * VideoDataChunk::kSize + 100);
    for (size_t i = 0; i < bytes_.size(); i++) bytes_[i] = static_cast<char>('a' + i % 26);
    path_ = dir_.WriteFile("clip.ogv", bytes_).string();
  }
  void TearDown() override {
    TheVideoBuffers().StopVideoBuffers();
    WorldTest::TearDown();
  }
  void Frame() {
    bool draw = true, ui = true;
    world_->Simulate(0.02f, draw, ui);
  }
  // Every byte the ring holds now, in order.
  static std::string Drain(VideoBufferInfo& entry) {
    std::string read;
    uint8_t chunk[VideoDataChunk::kSize];
    for (int n; (n = entry.Read(chunk, sizeof chunk)) > 0;) read.append(reinterpret_cast<char*>(chunk), n);
    return read;
  }

  void ExpectWholeFile(const std::string& read) const {
    EXPECT_EQ(read.size(), bytes_.size());
    EXPECT_TRUE(read == bytes_);
  }

  test_support::TempDir dir_;
  std::string bytes_;
  std::string path_;
};

TEST_F(WorldVideoBuffers, EveryFrameReadsTheVideosAheadAndTheMissionsEndStopsThem) {
  Ref<VideoBufferInfo> entry = TheVideoBuffers().Register(path_.c_str(), nullptr);
  ASSERT_TRUE(entry);
  EXPECT_EQ(Drain(*entry), "");  // registering reads nothing yet

  Frame();
  ExpectWholeFile(Drain(*entry));
  EXPECT_TRUE(entry->IsFinished());

  // A restart posted between frames is carried out by the next frame, which reads the file
  // from its start again.
  const uint32_t generation = entry->PostRestart();
  Frame();
  EXPECT_EQ(entry->RestartsDone(), generation);
  ExpectWholeFile(Drain(*entry));

  // The mission's reset ends the videos.
  ASSERT_EQ(TheVideoBuffers().Count(), 1);
  world_->ClearAndReset();
  EXPECT_EQ(TheVideoBuffers().Count(), 0);
}

TEST_F(WorldVideoBuffers, TheWorldsEndStopsThePlayingVideos) {
  ASSERT_TRUE(TheVideoBuffers().Register(path_.c_str(), nullptr));
  ASSERT_EQ(TheVideoBuffers().Count(), 1);
  world_.reset();
  TheWorld = nullptr;
  EXPECT_EQ(TheVideoBuffers().Count(), 0);
}

}  // namespace
}  // namespace world_test
