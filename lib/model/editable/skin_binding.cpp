// Skinning of a level read from an editable file: bone weights from the bones' named
// selections, sections cut into batches of at most the bone limit, the level's bone list with
// a window of it per batch, and vertex weights rewritten into level bone indices (a vertex two
// batches map differently gets a copy per mapping).

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/editable/section_builder.hpp"
#include "model/lod_shape.hpp"
#include "model/skeleton.hpp"

namespace {

// A null model gives an empty string, so the %s arguments of the reports stay valid without a
// model.
const char* ModelNameOf(const LODShape* model) { return model ? model->GetName().CStr() : ""; }
const char* LevelNameOf(const LODShape* model, const Shape* level) { return model ? model->LevelName(level) : ""; }

// A stored bone of 255 stands for "no bone" and is read as -1; every reader of entries here goes
// through this.
int BoneOf(const VertexBoneWeights::Entry& e) { return e.bone == 255 ? -1 : e.bone; }

// The comparison depends on order: the same pairs in other slots count as different. That suffices
// for BindSkeleton, which compares mappings of one vertex made from the same entries in the same
// order.
bool SameWeights(const VertexBoneWeights& a, const VertexBoneWeights& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count; i++) {
    if (a.entries[i].bone != b.entries[i].bone || a.entries[i].weight != b.entries[i].weight) return false;
  }
  return true;
}

bool Contains(const AutoArray<int>& list, int value) {
  for (int v : list) {
    if (v == value) return true;
  }
  return false;
}

// A run of faces of one section that needs at most the bone limit.
struct SkinBatch {
  // Index into sections_, from which the finished section copies everything but its face range and
  // bone window.
  int section;
  // Face offsets, half open: beg is the first face, end the offset just past the last one. Equal
  // values mean an empty batch.
  int beg;
  int end;
  AutoArray<int> bones;  // model bones, ascending
  // Filled by FitSectionBones once the batch is complete.
  SectionBones window;
};

// Keeps the list ascending and free of duplicates, which the binary search in CollectVertexBones
// relies on.
void InsertSorted(AutoArray<int>& list, int value) {
  int at = 0;
  while (at < list.Size() && list[at] < value) at++;
  if (at < list.Size() && list[at] == value) return;
  list.Insert(at, value);
}

}  // namespace

// Tries to place a batch in the window of size entries from start. Bones already in the window are
// reused and missing ones appended to the end of the list. With start 0, size 4, levelBones
// {2,5,7} and sectionBones {5,9}, bone 5 is found at 1, bone 9 goes to 3, and the window becomes
// minBone 0, bonesCount 4.
bool FitSectionBones(int start, int size, AutoArray<int>& levelBones, const AutoArray<int>& sectionBones,
                     SectionBones& window) {
  // Entries the window still has beyond the end of the list. It is 0 when the window ends inside
  // the list, and then every bone must already be there.
  const int free = std::max(0, start + size - levelBones.Size());
  const int searchEnd = std::min(levelBones.Size(), start + size);
  // Starting one before the window makes bonesCount 0 for a batch without bones.
  int last = start - 1;
  AutoArray<int> pending;
  for (int bone : sectionBones) {
    int found = -1;
    for (int i = start; i < searchEnd && found < 0; i++) {
      if (levelBones[i] == bone) found = i;
    }
    if (found >= 0) {
      last = std::max(last, found);
    } else if (!Contains(pending, bone)) {
      // Failing here, before anything is appended, leaves levelBones unchanged, so the caller can
      // try another start.
      if (pending.Size() >= free) return false;
      pending.Add(bone);
    }
  }
  // A bone that exists only outside the window is appended again, so a model bone can have several
  // level indices.
  for (int bone : pending) last = levelBones.Add(bone);
  window.minBone = start;
  window.bonesCount = last - start + 1;
  return true;
}

// Called for each corner of a face with the same two lists: all gathers the distinct bones of the
// face, fresh those of them that the batch's sorted list lacks. Testing all first keeps duplicates
// out of both.
void CollectVertexBones(const VertexBoneWeights& weights, const AutoArray<int>& sorted, AutoArray<int>& fresh,
                        AutoArray<int>& all) {
  for (int i = 0; i < weights.count && i < 4; i++) {
    const int bone = BoneOf(weights.entries[i]);
    if (Contains(all, bone)) continue;
    all.Add(bone);
    if (!std::binary_search(sorted.Data(), sorted.Data() + sorted.Size(), bone)) fresh.Add(bone);
  }
}

// Translates model bones to level bones within the window lo to hi, both inclusive. It reads the
// level's bone map, so BindSkeleton fills that map first. A bone without an entry in the window
// gets -1 and keeps its weight.
void RemapVertexBones(VertexBoneWeights& out, const VertexBoneWeights& weights, const Shape& level, int lo, int hi) {
  out = VertexBoneWeights();
  out.count = std::min(weights.count, 4);
  const AutoArray<AutoArray<int>>& map = level.SkeletonToSubSkeleton();
  for (int i = 0; i < out.count; i++) {
    const int bone = BoneOf(weights.entries[i]);
    int levelBone = -1;
    if (bone >= 0 && bone < map.Size()) {
      for (int candidate : map[bone]) {
        // Candidates ascend, so the lowest index inside the window wins, the same one the search
        // in FitSectionBones meets first.
        if (candidate >= lo && candidate <= hi) {
          levelBone = candidate;
          break;
        }
      }
    }
    out.entries[i] = VertexBoneWeights::MakeEntry(levelBone, weights.entries[i].weight);
  }
}

// Each bone whose name matches a named selection adds an entry to the vertices of that selection,
// and the sums are then checked and normalised. Bones run from last to first: with a discrete
// skeleton the first bone to reach a vertex keeps it, so the higher index wins.
void Shape::ComputeBoneWeights(const Skeleton& skeleton, AutoArray<VertexBoneWeights>& weights, LODShape* model) {
  const char* modelName = ModelNameOf(model);
  const char* levelName = LevelNameOf(model, this);
  weights.Resize(nVertices_);
  // Clears the weights of an earlier call, since entries are only added below.
  for (VertexBoneWeights& w : weights) w = VertexBoneWeights();
  const bool discrete = skeleton.IsDiscrete();
  for (int bone = skeleton.NBones() - 1; bone >= 0; bone--) {
    const int selIndex = FindNamedSel(skeleton.GetBone(bone).CStr());
    if (selIndex < 0) continue;
    const IndexSelection& points = namedSel_[selIndex].Points();
    // Limits reports to one per run of points held by the same bone; it starts anew for every
    // bone.
    int lastReported = -1;
    for (int i = 0; i < points.Size(); i++) {
      const int v = points[i];
      if (v < 0 || v >= nVertices_) continue;
      VertexBoneWeights& w = weights[v];
      const uint8_t weight = static_cast<uint8_t>(points.Weight(i));
      if (discrete && w.count > 0) {
        const int held = BoneOf(w.entries[0]);
        if (held == lastReported) continue;
        lastReported = held;
        // A vertex of a child bone is also in its parent's selection: worth a warning only.
        int p = held >= 0 && held < skeleton.NBones() ? skeleton.GetParent(held) : -1;
        // Climbs through all ancestors, not just the direct parent. The guard ends the walk after
        // NBones steps should the parent links form a loop.
        for (int guard = 0; p >= 0 && p != bone && guard < skeleton.NBones(); guard++) p = skeleton.GetParent(p);
        const char* heldName = held >= 0 && held < skeleton.NBones() ? skeleton.GetBone(held).CStr() : "";
        if (p == bone) {
          ReportMessage("Warning: %s:%s, vertices of bone %s are shared with parent bone %s", modelName, levelName,
                        heldName, skeleton.GetBone(bone).CStr());
        } else {
          ReportMessage("Error: %s:%s, vertices of bone %s are shared with bone %s", modelName, levelName, heldName,
                        skeleton.GetBone(bone).CStr());
        }
        continue;
      }
      const VertexBoneWeights::Entry entry = VertexBoneWeights::MakeEntry(bone, weight);
      if (w.count < 4) {
        w.Add(entry);
        continue;
      }
      int smallest = -1;
      for (int k = 0; k < 4; k++) {
        if (w.entries[k].weight < weight && (smallest < 0 || w.entries[k].weight < w.entries[smallest].weight)) {
          smallest = k;
        }
      }
      const int point = VertexToPoint(v);
      if (smallest > 0) {
        const int removed = BoneOf(w.entries[smallest]);
        ReportMessage("Warning: %s:%s, too many bones (more than 4) on vertex %d, removed %s", modelName, levelName,
                      point, removed >= 0 && removed < skeleton.NBones() ? skeleton.GetBone(removed).CStr() : "");
        w.entries[smallest] = entry;
      } else {
        ReportMessage("Warning: %s:%s, too many bones (more than 4) on vertex %d, removed %s", modelName, levelName,
                      point, skeleton.GetBone(bone).CStr());
      }
    }
  }
  // Stays true while no vertex has more than one entry; vertices without weights do not count
  // against it.
  bool oneBone = true;
  for (int v = 0; v < weights.Size(); v++) {
    VertexBoneWeights& w = weights[v];
    if (w.count <= 0) continue;
    if (w.count > 1) oneBone = false;
    int sum = 0;
    for (int k = 0; k < w.count; k++) sum += w.entries[k].weight;
    // A byte weight of 255 is the whole. Entries of 100 and 80 sum to 180, a share of about 0.71,
    // which is below 0.8 and reported as 71. The check must precede Normalize, which works on the
    // same entries.
    const float share = static_cast<float>(sum) / 255.0f;
    if (share < 0.8f || share > 1.2f) {
      ReportMessage("Warning: %s:%s, vertex: %d, sum of weights is %.0f, should be 100 ", modelName, levelName,
                    VertexToPoint(v), static_cast<double>(share * 100.0f));
    }
    w.Normalize();
  }
  oneBone_ = oneBone;
}

// Computes weights in model bone indices, cuts the sections into batches, lays the batches' bones
// out in one level list, rewrites the weights into indices of that list and finally replaces the
// sections. The order matters, as each step reads the result of the one before.
void Shape::BindSkeleton(const Skeleton& skeleton, bool shadowVolume, int boneLimit, LODShape* model,
                         float /*resolution*/) {
  if (boneLimit < 1) boneLimit = 1;
  VertexTableData& d = Data();
  ComputeBoneWeights(skeleton, d.boneWeights, model);
  if (shadowVolume) BuildVertexNeighbours(ModelNameOf(model), LevelNameOf(model, this));
  // Keeps the weights in model indices: d.boneWeights is overwritten with level indices below,
  // while later batches still have to map the same vertices.
  const AutoArray<VertexBoneWeights> modelWeights = d.boneWeights;
  // For a shadow volume the neighbours' bones count towards the batch too, provided there is one
  // neighbour record per vertex.
  const bool neighbours = shadowVolume && d.neighbours.Size() == nVertices_;

  // Batches: a face whose new bones would pass the limit starts the next batch.
  AutoArray<SkinBatch> batches;
  AutoArray<int> fresh, all;
  for (int s = 0; s < sections_.Size(); s++) {
    const ShapeSection& section = sections_[s];
    SkinBatch batch{s, section.beg, section.beg, {}, {}};
    for (int o = section.beg; faces_ && o < section.end; o = faces_->Next(o)) {
      fresh.Resize(0);
      all.Resize(0);
      for (int k = 0; k < faces_->VertexCount(o); k++) {
        const int v = faces_->Vertex(o, k);
        if (v >= modelWeights.Size()) continue;
        CollectVertexBones(modelWeights[v], batch.bones, fresh, all);
        if (neighbours) {
          CollectVertexBones(d.neighbours[v].weightsA, batch.bones, fresh, all);
          CollectVertexBones(d.neighbours[v].weightsB, batch.bones, fresh, all);
        }
      }
      // The first face of a batch is accepted whatever it needs, so a face over the limit cannot
      // leave an empty batch behind. With limit 4, a batch of 3 bones and a face bringing 2 fresh
      // ones make 5, and the face opens a new batch.
      if (batch.end > batch.beg && batch.bones.Size() + fresh.Size() > boneLimit) {
        batches.Add(batch);
        batch = SkinBatch{s, o, o, {}, {}};
        // The new batch needs all bones of the face; fresh lacks those the old batch already had.
        for (int bone : all) InsertSorted(batch.bones, bone);
      } else {
        for (int bone : fresh) InsertSorted(batch.bones, bone);
      }
      batch.end = faces_->Next(o);
    }
    batches.Add(batch);
  }

  // The level's bone list: each batch a window of it.
  AutoArray<int>& levelBones = subSkeletonToSkeleton_;
  levelBones.Resize(0);
  // Carried from batch to batch, so consecutive batches share a window as long as their bones fit.
  int windowStart = 0;
  for (SkinBatch& batch : batches) {
    // A single face over the limit gets a window of its own size.
    const int size = std::max(boneLimit, batch.bones.Size());
    if (!FitSectionBones(windowStart, size, levelBones, batch.bones, batch.window)) {
      // Searches for the lowest start that fits. It ends at the latest when windowStart equals the
      // list's size, where the whole window is free and size is no less than the batch's bone
      // count.
      for (windowStart = 0; !FitSectionBones(windowStart, size, levelBones, batch.bones, batch.window);) {
        windowStart++;
      }
    }
  }
  // Bones that no batch uses but whose selection has points go after the windows, so vertices
  // outside all faces can still be mapped.
  for (int bone = 0; bone < skeleton.NBones(); bone++) {
    const int sel = FindNamedSel(skeleton.GetBone(bone).CStr());
    if (sel >= 0 && namedSel_[sel].Points().Size() > 0 && !Contains(levelBones, bone)) levelBones.Add(bone);
  }
  skeletonToSubSkeleton_.Resize(0);
  skeletonToSubSkeleton_.Resize(skeleton.NBones());
  // Builds the inverse map with ascending indices: levelBones {3,5,3} gives bone 3 the list {0,2}.
  // Entries of -1, from weights without a bone, are left out.
  for (int i = 0; i < levelBones.Size(); i++) {
    if (levelBones[i] >= 0 && levelBones[i] < skeleton.NBones()) skeletonToSubSkeleton_[levelBones[i]].Add(i);
  }

  // Weights into each batch's window; vertices mapped two ways get copies.
  const int originalCount = nVertices_;
  AutoArray<uint8_t> reached;
  reached.Resize(originalCount);
  for (int v = 0; v < originalCount; v++) reached[v] = 0;
  AutoArray<AutoArray<int>> copies;
  copies.Resize(originalCount);
  for (const SkinBatch& batch : batches) {
    const int lo = batch.window.minBone;
    const int hi = batch.window.minBone + batch.window.bonesCount - 1;
    for (int o = batch.beg; o < batch.end; o = faces_->Next(o)) {
      for (int k = 0; k < faces_->VertexCount(o); k++) {
        const int v = faces_->Vertex(o, k);
        if (v >= originalCount) continue;
        VertexBoneWeights mapped;
        RemapVertexBones(mapped, modelWeights[v], *this, lo, hi);
        // The first batch to reach a vertex writes its mapping into the original. If bone 3 has
        // level indices 0 and 6, a batch with window 0 to 3 writes 0, and one with window 4 to 7
        // needs 6 and so a copy, which later corners with that mapping reuse.
        if (!reached[v]) {
          reached[v] = 1;
          data_->boneWeights[v] = mapped;
          continue;
        }
        if (SameWeights(data_->boneWeights[v], mapped)) continue;
        int copy = -1;
        for (int c : copies[v]) {
          if (SameWeights(data_->boneWeights[c], mapped)) copy = c;
        }
        if (copy < 0) {
          copy = DuplicateVertex(v);
          while (data_->boneWeights.Size() < nVertices_) data_->boneWeights.Add(VertexBoneWeights());
          data_->boneWeights[copy] = mapped;
          copies[v].Add(copy);
        }
        // Only this corner is redirected; faces of earlier batches go on using the original.
        faces_->SetVertex(o, k, copy);
      }
    }
  }
  // Vertices no batch reached have no window, so the first level index of each bone serves, or -1
  // when the bone is not in the list.
  for (int v = 0; v < originalCount; v++) {
    if (reached[v]) continue;
    VertexBoneWeights mapped;
    mapped.count = std::min(modelWeights[v].count, 4);
    for (int i = 0; i < mapped.count; i++) {
      const int bone = BoneOf(modelWeights[v].entries[i]);
      const int levelBone = bone >= 0 && bone < skeletonToSubSkeleton_.Size() && skeletonToSubSkeleton_[bone].Size() > 0
                                ? skeletonToSubSkeleton_[bone][0]
                                : -1;
      mapped.entries[i] = VertexBoneWeights::MakeEntry(levelBone, modelWeights[v].entries[i].weight);
    }
    data_->boneWeights[v] = mapped;
  }

  // The batches become the sections.
  AutoArray<ShapeSection> sections;
  for (const SkinBatch& batch : batches) {
    // Drops an empty batch of a section that has a face range, as happens when there are no faces
    // at all; a section that was empty from the start is kept.
    if (batch.end == batch.beg && sections_[batch.section].end != sections_[batch.section].beg) continue;
    ShapeSection s = sections_[batch.section];
    s.beg = batch.beg;
    s.end = batch.end;
    s.minBone = batch.window.minBone;
    s.bonesCount = batch.window.bonesCount;
    sections.Add(s);
  }
  sections_ = sections;
  // Weights and possibly the vertex count have changed, so the cached vertex data class no longer
  // holds.
  vertexDataClassValid_ = false;
}
