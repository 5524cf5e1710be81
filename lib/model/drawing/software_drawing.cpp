#include "model/drawing/software_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/geometry/polygon_clip.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "render_base/light_list.hpp"

namespace {

constexpr uint32_t kAllPlanes = 0x3F;
constexpr uint32_t kSectionOnSurface = 0x2;
constexpr int kVertexIndexLimit = 0x10000;
constexpr double kMaxSurfaceCells = 1 << 16;

// Appends a face of 3 or more vertices, unless the vertex table has passed the 16-bit indices
// of face records: a face clipped after that may hold indices that wrapped, and is dropped.
void AppendFace(SectionedFaces& out, ShapeSection& section, const FacePolygon& poly, const TLVertexTable& table) {
  if (poly.Size() < 3 || table.NVertices() > kVertexIndexLimit) return;
  int small[64];
  AutoArray<int> many;
  int* v = small;
  if (poly.Size() > 64) {
    many.Resize(poly.Size());
    v = many.Data();
  }
  for (int i = 0; i < poly.Size(); i++) v[i] = poly[i];
  out.faces->Add(v, poly.Size());
  section.end = out.faces->Bytes();
}

// Whether clipping a face by the six view planes can still add its new vertices within the
// 16-bit indices: a plane adds at most one vertex per edge of what enters it.
bool HasIndexRoom(const TLVertexTable& table, const FacePolygon& poly) {
  return table.NVertices() + 12 * (poly.Size() + 6) <= kVertexIndexLimit;
}

// Starts the output: an empty face list and one copy of each source section, empty.
void BeginOutput(SectionedFaces& out, const AutoArray<ShapeSection>& sections, int reserveBytes) {
  if (out.faces.IsNull()) out.faces = new FaceData();
  out.faces->Clear();
  out.faces->Reserve(reserveBytes);
  out.sections.Resize(0);
  for (int i = 0; i < sections.Size(); i++) {
    ShapeSection& s = out.sections.Append();
    s = sections[i];
    s.beg = s.end = out.faces->Bytes();
  }
}

bool IsBackFace(const TLVertexTable& table, const FacePolygon& face) {
  if (face.Size() < 3) return false;
  const Vector3& p0 = table.Pos(face[0]);
  const Vector3 e1 = table.Pos(face[1]) - p0;
  const Vector3 e2 = table.Pos(face[2]) - p0;
  return e1.CrossProduct(e2).DotProduct(p0) > 0.0f;
}

// A world plane in camera space (the camera transform is rigid).
Plane ToCamera(const Plane& world, const Matrix4P& cameraToWorld) {
  Matrix3 transposed;
  transposed.SetTranspose(cameraToWorld.Orientation());
  const Vector3 n = transposed * world.normal;
  return Plane(n, world.normal.DotProduct(cameraToWorld.Position()) + world.d);
}

void LayPiece(const FacePolygon& piece, TLVertexTable& table, const Camera& camera, const Matrix4P& cameraToWorld,
              const TerrainHeights& terrain, float offset, SectionedFaces& out, ShapeSection& section) {
  if (piece.Size() < 3 || !HasIndexRoom(table, piece)) return;
  FacePolygon laid = piece;
  ConformPolygonToSurface(laid, table, cameraToWorld, camera.GetInvTransform(), terrain, offset);
  ClipToFrustum(laid, table, camera, kAllPlanes);
  AppendFace(out, section, laid, table);
}

}  // namespace

void ClipFacesToFrustum(const FaceData& faces, const AutoArray<ShapeSection>& sections, TLVertexTable& table,
                        const Camera& camera, uint32_t planes, bool cull, SectionedFaces& out) {
  BeginOutput(out, sections, faces.Bytes());
  for (int si = 0; si < sections.Size(); si++) {
    const ShapeSection& src = sections[si];
    ShapeSection& dst = out.sections[si];
    dst.beg = dst.end = out.faces->Bytes();
    for (int o = src.beg; o < src.end; o = faces.Next(o)) {
      FacePolygon poly(faces, o);
      if (cull && IsBackFace(table, poly)) continue;
      if (planes != 0) {
        if (!HasIndexRoom(table, poly)) continue;
        ClipToFrustumByFlags(poly, table, camera, planes);
      }
      AppendFace(out, dst, poly, table);
    }
  }
}

void SplitFacesOnSurface(const FaceData& faces, const AutoArray<ShapeSection>& sections, TLVertexTable& table,
                         const Camera& camera, const TerrainHeights& terrain, float offset, SectionedFaces& out) {
  const int64_t wanted = 20 * static_cast<int64_t>(faces.FaceCount()) + 80;
  const int current = out.faces.IsNull() ? 0 : out.faces->Capacity();
  out.faces = new FaceData();
  BeginOutput(out, sections, static_cast<int>(std::min<int64_t>(std::max<int64_t>(wanted, current), 1 << 24)));
  Matrix4P cameraToWorld;
  cameraToWorld.SetInvertGeneral(camera.GetInvTransform());
  const float g = terrain.GridSize();
  for (int si = 0; si < sections.Size(); si++) {
    const ShapeSection& src = sections[si];
    ShapeSection& dst = out.sections[si];
    dst.beg = dst.end = out.faces->Bytes();
    for (int o = src.beg; o < src.end; o = faces.Next(o)) {
      FacePolygon poly(faces, o);
      if (!(src.special & kSectionOnSurface) || !(g > 0.0f)) {
        if (!HasIndexRoom(table, poly)) continue;
        ClipToFrustum(poly, table, camera, kAllPlanes);
        AppendFace(out, dst, poly, table);
        continue;
      }
      float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
      for (int k = 0; k < poly.Size(); k++) {
        const Vector3 w = cameraToWorld.TransformPoint(table.Pos(poly[k]));
        minX = std::fmin(minX, w.x), maxX = std::fmax(maxX, w.x);
        minZ = std::fmin(minZ, w.z), maxZ = std::fmax(maxZ, w.z);
      }
      // Faces index their vertices with 16 bits and a face is cut into a bounded number of
      // cells: a face whose cut would pass either (or lies nowhere) is drawn whole.
      const double spanI = std::floor(static_cast<double>(maxX) / g) - std::floor(static_cast<double>(minX) / g) + 2;
      const double spanJ = std::floor(static_cast<double>(maxZ) / g) - std::floor(static_cast<double>(minZ) / g) + 2;
      const bool cuttable = std::fabs(minX / g) < 1e9f && std::fabs(maxX / g) < 1e9f && std::fabs(minZ / g) < 1e9f &&
                            std::fabs(maxZ / g) < 1e9f && spanI * spanJ <= kMaxSurfaceCells;
      if (!cuttable || table.NVertices() + 2 * (spanJ + 2 * spanI * spanJ) > kVertexIndexLimit) {
        if (!HasIndexRoom(table, poly)) continue;
        ClipToFrustum(poly, table, camera, kAllPlanes);
        AppendFace(out, dst, poly, table);
        continue;
      }
      const int i0 = static_cast<int>(std::floor(minX / g)), i1 = static_cast<int>(std::floor(maxX / g));
      const int j0 = static_cast<int>(std::floor(minZ / g)), j1 = static_cast<int>(std::floor(maxZ / g));
      FacePolygon restZ = poly;
      for (int j = j0; j <= j1 && restZ.Size() >= 3; j++) {
        FacePolygon strip, nextZ;
        SplitPolygonByPlane(restZ, table, strip, nextZ,
                            ToCamera(Plane(Vector3(0.0f, 0.0f, -1.0f), (j + 1) * g), cameraToWorld));
        restZ = nextZ;
        FacePolygon restX = strip;
        for (int i = i0; i <= i1 && restX.Size() >= 3; i++) {
          FacePolygon cell, nextX;
          SplitPolygonByPlane(restX, table, cell, nextX,
                              ToCamera(Plane(Vector3(-1.0f, 0.0f, 0.0f), (i + 1) * g), cameraToWorld));
          restX = nextX;
          if (cell.Size() < 3) continue;
          const Vector3 n(-0.70710677f, 0.0f, -0.70710677f);
          const Plane diagonal = Plane::Through(n, Vector3((i + 1) * g, 0.0f, j * g));
          FacePolygon a, b;
          SplitPolygonByPlane(cell, table, a, b, ToCamera(diagonal, cameraToWorld));
          LayPiece(a, table, camera, cameraToWorld, terrain, offset, out, dst);
          LayPiece(b, table, camera, cameraToWorld, terrain, offset, out, dst);
        }
      }
    }
  }
}

void PrepareSectionTexture(int context, Texture* texture, TexMaterial* material, uint32_t flags) {
  constexpr int kLoadedLevel = 0x7FFFFFFF;
  constexpr int kDrawPriority = 100;
  if (texture) {
    const int level = (flags & drawflags::kFinestTexture) ? 0 : kLoadedLevel;
    texture->UseMipmap(level, level, kDrawPriority);
  }
  if (TheEngine) TheEngine->SetTextureAndMaterial(context, texture, material, flags);
}

void Shape::DrawSoftware(const LevelDrawArgs& args) {
  Engine* engine = TheEngine;
  if (!engine || !args.camera || !data_) return;
  const Camera& camera = *args.camera;
  const uint32_t flags = args.specialFlags;
  const bool onSurface = (flags & drawflags::kOnSurface) != 0;
  if (onSurface && !args.terrain) return;

  // 1. Camera-space vertices (from the animation context when it holds animated positions).
  const Matrix4P modelToCamera = camera.GetInvTransform() * args.transform;
  TLVertexTable table;
  table.Init(args.animation, *this, modelToCamera);
  // 2. Clip codes: a level wholly outside one plane is not drawn; only crossed planes clip.
  // Levels keep no plane bits in their clip flags here, so every plane applies to every vertex.
  uint32_t clipPlanes = 0;
  for (int v = 0; v < table.NVertices(); v++) table.SetClip(v, (table.Clip(v) & kClipUserAndHints) | kAllPlanes);
  if (!onSurface) {
    uint32_t andCodes = 0;
    const uint32_t orCodes = table.ClipAll(camera.Near(), camera.Far(), args.clipPlanes, andCodes);
    if (args.clipPlanes != 0 && andCodes != 0) return;
    clipPlanes = orCodes;
  } else {
    table.ClipAll(camera.Near(), camera.Far(), 0, clipPlanes);
  }
  // 3. Flags, section parameter and lighting by the main light (its direction taken into
  // model space).
  engine->SetDrawFlags(args.context, flags);
  engine->SetSectionParam(args.context, SectionDrawParam(flags));
  {
    TLLightingScene scene;
    scene.toLight = -args.lightDirection;
    scene.ambient = args.lightAmbient;
    scene.diffuse = args.lightDiffuse;
    scene.lightPointColor = args.lightPointColor;
    Matrix4P worldToModel;
    worldToModel.SetInvertGeneral(args.transform);
    table.Light(::Color(1.0f, 1.0f, 1.0f, 1.0f), worldToModel, args.lights, *this, flags, scene);
  }

  // The sections as the draw sees them (animated copies, the instance's table, or the level's).
  AutoArray<ShapeSection> sections;
  for (int i = 0; i < NSections(); i++) {
    sections.Add(args.instanceSections && i < args.instanceSections->Size() ? (*args.instanceSections)[i]
                                                                         : ContextSection(args.animation, *this, i));
  }
  // 4. A temporary face list when planes remain or the level lies on the surface.
  const FaceData* faces = faces_;
  SectionedFaces temporary;
  if (faces && (clipPlanes != 0 || onSurface)) {
    if (onSurface) {
      const float offset = engine->OnSurfaceOffset((flags & 0x40) != 0);
      SplitFacesOnSurface(*faces, sections, table, camera, *args.terrain, offset, temporary);
    } else {
      ClipFacesToFrustum(*faces, sections, table, camera, clipPlanes, true, temporary);
    }
    faces = temporary.faces;
    sections = temporary.sections;
  }
  // 5. Projection onto the screen, then submission per section.
  if (faces && faces->FaceCount() > 0) table.Project(camera);
  if (faces && faces->FaceCount() > 0 && engine->BeginVertexTable(args.context, table)) {
    for (int i = 0; i < sections.Size(); i++) {
      const ShapeSection& s = sections[i];
      // Hidden sections, and sections that clipping left without faces, draw nothing.
      if ((s.special & drawflags::kSectionSkipped) || s.beg >= s.end) continue;
      PrepareSectionTexture(args.context, s.texture, s.material, s.special);
      engine->DrawFaces(args.context, *faces, s.beg, s.end);
    }
    engine->EndVertexTable(args.context);
    engine->SetSectionParam(args.context, 0);
  }
}
