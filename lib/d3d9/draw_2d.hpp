#pragma once

// The pre-transformed vertex of the two-dimensional drawing (40 bytes, the layout of the 2D
// vertex declaration): position, reciprocal w, diffuse and specular colour, two UV pairs.

#include <cstdint>

struct Vertex2D {
  float x = 0.0f, y = 0.0f, z = 0.5f, rhw = 1.0f;
  uint32_t diffuse = 0xFFFFFFFFu;
  uint32_t specular = 0xFF000000u;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};
static_assert(sizeof(Vertex2D) == 40);

// A point of a screen line list with depth (20 bytes): position in pixels, depth, reciprocal w
// and colour.
struct LinePoint2D {
  float x = 0.0f, y = 0.0f, z = 0.5f, rhw = 1.0f;
  uint32_t color = 0xFFFFFFFFu;
};
static_assert(sizeof(LinePoint2D) == 20);

// The shared buffers: four of this many vertices.
constexpr int kShared2DVertices = 16384;
// The most vertices of one polygon after clipping.
constexpr int kMaxPoly2DVertices = 32;

struct ScreenVertex;
struct Rect2D;

// Sutherland-Hodgman against the clip rectangle (top, bottom, left, right; each only when some
// vertex is outside it, or always with `allEdges`). The output count (0 when everything is
// outside or fewer than 3 remain); at most `capacity` vertices are written, more are reported.
int ClipPolygon2D(const ScreenVertex* in, int count, const Rect2D& clip, bool allEdges, ScreenVertex* out,
                  int capacity);
