#pragma once

// GridLevel: one level of the island's map grid, the layout of grid references for map zooms up
// to zoomMax. Levels are read from the island's "Grid" class and kept sorted by zoomMax
// ascending, so the map takes the first level whose zoomMax reaches its zoom.

#include "core/strings/rstring.hpp"

struct GridLevel {
  float zoomMax = 0.0f;  // the largest map zoom this level serves
  // A grid reference: X and Y (either case) stand for the column and row labels, every other
  // character is copied.
  RStringCT format;
  RStringCT formatX;     // label format of the columns
  RStringCT formatY;     // label format of the rows
  float stepX = 0.0f;    // cell size along x, metres
  float stepY = 0.0f;    // cell size along the map's downward axis, metres
  float invStepX = 0.0f; // 1 / stepX, 0 when the step is 0
  float invStepY = 0.0f; // 1 / stepY, 0 when the step is 0
};
