/*
 * Holds one replaceable query function for the whole program and passes each line-of-sight
 * question to it.
 */
#include "sim/ai/targets/line_of_sight.hpp"

#include <utility>

namespace {

LineOfSightFunction& Installed() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static LineOfSightFunction* const function = new LineOfSightFunction(ClearLineOfSight);
  return *function;
}

}  // namespace

LineOfSight ClearLineOfSight(const EntityAI&, const EntityAI&, float) { return LineOfSight(); }

LineOfSight QueryLineOfSight(const EntityAI& sensor, const EntityAI& target, float distance2) {
  return Installed()(sensor, target, distance2);
}

LineOfSightFunction SetLineOfSightFunction(LineOfSightFunction function) {
  LineOfSightFunction old = std::move(Installed());
  Installed() = function ? std::move(function) : LineOfSightFunction(ClearLineOfSight);
  return old;
}
