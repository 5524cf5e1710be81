// The transport's reader of a user configuration's class "sockets": the input is the text of
// a configuration file. Whatever it holds (wrong types, arrays for scalars, classes for keys,
// a grow of any length), the record comes out with a packet size a peer can read and a
// payload above zero.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/net_logger.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "net/transport/transport_config.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const bool quiet = (GlobalNetLogger().SetEnabled(false), true);  // no net.log in the run folder
  (void)quiet;
  QIStrStream source(data, static_cast<uint32_t>(size));
  QIPreprocessedStream in(&source);
  in.SetSourceLocation(RStringCT("fuzz.cfg"), 1);
  ParamFile file;
  file.SetName("fuzz.cfg");
  if (file.ParseStream(in) != 0) return 0;
  TransportConfig config;
  ReadTransportConfig(config, &file);
  if (config.maxPacketSize > kMaxPacketSizeLimit || config.maxPacketSize < kMinPacketSizeLimit) std::abort();
  return 0;
}
