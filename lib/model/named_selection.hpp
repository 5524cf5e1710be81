#pragma once

// Named selections of a model level: sets of vertices (with weights) and faces that
// animations, hit points, memory points and convex components find by name, and the level's
// named properties.
//
// IndexSelection keeps its 16-bit indices ascending (as the model builds them) and, beside
// them, one weight byte per index in 1/255 units; the weights are dropped when all of them are
// full (254 or 255).
//
// The binary form of a NamedSelection in model files (all counts and integers 32-bit little
// endian; arrays are blocks that the stream compresses from 1,024 bytes on):
//   name (NUL-terminated);
//   face indices: count n, n 16-bit indices; weight count m, m bytes;
//   before version 13 only: a count k and k 32-bit words, skipped;
//   needs-sections flag (1 byte);
//   section indices: count, 32-bit indices;
//   vertex indices: count, 16-bit indices; weight count, bytes.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/rstring_pool.hpp"

class Shape;

// The binary form's layout up to the version that added the skipped array (exclusive).
constexpr int kNamedSelectionSkipBefore = 13;

class IndexSelection {
public:
  // A record of a vertex selection as editable files give it: the index and its weight (the
  // weight in the third byte).
  struct WeightedIndex {
    int16_t index;
    uint8_t weight;
    uint8_t unused;
  };
  static constexpr uint8_t kFullWeight = 254;

  IndexSelection() = default;
  IndexSelection(const WeightedIndex* records, int count);
  IndexSelection(const int16_t* indices, int count);

  int Size() const { return indices_.Size(); }
  int16_t operator[](int i) const { return indices_[i]; }
  // The weight of element i in 0..255 (255 when the selection keeps no weights).
  int Weight(int i) const { return weights_.Size() > 0 ? weights_[i] : 255; }
  bool HasWeights() const { return weights_.Size() > 0; }
  const AutoArray<int16_t>& Indices() const { return indices_; }
  const AutoArray<uint8_t>& Weights() const { return weights_; }
  AutoArray<int16_t>& Indices() { return indices_; }
  AutoArray<uint8_t>& Weights() { return weights_; }
  void Clear() {
    indices_.Clear();
    weights_.Clear();
  }
  // Inserts index after every element not greater than it; the weight goes to the same place
  // when the selection keeps weights.
  void Insert(int16_t index, uint8_t weight = 255);
  // Bytes for the totals: 2 per index and 1 per weight.
  int MemoryUsed() const { return indices_.Size() * 2 + weights_.Size(); }

  // Counts, indices, weight count, weights (see the file comment). Loading refuses (error 4,
  // a log line naming `what`) a count above `limit` before anything is sized.
  void SerializeBin(SerializeBinStream& f, int limit = 65536, const char* what = "Selection indices");

private:
  AutoArray<int16_t> indices_;
  AutoArray<uint8_t> weights_;
};

class NamedSelection {
public:
  NamedSelection() = default;
  // The name is folded to lower case; no sections, flag clear.
  NamedSelection(const char* name, const IndexSelection::WeightedIndex* points, int pointCount, const int16_t* faces,
                 int faceCount);
  NamedSelection(const char* name, const IndexSelection& points, const IndexSelection& faces);

  const RStringPooled& GetName() const { return name_; }
  const IndexSelection& Points() const { return points_; }
  const IndexSelection& Faces() const { return faces_; }
  IndexSelection& Points() { return points_; }
  IndexSelection& Faces() { return faces_; }
  const AutoArray<int>& Sections() const { return sections_; }
  AutoArray<int>& Sections() { return sections_; }
  bool NeedsSections() const { return needsSections_; }
  void SetNeedsSections(bool needs) { needsSections_ = needs; }

  void Clear() {
    points_.Clear();
    faces_.Clear();
  }
  int MemoryUsed() const { return points_.MemoryUsed() + faces_.MemoryUsed(); }

  // Position of a vertex index in the points, -1 when absent.
  int FindPoint(int vertex) const;
  // True when every point of other (ascending) is in this selection (ascending).
  bool Contains(const NamedSelection& other) const;
  // The faces' byte offsets in the level's face list (an index outside the list is left out).
  void GetFaceOffsets(const Shape& level, AutoArray<int>& out) const;
  // The level's sections whose faces all belong to the selection (empty sections included).
  void FindSections(const Shape& level);

  // What a record read for a level may hold: its points index the level's vertices, its faces
  // the level's faces, its sections the level's sections (16-bit indices at most).
  struct Limits {
    int points = 65536;
    int faces = 65536;
    int sections = 65536;
  };
  // Loads or saves the record; a load that meets a bad count (beyond the data left or beyond
  // `limits`) sets the stream's error and leaves the record empty.
  void SerializeBin(SerializeBinStream& f) { SerializeBin(f, Limits()); }
  void SerializeBin(SerializeBinStream& f, const Limits& limits);

private:
  IndexSelection points_;
  RStringPooled name_;
  IndexSelection faces_;
  AutoArray<int> sections_;
  bool needsSections_ = false;
};

// A level's named property: both texts pooled and in lower case.
struct NamedProperty {
  RStringPooled name;
  RStringPooled value;
};
