// A magazine's saved class from arbitrary archive text: the text is loaded as an archive; a
// magazine is made from its "type" (a class the configuration does not hold still gives a
// stored type) and loaded; then it is saved and loaded again, and the count must come back.
// The bank's types go after each input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "armed/vehicle_type_bank.hpp"
#include "armed/weapon_type_bank.hpp"
#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  {
    QIStrStream in(data, static_cast<uint32_t>(size));
    ParamArchiveLoad load;
    if (!load.LoadStream(in)) return 0;
    Ref<Magazine> magazine = Magazine::CreateFromArchive(load);
    if (!magazine || magazine->Serialize(load) != LSOK) {
      VehicleTypes().Clear();
      return 0;
    }
    ParamArchiveSave save(1);
    if (magazine->Serialize(save) != LSOK) std::abort();
    QOStrStream out;
    if (!save.SaveToStream(out)) std::abort();
    const std::string text(out.str(), out.pcount());
    QIStrStream again(text.data(), static_cast<uint32_t>(text.size()));
    ParamArchiveLoad reload;
    if (!reload.LoadStream(again)) std::abort();
    Ref<Magazine> back = Magazine::CreateFromArchive(reload);
    if (back && back->Serialize(reload) == LSOK && back->GetAmmo() != magazine->GetAmmo()) std::abort();
  }
  // Types made for the input's names go, so nothing of one input stays for the next.
  VehicleTypes().Clear();
  return 0;
}
