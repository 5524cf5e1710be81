// Reads the video settings from an arbitrary configuration text (standing for both the user
// configuration and the profile), writes them back and reads the written keys again: the second
// read must give the settings of the first. Fatal errors are swallowed by a frame-functions
// object that returns.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "d3d9/video_memory.hpp"
#include "d3d9/video_settings.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  ParamFile file;
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cfg"), 1);
  file.SetName("fuzz.cfg");
  if (file.ParseStream(in) != 0) return 0;

  for (bool windowed : {true, false}) {
    VideoSettings first;
    first.windowed = windowed;
    VideoMemory memory;
    const VideoLimits limits;
    LoadVideoConfig(first, memory, limits, file, file, {});

    ParamFile profile, user;
    SaveVideoConfig(first, memory, profile, user);
    VideoSettings second;
    second.windowed = windowed;
    // A window does not store the refresh rate: the engine's current one stays.
    second.refreshRate = first.refreshRate;
    VideoMemory memoryAgain;
    LoadVideoConfig(second, memoryAgain, limits, profile, user, {});
    if (!(first == second) || memory.lastDeviceId != memoryAgain.lastDeviceId ||
        memory.localVideoMemory != memoryAgain.localVideoMemory) {
      std::abort();
    }
  }
  return 0;
}
