// The sea and the sky passes of the landscape's drawing (drawn by their own code; empty here).

#include "terrain/landscape.hpp"

void Landscape::DrawWater(const LandCellRect& area, Scene& scene) {}

void Landscape::DrawSky(Scene& scene) {}
