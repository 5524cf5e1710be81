/*
 * Both functions are polled with the caller's clock value. A due check reschedules itself in its
 * item, while a callback's item stays as it is and fires again on later calls until someone
 * changes it.
 */
#include "session/periodic_check.hpp"

#include <cmath>
#include <cstdlib>

#include "core/math/random_generator.hpp"

namespace {

// Equal times have not passed. With now = 5 and time = 0xFFFFFFFB the difference is 10: passed,
// across the wrap.
bool Passed(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) > 0; }

}  // namespace

int StepPeriodicCheck(PeriodicCheckItem& item, uint32_t now) {
  if (!Passed(now, item.nextTime)) {
    // Probability 1/4 from the C library's generator, as every peer's build draws it.
    if (item.enabled && std::rand() % 4 == 0) return kCheckRandom;  // NOLINT(cert-msc30-c)
    return kCheckNone;
  }
  const float r = GRandGen.RandomValue();
  item.nextTime = now + kPeriodicCheckBaseMs + static_cast<uint32_t>(std::lround(kPeriodicCheckBaseMs * r));
  return kCheckDue;
}

bool RunTimedCallback(const TimedCallbackItem& item, uint32_t now) {
  if (item.time == 0 || !Passed(now, item.time) || !item.callback) return false;
  item.callback();
  return true;
}
