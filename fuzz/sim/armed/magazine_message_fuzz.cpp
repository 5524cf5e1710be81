// Message 113 from arbitrary bytes through the in-process codec: the bytes are read as a
// magazine message; a message that reads makes a magazine of a type the bank already holds
// (names from another machine make no type), its values are taken over, and the magazine is
// sent back and read again: what it carried must come back unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "session/in_process/in_process_network.hpp"
#include "sim/armed/types/vehicle_type_bank.hpp"
#include "sim/armed/types/weapon_type_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

const char kConfig[] =
    "class CfgMagazines { class Mag30 { scope = 2; picture = \"\"; displayName = \"\"; displayNameShort = \"\";"
    " nameSound = \"\"; class Library { libTextDesc = \"\"; }; type = 256; count = 30; maxLeadSpeed = 0;"
    " initSpeed = 900; reloadAction = \"\"; modelSpecial = \"\"; ammo = \"\"; }; };";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<MagazineType> known = [] {
    QIStrStream source(kConfig, static_cast<uint32_t>(sizeof(kConfig) - 1));
    QIPreprocessedStream in(&source);
    in.SetSourceLocation(RStringCT("config.cpp"), 1);
    MainConfig().SetName("config.cpp");
    if (MainConfig().ParseStream(in) != 0) std::abort();
    return MagazineTypes().New("Mag30");
  }();
  const NetworkMessageFormatBase& format = Magazine::MessageFormat();
  NetworkMessageMagazine message;
  if (!DecodeMessage(data, size, format, message)) return 0;
  const int types = MagazineTypes().Size();
  Ref<Magazine> magazine = Magazine::CreateFromMessage(message);
  if (MagazineTypes().Size() != types) std::abort();
  if (!magazine) return 0;
  MessageTransferContext receiving(&message, NMCCreate, false);
  if (magazine->TransferMsg(receiving) != TMOK) std::abort();
  // A negative count from a peer makes an empty magazine.
  const int ammo = message.ammo < 0 ? 0 : message.ammo;
  if (magazine->GetAmmo() != ammo) std::abort();

  NetworkMessageMagazine sent;
  MessageTransferContext sending(&sent, NMCCreate, true);
  if (magazine->TransferMsg(sending) != TMOK) std::abort();
  const std::vector<uint8_t> bytes = EncodeMessage(sent, format);
  NetworkMessageMagazine back;
  if (!DecodeMessage(bytes.data(), bytes.size(), format, back)) std::abort();
  if (back.ammo != ammo || back.burstLeft != message.burstLeft || back.creator != message.creator ||
      back.id != message.id) {
    std::abort();
  }
  return 0;
}
