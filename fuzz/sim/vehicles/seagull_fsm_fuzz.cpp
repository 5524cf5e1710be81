// The bird's state-machine functions with the parameter lists a mission file may give: the
// first byte picks a condition or action name, the next a parameter count (up to 8), then
// floats as they come (any bit pattern, no number or endless included). No call may crash,
// and a condition's value is 0 or 1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/vehicles/vehicle_kinds.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

constexpr const char* kGullFuzzConditions[] = {"moveCompleted", "waitCompleted", "timeElapsed",
                                               "moveCompletedVertical"};
constexpr const char* kGullFuzzActions[] = {"randomMove", "randomMoveLand", "stop",  "relativeMove",
                                            "wait",       "switchAction",   "setTimer", "setNoBackwards",
                                            "break",      "land"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  static const Ref<SeaGullType> type(new SeaGullType("Gull"));
  if (size < 2) return 0;
  const int pick = data[0] % 14;
  int count = data[1] % 9;
  data += 2;
  size -= 2;
  float parameters[8] = {};
  if (static_cast<size_t>(count) * sizeof(float) > size) count = static_cast<int>(size / sizeof(float));
  std::memcpy(parameters, data, static_cast<size_t>(count) * sizeof(float));

  Ref<SeaGullAuto> gull(new SeaGullAuto(type.GetRef()));
  gull->PlaceAt(Vector3(10, 20, 30));
  if (pick < 4) {
    Ref<FSMConditionFunctor> f(SeaGullFSMFunctionTables().condition(kGullFuzzConditions[pick]));
    const float v = f->GetFunction()(gull.GetRef(), nullptr, parameters, count);
    if (v != 0.0f && v != 1.0f) std::abort();
  } else {
    Ref<FSMActionFunctor> f(SeaGullFSMFunctionTables().action(kGullFuzzActions[pick - 4]));
    f->GetFunction()(gull.GetRef(), nullptr, parameters, count);
    Ref<FSMActionFunctor> exit(SeaGullFSMFunctionTables().exitAction(kGullFuzzActions[pick - 4]));
    exit->GetFunction()(gull.GetRef(), nullptr, parameters, count);
  }
  // The bird still thinks and moves on afterwards.
  gull->Think();
  return 0;
}
