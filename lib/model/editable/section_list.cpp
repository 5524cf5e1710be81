// Section lists of a level: appending, merging and sorting sections over the face list, merging
// one level into another, and the face-range bookkeeping of the section builder.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/editable/section_builder.hpp"

namespace {

ShapeSection FreshSection(const ShapeSection& properties) { return SectionWithProperties(properties); }

}  // namespace

// Call it after the faces have been added: the section covers the bytes from the last section's
// end to the end of the face list, and the offsets in `section` are ignored. With a last section
// ending at 40 and 64 bytes of faces, the new one is [40, 64), or the last one grows to 64 when
// its properties are equal and noMerge is false.
void Shape::AppendSection(const ShapeSection& section, bool noMerge) {
  const int length = faces_ ? faces_->Bytes() : 0;
  const int start = sections_.Size() > 0 ? sections_[sections_.Size() - 1].end : 0;
  // No faces were added since the last section, so an empty section is not stored.
  if (start == length) return;
  vertexDataClassValid_ = false;
  if (!noMerge && sections_.Size() > 0 && sections_[sections_.Size() - 1].SameProperties(section)) {
    sections_[sections_.Size() - 1].end = length;
    return;
  }
  ShapeSection s = FreshSection(section);
  s.beg = start;
  s.end = length;
  sections_.Add(s);
}

// Stores the section as given, so the caller must supply offsets that fit the face list. With
// named selections on the level the call only logs and leaves the sections unchanged.
void Shape::AddSection(const ShapeSection& section) {
  if (namedSel_.Size() > 0) {
    LogMessage("AddSection no longer supports selections");
    return;
  }
  vertexDataClassValid_ = false;
  sections_.Add(section);
}

void Shape::SetSingleSection(const ShapeSection& properties) {
  // Copied before the list is cleared, so `properties` may refer to an element of sections_. A
  // level without faces still gets one section, [0, 0).
  ShapeSection s = FreshSection(properties);
  s.beg = 0;
  s.end = faces_ ? faces_->Bytes() : 0;
  sections_.Clear();
  sections_.Add(s);
  vertexDataClassValid_ = false;
}

// Joins neighbours of equal properties from `start` on by moving the end offset; the faces are not
// touched, so joined sections must already be adjacent in the face list. Given A [0, 20), A [20,
// 40), B [40, 60), start 0 leaves A [0, 40) and B, while start 1 leaves all three.
void Shape::MergeSections(int start) {
  if (start < 0) start = 0;
  if (start >= sections_.Size()) return;
  AutoArray<ShapeSection> tail;
  for (int i = start; i < sections_.Size(); i++) tail.Add(sections_[i]);
  sections_.Resize(start);
  for (const ShapeSection& s : tail) {
    // The size test keeps the first section of the tail from being joined to the one before
    // `start`.
    if (sections_.Size() > start && sections_[sections_.Size() - 1].SameProperties(s)) {
      sections_[sections_.Size() - 1].end = s.end;
    } else {
      sections_.Add(s);
    }
  }
  vertexDataClassValid_ = false;
}

// Reorders sections and rewrites the face list to match, since a section is a byte range and
// cannot move without its faces. B [20, 50) sorted before A [0, 20) becomes B [0, 30), then A [30,
// 50). Sections that compare equal keep their order.
void Shape::SortSections(SectionCompare compare) {
  if (!faces_ || sections_.Size() == 0) return;
  // Already in order with no two neighbours to join: the faces stay as they are.
  bool unchanged = true;
  for (int i = 1; i < sections_.Size() && unchanged; i++) {
    const ShapeSection& a = sections_[i - 1];
    const ShapeSection& b = sections_[i];
    unchanged = compare(b, a) >= 0 &&
                !(a.SameProperties(b) && a.minBone == b.minBone && a.bonesCount == b.bonesCount) && a.end == b.beg;
  }
  // The early return also needs the sections to cover the whole face list with none empty, because
  // the rebuild below drops empty sections and faces that belong to no section.
  if (unchanged && sections_[0].beg == 0 && sections_[sections_.Size() - 1].end == faces_->Bytes()) {
    for (const ShapeSection& s : sections_) unchanged = unchanged && s.beg < s.end;
    if (unchanged) return;
  }
  AutoArray<ShapeSection> sorted = sections_;
  std::stable_sort(sorted.Data(), sorted.Data() + sorted.Size(),
                   [compare](const ShapeSection& a, const ShapeSection& b) { return compare(a, b) < 0; });
  // The old face bytes, read section by section into the emptied list.
  AutoArray<int> faceVertices;
  // The faces are added in their old order, so the byte offsets in `sorted` are used on this copy
  // while faces_ is being refilled.
  FaceData old;
  for (int o = 0; o < faces_->Bytes(); o = faces_->Next(o)) {
    const int n = faces_->VertexCount(o);
    faceVertices.Resize(n);
    for (int k = 0; k < n; k++) faceVertices[k] = faces_->Vertex(o, k);
    old.Add(faceVertices.Data(), n);
  }
  faces_->Clear();
  sections_.Clear();
  for (const ShapeSection& s : sorted) {
    for (int o = s.beg; o < s.end; o = old.Next(o)) {
      const int n = old.VertexCount(o);
      faceVertices.Resize(n);
      for (int k = 0; k < n; k++) faceVertices[k] = old.Vertex(o, k);
      faces_->Add(faceVertices.Data(), n);
    }
    // Appended by hand so that the section keeps its texel-area factors and bone window; two
    // skinning batches of equal properties stay apart, as their bone windows differ.
    const int start = sections_.Size() > 0 ? sections_[sections_.Size() - 1].end : 0;
    // The section brought no faces, so it is dropped.
    if (start == faces_->Bytes()) continue;
    const ShapeSection* last = sections_.Size() > 0 ? &sections_[sections_.Size() - 1] : nullptr;
    if (last && last->SameProperties(s) && last->minBone == s.minBone && last->bonesCount == s.bonesCount) {
      sections_[sections_.Size() - 1].end = faces_->Bytes();
    } else {
      ShapeSection moved = s;
      moved.beg = start;
      moved.end = faces_->Bytes();
      sections_.Add(moved);
    }
  }
  faceIndexCount_ = -1;
  vertexDataClassValid_ = false;
}

// Adds the other level's vertices, first UV set, faces, sections, textures and special flags to
// this one. Vertices go first because the faces are then written through `remap`, which gives the
// index here of each vertex there.
void Shape::Merge(const Shape& other, const Matrix4P& transform) {
  VertexTableData& d = Data();
  const int otherCount = other.NVertices();
  const VertexTableData* od = other.GetData();
  if (od && otherCount > 0) {
    const UVSet& ouv = od->uv[0];
    // An empty level has no UV range worth keeping, so the other's is taken alone. Otherwise the
    // union is used: U of 0..1 here and -0.5..0.8 there gives -0.5..1.
    const bool empty = nVertices_ == 0;
    const float minU = empty ? ouv.MinU() : std::min(d.uv[0].MinU(), ouv.MinU());
    const float minV = empty ? ouv.MinV() : std::min(d.uv[0].MinV(), ouv.MinV());
    const float maxU = empty ? ouv.MaxU() : std::max(d.uv[0].MaxU(), ouv.MaxU());
    const float maxV = empty ? ouv.MaxV() : std::max(d.uv[0].MaxV(), ouv.MaxV());
    d.uv[0].SetRange(minU, minV, maxU, maxV);
  }
  d.positions.Reserve(nVertices_ + otherCount);
  // Expanded so that vertices can differ in clip flags while they are added; the end of the method
  // condenses them again if all are equal.
  d.clipFlags.Expand();
  AutoArray<int> remap;
  remap.Resize(otherCount);
  // Merging that was already open when this was called stays open on return; only merging begun
  // here is ended here.
  const bool merging = mergeIndex_ != nullptr;
  BeginVertexMerging();
  for (int i = 0; i < otherCount; i++) {
    const Vector3 pos = transform.TransformPoint(od->positions[i]);
    const Vector3 normal = transform.Rotate(od->normals[i].Get());
    const int v = AddVertexMerged(pos, normal, od->clipFlags[i], od->uv[0].GetU(i), od->uv[0].GetV(i), nullptr, -1,
                                  1e-4f, 0.01f);
    while (vertexToPoint_.Size() > 0 && vertexToPoint_.Size() <= v) vertexToPoint_.Add(-1);
    if (v < vertexToPoint_.Size()) vertexToPoint_[v] = -1;
    remap[i] = v;
  }
  if (!merging) EndVertexMerging();
  const FaceData* of = other.GetFaces();
  FaceData& faces = Faces();
  const int base = faces.Bytes();
  faces.Reserve(base + (of ? of->Bytes() : 0));
  const bool selections = namedSel_.Size() > 0 || other.NamedSelections().Size() > 0;
  AutoArray<int> corners;
  // Faces are copied section by section, so a face of the other level outside its sections is not
  // taken over.
  for (const ShapeSection& s : other.Sections()) {
    for (int o = s.beg; of && o < s.end; o = of->Next(o)) {
      const int n = of->VertexCount(o);
      corners.Resize(n);
      for (int k = 0; k < n; k++) corners[k] = remap[of->Vertex(o, k)];
      faces.Add(corners.Data(), n);
    }
    if (selections) {
      ShapeSection moved = s;
      moved.beg += base;
      moved.end += base;
      AddSection(moved);
    } else {
      AppendSection(s, false);
      // AppendSection returns early for a section without faces, yet vertices may have been added,
      // so the flag is cleared here as well.
      vertexDataClassValid_ = false;
    }
  }
  faceIndexCount_ = -1;
  d.clipFlags.Expand();
  // One value is stored for the whole level when every vertex agrees with vertex 0. The count test
  // keeps an empty level from reading vertex 0.
  bool sameClip = nVertices_ > 0;
  for (int i = 1; i < nVertices_ && sameClip; i++) sameClip = d.clipFlags[i] == d.clipFlags[0];
  if (sameClip) d.clipFlags.SetCondensed(nVertices_, d.clipFlags[0]);
  bool sameNormal = nVertices_ > 0;
  for (int i = 1; i < nVertices_ && sameNormal; i++) sameNormal = d.normals[i] == d.normals[0];
  if (sameNormal) d.normals.SetCondensed(nVertices_, d.normals[0]);
  // The casts only give access to the list, which is read and not changed. Textures are matched by
  // reference, so one already listed here is not added twice.
  for (int i = 0; i < const_cast<Shape&>(other).Textures().Size(); i++) {
    Texture* t = const_cast<Shape&>(other).Textures()[i];
    bool present = false;
    for (int k = 0; k < textures_.Size() && !present; k++) present = textures_[k].GetRef() == t;
    if (!present) textures_.Add(t);
  }
  special_ |= other.Special();
}

// ---------------------------------------------------------------------------------------------
// Face ranges, candidates and the candidate table

void FaceRanges::Add(int first, int end) {
  // Only the first range that meets the new one grows, and ranges it then touches are not joined:
  // adding [3, 4) to [0, 3) and [4, 6) gives [0, 4) and [4, 6). The faces added must not be in the
  // set yet, or ranges could overlap.
  for (Range& r : ranges_) {
    if (r.end >= first && end >= r.first) {
      r.first = std::min(r.first, first);
      r.end = std::max(r.end, end);
      return;
    }
  }
  ranges_.Add(Range{first, end});
}

void FaceRanges::Remove(int face) {
  for (int i = 0; i < ranges_.Size(); i++) {
    Range& r = ranges_[i];
    if (face < r.first || face >= r.end) continue;
    // A range of one face, such as [5, 6), also comes here; it turns into [6, 6) and is deleted
    // below.
    if (face == r.first) {
      r.first++;
    } else if (face == r.end - 1) {
      r.end--;
    } else {
      // Removing 5 from [2, 9) leaves [2, 5) and appends [6, 9). The old end is read before it is
      // overwritten, and `r` is not used after Add, which may move the array's storage.
      const Range upper{face + 1, r.end};
      r.end = face;
      ranges_.Add(upper);
      return;
    }
    if (ranges_[i].first >= ranges_[i].end) ranges_.Delete(i);
    return;
  }
}

bool FaceRanges::Contains(int face) const {
  for (const Range& r : ranges_) {
    if (face >= r.first && face < r.end) return true;
  }
  return false;
}

void SectionCandidate::MoveFaces(SectionCandidate& source, SectionCandidate& target,
                                 const AutoArray<int>& faceIndices) {
  target.properties = source.properties;
  // Faces that the source does not hold are skipped, so repeated indices do no harm. Source [0, 5)
  // with faces 1, 2, 4 leaves [0, 1) and [3, 4), and the target gets [1, 3) and [4, 5).
  for (int face : faceIndices) {
    if (!source.faces.Contains(face)) continue;
    target.faces.Add(face, face + 1);
    source.faces.Remove(face);
  }
}

void SectionCandidate::BuildFaceOffsets(const Shape& level, AutoArray<int>& offsets) {
  offsets.Resize(0);
  const FaceData* faces = level.GetFaces();
  if (!faces) {
    offsets.Add(0);
    return;
  }
  for (int o = 0; o < faces->Bytes(); o = faces->Next(o)) offsets.Add(o);
  // The extra entry lets an excluded range end be looked up like any face, even when the range
  // stops at the last face.
  offsets.Add(faces->Bytes());
}

int SectionTable::FindOrAdd(const ShapeSection& properties) {
  // Candidates are only appended here, so indices returned earlier stay valid until one is
  // deleted.
  for (int i = 0; i < candidates_.Size(); i++) {
    if (candidates_[i].properties.SameProperties(properties)) return i;
  }
  SectionCandidate c;
  c.properties = FreshSection(properties);
  return candidates_.Add(c);
}
