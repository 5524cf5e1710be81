/*
 * Creates the vertices that clipping adds, computes clip codes, tests which way a face looks,
 * projects the table to the screen and holds the shared lighting records. The clip functions all
 * go through Interpolate and differ in the order of their ends and in whether the new vertex gets
 * clip codes of its own. An added vertex has default screen coordinates, so the camera projection
 * must run after clipping to place it.
 */
#include "model/geometry/tl_vertex_table.hpp"


#include "model/materials/tex_material.hpp"
#include "render_base/camera.hpp"

namespace {

PackedColor LerpColor(PackedColor a, PackedColor b, float t) {
  const Color ca = a, cb = b;
  const float s = 1.0f - t;
  return PackedColor(Color(ca.r * s + cb.r * t, ca.g * s + cb.g * t, ca.b * s + cb.b * t, ca.a * s + cb.a * t));
}

// Vertex a (1 - t) + b t.
int Interpolate(TLVertexTable& table, int a, int b, float t) {
  const float s = 1.0f - t;
  const Vector3 pos = table.Pos(a) * s + table.Pos(b) * t;
  // These references point into the table's array, so everything is read from them before Add,
  // which may move it.
  const TLVertex& va = table.Vertex(a);
  const TLVertex& vb = table.Vertex(b);
  TLVertex v;
  v.color = LerpColor(va.color, vb.color, t);
  v.specular = LerpColor(va.specular, vb.specular, t);
  for (int i = 0; i < 4; i++) v.t[i] = va.t[i] * s + vb.t[i] * t;
  // The ends' clip codes are dropped and a hint survives only if both ends have it: 0x101 and
  // 0x300 give 0x100.
  return table.Add(pos, table.Clip(a) & table.Clip(b) & kClipUserAndHints, v);
}

}  // namespace

uint32_t CameraClipCodes(const Vector3& p, float nearDist, float farDist) {
  uint32_t codes = 0;
  // The comparisons are strict, so a point exactly on a plane is inside. The point (3, 0, 2) with
  // near 1 and far 100 gets only code 8.
  if (p.z < nearDist) codes |= 1;
  if (p.z > farDist) codes |= 2;
  if (p.z < -p.x) codes |= 4;
  if (p.z < p.x) codes |= 8;
  if (p.z < p.y) codes |= 0x10;
  if (p.z < -p.y) codes |= 0x20;
  return codes;
}

uint32_t CameraClipCodes(const Vector3& p, const Camera& camera) {
  return CameraClipCodes(p, camera.Near(), camera.Far());
}

int TLVertexTable::AddClipVertex(int a, int b, float t) {
  // The ends are swapped: t = 0 gives b and t = 1 gives a, the reverse of InterpolateClipVertex.
  return Interpolate(*this, b, a, t);
}

int TLVertexTable::AddClipVertex(int a, int b, float t, const Camera& camera) {
  const int k = Interpolate(*this, b, a, t);
  flags_[k] |= CameraClipCodes(positions_[k], camera);
  return k;
}

int InterpolateClipVertex(TLVertexTable& table, int i, int j, float t, const Camera& camera) {
  const int k = Interpolate(table, i, j, t);
  table.SetClip(k, table.Clip(k) | CameraClipCodes(table.Pos(k), camera));
  return k;
}

int InterpolateClipVertexNoCodes(TLVertexTable& table, int i, int j, float t) {
  return Interpolate(table, i, j, t);
}

bool IsFaceFacingAway(const int16_t* face, const AutoArray<Vector3>& positions) {
  if (face[0] < 3) return false;
  const Vector3& a = positions[face[1]];
  const Vector3 e1 = positions[face[2]] - a;
  const Vector3 e2 = positions[face[3]] - a;
  // With the eye at the origin, the sign of normal times plane point tells the eye's side; a plane
  // through the eye gives 0 and false.
  return e2.CrossProduct(e1).DotProduct(a) < 0.0f;
}


void TLVertexTable::Project(const Camera& camera) {
  const Matrix4P& screen = camera.ScreenProjection();
  // Keeps the divisor below positive even for a near distance of zero.
  const float nearDist = camera.Near() > 0.0f ? camera.Near() : 1e-6f;
  for (int i = 0; i < positions_.Size(); i++) {
    const Vector3& c = positions_[i];
    const float z = c.z > nearDist ? c.z : nearDist;
    const Vector3 p = screen.TransformPoint(Vector3(c.x, c.y, z));
    const float invZ = 1.0f / z;
    TLVertex& v = vertices_[i];
    v.x = p.x * invZ;
    v.y = p.y * invZ;
    v.z = p.z * invZ;
    v.rhw = invZ;
  }
  projected_ = positions_.Size();
}

// ---------------------------------------------------------------------------------------------
// Lighting records

void InitMaterialLighting(MaterialLighting& m) {
  m.specular = Color(0.0f, 0.0f, 0.0f, 1.0f);
  m.specularPower = 0;
}

void InitMaterialLighting(MaterialLighting& m, const Color& color) {
  m.emissive = Color(0.0f, 0.0f, 0.0f, 1.0f);
  m.ambient = m.diffuse = color;
  m.value = 0;
  m.forcedDiffuse = Color(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

MaterialLighting MakeLighting(const Color& emissive, const Color& color) {
  MaterialLighting m;
  InitMaterialLighting(m, color);
  // Each overload fills only part of the record, so both are needed for a complete one.
  InitMaterialLighting(m);
  m.emissive = emissive;
  return m;
}

const MaterialLighting kDefaultLighting = MakeLighting(Color(0, 0, 0, 1), Color(1, 1, 1, 1));
const MaterialLighting kDefaultLighting2 = MakeLighting(Color(0, 0, 0, 1), Color(1, 1, 1, 1));
const MaterialLighting kBrightLighting = MakeLighting(Color(0.25f, 0.25f, 0.25f, 1), Color(14, 14, 14, 1));

}  // namespace

const MaterialLighting& DefaultMaterialLighting() {
  return kDefaultLighting;
}

const MaterialLighting& DefaultMaterialLighting2() {
  return kDefaultLighting2;
}

const MaterialLighting& BrightMaterialLighting() {
  return kBrightLighting;
}
