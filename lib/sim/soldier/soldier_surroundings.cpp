/*
 * Holds the installed surroundings, a pointer callers can swap and that is never null.
 */
#include "sim/soldier/soldier_surroundings.hpp"

namespace {
SoldierSurroundings gDefault;
SoldierSurroundings* gInstalled = &gDefault;
}  // namespace

SoldierSurroundings& GSoldierSurroundings() { return *gInstalled; }

SoldierSurroundings* SetSoldierSurroundings(SoldierSurroundings* surroundings) {
  // The default is returned as null, and passing null back reinstalls it.
  SoldierSurroundings* previous = gInstalled == &gDefault ? nullptr : gInstalled;
  gInstalled = surroundings ? surroundings : &gDefault;
  return previous;
}
