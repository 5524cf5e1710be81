// Feeds arbitrary bytes to the soldier's update decoders: the first byte is the client state
// the receipt sees (10 in game), the rest a catalogue message. A decoded body or position update
// is applied to a remote copy; the soldier's move graph must not grow from received names, a
// copy keeps its own wanted speeds, and the record encodes to bytes that decode again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "entity/network/replication_services.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/soldier/soldier.hpp"
#include "sim/soldier/soldier_messages.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class FuzzClientState : public ReplicationServices {
public:
  int GetClientState() const override { return state; }
  int state = 0;
};

const char* const kFuzzMoves = R"(
class CfgFuzzMoves {
  class ManActions { Default = ""; };
  class Actions { class NoActions { turnSpeed = 0; upDegree = -1; limitFast = 1; useFastMove = 0; Default = "Stand"; }; };
  class BlendAnims { empty[] = {}; };
  class States {
    class Stand { actions = "NoActions"; connectTo[] = {"Walk", 1}; };
    class Walk { actions = "NoActions"; connectTo[] = {"Stand", 1}; };
    class Dead { actions = "NoActions"; terminal = 1; };
  };
};
class CfgVehicles { class FuzzMan { scope = 2; model = ""; simulation = "soldier"; moves = "CfgFuzzMoves"; }; };
)";

ManType& FuzzType() {
  static Ref<ManType> type = [] {
    // Faults of this short graph (keys it leaves out) are logged and loading goes on.
    const std::string text(kFuzzMoves);
    QIStrStream source(text.data(), static_cast<uint32_t>(text.size()));
    QIPreprocessedStream in(&source);
    MainConfig().ParseStream(in);
    Ref<ManType> made(new ManType("FuzzMan"));
    made->Load(MainConfig() >> "CfgVehicles" >> "FuzzMan");
    return made;
  }();
  return *type;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  static const bool registered = (RegisterPersonMessages(), RegisterManMessages(), true);
  (void)registered;
  ManType& type = FuzzType();
  const int moves = type.GetMovesType() ? type.GetMovesType()->NMoves() : 0;
  FuzzClientState state;
  state.state = data[0];
  ReplicationServices* previous = SetReplicationServices(&state);
  Ref<NetworkMessage> message = DecodeEntityMessage(data + 1, size - 1);
  if (message) {
    Ref<Soldier> copy(new Soldier(&type, 0));
    copy->SetLocal(false);
    copy->walkSpeedWanted = 1.25f;
    const int kind = message->GetNetworkMessageType();
    if (kind == NMTUpdateMan || kind == NMTUpdatePositionMan) {
      MessageTransferContext receiving(message.GetRef(), kind == NMTUpdateMan ? NMCUpdateGeneric : NMCUpdatePosition, false);
      copy->TransferMsg(receiving);
      if (kind == NMTUpdateMan && copy->walkSpeedWanted != 1.25f) std::abort();
      const std::vector<uint8_t> again = EncodeEntityMessage(*message);
      if (again.empty() || !DecodeEntityMessage(again.data(), again.size())) std::abort();
    }
  }
  SetReplicationServices(previous);
  if (type.GetMovesType() && type.GetMovesType()->NMoves() != moves) std::abort();
  return 0;
}
