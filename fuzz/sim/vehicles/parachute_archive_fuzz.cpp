// A parachute's saved keys from arbitrary archive text: the text is loaded (both passes) into a
// parachute, whose open state must then lie between packed and dropped; a parachute that loads
// is saved and loaded into a second one, which must hold the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

LSError Loaded(const char* data, size_t size, ParachuteAuto& chute) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = chute.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return chute.Serialize(archive);
}

bool Same(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<ParachuteType> type(new ParachuteType("Chute"));
  Ref<ParachuteAuto> chute(new ParachuteAuto(type.GetRef(), 0));
  if (Loaded(reinterpret_cast<const char*>(bytes), size, *chute) != LSOK) return 0;
  if (!(chute->OpenState() >= 0.0f && chute->OpenState() <= 3.0f)) std::abort();
  ParamArchiveSave save(1);
  if (chute->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<ParachuteAuto> again(new ParachuteAuto(type.GetRef(), 0));
  if (Loaded(text.data(), text.size(), *again) != LSOK) std::abort();
  if (!Same(chute->OpenState(), again->OpenState()) || !Same(chute->backRotor, again->backRotor) ||
      !Same(chute->backRotorWanted, again->backRotorWanted)) {
    std::abort();
  }
  return 0;
}
