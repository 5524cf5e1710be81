// What is done to an editable level once it is read: the vertex order of visual levels, the
// merge of two-sided foliage faces, the rebuild of a level from face records, proxies, and the
// level build (Shape::BuildLevel) that readies a level for drawing.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "model/editable/editable_level.hpp"
#include "model/editable/model_config.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"

namespace {

// Permutes a per-vertex array: out[i] = in[order[i]].
template <class T>
void Permute(AutoArray<T>& a, const AutoArray<int>& order) {
  // An array without exactly one entry per vertex, such as an optional one left empty, is not
  // touched. With order {2, 0, 1} the values a, b, c become c, a, b.
  if (a.Size() != order.Size()) return;
  AutoArray<T> out;
  out.Resize(a.Size());
  for (int i = 0; i < order.Size(); i++) out[i] = a[order[i]];
  a = std::move(out);
}

template <class T>
void Permute(CondensedArray<T>& a, const AutoArray<int>& order) {
  // A condensed array is left in that form. The others are read out in the new order before
  // anything is written back, because writing entry by entry into the source would overwrite
  // values still to be read.
  if (a.IsCondensed() || a.Size() != order.Size()) return;
  AutoArray<T> copy;
  copy.Resize(a.Size());
  for (int i = 0; i < order.Size(); i++) copy[i] = a[order[i]];
  T* out = a.SetFull(order.Size());
  for (int i = 0; i < order.Size(); i++) out[i] = copy[i];
}

bool IsFoliageVertexShader(TexMaterial* material) {
  if (!material) return false;
  switch (material->GetVertexShaderID()) {
    case VSNormalMapThrough:
    case VSNormalMapSpecularThrough:
    case VSNormalMapThroughNoFade:
    case VSNormalMapSpecularThroughNoFade:
    case VSTree:
    case VSTreeNoFade:
    case VSTreePRT:
    case VSTreePRTNoFade:
    case VSTreeAdv:
    case VSTreeAdvTrunk:
      return true;
    default:
      return false;
  }
}

bool SameUV(const Shape::RebuildCorner& a, const Shape::RebuildCorner& b) {
  // The comparison is exact, without a tolerance. Levels with one UV set still compare correctly,
  // because GetRebuildFaces fills the second pair with zeros.
  return a.uv[0][0] == b.uv[0][0] && a.uv[0][1] == b.uv[0][1] && a.uv[1][0] == b.uv[1][0] && a.uv[1][1] == b.uv[1][1];
}

bool SameProperties(const Shape::RebuildFace& a, const Shape::RebuildFace& b) {
  // Texture and material are compared by object identity, so two separately created but equal
  // materials count as different.
  return a.texture.GetRef() == b.texture.GetRef() && a.material.GetRef() == b.material.GetRef() &&
         a.special == b.special;
}

bool IsProxyName(const RStringPooled& name) {
  return std::strncmp(name.CStr(), "proxy:", 6) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertex order

void Shape::SortVertices() {
  // Sorts the vertices by a part of their clip flags, then by point, and renumbers everything that
  // refers to a vertex. order maps a new index to the old one.
  const int n = nVertices_;
  if (n == 0 || data_.IsNull()) return;
  VertexTableData& d = *data_;
  AutoArray<int> order;
  order.Resize(n);
  for (int i = 0; i < n; i++) order[i] = i;
  // Only bits 16 to 27 take part: flags 0x00030005 and 0x00030009 share the key 0x00030000, and
  // their points then decide the order.
  auto key = [&](int v) { return d.clipFlags[v] & 0x0FFF0000u; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const uint32_t ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    return VertexToPoint(a) < VertexToPoint(b);
  });
  bool identity = true;
  for (int i = 0; i < n && identity; i++) identity = order[i] == i;
  if (identity) return;
  // The inverse map, from old index to new: order {2, 0, 1} gives newIndex {1, 2, 0}. Arrays with
  // an entry per vertex are moved with order, while stored vertex numbers are translated with
  // newIndex.
  AutoArray<int> newIndex;
  newIndex.Resize(n);
  for (int i = 0; i < n; i++) newIndex[order[i]] = i;

  // Each per-vertex array must go through the same order, or a vertex would end up with another
  // one's data. The UV sets move in packed form, so their ranges need no change.
  Permute(d.positions, order);
  Permute(d.normals, order);
  Permute(d.clipFlags, order);
  Permute(d.uv[0].Packed(), order);
  Permute(d.uv[1].Packed(), order);
  Permute(d.boneWeights, order);
  Permute(vertexToPoint_, order);
  for (ShapeKeyframe& frame : keyframes_) Permute(frame.points, order);
  // This table is indexed by point and holds vertex numbers, so its entries stay in place and only
  // their values change. Negative entries, which name no vertex, are kept.
  for (int16_t& v : pointToVertex_) {
    if (v >= 0 && v < n) v = static_cast<int16_t>(newIndex[v]);
  }
  if (faces_) {
    for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o)) {
      for (int k = 0; k < faces_->VertexCount(o); k++) {
        const int v = faces_->Vertex(o, k);
        if (v < n) faces_->SetVertex(o, k, newIndex[v]);
      }
    }
  }
  // Renumbering can break the ascending order of a selection's points, so they are sorted again.
  // Each weight travels in a pair with its index, otherwise it would end on a different vertex.
  for (NamedSelection& sel : namedSel_) {
    IndexSelection& points = sel.Points();
    const bool weighted = points.HasWeights();
    std::vector<std::pair<int16_t, uint8_t>> renumbered;
    for (int i = 0; i < points.Size(); i++) {
      const int v = points[i];
      renumbered.emplace_back(static_cast<int16_t>(v >= 0 && v < n ? newIndex[v] : v),
                              static_cast<uint8_t>(points.Weight(i)));
    }
    std::stable_sort(renumbered.begin(), renumbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < points.Size(); i++) {
      points.Indices()[i] = renumbered[i].first;
      if (weighted) points.Weights()[i] = renumbered[i].second;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rebuilding from face records

void Shape::GetRebuildFaces(AutoArray<RebuildFace>& out) const {
  // Copies each face into a record that holds its corner values rather than vertex numbers, so the
  // records stay valid when RebuildFromFaces discards the vertex table.
  out.Clear();
  if (!faces_ || data_.IsNull()) return;
  const bool second = NUVSets() == 2;
  int face = 0;
  for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o), face++) {
    RebuildFace& r = out.Append();
    // Faces beyond the end of faceProperties_ keep the defaults of a new record.
    if (face < faceProperties_.Size()) {
      r.texture = faceProperties_[face].texture;
      r.material = faceProperties_[face].material;
      r.special = faceProperties_[face].special;
    }
    for (const NamedSelection& sel : namedSel_) {
      // A record has room for one selection name, so a face that lies in several selections keeps
      // the first one found.
      if (sel.Faces().Indices().Find(static_cast<int16_t>(face)) >= 0) {
        r.selection = sel.GetName().GetRString();
        break;
      }
    }
    r.n = std::min(faces_->VertexCount(o), RebuildFace::kMaxCorners);
    for (int k = 0; k < r.n; k++) {
      const int v = faces_->Vertex(o, k);
      RebuildCorner& c = r.corners[k];
      c.pos = Pos(v);
      c.normal = Norm(v);
      c.uv[0][0] = U(v);
      c.uv[0][1] = V(v);
      c.uv[1][0] = second ? U(v, 1) : 0.0f;
      c.uv[1][1] = second ? V(v, 1) : 0.0f;
      c.clip = Clip(v);
      c.point = VertexToPoint(v);
    }
  }
}

void Shape::RebuildFromFaces(const AutoArray<RebuildFace>& faces, bool secondUV, bool exact) {
  // Replaces the level's geometry with what the records describe. With exact set, each corner gets
  // its own vertex; otherwise matching corners share one. The point-to-vertex table needs
  // refilling afterwards, as MergeTwoSidedFaces does.
  if (faces_) faces_->Clear();
  sections_.Clear();
  vertexDataClassValid_ = false;
  faceProperties_.Clear();
  namedSel_.Clear();
  ReleaseVertexBuffer();
  data_ = new VertexTableData;
  nVertices_ = 0;
  vertexToPoint_.Clear();
  VertexTableData& d = *data_;
  d.positions.Reserve(5 * faces.Size());

  // The UV bounds start inverted so that the first corner sets both ends. They must cover all
  // corners before the first one is packed, since packing depends on the range.
  float lo[2][2] = {{1e30f, 1e30f}, {1e30f, 1e30f}};
  float hi[2][2] = {{-1e30f, -1e30f}, {-1e30f, -1e30f}};
  for (const RebuildFace& f : faces) {
    for (int k = 0; k < f.n; k++) {
      for (int s = 0; s < 2; s++) {
        for (int c = 0; c < 2; c++) {
          lo[s][c] = std::min(lo[s][c], f.corners[k].uv[s][c]);
          hi[s][c] = std::max(hi[s][c], f.corners[k].uv[s][c]);
        }
      }
    }
  }
  for (int s = 0; s < 2; s++) {
    for (int c = 0; c < 2; c++) {
      // Without any corner the bounds are still inverted (1e30 above -1e30) and collapse to zero.
      if (lo[s][c] > hi[s][c]) lo[s][c] = hi[s][c] = 0.0f;
    }
  }
  d.uv[0].SetRange(lo[0][0], lo[0][1], hi[0][0], hi[0][1]);
  d.uv[1].SetRange(lo[1][0], lo[1][1], hi[1][0], hi[1][1]);

  // Vertices merge only with earlier vertices of the same point.
  std::unordered_map<int, std::vector<int>> byPoint;
  // Returns the vertex for a corner, reusing the first earlier vertex that fits. Clip flags and
  // packed UVs must be equal; positions may differ by 0.0001 and normals by 0.01. A reused vertex
  // keeps its own values, so the later corner takes on those.
  auto addCorner = [&](const RebuildCorner& c) {
    const float* uv1 = secondUV ? c.uv[1] : nullptr;
    const PackedUV packed = d.uv[0].Pack(c.uv[0][0], c.uv[0][1]);
    const PackedUV packed1 = d.uv[1].Pack(c.uv[1][0], c.uv[1][1]);
    std::vector<int>& same = byPoint[c.point];
    if (!exact) {
      for (int i : same) {
        if (d.clipFlags[i] != c.clip || d.uv[0].GetPacked(i) != packed) continue;
        if (secondUV && d.uv[1].GetPacked(i) != packed1) continue;
        if ((d.positions[i] - c.pos).SquareSize() > 0.0001f * 0.0001f) continue;
        if ((d.normals[i].Get() - c.normal).Size() > 0.01f) continue;
        return i;
      }
    }
    const int v = AddVertex(c.pos, c.normal, c.clip, c.uv[0][0], c.uv[0][1], uv1);
    // Added in step with AddVertex, so that entry v of the table belongs to vertex v.
    vertexToPoint_.Add(static_cast<int16_t>(c.point));
    same.push_back(v);
    return v;
  };

  FaceData& out = Faces();
  out.Reserve(10 * faces.Size());
  RStringCT runName;
  AutoArray<int16_t> runFaces;
  // Turns the faces collected since the last name change into one named selection. Faces without a
  // name are just dropped from the run, and a name that returns after another one starts a
  // separate selection.
  auto closeRun = [&]() {
    if (!runName.IsEmpty() && runFaces.Size() > 0) {
      AutoArray<int16_t> points;
      int offset = 0;
      AutoArray<int> offsets;
      FaceOffsets(offsets);
      for (int16_t f : runFaces) {
        offset = offsets[f];
        for (int k = 0; k < out.VertexCount(offset); k++) points.Add(static_cast<int16_t>(out.Vertex(offset, k)));
      }
      // Sorting brings equal vertices together so that each is kept once: triangles 0 1 2 and 0 2
      // 3 give the points 0, 1, 2, 3.
      std::sort(points.begin(), points.end());
      AutoArray<int16_t> unique;
      for (int i = 0; i < points.Size(); i++) {
        if (i == 0 || points[i] != points[i - 1]) unique.Add(points[i]);
      }
      AddNamedSel(NamedSelection(runName.CStr(), IndexSelection(unique.Data(), unique.Size()),
                                 IndexSelection(runFaces.Data(), runFaces.Size())));
    }
    runFaces.Clear();
  };
  for (const RebuildFace& f : faces) {
    int corners[RebuildFace::kMaxCorners];
    for (int k = 0; k < f.n; k++) corners[k] = addCorner(f.corners[k]);
    // The old run is closed before this face is added, so the face falls into the run of its own
    // name.
    if (!(f.selection == runName)) {
      closeRun();
      runName = f.selection;
    }
    const int index = out.FaceCount();
    out.Add(corners, f.n);
    FaceProperties props;
    props.texture = f.texture;
    props.material = f.material;
    props.special = f.special;
    faceProperties_.Add(props);
    // Selections store face numbers in 16 bits, so faces after number 32767 are built but belong
    // to no selection.
    if (index <= 0x7FFF) runFaces.Add(static_cast<int16_t>(index));
  }
  // No name change follows the last face, so its run is closed here.
  closeRun();
  // Planes, bounds and hints derive from the geometry, so they are renewed once all faces are in
  // place.
  planes_.Resize(0);
  EnsurePlanes();
  RecalculateBounds();
  ReserveExact();
  RecalculateHints();
}

// ---------------------------------------------------------------------------------------------
// Two-sided faces

void Shape::MergeTwoSidedFaces() {
  // Levels with named selections are left alone, and each face needs its own properties entry,
  // because faces and properties are matched by number.
  if (namedSel_.Size() > 0 || !faces_ || faceProperties_.Size() != faces_->FaceCount()) return;
  bool foliage = false;
  for (const FaceProperties& p : faceProperties_) foliage = foliage || IsFoliageVertexShader(p.material);
  if (!foliage) return;
  AutoArray<RebuildFace> faces;
  GetRebuildFaces(faces);
  const int n = faces.Size();
  AutoArray<uint8_t> removed;
  removed.Resize(n);
  for (uint8_t& r : removed) r = 0;
  bool anyRemoved = false;
  for (int a = 0; a < n; a++) {
    RebuildFace& A = faces[a];
    // A removed face cannot claim partners of its own. The scans below look only at later faces,
    // so the first face of a pair survives.
    if (removed[a] || !IsFoliageVertexShader(A.material)) continue;
    bool partner = false;
    // Pass 1: a corner of A and a corner of B at one place with opposite normals.
    for (int b = a + 1; b < n; b++) {
      const RebuildFace& B = faces[b];
      if (!SameProperties(A, B)) continue;
      bool match = false;
      for (int i = 0; i < A.n && !match; i++) {
        for (int j = 0; j < B.n && !match; j++) {
          const RebuildCorner& ca = A.corners[i];
          const RebuildCorner& cb = B.corners[j];
          // One such corner pair is enough, whatever the corner counts. The limit is on the
          // squared distance, so 0.0001 means 0.01 in length, and opposite normals add up to
          // nearly zero.
          match = (ca.pos - cb.pos).SquareSize() < 0.0001f && (ca.normal + cb.normal).SquareSize() < 0.0001f &&
                  SameUV(ca, cb);
        }
      }
      if (!match) continue;
      // A face already removed by an earlier one still counts as a partner here, so this face gets
      // marked too.
      if (!removed[b]) anyRemoved = true;
      removed[b] = 1;
      partner = true;
    }
    // Pass 2: B is A with its corners in reverse order (from any start).
    for (int b = a + 1; b < n; b++) {
      const RebuildFace& B = faces[b];
      if (removed[b] || B.n != A.n || A.n == 0) continue;
      bool match = false;
      for (int shift = 0; shift < B.n && !match; shift++) {
        match = true;
        for (int k = 0; k < A.n && match; k++) {
          const RebuildCorner& ca = A.corners[k];
          // Walks B backwards from corner shift: with three corners and shift 0 the order is 0, 2,
          // 1. Adding B.n is needed because % keeps the sign: for k = 2, -2 % 3 is -2, and adding
          // 3 gives 1.
          const RebuildCorner& cb = B.corners[((shift - k) % B.n + B.n) % B.n];
          match = (ca.pos - cb.pos).SquareSize() <= 0.0001f && SameUV(ca, cb);
        }
      }
      if (!match) continue;
      removed[b] = 1;
      anyRemoved = true;
      partner = true;
    }
    if (partner) {
      // The mark has to be in the record, since the rebuild refills faceProperties_ from the
      // records.
      A.special |= 0x1000;
      faceProperties_[a].special |= 0x1000;
    }
  }
  if (!anyRemoved) return;
  AutoArray<RebuildFace> kept;
  for (int i = 0; i < n; i++) {
    if (!removed[i]) kept.Add(faces[i]);
  }
  // The point count is taken before the rebuild, and the table is then refilled with the lowest
  // vertex of each point. Points whose faces were all removed stay at -1.
  const int points = pointToVertex_.Size();
  RebuildFromFaces(kept, false, false);
  pointToVertex_.Resize(points);
  for (int16_t& v : pointToVertex_) v = -1;
  for (int v = 0; v < vertexToPoint_.Size(); v++) {
    const int p = vertexToPoint_[v];
    if (p >= 0 && p < points && pointToVertex_[p] < 0) pointToVertex_[p] = static_cast<int16_t>(v);
  }
}

// ---------------------------------------------------------------------------------------------
// Building a level

namespace {

// The proxy name and id of a "proxy:" selection name: the text up to the last "." and the
// number after it (-1 without a ".").
void SplitProxyName(const char* selection, std::string& name, int& id) {
  // "proxy:tree.12" gives "tree" and 12, and "proxy:a.b.3" gives "a.b" and 3. Text after the dot
  // that does not start with a number gives id 0.
  const std::string_view full(selection);
  std::string text(full.size() > 6 ? full.substr(6) : std::string_view());
  // The cut comes before the search for the dot, so a number beyond 1024 characters is not seen.
  if (text.size() > 1024) text.resize(1024);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    name = text;
    id = -1;
    return;
  }
  name = text.substr(0, dot);
  id = std::atoi(text.c_str() + dot + 1);
}

// The frame of a proxy triangle: the corner where the two shorter edges meet, the direction
// along the longer and the up vector along the shorter of them.
Matrix4P ProxyTransform(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  const Vector3 p[3] = {p0, p1, p2};
  // Edge i lies opposite corner i.
  const float e[3] = {(p[1] - p[2]).SquareSize(), (p[2] - p[0]).SquareSize(), (p[0] - p[1]).SquareSize()};
  // The corner opposite the longest edge is the one where the two shorter edges meet. With edges
  // 3, 4 and 5 the squares are 9, 16 and 25: the origin lies opposite the 5, the direction follows
  // the 4 and up follows the 3.
  int origin = 0;
  if (e[1] > e[origin]) origin = 1;
  if (e[2] > e[origin]) origin = 2;
  const int a = (origin + 1) % 3, b = (origin + 2) % 3;
  const Vector3 ea = p[a] - p[origin], eb = p[b] - p[origin];
  const bool aLonger = ea.SquareSize() >= eb.SquareSize();
  Matrix4P m;
  m.SetDirectionAndUp(aLonger ? ea : eb, aLonger ? eb : ea);
  m.SetPosition(p[origin]);
  return m;
}

}  // namespace

void Shape::BuildLevel(LODShape* model, int levelIndex, float resolution, const ModelConfig* config, int boneLimit,
                       int treatment) {
  // The model may be null: messages then carry an empty name and the steps that need a skeleton
  // are skipped.
  const char* modelName = model ? model->GetName().CStr() : "";
  const std::string levelName = ResolutionName(resolution);
  const bool shadowVolume = IsShadowVolumeResolution(resolution);
  const bool shadowBuffer = IsShadowBufferResolution(resolution);
  Skeleton* skeleton = model ? model->GetSkeleton() : nullptr;

  // 1, 2.
  MergeTwoSidedFaces();
  // Comes after the merge, which may replace the vertices, faces and properties.
  if (config) ApplySectionLists(*config);

  // 3: proxy faces are marked and never hidden.
  auto checkProxy = [&](const NamedSelection& sel) {
    if (sel.Points().Size() != 3) {
      ReportMessage("%s:%s: Bad proxy object definition %s", modelName, levelName.c_str(), sel.GetName().CStr());
      return false;
    }
    if (sel.Faces().Size() != 1) {
      ReportMessage("%s: Proxy object should be single face %s", modelName, sel.GetName().CStr());
      if (sel.Faces().Size() == 0) return false;
    }
    return true;
  };
  for (const NamedSelection& sel : namedSel_) {
    if (!IsProxyName(sel.GetName()) || !checkProxy(sel)) continue;
    for (int i = 0; i < sel.Faces().Size(); i++) {
      const int f = sel.Faces()[i];
      if (f < 0 || f >= faceProperties_.Size()) continue;
      faceProperties_[f].special = (faceProperties_[f].special | 0x10000000u) & ~0x400000u;
    }
  }

  // 4, 5: shadow levels keep what shadows need.
  if (shadowVolume) {
    PrepareShadowVolume(model, false, modelName);
    // Done before BuildSections, so that the sections are built from the reduced properties. The
    // mask keeps the proxy mark 0x10000000 set above.
    for (FaceProperties& p : faceProperties_) {
      p.texture.Free();
      p.material.Free();
      p.special &= 0x10000020u;
    }
  } else if (shadowBuffer) {
    for (FaceProperties& p : faceProperties_) {
      // Transparency comes from the face flag 0x200 or from the texture. Only an alpha or
      // transparent texture is kept, and its face then gets the flag even if it lacked it.
      bool alpha = (p.special & 0x200u) != 0;
      if (p.texture && (p.texture->IsAlpha() || p.texture->IsTransparent())) {
        alpha = true;
      } else {
        p.texture.Free();
      }
      p.material.Free();
      p.special = (p.special & 0x10000020u) | (alpha ? 0x200u : 0u);
    }
  }

  // 6 to 8.
  BuildSections(model);
  // Binding comes before the proxies are made, as they read the bone weights of their first point.
  if (skeleton) BindSkeleton(*skeleton, shadowVolume, boneLimit, model, resolution);
  RecalculateSelections();

  // 9.
  if (shadowVolume) {
    // The faces lost their materials in step 4, so each section gets fixed material 0.
    for (ShapeSection& s : Sections()) {
      s.material = GetFixedMaterial(0);
      s.texture.Free();
    }
    ClearShadowDrawingMarks();
  }

  // 10.
  const int needs = VertexDataClassWord(VertexDataClass());
  if (needs & 0x20) GenerateST(model, levelIndex);
  // A missing second UV set is only reported, and the build goes on.
  if ((needs & 0x8) && NUVSets() != 2) {
    ReportMessage("Warning: %s:%s: 2nd UV set needed, but not defined", modelName, levelName.c_str());
  }

  // 11.
  DropPointMaps(resolution);

  // 12: proxy objects.
  for (int i = 0; i < namedSel_.Size(); i++) {
    const NamedSelection& sel = namedSel_[i];
    if (!IsProxyName(sel.GetName())) continue;
    if (!checkProxy(sel)) continue;
    for (int s : sel.Sections()) {
      if (s >= 0 && s < sections_.Size()) sections_[s].texture.Free();
    }
    std::string name;
    int id = -1;
    SplitProxyName(sel.GetName().CStr(), name, id);
    Ref<ProxyObject> proxy = new ProxyObject(name.c_str());
    proxy->id = id;
    const int v0 = sel.Points()[0], v1 = sel.Points()[1], v2 = sel.Points()[2];
    // With a point outside the vertex table, the proxy is still added, but keeps its initial
    // transform and has no bone.
    const bool inside = v0 >= 0 && v1 >= 0 && v2 >= 0 && v0 < nVertices_ && v1 < nVertices_ && v2 < nVertices_;
    if (inside) proxy->transform = ProxyTransform(Pos(v0), Pos(v1), Pos(v2));
    proxy->UpdateInverse();
    proxy->bone = -1;
    if (skeleton && inside && data_ && data_->boneWeights.Size() == nVertices_ && data_->boneWeights[v0].count > 0) {
      // The first weight entry of the first corner alone decides which bone the proxy follows.
      proxy->bone = GetSkeletonIndex(data_->boneWeights[v0].entries[0].bone);
    }
    proxy->selection = i;
    proxy->section = -1;
    if (sel.Faces().Size() == 1) {
      UpdateFaceIndex();
      const int f = sel.Faces()[0];
      if (f >= 0 && f < NFaces()) {
        const int offset = FaceOffset(f);
        for (int s = 0; s < sections_.Size(); s++) {
          // Section ranges are byte offsets with an exclusive end: with ranges [0, 40) and [40,
          // 100), a face at offset 40 belongs to section 1. The stored number stays valid because
          // sections are sorted below only when the level has no named selections, and so no
          // proxies from this loop.
          if (offset >= sections_[s].beg && offset < sections_[s].end) {
            proxy->section = s;
            break;
          }
        }
      }
    }
    proxies_.Add(proxy);
  }

  // 13, 14.
  if (namedSel_.Size() == 0) SortSections(CompareSectionOrder);
  // Bit 2 is set in treatments 2 and 3, the shadow volumes and geometry-type levels, which get a
  // fixed ratio of 1. Treatments 0 and 1 have it calculated.
  if (treatment & 2) {
    for (ShapeSection& s : sections_) s.areaOverTex[0] = s.areaOverTex[1] = 1.0f;
  } else {
    CalculateAreaOverTex();
  }

  // 15, 16.
  if (warning_) ReportMessage("Warnings in %s:%s", modelName, levelName.c_str());
  SetTextureUsage();
}
