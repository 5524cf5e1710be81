// A bird's saved keys from arbitrary archive text: the text is loaded (both passes) into a bird,
// whose wings, controls, pilot values and move state must then be numbers within their ranges;
// a bird that loads is saved and loaded into a second one, which must hold the same values.

#include <cmath>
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

// Fuzzer entry point that uses one loader for two kinds of text: the raw input, and then the text
// the bird itself saved. Raw input that fails to load is simply dropped with 0, but once a bird
// has loaded, each later failure aborts. Birds are made afresh in each run, while the type and the
// frame functions are static and shared by all runs.
class SilentFrameFunctions : public AppFrameFunctions {};

// Both passes go through the same archive object, first before second, and an error in the first
// ends the load. The bare test of r relies on LSOK being zero.
LSError Loaded(const char* data, size_t size, SeaGullAuto& gull) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad archive;
  if (!archive.LoadStream(in)) return LSStructure;
  archive.SetPass(ParamArchive::PassFirst);
  if (const LSError r = gull.Serialize(archive)) return r;
  archive.SetPass(ParamArchive::PassSecond);
  return gull.Serialize(archive);
}

// Both ends count as inside. NaN fails both comparisons, so it is reported as out of range without
// a separate test.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<SeaGullType> type(new SeaGullType("Gull"));
  Ref<SeaGullAuto> gull(new SeaGullAuto(type.GetRef()));
  if (Loaded(reinterpret_cast<const char*>(bytes), size, *gull) != LSOK) return 0;
  const SeaGullAuto& g = *gull;
  // The flags may use just the low four bits: 15 passes, 16 aborts.
  if (!InRange(g.wingPhase, 0, 1) || !InRange(g.wingState, 0, 1) || !InRange(g.rpm, 0, 1) ||
      !InRange(g.rpmWanted, 0, 1) || !InRange(g.mainRotor, 0, 2) || !InRange(g.mainRotorWanted, 0, 2) ||
      !InRange(g.wingDive, -1, 1) || !InRange(g.wingDiveWanted, -1, 1) || !InRange(g.thrust, -10, 10) ||
      !InRange(g.thrustWanted, -10, 10) || !InRange(g.cyclicForwardWanted, -10, 10) ||
      !InRange(g.cyclicAsideWanted, -10, 10) || !std::isfinite(g.brakeFactor) || !std::isfinite(g.pilotHeading) ||
      !std::isfinite(g.pilotHeight) || g.state < 0 || g.state > 3 || g.moveFlags > 15u) {
    std::abort();
  }
  for (float v : {g.pilotSpeed.x, g.pilotSpeed.y, g.pilotSpeed.z}) {
    if (!InRange(v, -1000.0f, 1000.0f)) std::abort();
  }
  ParamArchiveSave save(1);
  if (gull->Serialize(save) != LSOK) std::abort();
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  Ref<SeaGullAuto> again(new SeaGullAuto(type.GetRef()));
  if (Loaded(text.data(), text.size(), *again) != LSOK) std::abort();
  const SeaGullAuto& h = *again;
  // Exact comparison is sound here, since the checks above have already ruled out NaN, which would
  // differ even from itself.
  if (h.wingPhase != g.wingPhase || h.rpm != g.rpm || h.mainRotorWanted != g.mainRotorWanted ||
      h.thrustWanted != g.thrustWanted || h.moveFlags != g.moveFlags || h.landed != g.landed ||
      h.pilotSpeed.x != g.pilotSpeed.x || h.pilotHeight != g.pilotHeight || h.state != g.state ||
      h.player != g.player) {
    std::abort();
  }
  return 0;
}
