// Mip level streaming: the per-draw level request of the bank, the level cache, loading levels
// through the front's mipmap jobs into system-memory chains and copying them into one video
// surface per separate level, the surface caches with their reuse, and the release of levels.

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/video_memory.hpp"
#include "render/textures/texture_source.hpp"

namespace gpu = platform::gpu;

namespace {

// Rounds up to a multiple of the granularity: 5000 bytes at 4096 give 8192. A granularity below 1
// counts as 1, which also keeps the division from failing. The sum is done in 64 bits and capped
// at the largest int, so a huge size can't turn negative.
int RoundUp(int64_t bytes, int granularity) {
  const int64_t g = std::max(granularity, 1);
  return static_cast<int>(std::min<int64_t>((bytes + g - 1) / g * g, 2147483647));
}

// The system-memory chain a mipmap job fills: a surface record that goes back to the bank's
// free system surfaces when the job's data is dropped.
class SystemLevelsTexture final : public MipmapDeviceTexture {
public:
  SystemLevelsTexture(TextBankD3D9& bank, TextureSurface record) : bank_(bank), record_(std::move(record)) {}
  // Dropping the last reference hands the chain back for reuse instead of destroying it.
  // ReleaseSystemSurface takes the bank's lock itself, so the holder needs no lock to let go.
  ~SystemLevelsTexture() override { bank_.ReleaseSystemSurface(record_, true); }
  int LockLevel(int level, unsigned flags, LockedLevel& locked) override {
    gpu::LockedRect rect;
    const gpu::Result r = record_.texture->LockRect(static_cast<uint32_t>(level), &rect, nullptr, flags);
    if (gpu::Failed(r)) return r;
    locked.bits = rect.pBits;
    locked.pitch = rect.Pitch;
    return 0;
  }
  int UnlockLevel(int level) override { return record_.texture->UnlockRect(static_cast<uint32_t>(level)); }
  gpu::Texture* Get() const { return record_.texture.Get(); }

private:
  // A plain reference, used by the destructor: the bank has to outlive each chain it hands out.
  TextBankD3D9& bank_;
  TextureSurface record_;
};

}  // namespace

// ---- The level cache

MipLevelCache::MipLevelCache() {
  // Each generation is a ring closed by its head, and an empty one points at itself. Unlink and
  // Append therefore need no null checks.
  for (MipLevelNode& h : heads_) h.next = h.prev = &h;
}

void MipLevelCache::Unlink(MipLevelNode* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

// New nodes go to the tail, so heads_[g].next is the least recently used node of its generation.
// Oldest and NextYounger depend on this order.
void MipLevelCache::Append(int g, MipLevelNode* node) {
  MipLevelNode& h = heads_[g];
  node->prev = h.prev;
  node->next = &h;
  h.prev->next = node;
  h.prev = node;
}

// The age in frames, capped at 2, tells which list holds the node: at frame 10, a node stamped 10
// is in list 0, one stamped 9 in list 1, and one stamped 7 in list 2. The unsigned difference
// stays right when the frame counter wraps.
int MipLevelCache::GenerationOf(const MipLevelNode* node) const {
  return static_cast<int>(std::min<uint32_t>(2, frame_ - node->frame));
}

void MipLevelCache::Insert(MipLevelNode* node) {
  Append(0, node);
  // The totals are cumulative: entry g covers generations 0 to g, so a new node counts in all
  // three and entry 2 is the whole cache.
  for (int g = 0; g < 3; g++) {
    count_[g]++;
    bytes_[g] += node->bytes;
  }
  node->frame = frame_;
}

void MipLevelCache::Remove(MipLevelNode* node) {
  if (!node->Linked()) return;
  // Takes the node out of exactly those totals that include its generation. It must run before
  // frame and bytes are overwritten below, since both are needed to find and undo what Insert
  // added.
  for (int g = GenerationOf(node); g < 3; g++) {
    count_[g]--;
    bytes_[g] -= node->bytes;
  }
  Unlink(node);
  node->bytes = 0;
  node->frame = 0x80000000u;
}

void MipLevelCache::Touch(MipLevelNode* node) {
  // A second use in the same frame moves the node to the tail of generation 0; its generation and
  // the totals stay as they are.
  if (node->Linked() && node->frame == frame_) {
    Unlink(node);
    Append(0, node);
    return;
  }
  // Remove zeroes the bytes of a linked node, so the size is read again from the surface before
  // Insert adds it to the totals.
  Remove(node);
  if (node->texture) node->bytes = node->texture->Surface(node->level).alignedBytes;
  Insert(node);
}

MipLevelNode* MipLevelCache::Oldest() const {
  for (int g = 2; g >= 0; g--) {
    if (heads_[g].next != &heads_[g]) return heads_[g].next;
  }
  return nullptr;
}

// Walks from least to most recently used, going on to the next younger non-empty list at the end
// of one. The node must still be linked, so a caller that releases it can't continue from it.
MipLevelNode* MipLevelCache::NextYounger(MipLevelNode* node) const {
  const int g = GenerationOf(node);
  if (node->next != &heads_[g]) return node->next;
  for (int y = g - 1; y >= 0; y--) {
    if (heads_[y].next != &heads_[y]) return heads_[y].next;
  }
  return nullptr;
}

void MipLevelCache::Age() {
  // Generation 1 joins the end of generation 2; generation 0 becomes generation 1.
  MipLevelNode& h1 = heads_[1];
  MipLevelNode& h2 = heads_[2];
  // The whole ring is spliced in without visiting its nodes. Going behind the existing nodes of
  // generation 2 keeps that list ordered from old to young.
  if (h1.next != &h1) {
    h1.next->prev = h2.prev;
    h2.prev->next = h1.next;
    h1.prev->next = &h2;
    h2.prev = h1.prev;
  }
  MipLevelNode& h0 = heads_[0];
  if (h0.next != &h0) {
    h1.next = h0.next;
    h1.prev = h0.prev;
    h1.next->prev = &h1;
    h1.prev->next = &h1;
  } else {
    h1.next = h1.prev = &h1;
  }
  h0.next = h0.prev = &h0;
  // Because the totals are cumulative, entry 1 takes over entry 0 and entry 2 doesn't change.
  // Generations of 2, 3 and 4 nodes have totals 2, 5, 9 before and 0, 2, 9 after.
  count_[1] = count_[0];
  bytes_[1] = bytes_[0];
  count_[0] = 0;
  bytes_[0] = 0;
  // Has to go with the splicing above: GenerationOf derives the list from this counter, so moving
  // one without the other would make Remove correct the wrong totals.
  frame_++;
}

// ---- Requests

MipInfo TextBankD3D9::UseMipmap(Texture* base, int wanted, int top, int priority) {
  auto* texture = dynamic_cast<TextureD3D9*>(base);
  if (!texture || texture->IsInFrameStore()) return MipInfo{nullptr, 0};
  // Holds the texture for the whole call, since the bank's lock is released and taken again in
  // between.
  Ref<TextureD3D9> keep(texture);
  {
    ScopedTextBankLock hold(BankLock());
    if (!texture->HeadersLoaded()) texture->LoadHeadersNow();
  }
  // In this case the levels are loaded within this call: RequestLevels is skipped, and with it the
  // check of the time budget and the background job.
  const bool now = (wanted == top && wanted < kFollowRecord) || texture->IsFullLoadMarked();
  texture->FlushRequests();
  const float requestLevel = texture->WantedDrawLevel();
  const float prefetchLevel = texture->WantedQueryLevel();
  const int count = texture->LevelCount();
  // floor(x - 0.0001) taken as the rounding of x - 0.5 to the nearest integer.
  auto floorOf = [](float x) { return static_cast<int>(std::lround(x - 0.0001f - 0.5f)); };
  const float topF = static_cast<float>(top);
  // The level to load also takes the prefetch level into account, so it is never coarser than the
  // level to draw. With a request of 3.4, a prefetch of 2.0 and top 5, load becomes 1 and draw 3:
  // an exact whole number falls to the next finer level.
  int load = static_cast<int>(std::min(topF, static_cast<float>(floorOf(std::min(requestLevel, prefetchLevel)))));
  int draw = static_cast<int>(std::min(topF, static_cast<float>(floorOf(requestLevel))));
  load = std::max(load, texture->FirstAllowedLevel());
  draw = std::max(draw, texture->FirstAllowedLevel());
  // A texture asked to keep its smallest level loads at least that one, however far it is; so
  // does one that was asked for at all (a level coarser than its chain holds is its smallest
  // level, not none: a far object would otherwise never get a level to draw with). Only a
  // texture nobody asked for this frame loads and draws nothing.
  const bool keepLast = (texture->RequestFlags() & kRequestKeepLastLevel) != 0;
  const bool loadAsked = std::min(requestLevel, prefetchLevel) < Texture::kNoLevelWanted;
  const bool drawAsked = requestLevel < Texture::kNoLevelWanted;
  // The value count stands for no level at all, while count - 1 is the coarsest level of the
  // chain.
  load = std::min(load, now || keepLast || loadAsked ? count - 1 : count);
  draw = std::min(draw, now || keepLast || drawAsked ? count - 1 : count);
  // Coarser levels have no surface of their own, so a request for one is served by the texture of
  // the last separate level.
  if (load < count) load = std::min(load, texture->LastSeparateLevel());
  if (draw < count) draw = std::min(draw, texture->LastSeparateLevel());
  // Keeps the finest level asked for over several uses, so a later, coarser use doesn't raise it.
  texture->neededLevel_ = std::min({texture->neededLevel_, requestLevel, topF});
  if (!engine_.BankDeviceLost() && count > 0 && engine_.BankLevelsInUseElsewhere()) {
    // The replaying thread reads the draw levels of what it binds: the use is made again once
    // it has finished, and this one draws with what is loaded.
    ScopedTextBankLock hold(BankLock());
    bool kept = false;
    // The same use may come many times while the other thread is busy; one entry per texture and
    // set of arguments is enough.
    for (const DeferredUse& d : deferredUses_)
      kept |= d.texture.GetRef() == texture && d.wanted == wanted && d.top == top && d.priority == priority;
    if (!kept) deferredUses_.push_back(DeferredUse{keep, wanted, top, priority});
    return MipInfo{texture, std::max(draw, texture->FirstLoadedLevel())};
  }
  if (!engine_.BankDeviceLost() && count > 0) {
    // Loading is needed when the finest level held is coarser than the one wanted. A dynamic
    // texture goes this way on each use, because its contents can change while its levels stay
    // loaded.
    if (texture->FirstLoadedLevel() > load || texture->IsDynamic()) {
      bool loadNow = now;
      if (!now) {
        loadNow = texture->RequestLevels(load, priority);
        // The data isn't ready, so this use falls back to what is loaded, and TouchLevels below
        // marks just those levels as used.
        if (!loadNow) load = std::min(texture->FirstLoadedLevel(), count);
      }
      if (loadNow) {
        FrameTimeBudgetScope scope(1, LoadingBudget());
        LoadLevels(texture, load, texture->IsDynamic());
        // TouchLevels returns at once for permanent textures, so their draw level has to be set
        // here.
        if (texture->IsPermanent()) texture->SetDrawLevel(texture->FirstLoadedLevel());
      }
    }
    ScopedTextBankLock hold(BankLock());
    // Counts the uses that draw coarser than they asked for. It is checked after loading, because
    // a load may have failed or been put off.
    if (texture->FirstLoadedLevel() > draw) shortUses_.fetch_add(1, std::memory_order_relaxed);
    draw = std::max(draw, texture->FirstLoadedLevel());
    load = std::max(load, texture->FirstLoadedLevel());
    texture->TouchLevels(load, draw);
  }
  return MipInfo{texture, draw};
}

void TextBankD3D9::UseDeferredMipmaps() {
  std::vector<DeferredUse> uses;
  {
    ScopedTextBankLock hold(BankLock());
    // The list is emptied before the uses are made again. UseMipmap may defer a use once more, and
    // that entry then goes into the fresh list and not into the one being walked.
    uses.swap(deferredUses_);
  }
  for (const DeferredUse& d : uses) UseMipmap(d.texture.GetRef(), d.wanted, d.top, d.priority);
}

size_t TextBankD3D9::DeferredMipmapCount() const {
  ScopedTextBankLock hold(BankLock());
  return deferredUses_.size();
}

MipInfo TextBankD3D9::GetLoadedMipmap(Texture* base) {
  auto* texture = dynamic_cast<TextureD3D9*>(base);
  if (!texture || !texture->HeadersLoaded()) return MipInfo{nullptr, 0};
  return MipInfo{texture, texture->FirstLoadedLevel()};
}

// True means the caller may load the levels right now; false means it draws with what it has and
// asks again later. A call that queues a job therefore returns false, and a later call finds the
// job finished and returns true.
bool TextureD3D9::RequestLevels(int level, int priority) {
  if (!bank_) return false;
  // Priorities up to 100 give way when the frame's loading time is used up; higher ones go on
  // regardless.
  if (priority <= 100 && bank_->LoadingBudget().TimeLeft(1) <= 0.0f) return false;
  if (!source_) return false;
  if (!source_->RequestMipmapData(mipmaps_, level, levelCount_, priority)) return false;
  if (!bank_->Engine().BankBackgroundLoading()) return true;
  if (LoadLevelsJob* job = CurrentJob()) {
    if (job->GetState() == Job::StateCancelled) {
      // A cancelled job will never run: it counts as absent.
      bank_->Pending().Remove(this);
      CancelLoadJob();
    } else {
      bank_->Pending().Touch(this, bank_->CurrentFrame());
      if (!job->HasRun()) return false;
      // A finished job serves this request if it starts at the wanted level or finer. A job from
      // level 3 doesn't do for level 2, so it leaves the pending list and a new one is queued from
      // level 2.
      if (job->FirstLevel() <= level) return true;
      bank_->Pending().Remove(this);
    }
  }
  RequestLevelsJob(this, level);
  return false;
}

void TextureD3D9::TouchLevels(int first, int draw) {
  if (permanent_ || levelCount_ <= 0 || !bank_) return;
  MipLevelCache& cache = bank_->LevelCache();
  // Within one frame the finest draw level wins. If level 2 is drawn first and then level 4, node
  // 4 already carries this frame's stamp and the draw level stays 2. In the next frame node 4 has
  // an older stamp, so the first use may go back to 4. This check must come before the loop below,
  // which renews the stamps.
  if (drawLevel_ >= draw ||
      (drawLevel_ < levelCount_ && draw < kTextureMaxLevels && draw >= 0 && cacheNodes_[draw] &&
       cacheNodes_[draw]->frame != cache.Frame())) {
    drawLevel_ = static_cast<int8_t>(draw);
  }
  for (int l = std::max(first, 0); l <= lastSeparateLevel_ && l < levelCount_; l++) {
    if (!surfaces_[l].texture) continue;  // only loaded levels are cached
    MipLevelNode*& node = cacheNodes_[l];
    if (node) {
      cache.Touch(node);
    } else {
      // The texture owns the node and the cache merely links it. ReleaseLevels and TakeFinestLevel
      // unlink a node before deleting it.
      node = new MipLevelNode();
      node->texture = this;
      node->level = l;
      node->bytes = surfaces_[l].alignedBytes;
      cache.Insert(node);
    }
  }
}

// ---- Loading (the front's LoadLevels calls these)

bool TextureD3D9::MakeLevelView(MipmapDeviceTexture* data, int level) {
  auto* system = static_cast<SystemLevelsTexture*>(data);
  if (!bank_ || !system || !system->Get()) return false;
  const TextureSurfaceDesc d = DescribeLevel(level);
  ScopedTextBankLock hold(bank_->BankLock());
  // The last argument is the number of levels this load adds: 2 when level 3 is made while level 5
  // is the finest held. It is at least 1, also when the level is already loaded.
  const int r = bank_->GetVideoSurface(surfaces_[level], d, mipmaps_[level].destinationFormat, ChainBytes(level),
                                       std::max(1, firstLoadedLevel_ - level));
  if (r < 0) return false;
  // UpdateTexture copies only the regions marked dirty, so the whole chain is marked first; a
  // reused chain may carry no marks for its new contents.
  system->Get()->AddDirtyRect(nullptr);
  gpu::Device* device = bank_->Device();
  if (device) device->UpdateTexture(system->Get(), surfaces_[level].texture.Get());
  // Only noted here. The level doesn't count as loaded until TakeLoadedData moves
  // firstLoadedLevel_.
  madeLevel_ = level;
  return true;
}

void TextureD3D9::TakeLoadedData(Ref<MipmapDeviceTexture> data, int level) {
  if (bank_) {
    ScopedTextBankLock hold(bank_->BankLock());
    // What counts is the level that really got a surface, not the one passed in. The first loaded
    // level only moves to a finer one here, so a reload of levels already held doesn't drop the
    // finer ones.
    if (madeLevel_ >= 0 && madeLevel_ <= lastSeparateLevel_ && madeLevel_ < firstLoadedLevel_) SetFirstLoadedLevel(madeLevel_);
  }
  madeLevel_ = -1;
  data.Free();  // the system chain goes back to the free system surfaces
}

void TextureD3D9::ReplaceData(MipmapDeviceTexture* data) {
  auto* system = static_cast<SystemLevelsTexture*>(data);
  // Overwrites the surface of level 0 in place and allocates nothing, so that level must already
  // be loaded.
  if (!bank_ || !system || !system->Get() || !surfaces_[0].texture) return;
  system->Get()->AddDirtyRect(nullptr);
  if (gpu::Device* device = bank_->Device()) device->UpdateTexture(system->Get(), surfaces_[0].texture.Get());
}

// ---- Releasing levels

int TextureD3D9::ReleaseSurface(int level, bool intoCache) {
  if (!surfaces_[level].texture) return 0;
  return bank_ ? bank_->ReleaseVideoSurface(surfaces_[level], intoCache) : (surfaces_[level].Reset(), 0);
}

int TextureD3D9::ReleaseLevels(int from, int to, bool intoCache) {
  // Whether anything can be released is decided by the headers, not by the level count.
  if (!HeadersLoaded() || firstLoadedLevel_ >= levelCount_) return 0;
  if (LoadLevelsJob* job = CurrentJob()) {
    // A job that starts inside the released range would bring back the levels being dropped, so it
    // is cancelled with them. The range is half-open: `to` itself stays.
    if (job->FirstLevel() >= from && job->FirstLevel() < to) {
      if (bank_) bank_->Pending().Remove(this);
      CancelLoadJob();
    }
  }
  from = std::max(from, 0);
  to = std::min(to, kTextureMaxLevels);
  int bytes = 0;
  for (int l = from; l < to; l++) bytes += ReleaseSurface(l, intoCache);
  for (int l = from; l < to; l++) {
    if (cacheNodes_[l]) {
      if (bank_) bank_->LevelCache().Remove(cacheNodes_[l]);
      delete cacheNodes_[l];
      cacheNodes_[l] = nullptr;
    }
  }
  // Past the last separate level nothing remains loaded. With 8 levels and the last separate one
  // at 3, releasing up to 2 leaves level 2 as the finest, while releasing up to 4 leaves none and
  // sets 8.
  if (firstLoadedLevel_ >= from && firstLoadedLevel_ < to) SetFirstLoadedLevel(to > lastSeparateLevel_ ? levelCount_ : to);
  return bytes;
}

int TextureD3D9::ReleaseAllLevels(bool intoCache) {
  if (!bank_) return ReleaseLevels(firstLoadedLevel_, levelCount_, intoCache);
  ScopedTextBankLock hold(bank_->BankLock());
  return ReleaseLevels(firstLoadedLevel_, levelCount_, intoCache);
}

bool TextureD3D9::ReleaseFinerThan(int level) {
  // True only if video memory was really freed. With level 1 as the finest held and `level` 3,
  // levels 1 and 2 go.
  return ReleaseLevels(firstLoadedLevel_, std::min(static_cast<int>(levelCount_), level), false) > 0;
}

// Hands the finest surface over to another texture. The bank's byte counts stay as they are,
// because the surface only changes its owner. Some level must be loaded, and `record` must be
// empty, since it is overwritten without being accounted for; StealSurface sees to both.
void TextureD3D9::TakeFinestLevel(TextureSurface& record) {
  const int l = firstLoadedLevel_;
  record = surfaces_[l];
  surfaces_[l].Reset();
  if (cacheNodes_[l]) {
    if (bank_) bank_->LevelCache().Remove(cacheNodes_[l]);
    delete cacheNodes_[l];
    cacheNodes_[l] = nullptr;
  }
  SetFirstLoadedLevel(l + 1 > lastSeparateLevel_ ? levelCount_ : l + 1);
}

// ---- Surfaces of the bank

int TextBankD3D9::ReleaseVideoSurface(TextureSurface& record, bool intoCache) {
  if (!record.texture) return 0;
  ScopedTextBankLock hold(BankLock());
  if (intoCache) {
    // A cached surface still occupies video memory, so it isn't taken off the bank's account;
    // freeVideoBytes_ tells how much of that account can be reused.
    freeVideoBytes_ += record.alignedBytes;
    freeVideoSurfaces_.push_back(record);
    record.Reset();
    return 0;
  }
  const int aligned = record.alignedBytes;
  // Mirrors CreateVideoSurface with the signs turned round. A surface of 5000 bytes aligned to
  // 8192 added 3192 bytes of slack, and the same 3192 are taken off here. The sizes must be read
  // before Reset zeroes them.
  AccountVideoSurface(-aligned, record.bytes - aligned);
  slackBytes_ += record.bytes - aligned;
  record.Reset();
  return aligned;
}

void TextBankD3D9::DropFreeVideoSurfaces(int limit) {
  ScopedTextBankLock hold(BankLock());
  if (freeVideoSurfaces_.empty() || videoBytes_ <= limit) return;
  int64_t toFree = videoBytes_ - limit;
  size_t n = 0;
  // Frees the surfaces that have waited longest and stops as soon as enough is gone. Surfaces in
  // use aren't touched, so the total can stay above the limit.
  for (; n < freeVideoSurfaces_.size() && toFree > 0; n++) {
    TextureSurface& s = freeVideoSurfaces_[n];
    freeVideoBytes_ -= s.alignedBytes;
    slackBytes_ += s.bytes - s.alignedBytes;
    AccountVideoSurface(-s.alignedBytes, s.bytes - s.alignedBytes);
    toFree -= s.alignedBytes;
    s.Reset();
  }
  freeVideoSurfaces_.erase(freeVideoSurfaces_.begin(), freeVideoSurfaces_.begin() + static_cast<ptrdiff_t>(n));
}

// Tries the cheapest way first: a matching free surface, then one taken from a long unused
// texture, then a new one after making room. Returns 0 on success, -1 when no room could be made
// and -2 when the device refused the surface.
int TextBankD3D9::GetVideoSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format, int bytes,
                                  int newLevels) {
  // Callers such as MakeLevelView already hold this lock, and the functions called below take it
  // again, so it must allow nested locking by one thread.
  ScopedTextBankLock hold(BankLock());
  for (size_t i = 0; i < freeVideoSurfaces_.size(); i++) {
    if (!freeVideoSurfaces_[i].Matches(d)) continue;
    if (record.texture) ReleaseVideoSurface(record, false);
    record = freeVideoSurfaces_[i];
    // The surface stayed on the bank's account while it was cached, so only the free bytes change.
    freeVideoBytes_ -= record.alignedBytes;
    freeVideoSurfaces_.erase(freeVideoSurfaces_.begin() + static_cast<ptrdiff_t>(i));
    return 0;
  }
  const int64_t total = AllocatedVertexBytes() + videoBytes_;
  // Stealing starts when more than 15/16 of the estimate is in use and the free cache holds less
  // than an eighth of that use. With an estimate of 1600 that means above 1500; at 1520 in use,
  // the cache must be below 190.
  if (total > memoryEstimate_ / 16 * 15 && freeVideoBytes_ < total / 16 * 2 && StealSurface(record, d)) return 0;
  const int size = RoundUp(bytes, Granularity());
  ReserveVideoMemory(size, 3);
  if (size + total > memoryEstimate_) {
    const int limit = memoryEstimate_ - size;
    // Gives up only if neither step helps: the reservation freed nothing and no detail could be
    // dropped.
    if (ReserveMemoryLimit(limit, 3) == 0 && !DropDetail(limit, newLevels)) return -1;
  }
  return CreateVideoSurface(record, d, format, bytes) < 0 ? -2 : 0;
}

int TextBankD3D9::CreateVideoSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format,
                                     int bytes) {
  ScopedTextBankLock hold(BankLock());
  gpu::Result r = gpu::D3D_OK;
  for (;;) {
    r = record.Create(Device(), Granularity(), d, format, bytes);
    if (gpu::Succeeded(r)) {
      AccountVideoSurface(record.alignedBytes, record.alignedBytes - record.bytes);
      slackBytes_ += record.alignedBytes - record.bytes;
      return 0;
    }
    // Only a lack of memory is worth another try; any other error would come back unchanged.
    if (r != gpu::E_OUTOFMEMORY && r != gpu::D3DERR_OUTOFVIDEOMEMORY) break;
    const int freed = ReserveVideoMemoryNow(bytes);
    RecomputeFreeEstimate();
    // What the estimate would still call free after this surface, though the device has just
    // refused it. With 50 estimated free, 4 just freed and 6 needed, 40 are left, and the
    // shortfall grows to 40 so that later estimates are lower. It is never reduced here.
    const int64_t left = static_cast<int64_t>(freeEstimate_) - freed - bytes;
    if (r == gpu::D3DERR_OUTOFVIDEOMEMORY) engine_.BankRefreshFreeVideoMemory();
    if (left > shortfall_) {
      shortfall_ = static_cast<int32_t>(std::min<int64_t>(left, 2147483647));
      RecomputeMemoryEstimate();
    } else if (r == gpu::D3DERR_OUTOFVIDEOMEMORY) {
      RecomputeMemoryEstimate();
    }
    // Each retry needs some memory to have been freed, which is what ends the loop.
    if (freed <= 0) break;
  }
  ReportMessage("Cannot create video memory surface %s,%dx%d (size %d B), Error %x", PixelFormatName(format), d.width,
                d.height, bytes, static_cast<unsigned>(r));
  engine_.BankReportVideoMemory();
  engine_.BankNoteBufferFailure();
  return -1;
}

bool TextBankD3D9::StealSurface(TextureSurface& record, const TextureSurfaceDesc& d) {
  MipLevelNode* oldest = levelCache_.Oldest();
  if (!oldest) return false;
  const uint32_t now = levelCache_.Frame();
  // Only the older half of the age range may be robbed. At frame 100 with the oldest node from
  // frame 60, the limit is frame 80. The signed difference in the loop keeps the comparison right
  // when the counter wraps.
  const uint32_t limit = now - (now - oldest->frame) / 2;
  for (MipLevelNode* n = oldest; n && static_cast<int32_t>(n->frame - limit) <= 0; n = levelCache_.NextYounger(n)) {
    TextureD3D9* t = n->texture;
    if (!t || t->IsBusy() || t->FirstLoadedLevel() >= t->LevelCount()) continue;
    // The node only leads to a texture; the surface compared and taken is that texture's finest
    // one, whatever level the node stands for. Taking a coarser one would leave a gap in the
    // loaded levels.
    const TextureSurface& s = t->Surface(t->FirstLoadedLevel());
    if (!s.texture || !s.Matches(d)) continue;
    if (record.texture) ReleaseVideoSurface(record, false);
    t->TakeFinestLevel(record);
    // The walk must end here, because TakeFinestLevel may have deleted the node `n` points to.
    return true;
  }
  return false;
}

// Reports failure through the record alone: its texture is null afterwards, and the caller has to
// check it.
void TextBankD3D9::GetSystemSurface(TextureSurface& record, const TextureSurfaceDesc& d, PixelFormat format) {
  ScopedTextBankLock hold(BankLock());
  for (size_t i = 0; i < freeSystemSurfaces_.size(); i++) {
    if (!freeSystemSurfaces_[i].Matches(d)) continue;
    record = freeSystemSurfaces_[i];
    freeSystemSurfaces_.erase(freeSystemSurfaces_.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
  // The size covers the whole chain: a top level of 65536 bytes with 3 levels takes 65536 + 16384
  // + 4096 = 86016 bytes before rounding.
  const int size = RoundUp(ChainBytesFrom(PixelFormatLevelSize(format, d.width, d.height), d.levels), Granularity());
  // Makes room beforehand, so that the new chain fits under the cache limit as far as dropping
  // free chains allows.
  TrimSystemSurfaces(systemCacheLimit_ - size);
  gpu::Result r = gpu::D3D_OK;
  for (int attempt = 0; attempt < 4; attempt++) {
    r = record.Create(Device(), Granularity(), d, format, -1);
    if (gpu::Succeeded(r)) {
      systemBytes_ += record.alignedBytes;
      return;
    }
    if (attempt == 3) break;
    const int64_t before = systemBytes_;
    // Each failure moves on to a harder measure: free system chains first, then levels from the
    // lists, then video memory. The first that frees something leads to a new attempt, with at
    // most four attempts in all.
    TrimSystemSurfaces(systemBytes_ - std::max(size, 4096));
    if (systemBytes_ < before) continue;
    if (ReleaseFromLists(size, true, nullptr, 0) > 0) continue;
    if (ReserveVideoMemoryNow(size) > 0) continue;
    break;
  }
  ReportMessage("Forced memory flush (%d system memory surface creation failed)", size);
  ReportMessage("Cannot create system memory surface %s,%dx%d (size %d B), Error %x", PixelFormatName(format), d.width,
                d.height, size, static_cast<unsigned>(r));
  engine_.BankReportVideoMemory();
  engine_.BankNoteBufferFailure();
  record.Reset();
}

int TextBankD3D9::ReleaseSystemSurface(TextureSurface& record, bool intoCache) {
  ScopedTextBankLock hold(BankLock());
  if (!record.texture) return 0;
  if (intoCache) {
    freeSystemSurfaces_.push_back(record);
    record.Reset();
    // The chain just added is last in line, but it too is destroyed if the total is still over the
    // limit once the older ones are gone.
    TrimSystemSurfaces(systemCacheLimit_);
    return 0;
  }
  const int aligned = record.alignedBytes;
  systemBytes_ -= aligned;
  record.Reset();
  return aligned;
}

void TextBankD3D9::TrimSystemSurfaces(int64_t limit) {
  ScopedTextBankLock hold(BankLock());
  size_t n = 0;
  // systemBytes_ also includes chains that are in use, and those can't be freed here. With many in
  // use the free list may be emptied and the total still exceed the limit. A negative limit
  // empties the list as well.
  for (; n < freeSystemSurfaces_.size() && systemBytes_ > limit; n++) {
    systemBytes_ -= freeSystemSurfaces_[n].alignedBytes;
    freeSystemSurfaces_[n].Reset();
  }
  freeSystemSurfaces_.erase(freeSystemSurfaces_.begin(), freeSystemSurfaces_.begin() + static_cast<ptrdiff_t>(n));
}

Ref<MipmapDeviceTexture> TextBankD3D9::CreateLevelsTexture(int width, int height, int levelCount, PixelFormat format,
                                                           bool, int) {
  TextureSurfaceDesc d;
  d.width = width;
  d.height = height;
  d.levels = levelCount;
  d.format = DeviceFormatOf(format);
  // System memory can be locked for filling and is the pool UpdateTexture requires for its source.
  d.pool = gpu::D3DPOOL_SYSTEMMEM;
  TextureSurface record;
  GetSystemSurface(record, d, format);
  if (!record.texture) return nullptr;
  return Ref<MipmapDeviceTexture>(new SystemLevelsTexture(*this, std::move(record)));
}
