#pragma once

// Airport: one runway of the island, built from an island class (the main airport) or from a
// class of its "SecondaryAirports". Least form: the class it was read from and the defaults the
// airport reader starts with; the runway geometry comes with the airport reader.
//
// Main thread only.

#include <cstdint>

#include "core/strings/rstring.hpp"

struct Airport {
  RStringCT className;
  int32_t side = 4;  // no side owns it
  bool drawTaxiway = true;
};
