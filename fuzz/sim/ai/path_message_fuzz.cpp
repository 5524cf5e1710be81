// Message 114 from arbitrary bytes: a path point that reads is taken into a point, sent back and
// read again; its position and cost must come back bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "net/messages/network_message_codec.hpp"
#include "sim/ai/paths/path.hpp"
#include "sim/ai/paths/path_message.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  const NetworkMessageFormatBase& format = PathPointMessageFormat();
  NetworkMessagePathPoint message;
  if (!DecodeMessage(data, size, format, message)) return 0;
  OperInfoResult point;
  if (TransferPathPoint(MessageTransferContext(&message, NMCCreate, false), point) != TMOK) std::abort();
  NetworkMessagePathPoint sent;
  if (TransferPathPoint(MessageTransferContext(&sent, NMCCreate, true), point) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeMessage(sent, format);
  NetworkMessagePathPoint back;
  if (!DecodeMessage(bytes.data(), bytes.size(), format, back)) std::abort();
  if (std::memcmp(&back.pos, &message.pos, sizeof(Vector3)) != 0 ||
      std::memcmp(&back.cost, &message.cost, sizeof(float)) != 0) {
    std::abort();
  }
  return 0;
}
