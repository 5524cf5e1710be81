#pragma once

// The working records of the section builder of levels read from editable files:
// - FaceRanges: an unordered set of non-overlapping face index ranges [first, end);
// - SectionCandidate: section properties (texture, material, flags) with the faces that have
//   them, and SectionTable, the candidates of one level in order of first appearance;
// - the bone-window helpers that cut skinned sections into batches of at most the bone limit
//   and map vertex weights into a batch's window of the level's bone list.
//
// Main thread only (they live while one level is built).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "model/shape.hpp"

class TexMaterial;

// A new section (no faces, texel-area factors -1000) with the texture, material and special
// flags of a section or a per-face record.
template <class Properties>
ShapeSection SectionWithProperties(const Properties& p) {
  ShapeSection s;
  s.texture = p.texture;
  s.material = p.material;
  s.special = p.special;
  return s;
}

class FaceRanges {
public:
  struct Range {
    int32_t first;
    int32_t end;  // excluded
  };

  // Grows a pair that overlaps or touches [first, end), else appends one.
  void Add(int first, int end);
  // Takes one face out: the pair holding it is split, shrunk or deleted.
  void Remove(int face);
  bool Contains(int face) const;
  int Size() const { return ranges_.Size(); }
  bool Empty() const { return ranges_.Size() == 0; }
  const Range& operator[](int i) const { return ranges_[i]; }

private:
  AutoArray<Range> ranges_;
};

class SectionCandidate {
public:
  ShapeSection properties;  // texture, material and special flags; the offsets are unused
  FaceRanges faces;

  // `target` takes source's properties and every listed face that source holds (moved out of
  // source's ranges).
  static void MoveFaces(SectionCandidate& source, SectionCandidate& target, const AutoArray<int>& faceIndices);
  // The byte offset of every face of the level in order, and the face list's length last.
  static void BuildFaceOffsets(const Shape& level, AutoArray<int>& offsets);
};

class SectionTable {
public:
  // The index of the candidate with equal properties, appended when none.
  int FindOrAdd(const ShapeSection& properties);
  int Size() const { return candidates_.Size(); }
  SectionCandidate& operator[](int i) { return candidates_[i]; }
  const SectionCandidate& operator[](int i) const { return candidates_[i]; }
  int Add(const SectionCandidate& candidate) { return candidates_.Add(candidate); }
  void Delete(int i) { candidates_.Delete(i); }

private:
  AutoArray<SectionCandidate> candidates_;
};

// Orders two materials: equal as the same reference; else by vertex shader, pixel shader and
// stage textures when both exist; else (and on no difference) by address.
int CompareSectionMaterials(TexMaterial* a, TexMaterial* b);

// A section's bone window: the lowest level bone index it uses and the number of bones.
struct SectionBones {
  int minBone = 0;
  int bonesCount = 0;
};

// Fits a batch's bones (sectionBones) into the window [start, start + size) of the level's
// bone list, appending those not found while room is left; false (nothing changed) when they
// do not fit. On success the window of the batch is written.
bool FitSectionBones(int start, int size, AutoArray<int>& levelBones, const AutoArray<int>& sectionBones,
                     SectionBones& window);
// Adds the model bones of a vertex's weights (255 read as -1) to `all` when absent, and to
// `fresh` as well when they are not in `sorted` (ascending).
void CollectVertexBones(const VertexBoneWeights& weights, const AutoArray<int>& sorted, AutoArray<int>& fresh,
                        AutoArray<int>& all);
// The vertex's model-bone weights as level bone indices within [lo, hi] (see the level's
// skeleton-to-level map); indices outside -1..254 are reported.
void RemapVertexBones(VertexBoneWeights& out, const VertexBoneWeights& weights, const Shape& level, int lo, int hi);
