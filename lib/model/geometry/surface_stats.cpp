// Per-level values derived from the faces once the geometry is final: face planes, average
// colours, texture clamping, texel-area factors, texture usage, vertex splitting, skinning
// neighbours and the face-offset table.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/shape.hpp"

namespace {

// Tolerance on both sides of 0..1, equal to 0.0078125: a coordinate of 1.005 still counts as
// inside the texture, one of 1.01 as outside.
constexpr float kClampSlack = 1.0f / 128.0f;

// The usage factor of a stage texture from its generator and the section's texel factors.
float StageFactor(const TexGenInfo& gen, const ShapeSection& section) {
  const Matrix3& m = gen.uvTransform.Orientation();
  // The determinant of the upper-left 2x2 part is the factor by which the transform scales UV
  // area. Doubling both u and v gives 4, so the section's area-over-texture factor is divided by
  // 4.
  const float det2 = std::fabs(m.Get(0, 0) * m.Get(1, 1) - m.Get(0, 1) * m.Get(1, 0));
  switch (gen.uvSource) {
    // The largest float, so that this stage wins the maximum taken for its texture in
    // CalculateTextureUsage.
    case UVNone: return FLT_MAX;
    case UVTex:
    case UVTexWaterAnim:
    case UVTexShoreAnim: return section.areaOverTex[0] / det2;
    case UVTex1: return section.areaOverTex[1] / det2;
    case UVPos:
    case UVWorldPos: {
      const float det3 = std::fabs(m.Get(0, 0) * (m.Get(1, 1) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 1)) -
                                   m.Get(0, 1) * (m.Get(1, 0) * m.Get(2, 2) - m.Get(1, 2) * m.Get(2, 0)) +
                                   m.Get(0, 2) * (m.Get(1, 0) * m.Get(2, 1) - m.Get(1, 1) * m.Get(2, 0)));
      // det3 scales volume, and the power 2/3 turns that into an area scale: doubling all three
      // axes gives 8, then 4, and a result of 0.25. The section's factors play no part because the
      // coordinates come from positions, not from stored UVs.
      return 1.0f / std::pow(det3, 2.0f / 3.0f);
    }
    default:
      LogMessage("UVSource not implemented");
      return 0.0f;
  }
}

// One distinct world-to-texture area ratio within a section, with the summed world area of the
// faces that have it.
struct RatioArea {
  float ratio;
  float area;
};

// The material's colour factor: emissive + 0.25 (diffuse + forced diffuse) + 0.75 ambient,
// alpha 1; white without a material.
Color MaterialColourFactor(TexMaterial* material) {
  if (!material) return Color(1, 1, 1, 1);
  material->Load();
  const Color e = material->GetEmissive(), a = material->GetAmbient();
  const Color d = material->GetDiffuse(), f = material->GetForcedDiffuse();
  // With emissive 0, diffuse 0.8, forced diffuse 0 and ambient 0.4, a channel becomes 0.2 + 0.3 =
  // 0.5.
  return Color(e.r + 0.25f * (d.r + f.r) + 0.75f * a.r, e.g + 0.25f * (d.g + f.g) + 0.75f * a.g,
               e.b + 0.25f * (d.b + f.b) + 0.75f * a.b, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Planes

void Shape::CalculatePlanes(bool recompute) {
  // Without recompute only the plane offsets are refreshed and the stored normals are reused,
  // which makes sense only if they were computed before.
  if (!recompute && !planesValid_) return;
  if (planes_.Size() == 0 || !faces_) return;
  int i = 0;
  // o is an offset into the face stream and i the index of the same face; they must advance
  // together, also on the continue below.
  for (int o = 0; o < faces_->Bytes() && i < planes_.Size(); o = faces_->Next(o), i++) {
    Plane& plane = planes_[i];
    const int n = faces_->VertexCount(o);
    if (recompute) {
      if (n <= 2) {
        plane = Plane();
        continue;
      }
      plane.normal = Face::NormalNewell(*this, o);
      plane.normal.Normalize();
    }
    // The offset depends on the normal, so it is set after it, and from the current positions in
    // both modes.
    if (n > 2) Face::SetPlaneOffset(plane, *this, o);
  }
  planesValid_ = true;
}

void Shape::EnsurePlanes() {
  // An array that already has entries is left alone, whatever its contents. The resize must
  // precede the calculation, which returns at once for an empty array.
  if (planes_.Size() != 0) return;
  planes_.Resize(NFaces());
  CalculatePlanes(true);
}

// ---------------------------------------------------------------------------------------------
// Colour

void Shape::CalculateColour() {
  // Two parallel sets of sums: the first weighted by full face area, the second by ground area for
  // the top colour. w and wt divide the colours; d and dt divide the alpha.
  double sr = 0, sg = 0, sb = 0, w = 0, d = 0;
  double tr = 0, tg = 0, tb = 0, wt = 0, dt = 0;
  int i = 0;
  for (int o = 0; faces_ && o < faces_->Bytes(); o = faces_->Next(o), i++) {
    Texture* texture = nullptr;
    TexMaterial* material = nullptr;
    // Faces without a properties entry count as white and untextured, but still add their area.
    if (i < faceProperties_.Size()) {
      texture = faceProperties_[i].texture;
      material = faceProperties_[i].material;
    }
    const ::Color t = texture ? texture->GetAverageColor() : ::Color(1, 1, 1, 1);
    const ::Color m = MaterialColourFactor(material);
    const bool three = faces_->VertexCount(o) >= 3;
    const float area = three ? Face::Area(*this, o) : 0.0f;
    const float top = three ? Face::GroundArea(*this, o) : 0.0f;
    float fw, fd, fwt, fdt;
    // Here the alpha weighs the colour while the divisor takes the whole area, so see-through
    // faces lower the final alpha. In the other branch both are equal. A transparent face of alpha
    // 0.5 and area 2 beside an opaque one of alpha 1 and area 2 gives 3 / 4 = 0.75.
    if (!texture || texture->IsTransparent()) {
      fw = t.a * area;
      fd = area;
      fwt = t.a * top;
      fdt = top;
    } else {
      fw = fd = t.a * area;
      fwt = fdt = t.a * top;
    }
    const float r = t.r * m.r, g = t.g * m.g, b = t.b * m.b;
    sr += fw * r, sg += fw * g, sb += fw * b, w += fw, d += fd;
    tr += fwt * r, tg += fwt * g, tb += fwt * b, wt += fwt, dt += fdt;
  }
  // With no weight at all, as for a level without faces, the result is opaque black and the
  // division by zero is avoided.
  const ::Color colour =
      w > 0 ? ::Color(float(sr / w), float(sg / w), float(sb / w), float(w / d)) : ::Color(0, 0, 0, 1);
  const ::Color top =
      wt > 0 ? ::Color(float(tr / wt), float(tg / wt), float(tb / wt), float(wt / dt)) : ::Color(0, 0, 0, 1);
  color_ = PackedColor(colour).Value();
  colorTop_ = PackedColor(top).Value();
}

// ---------------------------------------------------------------------------------------------
// Clamp flags

void Shape::CalculateClampFlags() {
  if (!faces_) return;
  const int nt = textures_.Size();
  // The flags are kept per texture, not per face: one face leaving 0..1 on an axis rules out
  // clamping on that axis for all the faces handled here that use the texture. Hence two passes,
  // the first gathering and the second assigning.
  AutoArray<uint8_t> outsideU, outsideV;
  outsideU.Resize(nt);
  outsideV.Resize(nt);
  for (int t = 0; t < nt; t++) outsideU[t] = outsideV[t] = 0;
  auto textureIndex = [&](Texture* texture) {
    for (int t = 0; t < nt; t++) {
      if (textures_[t].GetRef() == texture) return t;
    }
    return -1;
  };
  int i = 0;
  for (int o = 0; o < faces_->Bytes() && i < faceProperties_.Size(); o = faces_->Next(o), i++) {
    const FaceProperties& fp = faceProperties_[i];
    // Faces that already carry one of these three bits are skipped in both passes, so their UVs do
    // not influence the others and their flags stay as they are.
    if ((fp.special & 0xE000u) || !fp.texture) continue;
    const int t = textureIndex(fp.texture);
    if (t < 0) {
      LogMessage("Texture?");
      continue;
    }
    float umin = FLT_MAX, umax = -FLT_MAX, vmin = FLT_MAX, vmax = -FLT_MAX;
    for (int k = 0; k < faces_->VertexCount(o); k++) {
      const int v = faces_->Vertex(o, k);
      umin = std::fmin(umin, U(v)), umax = std::fmax(umax, U(v));
      vmin = std::fmin(vmin, V(v)), vmax = std::fmax(vmax, V(v));
    }
    if (umin < -kClampSlack || umax > 1.0f + kClampSlack) outsideU[t] = 1;
    if (vmin < -kClampSlack || vmax > 1.0f + kClampSlack) outsideV[t] = 1;
  }
  for (i = 0; i < faceProperties_.Size(); i++) {
    FaceProperties& fp = faceProperties_[i];
    if (fp.special & 0xE000u) continue;
    if (!fp.texture) {
      fp.special |= 0x2000u;
      continue;
    }
    const int t = textureIndex(fp.texture);
    if (t < 0) {
      LogMessage("Texture?");
      continue;
    }
    // 0x4000 is set when u stays inside, 0x8000 when v does, and 0x2000 when neither does, so a
    // face handled here ends with at least one bit set. With u in 0..1 and v in 0..3 the face gets
    // 0x4000 alone.
    const uint32_t bits = (outsideU[t] ? 0u : 0x4000u) | (outsideV[t] ? 0u : 0x8000u);
    fp.special |= bits ? bits : 0x2000u;
  }
}

// ---------------------------------------------------------------------------------------------
// Texel-area factors

void Shape::CalculateAreaOverTex() {
  totalArea_ = 0.0f;
  if (!faces_) return;
  const int sets = NUVSets();
  AutoArray<RatioArea> list;
  for (ShapeSection& section : sections_) {
    for (int set = 0; set < sets; set++) {
      list.Resize(0);
      float sectionArea = 0.0f;
      for (int o = section.beg; o < section.end; o = faces_->Next(o)) {
        const int n = faces_->VertexCount(o);
        if (n < 3) {
          LogMessage("Degenerate face - %d vertices", n);
          continue;
        }
        const float area = Face::Area(*this, o);
        const float uv = Face::TextureArea(*this, o, set);
        // A face without texture area takes the neutral ratio 1 instead of dividing by zero.
        const float ratio = uv > 0.0f ? area / uv : 1.0f;
        bool merged = false;
        for (RatioArea& e : list) {
          // Only exactly equal ratios merge; nearly equal ones stay separate entries, which the
          // cumulative sum below handles just as well.
          if (e.ratio == ratio) {
            e.area += area;
            merged = true;
            break;
          }
        }
        if (!merged) list.Add(RatioArea{ratio, area});
        sectionArea += area;
      }
      // Counted for the first UV set only, otherwise a level with two sets would add its area
      // twice.
      if (set == 0 && !(section.special & 0x10000000u)) totalArea_ += sectionArea;
      // A section without a face of three vertices keeps the factor it had.
      if (list.Size() == 0) continue;
      // Largest ratio first, then the first one at which the running area reaches 30 percent of
      // the section. Ratios 8, 4 and 2 with areas 1, 3 and 6 give a threshold of 3; the sums run
      // 1, 4, so 4 is chosen. A few small stretched faces thus cannot set the factor.
      std::stable_sort(list.begin(), list.end(), [](const RatioArea& a, const RatioArea& b) { return a.ratio > b.ratio; });
      int chosen = 0;
      float sum = 0.0f;
      for (int e = 0; e < list.Size(); e++) {
        sum += list[e].area;
        if (sum >= 0.3f * sectionArea) {
          chosen = e;
          break;
        }
      }
      section.areaOverTex[set] = list[chosen].ratio;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Vertex splitting, neighbours, face offsets, selections

int Shape::DuplicateVertex(int vertex) {
  // Appends a copy of the vertex and extends the tables that run parallel to the vertices, so that
  // selections, point mapping and keyframes treat the copy like its source.
  VertexTableData& d = Data();
  const bool second = NUVSets() == 2;
  const float uv1[2] = {second ? d.uv[1].GetU(vertex) : 0.0f, second ? d.uv[1].GetV(vertex) : 0.0f};
  // Copies: appending may move the arrays the references would point into.
  const Vector3 pos = Pos(vertex), normal = Norm(vertex);
  const int k = AddVertex(pos, normal, Clip(vertex), U(vertex), V(vertex), second ? uv1 : nullptr);
  for (NamedSelection& sel : namedSel_) {
    const int at = sel.FindPoint(vertex);
    if (at >= 0) sel.Points().Insert(static_cast<int16_t>(k), static_cast<uint8_t>(sel.Points().Weight(at)));
  }
  // Tables that do not reach the vertex are left alone. The added entry belongs to k only if the
  // table had one entry per vertex before.
  if (vertexToPoint_.Size() > vertex) vertexToPoint_.Add(vertexToPoint_[vertex]);
  for (ShapeKeyframe& frame : keyframes_) {
    if (frame.points.Size() > vertex) frame.points.Add(frame.points[vertex]);
  }
  return k;
}

// Gives each face corner its own vertex: the first use keeps the original, later uses get copies.
// With four vertices, the triangles 0 1 2 and 2 1 3 become 0 1 2 and 4 5 3.
void Shape::SplitSharedVertices() {
  if (!faces_) return;
  AutoArray<uint8_t> seen;
  seen.Resize(nVertices_);
  for (int i = 0; i < seen.Size(); i++) seen[i] = 0;
  for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o)) {
    for (int k = 0; k < faces_->VertexCount(o); k++) {
      const int v = faces_->Vertex(o, k);
      // The table covers the vertices that existed at the start. Copies are written only to
      // corners already passed, so they are not met again here.
      if (v >= seen.Size()) continue;
      if (!seen[v]) {
        seen[v] = 1;
        continue;
      }
      faces_->SetVertex(o, k, DuplicateVertex(v));
    }
  }
}

void Shape::BuildVertexNeighbours(const char* modelName, const char* levelName) {
  VertexTableData& d = Data();
  d.neighbours.Resize(nVertices_);
  // -1 marks a vertex for which no usable face has been found yet.
  for (VertexTableData::Neighbours& n : d.neighbours) n = VertexTableData::Neighbours{-1, {}, -1, {}};
  // Bone weights are used only when there is one entry per vertex; otherwise the neighbours get
  // default weights.
  const bool weights = d.boneWeights.Size() == nVertices_;
  auto weightsOf = [&](int v) { return weights ? d.boneWeights[v] : VertexBoneWeights(); };
  if (!(special_ & 0x10000000u) && faces_) {
    for (const ShapeSection& section : sections_) {
      for (int o = section.beg; o < section.end; o = faces_->Next(o)) {
        const int n = faces_->VertexCount(o);
        for (int k = 0; k < n; k++) {
          const int b = faces_->Vertex(o, k);
          // The next and previous corners wrap round: in a quad, corner 0 has the neighbours 1 and
          // 3. A vertex in several faces keeps those of the last usable one.
          const int c = faces_->Vertex(o, (k + 1) % n);
          const int dd = faces_->Vertex(o, (k + n - 1) % n);
          const Vector3 &pb = Pos(b), &pc = Pos(c), &pd = Pos(dd);
          // Coinciding corners span no triangle; skipping them keeps what an earlier face stored.
          if (pb == pc || pc == pd || pb == pd) continue;
          d.neighbours[b] = VertexTableData::Neighbours{static_cast<int16_t>(c), weightsOf(c), static_cast<int16_t>(dd),
                                                        weightsOf(dd)};
        }
      }
    }
  }
  bool degenerate = false;
  for (VertexTableData::Neighbours& n : d.neighbours) {
    // Index 0 replaces the marker so that stored neighbours are valid array indices. The message
    // appears once per level, however many vertices are affected.
    if (n.a < 0 || n.b < 0) {
      n.a = n.b = 0;
      degenerate = true;
    }
  }
  if (degenerate) LogMessage("Warning: Degenerated faces found in model %s:%s ", modelName, levelName);
}

void Shape::UpdateFaceIndex() {
  // The face count is the sole sign that the table needs rebuilding.
  if (faceIndexCount_ == NFaces()) return;
  FaceOffsets(faceIndex_);
  faceIndexCount_ = NFaces();
}

void Shape::RecalculateSelections() {
  if (!faces_) return;
  for (NamedSelection& sel : namedSel_) {
    if (!sel.NeedsSections() || sel.Points().Size() == 0) continue;
    IndexSelection faces;
    int index = 0;
    for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o), index++) {
      // A face belongs to the selection only if all its vertices do; a face without vertices never
      // does.
      bool all = faces_->VertexCount(o) > 0;
      for (int k = 0; k < faces_->VertexCount(o) && all; k++) all = sel.FindPoint(faces_->Vertex(o, k)) >= 0;
      if (all) faces.Insert(static_cast<int16_t>(index));
    }
    sel.Faces() = faces;
    sel.FindSections(*this);
  }
}

// ---------------------------------------------------------------------------------------------
// Texture usage

void Shape::CalculateTextureUsage(AutoArray<TextureUsage>& out) {
  out.Resize(0);
  auto enter = [&out](Texture* texture, float factor, uint8_t flags) {
    for (TextureUsage& u : out) {
      // One entry per texture: repeated uses keep the largest factor, and nonzero flags replace
      // earlier ones.
      if (u.texture.GetRef() != texture) continue;
      if (factor > u.factor) u.factor = factor;
      if (flags) u.flags = flags;
      return;
    }
    TextureUsage u;
    u.texture = texture;
    u.factor = factor;
    u.flags = flags;
    out.Add(u);
  };
  for (const ShapeSection& section : sections_) {
    // Reads the factors stored by CalculateAreaOverTex, which therefore has to run first.
    if (section.texture) enter(section.texture, section.areaOverTex[0], 0);
    if (!section.material) continue;
    TexMaterial* material = section.material;
    material->Load();
    for (int stage = 0; stage <= material->LastStage(); stage++) {
      Texture* texture = material->GetStageTexture(stage);
      if (!texture) continue;
      const uint8_t flags = stage != 0 && texture->GetSourceKind() == 0 ? 1 : 0;
      enter(texture, StageFactor(material->GetStageTexGen(stage), section), flags);
    }
  }
  out.Realloc(out.Size());
}
