/*
 * Creates, finds and releases Direct3D 9 textures and keeps their video memory within a budget
 * shared with the vertex buffers. Requests for mip levels are gathered during a frame and served
 * by ProcessRequests; RegulateMemory then adjusts the global mip bias and rolls the per-texture
 * request records. Loaded levels sit as nodes in an age-ordered cache, and the reserve functions
 * release from its oldest end. The byte counters, the free estimate and the memory estimate drive
 * these choices, so surface changes must be accounted for. Bank methods call each other with the
 * bank lock held, so that lock must be reentrant.
 */
#include "d3d9/text_bank_d3d9.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/frame_time_budget.hpp"
#include "core/files/file_server.hpp"
#include "d3d9/format_names.hpp"
#include "d3d9/video_memory.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render/textures/texture_source.hpp"
#include "render_base/engine_stored_refs.hpp"

namespace gpu = platform::gpu;

// Memory setting m takes its limit from entry m + 1.
const int32_t TextBankD3D9::kMemoryTable[6] = {241172480, 369098752, 492830720, 576716800, 618659840, 576716800};
const float TextBankD3D9::kQualityMinBias[5] = {5.0f, 3.7f, 2.0f, 1.5f, 1.0f};

namespace {

struct DefaultSlot {
  Color color;
  bool randomTest;
};
// The order is the slot number of defaultTextures_, so entries cannot be moved freely. A slot with
// randomTest set ignores its colour and gets a 64 x 64 random test source.
const DefaultSlot kDefaultSlots[TextBankD3D9::kDefaultTextureCount] = {
    {Color(1, 1, 1, 1), false},         {Color(0, 0, 0, 0), false},       {Color(0, 0, 0, 0), false},
    {Color(0, 0, 0, 0), true},          {Color(0.5f, 0.5f, 1, 1), false}, {Color(0.5f, 0.5f, 0.5f, 0.5f), false},
    {Color(0.8f, 0.3f, 0.2f, 0.05f), false}, {Color(0.8f, 0.05f, 0.05f, 0.35f), false},
    {Color(0, 0, 0, 0), false},         {Color(1, 0, 0, 1), false},       {Color(0.5f, 0, 0, 1), false},
};

// The usage table: maximum size by quality row (0..5) and usage class (0..4).
const int kUsageTable[6][5] = {
    {512, 512, 1024, 2048, 1024},     {512, 512, 1024, 2048, 1024},     {1024, 1024, 2048, 2048, 2048},
    {4096, 4096, 4096, 4096, 4096}, {4096, 4096, 4096, 4096, 4096}, {4096, 4096, 4096, 4096, 4096},
};

// Sums are made in 64 bits and narrowed here, so an oversized total saturates instead of wrapping.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, 2147483647)); }

}  // namespace

TextBankD3D9::TextBankD3D9(TextBankEngine& engine, int maxVramMiB) : engine_(engine) {
  // 2047 is the largest whole number of MiB that fits a signed 32-bit byte count. Zero or less
  // means no limit of its own.
  memoryLimit_ = maxVramMiB > 0 ? std::clamp(maxVramMiB, 128, 2047) * kMiB : 2147483647;
  RecomputeFreeEstimate();
  RecomputeMemoryEstimate();
  // The first free estimate becomes the limit, so the limit starts no higher than what the device
  // reports. Both estimates must be computed before this line, as they read the provisional limit.
  memoryLimit_ = freeEstimate_;
  levelGranularity_ = 16;
  UpdateMaxLevels(false);
  RegisterFreeOnDemandMemory(&cacheRoot_);
}

TextBankD3D9::~TextBankD3D9() {
  // These lists are emptied first so that the references they hold do not outlast the steps below.
  deferredUses_.clear();
  keptHeaderRequests_.clear();
  // References that finished jobs parked for this thread.
  EngineStoredRefs().Drain();
  // Pending jobs hold their textures: settle them before the textures go.
  while (Ref<MipmapLoadingTexture> t = Pending().PopOldest()) t->CancelLoadJob();
  ClearCache();
  for (auto& t : defaultTextures_) {
    if (t) t->ReleaseAllLevels(false);
  }
  for (auto& t : permanentTextures_) {
    if (t) t->ReleaseAllLevels(false);
  }
  // Textures others still hold (fonts' glyphs, models' materials) outlive the bank.
  ForgetAll(true);
  ScopedTextBankLock hold(BankLock());
  for (TextureSurface& s : freeVideoSurfaces_) {
    AccountVideoSurface(-s.alignedBytes, s.bytes - s.alignedBytes);
    s.Reset();
  }
  freeVideoSurfaces_.clear();
  freeVideoBytes_ = 0;
  freeSystemSurfaces_.clear();
  // Textures still alive elsewhere must not reach this bank any more, nor its level nodes.
  std::vector<MipLevelNode*> nodes;
  // The nodes are copied out first because removing one during the walk would break the links the
  // walk follows.
  levelCache_.ForEachYoungestFirst([&](MipLevelNode* n) {
    nodes.push_back(n);
    return true;
  });
  for (MipLevelNode* n : nodes) {
    levelCache_.Remove(n);
    // The texture may live on, so its pointer to the node is cleared before the node is deleted.
    if (n->texture) n->texture->cacheNodes_[n->level] = nullptr;
    delete n;
  }
  for (TextureD3D9* t : made_) t->bank_ = nullptr;
  made_.clear();
}

int TextBankD3D9::Granularity() const { return engine_.BankMemory().textureGranularity; }

int64_t TextBankD3D9::AllocatedVertexBytes() const { return engine_.BankMemory().allocatedVertexBytes; }

bool TextBankD3D9::IsOwnerThread() { return CheckThreadOwner(ownerThread_); }

// The main thread draws on the frame budget, as does a bank without an owner thread yet; a
// separate owner thread has its own, which ProcessRequests starts.
FrameTimeBudget& TextBankD3D9::LoadingBudget() {
  return ownerThread_ == 0 || IsMainThreadId(ownerThread_) ? GFrameTimeBudget() : GTextureTimeBudget();
}

// Takes the smaller of what the device reports and what the limit leaves after textures and vertex
// buffers. The result is negative when usage is over the limit. Without a device only the limit
// counts.
void TextBankD3D9::RecomputeFreeEstimate() {
  gpu::Device* device = engine_.BankDevice();
  const int64_t available = device ? std::min<int64_t>(device->GetAvailableTextureMem(), 2147483647) : 2147483647;
  freeEstimate_ = Clamp32(std::min<int64_t>(available, static_cast<int64_t>(memoryLimit_) - videoBytes_ - AllocatedVertexBytes()));
}

// Adds current use to the free estimate, so RecomputeFreeEstimate has to run first. The result is
// capped by the engine's video memory limit but never falls below 32 MiB.
void TextBankD3D9::RecomputeMemoryEstimate() {
  const int64_t e = AllocatedVertexBytes() + videoBytes_ + freeEstimate_;
  memoryEstimate_ = Clamp32(std::max<int64_t>(std::min<int64_t>(e, engine_.BankMemory().videoMemoryLimit), 32 * kMiB));
}

// videoBytes_ takes only the aligned part, while the engine's account and the free estimate take
// the slack as well. Freeing passes negative values.
void TextBankD3D9::AccountVideoSurface(int alignedDelta, int slackDelta) {
  videoBytes_ += alignedDelta;
  ::AccountTextureMemory(engine_.BankMemory(), static_cast<int64_t>(alignedDelta) + slackDelta);
  freeEstimate_ = Clamp32(static_cast<int64_t>(freeEstimate_) - alignedDelta - slackDelta);
}

void TextBankD3D9::GetUsageLimits(int usage, int& maxSize, int& skip) const {
  // Quality 0..4 selects rows 1..5; row 0 serves a quality below zero. Quality 1 with usage 3
  // reads row 2 and gives 2048.
  const int row = std::clamp(quality_ + 1, 0, 5);
  maxSize = kUsageTable[row][std::clamp(usage, 0, 4)];
  skip = 0;
}

void TextBankD3D9::UpdateMaxLevels(bool refreshGranularity) {
  gpu::Device* device = engine_.BankDevice();
  const int64_t available = device ? std::min<int64_t>(device->GetAvailableTextureMem(), 2147483647) : 0;
  const int64_t s = AllocatedVertexBytes() + videoBytes_ + available;
  int i = 1;
  for (; i <= 5; i++) {
    // The second condition keeps the result from falling below the quality in use. With quality 0
    // and 500,000,000 bytes, entry 2 still fits and entry 3 does not, so i stops at 3 and the
    // level is 1.
    if (kMemoryTable[i] > s && i > quality_ + 1) break;
  }
  maxQuality_ = maxMemoryLevel_ = i - 2;
  if (refreshGranularity) levelGranularity_ = TextureLevelGranularity(engine_.BankMemory());
}

// Takes off 1/40 and 16 MiB as headroom before comparing, and returns -1 when even entry 1 does
// not fit. 400 MiB leaves 392,167,424 bytes, which is past entry 1 but below entry 2, so the level
// is 0.
int TextBankD3D9::MemoryLevelFor(int64_t v) {
  const int64_t x = v - v / 40 - 16 * kMiB;
  for (int i = 0; i <= 4; i++) {
    if (x < kMemoryTable[i + 1]) return i - 1;
  }
  return 4;
}

void TextBankD3D9::SetTextureQuality(int q) {
  quality_ = std::clamp(q, 0, 4);
  SetMinMipBias(kQualityMinBias[quality_]);
  SetMipBias(kQualityMinBias[quality_]);
  ApplyQuality();
}

void TextBankD3D9::ApplyQuality() {
  engine_.BankFinishTextureLoading();
  ScopedTextBankLock hold(BankLock());
  ForEachKnown([](Texture* t) { t->ApplyUsageLimits(); });
}

void TextBankD3D9::SetTextureMemory(int m) {
  memoryLevel_ = std::clamp(m, 0, 4);
  memoryLimit_ = kMemoryTable[memoryLevel_ + 1];
  const VideoMemory& memory = engine_.BankMemory();
  // The top setting follows the card: when local memory less 50 MiB exceeds the table value, it
  // becomes the limit.
  if (memoryLevel_ == 4) memoryLimit_ = std::max<int32_t>(memoryLimit_, memory.localVideoMemory - 50 * kMiB);
  ApplyMemoryLimit();
}

void TextBankD3D9::ApplyMemoryLimit() {
  engine_.BankFinishTextureLoading();
  // The order matters: the memory estimate is built from the fresh free estimate.
  RecomputeFreeEstimate();
  RecomputeMemoryEstimate();
  engine_.BankRefreshFreeVideoMemory();
}

// ---- Textures

Ref<Texture> TextBankD3D9::CreateTexture(ITextureSource* source) {
  Ref<TextureD3D9> t(new TextureD3D9(this));
  if (!t->InitFromSource(source)) return nullptr;
  return Ref<Texture>(t.GetRef());
}

void TextBankD3D9::MakePermanent(Texture* base) {
  auto* t = dynamic_cast<TextureD3D9*>(base);
  if (!t) return;
  permanentTextures_.emplace_back(t);
  t->LoadHeadersNow();
  t->SetPermanent(true);
  t->RequestFull(false);
}

Ref<Texture> TextBankD3D9::Load(const char* name) {
  if (!name || !*name) return nullptr;
  // The lock covers both the search and AddKnown; otherwise two threads asking for one name could
  // each create a texture.
  ScopedTextBankLock hold(BankLock());
  if (Ref<Texture> known = FindKnown(name)) return known;
  Ref<TextureD3D9> t(new TextureD3D9(this));
  if (!t->InitFromName(name)) {
    t->InitName("");
    return nullptr;
  }
  AddKnown(t);
  ApplyKeep(t);
  t->PreloadHeaders();
  return Ref<Texture>(t.GetRef());
}

// Returns true when no referenced texture of that name remains. Live ones stay valid objects and
// only lose their levels.
bool TextBankD3D9::ReleaseByName(const char* name) {
  DropCached(name);
  ScopedTextBankLock hold(BankLock());
  bool live = false;
  ForEachTexture([&](TextureD3D9* t) {
    if (t->RefCounter() > 0 && t->GetName() == RStringCT(name ? name : "")) {
      t->ReleaseAllLevels(true);
      live = true;
    }
  });
  return !live;
}

Ref<Texture> TextBankD3D9::FindForReload(const char* name) {
  DropCached(name);
  ScopedTextBankLock hold(BankLock());
  Ref<Texture> found;
  ForEachTexture([&](TextureD3D9* t) {
    // TryAddRef refuses a texture whose last reference is already gone. Release gives back that
    // temporary reference once the Ref holds its own, so it cannot be the last one.
    if (!found && t->GetName() == RStringCT(name ? name : "") && t->TryAddRef()) {
      found = Ref<Texture>(t);
      t->Release();
      t->Unload();
    }
  });
  return found;
}

void TextBankD3D9::ListTextures(AutoArray<Ref<Texture>>& out) {
  ScopedTextBankLock hold(BankLock());
  ForEachKnown([&](Texture* t) {
    if (!t->TryAddRef()) return;
    out.Add(Ref<Texture>(t));
    t->Release();
  });
}

void TextBankD3D9::FlushBank(QFBank* bank) { FlushCached(bank); }

void TextBankD3D9::PreloadLoadedTextures(void (*progress)()) {
  AutoArray<Ref<TextureD3D9>> loaded;
  {
    // References are collected under the lock and the file reading happens after it, so waiting
    // for files does not block other threads on the bank.
    ScopedTextBankLock hold(BankLock());
    ForEachTexture([&](TextureD3D9* t) {
      if (!t->HeadersLoaded() || t->FirstLoadedLevel() >= t->LevelCount() || !t->TryAddRef()) return;
      loaded.Add(Ref<TextureD3D9>(t));
      t->Release();
    });
  }
  std::sort(loaded.Data(), loaded.Data() + loaded.Size(), [](const Ref<TextureD3D9>& a, const Ref<TextureD3D9>& b) {
    const char* na = a->GetName().CStr();
    const char* nb = b->GetName().CStr();
    return std::strcmp(na ? na : "", nb ? nb : "") < 0;
  });
  for (Ref<TextureD3D9>& t : loaded) t->PreloadHeaders();
  if (FileServerST* server = GetFileServer()) server->WaitForAll();
  // Headers that the preload did not deliver are read directly here.
  for (Ref<TextureD3D9>& t : loaded) {
    if (!t->HeadersLoaded()) t->LoadHeadersNow();
    if (progress) progress();
  }
}

bool TextBankD3D9::ReportSurfaces(std::vector<SurfaceTally>* tally) {
  std::vector<SurfaceTally> counts;
  // Surfaces are grouped by size and format name; empty slots are skipped. Pooled surfaces count
  // as free, those held by textures as in use.
  auto add = [&](const TextureSurface& s, bool free) {
    if (!s.texture) return;
    const char* format = FormatName(s.format);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const SurfaceTally& c) {
      return c.width == s.width && c.height == s.height && std::strcmp(c.format, format) == 0;
    });
    if (it == counts.end()) it = counts.insert(counts.end(), SurfaceTally{format, s.width, s.height, 0, 0});
    (free ? it->free : it->inUse)++;
  };
  ScopedTextBankLock hold(BankLock());
  for (const TextureSurface& s : freeVideoSurfaces_) add(s, true);
  ForEachTexture([&](TextureD3D9* t) {
    for (int level = 0; level < kTextureMaxLevels; level++) add(t->Surface(level), false);
  });
  if (tally) *tally = std::move(counts);
  return true;
}

void TextBankD3D9::CreateDefaultTextures() {
  ScopedTextBankLock hold(BankLock());
  for (int i = 0; i < kDefaultTextureCount; i++) {
    // Filled slots are skipped, so StartFrame can call this each frame and only missing textures
    // are made.
    if (defaultTextures_[i]) continue;
    Ref<TextureD3D9> t(new TextureD3D9(this));
    ITextureSource* source =
        kDefaultSlots[i].randomTest
            ? static_cast<ITextureSource*>(new TextureSourceRandomTest(PixelFormat::ARGB8888, 64, 64, 1))
            : new TextureSourceColor(PixelFormat::ARGB8888, 1, 1, 1, kDefaultSlots[i].color, 0);
    t->InitFromSource(source);
    t->SetPermanent(true);
    defaultTextures_[i] = t;
  }
}

void TextBankD3D9::StartFrame() {
  if (!engine_.BankDeviceLost()) {
    CreateDefaultTextures();
    ApplyReloadRequests();
  }
  // The exchange reads and clears the counter in one atomic step, so a use counted by another
  // thread meanwhile lands in the next frame instead of being lost.
  lastFrameShortUses_.store(shortUses_.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
  frameOpen_ = true;
}

void TextBankD3D9::ApplyReloadRequests() {
  // On other threads the request flags stay set until the owner thread gets here.
  if (!IsOwnerThread()) return;
  if (reloadCheckRequested_) {
    ScopedTextBankLock hold(BankLock());
    ForEachTexture([](TextureD3D9* t) { t->ReloadIfModified(); });
    reloadCheckRequested_ = false;
  }
  sourceNotifyRequested_ = false;
}

void TextBankD3D9::ProcessRequests() {
  if (!IsMainThread()) {
    FrameTimeBudget& budget = GTextureTimeBudget();
    // Takes 15% of the recent frame duration, at most 0.05: a duration of 0.02 gives 0.003.
    budget.Start(std::min(0.05f, 0.15f * engine_.BankRecentFrameDuration()));
    for (int c : {2, 3, 5, 6, 7}) budget.Return(c, 0.0f);
  }
  // The header loads other threads asked for: read by the owner before the requests are served.
  std::vector<Ref<TextureD3D9>> headers;
  {
    ScopedTextBankLock hold(BankLock());
    // Swapping empties the shared list under the lock, and the slow reads run outside it. Requests
    // added meanwhile wait for the next call.
    headers.swap(keptHeaderRequests_);
  }
  for (auto& t : headers) t->LoadHeadersNow();
  for (auto& t : defaultTextures_) {
    if (t) UseMipmap(t, 0, 0, 100);
  }
  for (size_t i = 0; i < permanentTextures_.size(); i++) UseMipmap(permanentTextures_[i], 0, 0, 100);
  // The request list: each texture serves the levels its own requests ask for.
  std::vector<Ref<Texture>> queued;
  // The list is drained before any texture is served, and the references in queued keep the
  // textures alive until their turn.
  UsedList().Drain([&](Texture* t) { queued.emplace_back(t); });
  for (auto& t : queued) UseMipmap(t, kFollowRecord, kFollowRecord, 100);
  Pending().DropStale(CurrentFrame());
}

void TextBankD3D9::KeepHeaderRequest(TextureD3D9* texture) {
  if (!texture) return;
  ScopedTextBankLock hold(BankLock());
  // A texture is kept once, however often its headers are asked for.
  for (const Ref<TextureD3D9>& kept : keptHeaderRequests_)
    if (kept.GetRef() == texture) return;
  keptHeaderRequests_.emplace_back(texture);
}

size_t TextBankD3D9::KeptHeaderRequestCount() const {
  ScopedTextBankLock hold(BankLock());
  return keptHeaderRequests_.size();
}

void TextBankD3D9::RegulateMemory() {
  ScopedTextBankLock hold(BankLock());
  frameOpen_ = false;
  const int64_t recent = levelCache_.Bytes(1);
  const int64_t age = std::min<int64_t>(TextureAge(), engine_.BankOldestVertexBufferAge());
  const int64_t total = AllocatedVertexBytes() + videoBytes_;
  const int64_t limit = memoryEstimate_;
  const int64_t oldBytes = (engine_.BankVertexCacheBytes() - engine_.BankVertexCacheRecentBytes()) +
                           (levelCache_.Bytes(2) - recent);
  bool pressure = false;
  // Pressure means that use is at 7/8 of the limit, even the oldest data is fairly young and
  // little of it is old, so evicting by age would not help. With a 400 MiB limit this starts at
  // 350 MiB; with 60 MiB of vertex buffers DropDetail then aims for 290 MiB of textures.
  if (age < 700 && total >= limit / 8 * 7 && oldBytes < total / 3) {
    pressure = true;
    SetMipBias(std::min(5.0f, GetMipBias() + 0.02f));
    DropDetail(Clamp32(std::max<int64_t>(limit / 8 * 7 - AllocatedVertexBytes(), limit / 4)), 1);
  }
  // Detail returns in much smaller steps than it is taken away, and not at all for ages up to 500,
  // so the bias does not swing back and forth.
  if (!pressure && age > 500) {
    if (total < limit / 2 && recent < limit / 4) {
      SetMipBias(std::max(GetMinMipBias(), GetMipBias() - 0.005f));
    } else if (recent < limit / 2) {
      SetMipBias(std::max(GetMinMipBias(), GetMipBias() - 0.001f));
    }
  }
  // Frame roll over the nodes used in the last two frames.
  const uint32_t frame = levelCache_.Frame();
  auto recentNode = [&](MipLevelNode* n) { return frame - n->frame <= 2; };
  levelCache_.ForEachYoungestFirst([&](MipLevelNode* n) {
    // Nodes come youngest first, so the first old one ends the walk.
    if (!recentNode(n)) return false;
    n->texture->neededLevelBefore_ = n->texture->neededLevel_;
    n->texture->neededLevel_ = n->texture->WantedDrawLevel();
    return true;
  });
  // A second walk is needed because a texture can own several nodes: clearing in the first would
  // reset its record before its next node is visited.
  levelCache_.ForEachYoungestFirst([&](MipLevelNode* n) {
    if (!recentNode(n)) return false;
    n->texture->ResetRequestRecord();
    return true;
  });
}

int64_t TextBankD3D9::TextureAge() const {
  // Unused pooled surfaces report a huge age, so the reserve loops turn to textures before vertex
  // buffers. An empty cache reports 0, which favours trimming vertex buffers.
  if (!freeVideoSurfaces_.empty()) return int64_t(1) << 31;
  const MipLevelNode* oldest = levelCache_.Oldest();
  return oldest ? static_cast<int64_t>(levelCache_.Frame() - oldest->frame) : 0;
}

// The maximum int asks for everything to go. A nonzero age aims below 63/64 of the memory
// estimate: with 256 MiB and a 4 MiB request the target is 248 MiB. Age 0 frees the requested
// amount from current use, unless the device has plenty left. The target may be missed when
// nothing more can be released.
int TextBankD3D9::ReserveVideoMemory(int bytes, int age) {
  ScopedTextBankLock hold(BankLock());
  int64_t target = 0;
  if (bytes == 2147483647) {
    shortfall_ = 0;
  } else if (age != 0) {
    target = static_cast<int64_t>(memoryEstimate_) / 64 * 63 - RoundUpGranularity(bytes);
  } else {
    target = AllocatedVertexBytes() + videoBytes_ - bytes;
    gpu::Device* device = engine_.BankDevice();
    const int64_t available = device ? device->GetAvailableTextureMem() : 0;
    if (videoBytes_ < static_cast<int64_t>(memoryEstimate_) / 4 * 3 && available > 4 * static_cast<int64_t>(bytes) + 8 * kMiB)
      return 0;
  }
  target = std::max<int64_t>(target, 0);
  int64_t released = 0;
  while (AllocatedVertexBytes() + videoBytes_ > target) {
    int step = 0;
    if (engine_.BankOldestVertexBufferAge() >= TextureAge() && AllocatedVertexBytes() > 0) {
      step = engine_.BankTrimVertexBuffers(Clamp32(AllocatedVertexBytes() - 1), age);
    }
    // A limit one byte below current use makes each pass release a little, so the ages are
    // compared again between passes.
    if (step == 0) step = ReserveMemoryLimit(Clamp32(videoBytes_ - 1), age);
    if (step <= 0) break;
    released += step;
  }
  released += KeepLocalReserve();
  return Clamp32(released);
}

int TextBankD3D9::RoundUpGranularity(int bytes) const {
  const int64_t g = std::max(Granularity(), 1);
  // With a granularity of 65536, 100000 bytes become 131072. The lower bound of 1 avoids a
  // division by zero.
  return Clamp32((static_cast<int64_t>(bytes) + g - 1) / g * g);
}

int TextBankD3D9::KeepLocalReserve() {
  VideoMemory& memory = engine_.BankMemory();
  if (!memory.directDrawFiguresTracked) return 0;
  // 512 MiB of local memory gives a reserve of 16 + 4 = 20 MiB.
  const int64_t reserve = memory.localVideoMemory / 32 + 4 * kMiB;
  if (memory.freeLocal >= reserve) return 0;
  const int64_t need = reserve - memory.freeLocal;
  if (memory.dynamicVerticesNonLocal) return ReserveMemoryLimit(Clamp32(videoBytes_ - need), 750);
  int64_t released = 0;
  while (released < need) {
    int step = 0;
    if (engine_.BankOldestVertexBufferAge() >= TextureAge() && AllocatedVertexBytes() > 0)
      step = engine_.BankTrimVertexBuffers(Clamp32(AllocatedVertexBytes() - 1), 750);
    if (step == 0) step = ReserveMemoryLimit(Clamp32(videoBytes_ - 1), 750);
    if (step <= 0) break;
    released += step;
  }
  return Clamp32(released);
}

int TextBankD3D9::ReserveMemoryLimit(int limit, int age) {
  ScopedTextBankLock hold(BankLock());
  // Pooled surfaces go first, as dropping them costs no loaded detail.
  DropFreeVideoSurfaces(limit);
  if (videoBytes_ <= limit) return 0;
  int64_t released = 0;
  MipLevelNode* node = levelCache_.Oldest();
  const uint32_t frame = levelCache_.Frame();
  // The cache is ordered by age, so the first node that is too young ends the search.
  while (node && frame - node->frame >= static_cast<uint32_t>(age)) {
    TextureD3D9* t = node->texture;
    // Busy textures are passed over at any age; levels a queued texture still draws with are
    // spared only when age is above 0.
    if (t->IsBusy() || (age > 0 && t->IsQueued() && node->level >= t->DrawLevel())) {
      node = levelCache_.NextYounger(node);
      continue;
    }
    // Levels from the last separate one on are released together. With that level at 5 of 8, a
    // node at level 2 ends the range after level 2, but one at level 5 releases through to the
    // end.
    const int end = node->level + 1 > t->LastSeparateLevel() ? t->LevelCount() : node->level + 1;
    const int first = t->FirstLoadedLevel();
    MipLevelNode* before = node;
    released += t->ReleaseLevels(first, end, false);
    MipLevelNode* oldest = levelCache_.Oldest();
    // ReleaseLevels may delete the node, so Linked is read only when the same node is still the
    // oldest. That case means no progress, and the loop would never end.
    if (oldest == before && before->Linked()) {
      ReportMessage("Texture %s:%d..%d not released", t->GetName().CStr(), first, end);
      ReportMessage("Infinite loop prevented in ReserveMemoryLimit");
      break;
    }
    if (videoBytes_ <= limit) break;
    node = oldest;
  }
  return Clamp32(released);
}

bool TextBankD3D9::DropDetail(int limit, int maxSteps) {
  ScopedTextBankLock hold(BankLock());
  const float startBias = GetMipBias();
  while (videoBytes_ > limit) {
    TextureD3D9* best = nullptr;
    float bestExcess = 0.0f;
    for (MipLevelNode* n = levelCache_.Oldest(); n; n = levelCache_.NextYounger(n)) {
      TextureD3D9* t = n->texture;
      if (t->IsBusy() || t->FirstLoadedLevel() >= t->LevelCount() || t->FirstLoadedLevel() >= t->LastSeparateLevel())
        continue;
      // Excess is how many levels finer than needed the texture is loaded. Needs of 3.6 and 3.2
      // with level 1 loaded give 2.2, so two levels could go, subject to maxSteps.
      const float excess = std::min(t->NeededLevel(), t->NeededLevelBefore()) - static_cast<float>(t->FirstLoadedLevel());
      if (!best || excess > bestExcess) {
        best = t;
        bestExcess = excess;
      }
    }
    if (!best) return false;
    int target;
    if (bestExcess > 1.0f) {
      target = best->FirstLoadedLevel() + std::max(1, std::min(static_cast<int>(std::floor(bestExcess)), maxSteps));
    } else {
      const float oldBias = GetMipBias();
      // When no texture has a whole level to spare, the bias rises until the best one has: an
      // excess of 0.5 at bias 2.0 gives 2.7, and 0.5 + 0.7 = 1.2.
      const float newBias = std::min(5.0f, 1.0f - bestExcess + oldBias + 0.2f);
      if (newBias > oldBias) {
        // Limits how far one call can blur the picture. A true result therefore does not prove
        // that the limit was reached.
        if (newBias > startBias + static_cast<float>(maxSteps)) return true;
        SetMipBias(newBias);
        const float d = newBias - oldBias;
        for (MipLevelNode* n = levelCache_.Oldest(); n; n = levelCache_.NextYounger(n))
          n->texture->SetNeededLevels(n->texture->NeededLevel() + d, n->texture->NeededLevelBefore() + d);
      }
      target = best->FirstLoadedLevel() + 1;
    }
    // Releasing nothing would pick the same texture again, so all its levels go instead.
    if (best->ReleaseLevels(best->FirstLoadedLevel(), std::min(best->LevelCount(), target), false) == 0)
      best->ReleaseAllLevels(false);
  }
  return true;
}

void TextBankD3D9::FlushTextures(bool all, bool ifShort) {
  if (ifShort && shortfall_ > 0) all = true;
  if (all) {
    // Textures are unbound before the release so that the device no longer refers to them.
    engine_.BankUnbindAll();
    ReserveVideoMemory(2147483647, 0);
  }
  engine_.BankRefreshFreeVideoMemory();
}

void TextBankD3D9::ReleaseForReset(bool alsoSystem) {
  // Direct3D 9 cannot reset a device while default-pool resources exist, so loading is finished
  // first and then textures, pool and cache are emptied.
  engine_.BankFinishTextureLoading();
  ScopedTextBankLock hold(BankLock());
  for (auto& t : defaultTextures_) {
    if (t) t->ReleaseAllLevels(false);
  }
  for (auto& t : permanentTextures_) {
    if (t) t->ReleaseAllLevels(false);
  }
  // Limit 0 with age 0 also takes levels used in this frame; only busy textures are passed over.
  ReserveMemoryLimit(0, 0);
  if (alsoSystem) {
    TrimSystemSurfaces(systemCacheLimit_);
    if (!freeSystemSurfaces_.empty()) {
      LogMessage("Some free sys texture");
      TrimSystemSurfaces(-1);
    }
  }
}
