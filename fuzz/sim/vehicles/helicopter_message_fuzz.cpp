// The helicopter's messages (126, 108, 109) as another machine sends them: arbitrary bytes are
// read through the session's codec; a helicopter message that reads is applied to a helicopter,
// whose rotor speeds, wishes, states and stop must stay within their ranges and be numbers; the
// helicopter's own message of the class is then written and read back, and must carry what the
// helicopter holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/vehicles/helicopter/helicopter_messages.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

// Takes one decoded message through a helicopter and back: TransferMsg applies it, the resulting
// state is checked against fixed limits, then TransferMsg fills a new record of the same kind,
// which is encoded, decoded and compared with the helicopter. Input that does not decode, is of
// another kind or is refused by the transfer ends the run with 0. Past that point a value out of
// range or a failed step aborts.
class SilentFrameFunctions : public AppFrameFunctions {};

// Both limits are inclusive, and a NaN fails because its comparisons are false, so values tested
// here need no separate isfinite.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }
bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The default case stands for the position update, so the caller must first have ruled out kinds
// other than the three.
Ref<NetworkMessage> NewRecord(int kind) {
  switch (kind) {
    case NMTCreateHelicopter:
      return Ref<NetworkMessage>(new NetworkMessageCreateHelicopter());
    case NMTUpdateHelicopter:
      return Ref<NetworkMessage>(new NetworkMessageUpdateHelicopter());
    default:
      return Ref<NetworkMessage>(new NetworkMessageUpdatePositionHelicopter());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  // Registration sits in the static's initialiser, so it runs once, before the first input is
  // decoded.
  static const Ref<HelicopterType> type = [] {
    RegisterHelicopterMessages();
    return Ref<HelicopterType>(new HelicopterType("Heli"));
  }();
  Ref<NetworkMessage> message = DecodeEntityMessage(data, size);
  if (!message) return 0;
  const int kind = message->GetNetworkMessageType();
  if (kind != NMTCreateHelicopter && kind != NMTUpdateHelicopter && kind != NMTUpdatePositionHelicopter) return 0;
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  const int messageClass = EntityMessageClass(kind);
  MessageTransferContext receiving(message.GetRef(), messageClass, false);
  const int result = heli->TransferMsg(receiving);
  // TMNotFound is let through as well as TMOK, so a helicopter whose transfer ended that way must
  // still meet the limits below.
  if (result != TMOK && result != TMNotFound) return 0;
  const HelicopterVisualState& s = *heli->HeliState();
  const int state = static_cast<int>(heli->state), stop = static_cast<int>(heli->stopMode);
  const int stopResult = static_cast<int>(heli->stopResult);
  // For example, a mainRotorWanted of 2 passes and 2.5 aborts. Headings, heights, speeds and
  // positions have no limits here and need only be finite.
  if (!InRange(s.rotorSpeed, 0, 1) || !InRange(heli->rotorSpeedWanted, 0, 1) || !InRange(heli->backRotorWanted, -1, 1) ||
      !InRange(heli->mainRotorWanted, -1, 2) || !InRange(heli->cyclicAsideWanted, -2, 2) ||
      !InRange(heli->cyclicForwardWanted, -5, 5) || !InRange(heli->rotorDiveWanted, -1, 1) ||
      !std::isfinite(heli->pilotHeading) || !std::isfinite(heli->pilotHeight) || !IsFinite(heli->pilotSpeed) ||
      !IsFinite(heli->stopPosition) || state < 0 || state > 4 || stop < 0 || stop > 3 || stopResult < 0 ||
      stopResult > 2) {
    std::abort();
  }

  Ref<NetworkMessage> sent = NewRecord(kind);
  // The last argument is true for writing the helicopter into the record; the receiving context
  // above passes false.
  MessageTransferContext sending(sent.GetRef(), messageClass, true);
  if (heli->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeEntityMessage(*sent);
  Ref<NetworkMessage> back = DecodeEntityMessage(bytes.data(), bytes.size());
  if (!back || back->GetNetworkMessageType() != kind) std::abort();
  // The fields are compared exactly, which works because the checks above have already excluded
  // NaN, and NaN would differ from itself. A create message has no branch here: it need only
  // decode again as its own kind.
  if (kind == NMTUpdateHelicopter) {
    const auto& b = static_cast<const NetworkMessageUpdateHelicopter&>(*back);
    if (b.state != state || b.stopMode != stop || b.pilotSpeed.x != heli->pilotSpeed.x ||
        b.hoveringAutopilot != heli->hoveringAutopilot) {
      std::abort();
    }
  } else if (kind == NMTUpdatePositionHelicopter) {
    const auto& b = static_cast<const NetworkMessageUpdatePositionHelicopter&>(*back);
    if (b.mainRotorWanted != heli->mainRotorWanted || b.backRotorWanted != heli->backRotorWanted) std::abort();
  }
  return 0;
}
