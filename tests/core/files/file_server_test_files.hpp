#pragma once

// Test files and read gates shared by the file-server suites.

#include <cstdint>
#include <string>

#include "core/files/file_server.hpp"
#include "platform/os/sync.hpp"
#include "platform/os/thread.hpp"
#include "platform/os/time.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

// Byte i of the test files: a pattern that differs from page to page.
inline uint8_t PatternByte(uint64_t i) { return static_cast<uint8_t>((i * 7 + (i >> 12) * 13 + 3) & 0xFF); }

// Writes `size` pattern bytes to `name` in `dir`; the file's path.
inline std::string WritePattern(const TempDir& dir, const std::string& name, size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(PatternByte(i));
  return dir.WriteFile(name, content).string();
}

// Scatter reads wait for the gate, so that no request can finish while a test looks.
class GatedScatterReads : public FileReadFunctions {
public:
  int64_t ReadScatter(platform::FileHandle& file, uint64_t offset, const platform::FileSegment* segments,
                      size_t count) override {
    platform::Wait(gate, platform::INFINITE);
    return FileReadFunctions::ReadScatter(file, offset, segments, count);
  }
  platform::Event gate{true, false};
};

// Asks `ready` (which does any pumping needed) until it answers true; false when `limitMs`
// passed first. The limit only ends a broken run: a sound one waits for the state, however
// slow a loaded machine makes it.
template <class Ready>
bool WaitUntil(Ready ready, uint32_t limitMs = 10000) {
  const uint32_t begin = platform::TickCountMs();
  while (!ready()) {
    if (platform::TickCountMs() - begin >= limitMs) return ready();
    platform::SleepMs(1);
  }
  return true;
}

}  // namespace test_support
