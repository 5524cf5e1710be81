/*
 * Sorts a frame's draw records into groups of equal key, then into bins by level-of-detail target,
 * and files finished bins into pass lists. Reset comes first, then AddSortObjects; AddToPassLists
 * follows once a bin's levels and pass type are chosen. Groups, bins and record lists share one
 * arena that spills to the heap, while the pass lists hold plain pointers into the bins, so they
 * are valid only until the groups are released.
 */
#include "render/lod/draw_group_set.hpp"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/math/math_utils.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "render/lod/sort_object.hpp"

// ---- FrameArena

void* FrameArena::Allocate(size_t n) {
  // Sizes go up to a multiple of 16, which keeps the top aligned: 20 bytes take 32.
  n = (n + 15) & ~static_cast<size_t>(15);
  if (top_ + n <= kBytes) {
    void* p = bytes_ + top_;
    top_ += n;
    return p;
  }
  return std::malloc(n);
}

// The size must be the one the block was allocated with, because it is rounded again to tell
// whether the block ends at the top.
void FrameArena::Free(void* p, size_t n) {
  if (!p) return;
  if (!Owns(p)) {
    std::free(p);
    return;
  }
  n = (n + 15) & ~static_cast<size_t>(15);
  unsigned char* c = static_cast<unsigned char*>(p);
  if (c + n == bytes_ + top_) top_ -= n;
}

// With a block at offset 96 and the top at 144, growing from 40 to 100 bytes just moves the top to
// 208.
void* FrameArena::Grow(void* p, size_t n, size_t m) {
  const size_t n16 = (n + 15) & ~static_cast<size_t>(15);
  const size_t m16 = (m + 15) & ~static_cast<size_t>(15);
  unsigned char* c = static_cast<unsigned char*>(p);
  if (Owns(p) && c + n16 == bytes_ + top_ && static_cast<size_t>(c - bytes_) + m16 <= kBytes) {
    top_ = static_cast<size_t>(c - bytes_) + m16;
    return p;
  }
  void* q = Allocate(m);
  std::memcpy(q, p, n);
  Free(p, n);
  return q;
}

// ---- CoverageBinTable

void CoverageBinTable::Compute() {
  base = 1.5f;
  stepFactor = 1.0f;
  logOffset = 0.0f;
  scale = 1.0f / std::log(1.5f);
  float v = 1.0f;
  for (int i = 0; i < kBins; i++) {
    values[i] = v;
    v *= 1.5f;
  }
}

// A target of 10 gives 2.303 / 0.405 = 5.68, so bin 6, whose value is about 11.4.
int CoverageBinTable::BinIndex(float target) const {
  const float l = target <= 1e-20f ? -46.0517f : std::log(target);
  const int i = static_cast<int>(std::nearbyint((l - logOffset) * scale));
  return i < 0 ? 0 : i >= kBins ? kBins - 1 : i;
}

// ---- Keys

DrawGroupKey DrawGroupKey::Of(const SortObject& r) {
  DrawGroupKey k;
  k.shape = r.shape;
  // Going through uint8_t keeps a negative level from spreading its sign bits over the other
  // bytes: -1 becomes 0xff.
  k.levelWord = static_cast<uint32_t>(static_cast<uint8_t>(r.drawnLevel)) |
                static_cast<uint32_t>(static_cast<uint8_t>(r.shadowBufferLevel)) << 8 |
                static_cast<uint32_t>(static_cast<uint8_t>(r.shadowVolumeLevel)) << 16 |
                static_cast<uint32_t>(static_cast<uint8_t>(r.requestedLevel)) << 24;
  const uint32_t overdraw = static_cast<uint32_t>(static_cast<int32_t>(r.overdrawFactor)) & 0xffff;
  k.transitionWord = static_cast<uint32_t>(static_cast<uint8_t>(r.transition[0])) |
                     static_cast<uint32_t>(static_cast<uint8_t>(r.transition[1])) << 8 | overdraw << 16;
  k.parent = r.GetParent();
  return k;
}

// Shapes and parents compare by address, so the order is consistent within a run but carries no
// meaning.
int CompareDrawGroupKeys(const DrawGroupKey& a, const DrawGroupKey& b) {
  const uintptr_t sa = reinterpret_cast<uintptr_t>(a.shape), sb = reinterpret_cast<uintptr_t>(b.shape);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (a.levelWord != b.levelWord) return a.levelWord < b.levelWord ? -1 : 1;
  if (a.transitionWord != b.transitionWord) return a.transitionWord < b.transitionWord ? -1 : 1;
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a.parent), pb = reinterpret_cast<uintptr_t>(b.parent);
  if (pa != pb) return pa < pb ? -1 : 1;
  return 0;
}

// ---- DrawGroupSet

DrawGroupSet::~DrawGroupSet() { ReleaseGroups(); }

// Groups are built by placement new, so their destructors are called by hand. This drops the
// parent references and returns blocks that went to the heap, and must happen before the arena's
// top is reset.
void DrawGroupSet::ReleaseGroups() {
  for (GroupArray* a : {&groups_, &proxyGroups_}) {
    for (int i = 0; i < a->Size(); i++) {
      DrawGroup* g = (*a)[i];
      g->~DrawGroup();
      arena_.Free(g, sizeof(DrawGroup));
    }
    a->Resize(0);
  }
}

void DrawGroupSet::Reset() {
  ReleaseGroups();
  for (AutoArray<DrawBin*>& list : lists_) list.Resize(0);
  arena_.Reset();
  binTable_.Compute();
}

int DrawGroupSet::FindGroup(const DrawGroupKey& key, bool& found, bool proxies) const {
  const GroupArray& a = Groups(proxies);
  found = false;
  const int n = a.Size();
  // A key beyond the last group is answered at once with the append position, which also covers
  // the empty array.
  if (n == 0 || CompareDrawGroupKeys(a[n - 1]->key, key) < 0) return n;
  if (CompareDrawGroupKeys(key, a[0]->key) < 0) return 0;
  // Throughout the search, groups up to lo are below the key and groups from hi on are not, so hi
  // ends as the first possible match.
  int lo = -1, hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (CompareDrawGroupKeys(a[mid]->key, key) < 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  found = hi < n && CompareDrawGroupKeys(a[hi]->key, key) == 0;
  return hi;
}

// New groups go in at the index FindGroup returned, which keeps the array sorted for the next
// search. Bins store bare record pointers, so the caller's records must outlive the set's use of
// them.
void DrawGroupSet::AddSortObjects(const Ref<SortObject>* records, int count, bool proxies) {
  GroupArray& a = Groups(proxies);
  for (int r = 0; r < count; r++) {
    SortObject* record = records[r].GetRef();
    const DrawGroupKey key = DrawGroupKey::Of(*record);
    bool found = false;
    const int at = FindGroup(key, found, proxies);
    DrawGroup* g;
    if (found) {
      g = a[at];
    } else {
      g = new (arena_.Allocate(sizeof(DrawGroup))) DrawGroup();
      g->key = key;
      g->parentHold = const_cast<Object*>(key.parent);
      g->bins.SetArena(&arena_);
      // Room for all 40 bins is taken up front, so appending never moves a bin and pointers to
      // bins in the pass lists stay valid.
      g->bins.Reserve(CoverageBinTable::kBins);
      for (int8_t& b : g->binOf) b = -1;
      a.Insert(at, g);
    }
    const int i = binTable_.BinIndex(record->lodTarget);
    record->binValue = binTable_.values[i];
    if (g->binOf[i] < 0) {
      g->binOf[i] = static_cast<int8_t>(g->bins.Size());
      DrawBin& bin = g->bins.Append();
      bin.key = key;
      bin.index = i;
      bin.records.SetArena(&arena_);
    }
    DrawBin& bin = g->bins[g->binOf[i]];
    bin.records.Add(record);
    const int w = record->endInstance - record->firstInstance;
    bin.instances += w;
    const int8_t requested = key.RequestedLevel();
    if (requested >= 0 && requested != kLevelNone) {
      bin.requestedFaces += static_cast<int64_t>(w) * record->RequestedLevelFaces(requested);
    }
    // The nearest record decides later whether the whole bin counts as near.
    bin.minDistance2 = std::fmin(bin.minDistance2, record->distance2);
  }
}

// A bin can enter up to three lists: one for drawing and one for each kind of shadow.
void DrawGroupSet::AddToPassLists(DrawBin& bin, float nearObjectDistance) {
  const float nd = std::fmax(nearObjectDistance, 100.0f);
  // The comparison is strict: with the minimum of 100 m, a squared distance of exactly 10000 is
  // already far.
  const bool nearBin = nd * nd > bin.minDistance2;
  const LODShape* shape = bin.key.shape;
  if (bin.level != kLevelNone) {
    PassList list;
    switch (bin.passType) {
      case -3: list = nearBin ? nearOpaqueGroups : farOpaqueGroups; break;
      // Type -2 changes lists with distance: near it joins the semi groups, far the opaque ones.
      case -2: list = nearBin ? nearSemiGroups : farOpaqueGroups; break;
      case 0: list = nearBin ? nearSemiGroups : farSemiGroups; break;
      case 1: list = surfaceGroups; break;
      case 2: list = alphaGroups; break;
      case 3: list = pass3Groups; break;
      case 4: list = pass4Groups; break;
      default: list = farOpaqueGroups; break;
    }
    lists_[list].Add(&bin);
  }
  if (bin.shadowVolumeLevel != kLevelNone && shape && shape->CastsShadowVolume(bin.passType)) {
    lists_[shadowVolumeGroups].Add(&bin);
  }
  if (bin.shadowBufferLevel != kLevelNone && shape && shape->CastsShadowBuffer(bin.passType)) {
    lists_[shadowBufferGroups].Add(&bin);
  }
}
