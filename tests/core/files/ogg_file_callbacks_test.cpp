/*
 * Drives the callback table over an in-memory stream in which the byte at offset i has the value
 * i, so a byte that was read tells where it came from. The stream's address is the opaque source
 * handed to each callback.
 */
#include "core/files/ogg_file_callbacks.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/io/qi_stream.hpp"

namespace {

class OggFileCallbacksTest : public ::testing::Test {
protected:
  // Fill runs inside the initialiser list, so data_ must stay declared before stream_; swapped,
  // Fill would index a vector not yet constructed.
  OggFileCallbacksTest() : data_(100), stream_(Fill(data_), 100) {}
  static const void* Fill(std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    return data.data();
  }
  std::vector<uint8_t> data_;
  QIStrStream stream_;
};

TEST_F(OggFileCallbacksTest, SeeksFromStartPositionAndEnd) {
  const OggFileCallbacks cb = GetOggFileCallbacks();
  EXPECT_EQ(cb.seek(&stream_, -10, 2), 0);
  EXPECT_EQ(cb.tell(&stream_), 90);
  EXPECT_EQ(cb.seek(&stream_, -30, 1), 0);
  EXPECT_EQ(cb.tell(&stream_), 60);
  EXPECT_EQ(cb.seek(&stream_, 7, 0), 0);
  EXPECT_EQ(cb.tell(&stream_), 7);
  // Only the low 32 bits of the offset count.
  EXPECT_EQ(cb.seek(&stream_, (int64_t{1} << 32) + 5, 0), 0);
  EXPECT_EQ(cb.tell(&stream_), 5);
  // The stream clamps to its size.
  EXPECT_EQ(cb.seek(&stream_, 500, 0), 0);
  EXPECT_EQ(cb.tell(&stream_), 100);
  EXPECT_EQ(cb.seek(&stream_, 0, 3), -1);
  EXPECT_EQ(cb.close(&stream_), 0);
}

TEST_F(OggFileCallbacksTest, ReadPastTheEndReturnsOnlyTheBytesLeft) {
  const OggFileCallbacks cb = GetOggFileCallbacks();
  cb.seek(&stream_, -10, 2);
  std::vector<uint8_t> out(64, 0);
  // The result counts bytes, not items: fread would give 2 whole items of 4 here.
  EXPECT_EQ(cb.read(out.data(), 4, 8, &stream_), 10u);  // asked 32, 10 left
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], 90 + i);
  EXPECT_EQ(cb.tell(&stream_), 100);
  EXPECT_EQ(cb.read(out.data(), 1, 5, &stream_), 0u);
  cb.seek(&stream_, 0, 0);
  EXPECT_EQ(cb.read(out.data(), 3, 2, &stream_), 6u);
  EXPECT_EQ(out[5], 5);
}

}  // namespace
