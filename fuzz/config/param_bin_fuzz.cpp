// Feeds arbitrary bytes to the binarized configuration reader. A file that reads is written
// back (version 8) and read again, and what that read gives is written and read once more:
// from the first version 8 form on, every write must give the same bytes. A file of version 7
// or 8 must already write its own first form again. Older files keep their bodies in place, so
// a base can resolve differently there than in the version 8 form (a grandparent's later entry
// is not read yet): their first write may differ, the next ones may not.
// Messages, fatal ones included, are recorded by a frame-functions object that returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The version word of the header: after a 0 word in the layout written now, first otherwise.
int32_t HeaderVersion(const uint8_t* data, size_t size) {
  auto word = [&](size_t at) {
    int32_t value = 0;
    if (at + 4 <= size) std::memcpy(&value, data + at, 4);
    return value;
  };
  const int32_t first = word(4);
  return first == 0 ? word(8) : first;
}

// Reads bytes into a fresh file and writes it back; aborts when a written form fails to read.
std::string ReadAndWrite(const std::string& bytes) {
  ParamFile file;
  file.SetName("fuzz.bin");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (file.ParseBinStream(in) != 0) std::abort();
  QOStrStream out;
  if (!file.SaveBinStream(out)) std::abort();
  return std::string(out.str(), out.pcount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_support::RecordingFrameFunctions* recorder = new test_support::RecordingFrameFunctions();
  recorder->Clear();
  ParamFile file;
  file.SetName("fuzz.bin");
  QIStrStream in(data, static_cast<uint32_t>(size));
  if (file.ParseBinStream(in) != 0) return 0;
  QOStrStream out;
  if (!file.SaveBinStream(out)) std::abort();
  const std::string first(out.str(), out.pcount());
  const std::string second = ReadAndWrite(first);
  if (HeaderVersion(data, size) >= 7 && second != first) std::abort();
  if (ReadAndWrite(second) != second) std::abort();
  return 0;
}
