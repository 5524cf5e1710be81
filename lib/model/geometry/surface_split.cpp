// Cutting a level along the terrain's cells so that it can lie on the ground.

#include <cfloat>
#include <cmath>

#include "model/geometry/polygon_clip.hpp"
#include "model/shape.hpp"

namespace {

// The value minus 0.5 rounded to nearest (ties to even): floor for every value that is not a
// whole number.
int FloorCell(float v) {
  return static_cast<int>(std::lrintf(v - 0.5f));
}

// Keeps the part of a polygon on the plane's positive side (the front of a split).
void Keep(FacePolygon& poly, const Matrix4P& m, Shape& level, const Plane& plane, uint32_t flag) {
  FacePolygon front, back;
  SplitModelPolygonByPlane(poly, m, level, front, back, plane, flag);
  poly = front;
}

// Faces keep 16-bit vertex indices: a split stops adding vertices before the level passes them.
constexpr int kVertexLimit = 0x10000;
// A face is cut into at most this many cells (a model kilometres across over a fine grid);
// larger or not finite extents keep the face whole.
constexpr double kMaxCells = 1 << 16;

void AddFace(FaceData& faces, const FacePolygon& poly) {
  int v[64];
  AutoArray<int> many;
  int* list = v;
  if (poly.Size() > 64) {
    many.Resize(poly.Size());
    list = many.Data();
  }
  for (int i = 0; i < poly.Size(); i++) list[i] = poly[i];
  faces.Add(list, poly.Size());
}

}  // namespace

void Shape::SurfaceSplit(const TerrainHeights& terrain, const Matrix4P& transform, float offset, float heightFactor,
                         const int* cellRect, uint32_t vertexFlag, int lodLevel) {
  const float g = terrain.GridSize();
  const float c = std::ldexp(1.0f, lodLevel) * g;
  namedSel_.Clear();
  planes_.Clear();
  faceProperties_.Clear();
  Matrix4P inverse;
  inverse.SetInvertGeneral(transform);
  if (!faces_) return;

  Ref<FaceData> made = new FaceData;
  AutoArray<ShapeSection> sections;
  const FaceData& old = *faces_;
  for (int s = 0; s < sections_.Size(); s++) {
    const int first = made->Bytes();
    for (int o = sections_[s].beg; o < sections_[s].end; o = old.Next(o)) {
      FacePolygon poly(old, o);
      float xmin, xmax, zmin, zmax;
      auto bounds = [&] {
        xmin = FLT_MAX, xmax = -FLT_MAX, zmin = FLT_MAX, zmax = -FLT_MAX;
        for (int i = 0; i < poly.Size(); i++) {
          const Vector3 w = transform.TransformPoint(Pos(poly[i]));
          xmin = std::fmin(xmin, w.x);
          xmax = std::fmax(xmax, w.x);
          zmin = std::fmin(zmin, w.z);
          zmax = std::fmax(zmax, w.z);
        }
      };
      bounds();
      if (cellRect) {
        const float bx0 = cellRect[0] * g - 0.1f, bz0 = cellRect[1] * g - 0.1f;
        const float bx1 = cellRect[2] * g + 0.1f, bz1 = cellRect[3] * g + 0.1f;
        if (xmax < bx0 || xmin > bx1 || zmax < bz0 || zmin > bz1) continue;
        if (NVertices() + 8 <= kVertexLimit) {
          if (xmin < bx0) Keep(poly, transform, *this, Plane(Vector3(1, 0, 0), -bx0), vertexFlag);
          if (xmax > bx1) Keep(poly, transform, *this, Plane(Vector3(-1, 0, 0), bx1), vertexFlag);
          if (zmin < bz0) Keep(poly, transform, *this, Plane(Vector3(0, 0, 1), -bz0), vertexFlag);
          if (zmax > bz1) Keep(poly, transform, *this, Plane(Vector3(0, 0, -1), bz1), vertexFlag);
          if (poly.Size() < 3) continue;
          bounds();
        }
      }
      // Vertices the cell split may add: at most two per cutting plane of a convex face (one per
      // strip and cell boundary, one diagonal per cell), with a cell of margin each way.
      const double spanI = std::floor(static_cast<double>(xmax) / c) - std::floor(static_cast<double>(xmin) / c) + 2;
      const double spanJ = std::floor(static_cast<double>(zmax) / c) - std::floor(static_cast<double>(zmin) / c) + 2;
      const bool cuttable = std::fabs(xmin / c) < 1e9f && std::fabs(xmax / c) < 1e9f && std::fabs(zmin / c) < 1e9f &&
                            std::fabs(zmax / c) < 1e9f && spanI * spanJ <= kMaxCells;
      if (!cuttable || NVertices() + 2 * (spanJ + 2 * spanI * spanJ) > kVertexLimit) {
        AddFace(*made, poly);
        continue;
      }
      const int i0 = FloorCell(xmin / c), i1 = FloorCell(xmax / c);
      const int j0 = FloorCell(zmin / c), j1 = FloorCell(zmax / c);
      FacePolygon rest = poly;
      for (int j = j0; j <= j1 && rest.Size() >= 3; j++) {
        FacePolygon strip, after;
        if (j < j1) {
          SplitModelPolygonByPlane(rest, transform, *this, strip, after,
                                   Plane(Vector3(0, 0, -1), (j + 1) * c), vertexFlag);
        } else {
          strip = rest;
        }
        rest = after;
        for (int i = i0; i <= i1 && strip.Size() >= 3; i++) {
          FacePolygon cell, next;
          if (i < i1) {
            SplitModelPolygonByPlane(strip, transform, *this, cell, next,
                                     Plane(Vector3(-1, 0, 0), (i + 1) * c), vertexFlag);
          } else {
            cell = strip;
          }
          strip = next;
          if (cell.Size() < 3) continue;
          const Vector3 diagonalNormal(-0.70710677f, 0.0f, -0.70710677f);
          const Plane diagonal = Plane::Through(diagonalNormal, Vector3((i + 1) * c, 0.0f, j * c));
          FacePolygon a, b;
          SplitModelPolygonByPlane(cell, transform, *this, a, b, diagonal, vertexFlag);
          if (a.Size() >= 3) AddFace(*made, a);
          if (b.Size() >= 3) AddFace(*made, b);
        }
      }
    }
    if (made->Bytes() == first) continue;
    ShapeSection section = sections_[s];
    section.beg = first;
    section.end = made->Bytes();
    sections.Add(section);
  }

  if (made->FaceCount() > 0) {
    for (int v = 0; v < nVertices_; v++) {
      const Vector3 model = Pos(v);
      Vector3 w = transform.TransformPoint(model);
      w.y = terrain.SurfaceYAtLevel(w.x, w.z, lodLevel) + offset + heightFactor * model.y;
      SetPos(v) = inverse.TransformPoint(w);
    }
  }
  faces_ = made;
  sections_ = sections;
  vertexDataClassValid_ = false;
  AndClipFlags(~0xF00u);
  RecalculateBounds();
  RecalculatePlanes();
}
