#pragma once

// Random points in simple shapes, drawn from a given generator.

class RandomGenerator;

// A point (x, y) inside the ellipse of semi-axes a (along x) and b (along y): drawn in the
// bounding box until the sum of its distances to the foci is at most twice the long axis. A
// taller ellipse (b > a) is drawn turned; a zero axis draws on the other axis's line.
void RandomPointInEllipse(float a, float b, float& x, float& y, RandomGenerator& random);
