#pragma once

// Point2: a point of the plane (map and screen geometry), and the line through two of them in
// the normalised form a x + b y + c = 0, (a, b) of unit length.

#include <cmath>

struct Point2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Point2() = default;
  constexpr Point2(float xx, float yy) : x(xx), y(yy) {}

  // Whether the two points lie closer together than 1e-6.
  bool NearlyEqual(const Point2& other) const {
    const float dx = other.x - x;
    const float dy = other.y - y;
    return std::sqrt(dx * dx + dy * dy) < 1e-6f;
  }
};

struct Line2 {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  // The signed distance of the point from the line.
  float Distance(const Point2& p) const { return a * p.x + b * p.y + c; }
};

// The line through p0 and p1: (dy/len, -dx/len, -(a x0 + b y0)). The two points must differ
// (two equal points give no direction: the values are not numbers).
inline Line2 LineThrough(const Point2& p0, const Point2& p1) {
  const float dx = p1.x - p0.x;
  const float dy = p1.y - p0.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  Line2 line;
  line.a = dy / len;
  line.b = -dx / len;
  line.c = -(line.a * p0.x + line.b * p0.y);
  return line;
}
