/*
 * Builds, searches and serializes sets of vertex and face indices. A NamedSelection joins two
 * IndexSelections with a list of sections, which FindSections derives from the faces by way of
 * GetFaceOffsets. Searches that walk two selections together rely on ascending indices. One
 * serializing routine serves both loading and saving, so the order of its transfers is the file
 * format, and on loading each count is checked before an array is sized from it.
 */
#include "model/named_selection.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/shape.hpp"

// ---------------------------------------------------------------------------------------------
// IndexSelection

IndexSelection::IndexSelection(const WeightedIndex* records, int count) {
  bool weighted = false;
  indices_.Resize(count);
  for (int i = 0; i < count; i++) {
    indices_[i] = records[i].index;
    if (records[i].weight < kFullWeight) weighted = true;
  }
  // One weight below 254 keeps the weights of all elements. Weights 255 and 254 are dropped, and
  // Weight then answers 255 for both.
  if (!weighted) return;
  weights_.Resize(count);
  for (int i = 0; i < count; i++) weights_[i] = records[i].weight;
}

IndexSelection::IndexSelection(const int16_t* indices, int count) {
  indices_.Copy(indices, count);
}

void IndexSelection::Insert(int16_t index, uint8_t weight) {
  int at = 0;
  while (at < indices_.Size() && indices_[at] <= index) at++;
  // Inserting 5 into 2, 5, 5, 9 puts it at position 3, after its equals, so the order stays
  // ascending.
  indices_.Insert(at, index);
  if (weights_.Size() > 0) weights_.Insert(at, weight);
}

namespace {

// A count read for an array of a selection: not negative, within what the level allows and
// within what the data left can give (the block is compressed when large).
bool CountFits(SerializeBinStream& f, int32_t n, int limit, int64_t elementSize, const char* what) {
  if (n < 0 || n > limit) {
    LogMessage("%s: count %d for at most %d", what, n, limit);
    f.SetError(LSUnsupportedFormat);
    return false;
  }
  // The product is taken in 64 bits so that a large count can't overflow before it is compared
  // with the data left.
  if (!f.CheckLoadBlock(int64_t(n) * elementSize, true, what)) {
    f.SetError(LSUnsupportedFormat);
    return false;
  }
  return true;
}

}  // namespace

void IndexSelection::SerializeBin(SerializeBinStream& f, int limit, const char* what) {
  // When saving this is the count written; when loading, the transfer replaces it with the count
  // from the stream.
  int32_t n = indices_.Size();
  f.TransferInt32(n);
  if (f.IsLoading()) {
    if (!CountFits(f, n, limit, 2, what)) {
      Clear();
      return;
    }
    indices_.Resize(n);
  }
  f.Transfer(indices_.Data(), n * 2, true);
  int32_t m = weights_.Size();
  f.TransferInt32(m);
  if (f.IsLoading()) {
    // Weights are absent or one per index.
    if ((m != 0 && m != n) || !f.CheckLoadBlock(m, true, "Selection weights")) {
      // The indices are already read at this point, so both arrays are cleared rather than leaving
      // indices without their weights.
      f.SetError(LSUnsupportedFormat);
      Clear();
      return;
    }
    weights_.Resize(m);
  }
  f.Transfer(weights_.Data(), m, true);
}

// ---------------------------------------------------------------------------------------------
// NamedSelection

NamedSelection::NamedSelection(const char* name, const IndexSelection::WeightedIndex* points, int pointCount,
                               const int16_t* faces, int faceCount)
    : points_(points, pointCount), name_(RStringPooled::FromLowerCase(name)), faces_(faces, faceCount) {}

NamedSelection::NamedSelection(const char* name, const IndexSelection& points, const IndexSelection& faces)
    : points_(points), name_(RStringPooled::FromLowerCase(name)), faces_(faces) {}

int NamedSelection::FindPoint(int vertex) const {
  for (int i = 0; i < points_.Size(); i++) {
    if (points_[i] == vertex) return i;
  }
  return -1;
}

bool NamedSelection::Contains(const NamedSelection& other) const {
  // Walks both lists once, and j never moves back, which is why both must be ascending. With
  // points 1, 3, 5, 8, the set 3, 8 is found, while 3, 4 fails when j stops at 5. j stays on a
  // match, so a repeated index in `other` matches again, and an empty `other` is always contained.
  int j = 0;
  for (int i = 0; i < other.points_.Size(); i++) {
    const int16_t want = other.points_[i];
    while (j < points_.Size() && points_[j] < want) j++;
    if (j >= points_.Size() || points_[j] != want) return false;
  }
  return true;
}

void NamedSelection::GetFaceOffsets(const Shape& level, AutoArray<int>& out) const {
  AutoArray<int> all;
  level.FaceOffsets(all);
  out.Resize(0);
  for (int i = 0; i < faces_.Size(); i++) {
    // Read as unsigned, so a stored -1 means face 65535 and can't become a negative array index.
    const int f = static_cast<uint16_t>(faces_[i]);
    if (f < all.Size()) out.Add(all[f]);
  }
}

void NamedSelection::FindSections(const Shape& level) {
  AutoArray<int> offsets;
  GetFaceOffsets(level, offsets);
  sections_.Resize(0);
  const FaceData* faces = level.GetFaces();
  for (int s = 0; s < level.NSections(); s++) {
    const ShapeSection& section = level.Sections()[s];
    bool all = true;
    // Section bounds are offsets into the face list, stepped with Next, and so compare directly
    // with the offsets collected above. The walk ends at the first face outside the selection.
    for (int o = section.beg; faces && o < section.end && all; o = faces->Next(o)) {
      all = offsets.Find(o) >= 0;
    }
    if (all) sections_.Add(s);
  }
}

void NamedSelection::SerializeBin(SerializeBinStream& f, const Limits& limits) {
  f.TransferString(name_);
  faces_.SerializeBin(f, limits.faces, "Selection faces");
  if (f.GetError() != LSOK) return Clear();
  if (f.GetVersion() >= 0 && f.GetVersion() < kNamedSelectionSkipBefore) {
    if (f.IsLoading()) {
      int32_t k = 0;
      f.TransferInt32(k);
      // The upper bound keeps k * 4 within a 32-bit int for the skip below: 536870911 * 4 is
      // 2147483644.
      if (k < 0 || k > 0x7FFFFFFF / 4 || !f.CheckLoadBlock(int64_t(k) * 4, true, "Selection skipped array")) {
        f.SetError(LSUnsupportedFormat);
        return Clear();
      }
      // The words aren't kept, but the stream must move past them or the flag would be read from
      // the wrong place.
      f.SkipCompressed(k * 4, true);
    } else {
      LogMessage("%s", "Skip canout be used when saving");
    }
  }
  // The flag travels as one byte, and any nonzero value loads as true.
  uint8_t flag = needsSections_ ? 1 : 0;
  f.Transfer(&flag, 1);
  needsSections_ = flag != 0;
  int32_t n = sections_.Size();
  f.TransferInt32(n);
  if (f.IsLoading()) {
    if (!CountFits(f, n, limits.sections, 4, "Selection sections")) {
      // Clear empties only the points and faces, so the sections need their own call here and
      // after the points.
      sections_.Clear();
      return Clear();
    }
    sections_.Resize(n);
  }
  f.Transfer(sections_.Data(), n * 4, true);
  points_.SerializeBin(f, limits.points, "Selection points");
  if (f.GetError() != LSOK) {
    sections_.Clear();
    Clear();
  }
}
