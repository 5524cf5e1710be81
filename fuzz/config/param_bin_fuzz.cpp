// Feeds arbitrary bytes to the binarized configuration reader. A file that reads is written
// back (version 8), read again and written again: both writes must give the same bytes.
// Messages, fatal ones included, are recorded by a frame-functions object that returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/files/param_file.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "tests/support/recording_frame_functions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test_support::RecordingFrameFunctions* recorder = new test_support::RecordingFrameFunctions();
  recorder->Clear();
  ParamFile file;
  file.SetName("fuzz.bin");
  QIStrStream in(data, static_cast<uint32_t>(size));
  if (file.ParseBinStream(in) != 0) return 0;
  QOStrStream first;
  if (!file.SaveBinStream(first)) std::abort();
  ParamFile again;
  again.SetName("fuzz.bin");
  QIStrStream back(first.str(), first.pcount());
  if (again.ParseBinStream(back) != 0) std::abort();
  QOStrStream second;
  if (!again.SaveBinStream(second)) std::abort();
  if (first.pcount() != second.pcount() || std::memcmp(first.str(), second.str(), first.pcount()) != 0) std::abort();
  return 0;
}
