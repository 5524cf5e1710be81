// A helicopter's saved keys from arbitrary archive text: the text is loaded (both passes) into
// a helicopter; one that loads is saved and loaded into a second helicopter, which must hold the
// same controls, autopilot targets, stop and states.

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

// Checks that saving loses nothing it compares: the input is loaded through LoadedHeli, the result
// is written out as text, and that text takes the same path into a fresh helicopter of the same
// type. The first load may fail, which ends the run with 0; from then on a failed step or a
// mismatch aborts.
class SilentFrameFunctions : public AppFrameFunctions {};

// The stream is parsed once and then read by two Serialize calls, with SetPass before each; the
// first error is returned at once, so LSOK means that both passes succeeded.
LSError LoadedHeli(const char* data, size_t size, HelicopterAuto& heli) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = heli.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return heli.Serialize(archive);
}

// A NaN matches another NaN but no number: Same(NaN, NaN) is true through the second half,
// Same(NaN, 1) is false.
bool Same(float a, float b) { return a == b || (a != a && b != b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<HelicopterType> type(new HelicopterType("Heli"));
  Ref<HelicopterAuto> heli(new HelicopterAuto(type.GetRef(), nullptr, 1));
  if (LoadedHeli(reinterpret_cast<const char*>(bytes), size, *heli) != LSOK) return 0;
  ParamArchiveSave save(1);
  if (heli->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  // The length comes from pcount, so the copy does not depend on a terminating zero in the
  // stream's buffer.
  const std::string text(out.str(), out.pcount());
  Ref<HelicopterAuto> again(new HelicopterAuto(type.GetRef(), nullptr, 1));
  if (LoadedHeli(text.data(), text.size(), *again) != LSOK) std::abort();
  const HelicopterVisualState& a = *heli->HeliState();
  const HelicopterVisualState& b = *again->HeliState();
  if (!Same(a.rotorSpeed, b.rotorSpeed) || !Same(a.gearsUp, b.gearsUp) ||
      !Same(heli->mainRotorWanted, again->mainRotorWanted) || !Same(heli->pilotHeight, again->pilotHeight) ||
      !Same(heli->pilotSpeed.z, again->pilotSpeed.z) || !Same(heli->stopPosition.x, again->stopPosition.x) ||
      heli->stopMode != again->stopMode || heli->stopResult != again->stopResult || heli->state != again->state ||
      heli->pilotGear != again->pilotGear || heli->hoveringAutopilot != again->hoveringAutopilot) {
    std::abort();
  }
  return 0;
}
