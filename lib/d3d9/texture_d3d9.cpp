/*
 * Reads a texture's headers, works out which mip levels may be loaded and drawn, and describes
 * those levels as device surfaces. Initialisation by name or from a source leads to InitLevels,
 * which fills the level table and starts with nothing loaded; SetFirstLoadedLevel then keeps the
 * draw level and the detail areas in step with what is loaded. Headers are read on the bank's
 * owner thread, while other threads queue a request and go on without them. Code that releases
 * levels takes the bank's lock, and the loaded flag is set after the tables it covers. Unload
 * returns the object to its state before the headers, so that they can be read again.
 */
#include "d3d9/texture_d3d9.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "render/textures/pixel_conversion.hpp"
#include "render/textures/texture_source.hpp"

namespace gpu = platform::gpu;

namespace {

// Shared by all surface records; relaxed order is enough because the ids need to be distinct, not
// to order other memory.
std::atomic<int32_t> gSurfaceSerial{0};

Color ColorOf(PackedColor c) { return Color(c); }

}  // namespace

// ---- Formats

bool IsKnownTextureFormat(PixelFormat format) {
  // Relies on DXT5 being the highest known value of the enumeration.
  return static_cast<int>(format) <= static_cast<int>(PixelFormat::DXT5);  // the values are unsigned
}

// Falls back to an uncompressed format when the device lacks the wanted one. ARGB4444 and ARGB1555
// are the last resort and are not checked against the support record.
PixelFormat EffectiveTextureFormat(PixelFormat format, const TextureFormatSupport& support) {
  switch (format) {
    case PixelFormat::P8: return DefaultPixelFormat(format);
    case PixelFormat::AI88:
      return support.a8l8 ? PixelFormat::AI88 : support.argb8888 ? PixelFormat::ARGB8888 : PixelFormat::ARGB4444;
    case PixelFormat::ARGB8888: return support.argb8888 ? PixelFormat::ARGB8888 : PixelFormat::ARGB4444;
    case PixelFormat::DXT1: return (support.dxtMask & 2) ? format : PixelFormat::ARGB1555;
    case PixelFormat::DXT2:
    case PixelFormat::DXT3:
    case PixelFormat::DXT4:
    case PixelFormat::DXT5:
      // The bit number is the enumerator's value minus 5: a format of value 8 tests bit 3, mask 8.
      return (support.dxtMask & (1 << (static_cast<int>(format) - 5))) ? format : PixelFormat::ARGB4444;
    default: return format;
  }
}

gpu::FormatId DeviceFormatOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::P8:
      LogMessage("Palette textures obsolete");
      return gpu::D3DFMT_P8;
    case PixelFormat::AI88: return gpu::D3DFMT_A8L8;
    case PixelFormat::RGB565: return gpu::D3DFMT_R5G6B5;
    case PixelFormat::ARGB1555: return gpu::D3DFMT_A1R5G5B5;
    case PixelFormat::ARGB4444: return gpu::D3DFMT_A4R4G4B4;
    case PixelFormat::ARGB8888: return gpu::D3DFMT_A8R8G8B8;
    case PixelFormat::DXT1: return gpu::D3DFMT_DXT1;
    case PixelFormat::DXT2: return gpu::D3DFMT_DXT2;
    case PixelFormat::DXT3: return gpu::D3DFMT_DXT3;
    case PixelFormat::DXT4: return gpu::D3DFMT_DXT4;
    case PixelFormat::DXT5: return gpu::D3DFMT_DXT5;
    default: return gpu::D3DFMT_UNKNOWN;
  }
}

// Estimates a chain from its top level alone, a quarter for each further level: 16384 bytes and 3
// levels give 16384 + 4096 + 1024 = 21504. ChainBytes measures each level instead. The 64-bit sum
// saturates at the largest int.
int ChainBytesFrom(int topBytes, int levels) {
  int64_t sum = 0;
  int64_t bytes = topBytes;
  for (int i = 0; i < levels; i++) {
    sum += bytes;
    bytes >>= 2;
  }
  return static_cast<int>(std::min<int64_t>(sum, 2147483647));
}

// ---- Surface records

void TextureSurface::Reset() {
  // Gives up the reference and zeroes the sizes; the format and the id keep their last values.
  texture.Reset();
  bytes = alignedBytes = width = height = levels = 0;
}

// The description is stored before the device is asked, so after a failure the size fields are
// filled in although there is no texture. Judge success by the result, not by those fields.
gpu::Result TextureSurface::Create(gpu::Device* device, int granularity, const TextureSurfaceDesc& d,
                                   PixelFormat pixelFormat, int wanted) {
  if (texture) {
    LogMessage("Non-free surface created.");
    texture.Reset();
  }
  width = d.width;
  height = d.height;
  levels = d.levels;
  const int computed = ChainBytesFrom(PixelFormatLevelSize(pixelFormat, d.width, d.height), d.levels);
  // A negative `wanted` asks for the computed size; zero or more is taken as the caller's own
  // figure.
  bytes = wanted >= 0 ? wanted : computed;
  format = d.format;
  if (!device) return gpu::D3DERR_INVALIDCALL;
  const gpu::Result r = device->CreateTexture(static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height),
                                              static_cast<uint32_t>(d.levels), 0, d.format, d.pool, texture.Out(),
                                              nullptr);
  // A success code without a texture counts as a failure too, so D3D_OK guarantees a texture.
  if (gpu::Failed(r) || !texture) {
    texture.Reset();
    return gpu::Failed(r) ? r : gpu::E_FAIL;
  }
  // Rounds up to whole granules: 21504 bytes at 4096 become 24576. The minimum of 1 prevents a
  // division by zero, and the 64-bit sum keeps the rounding from overflowing.
  const int g = std::max(granularity, 1);
  alignedBytes = static_cast<int32_t>((static_cast<int64_t>(bytes) + g - 1) / g * g);
  id = gSurfaceSerial.fetch_add(1, std::memory_order_relaxed);
  return gpu::D3D_OK;
}

// ---- The texture

TextureD3D9::TextureD3D9(TextBankD3D9* bank) : MipmapLoadingTexture("", bank), bank_(bank) {
  if (!bank_) return;
  ScopedTextBankLock hold(bank_->BankLock());
  bank_->made_.insert(this);
}

// The pending job goes first, before the bank's lock is taken, then the levels and their cache
// nodes, and last the registration with the bank.
TextureD3D9::~TextureD3D9() {
  if (bank_ && HeadersLoaded()) {
    if (CurrentJob()) {
      bank_->Pending().Remove(this);
      CancelLoadJob();
    }
    ScopedTextBankLock hold(bank_->BankLock());
    ReleaseLevels(firstLoadedLevel_, levelCount_, true);
    // Nodes of levels beyond the loaded range (none are expected) must not outlive us.
    for (int l = 0; l < kTextureMaxLevels; l++) {
      if (cacheNodes_[l]) {
        bank_->LevelCache().Remove(cacheNodes_[l]);
        delete cacheNodes_[l];
        cacheNodes_[l] = nullptr;
      }
    }
  }
  if (bank_) {
    ScopedTextBankLock hold(bank_->BankLock());
    bank_->made_.erase(this);
  }
}

// Reports once per object: Unload does not clear the flag, so reading a missing file again stays
// quiet.
void TextureD3D9::ReportMissing() {
  if (missingReported_) return;
  missingReported_ = true;
  SeverityMessage(1, "Cannot load texture %s.", GetName().CStr());
}

// Takes ownership and lets go of the previous source; null leaves the texture without one.
void TextureD3D9::AdoptSource(ITextureSource* source) { source_.reset(source); }

bool TextureD3D9::InitFromName(const char* name) {
  InitName(name);
  // Stands for "no limit chosen yet": LoadHeadersNow takes any value from 65536 up as a sign to
  // ask the bank for the usage limits.
  maxSize_ = 2147483647;
  ITextureSourceFactory* factory = FindTextureSourceFactory(name);
  if (factory && factory->Check(name)) {
    // The result is ignored: true from this method means the factory accepted the name, not that
    // the headers are loaded.
    PreloadHeaders();
    return true;
  }
  ReportMissing();
  return false;
}

bool TextureD3D9::InitFromSource(ITextureSource* source) {
  InitName("");
  AdoptSource(source);
  // A null source or a failed Init also answers true, but the headers then stay marked as not
  // loaded.
  if (!source_ || !source_->Init(mipmaps_, kTextureMaxLevels)) return true;
  InitLevels();
  std::atomic_thread_fence(std::memory_order_release);
  headersLoaded_.store(true, std::memory_order_release);
  headersRequested_.store(true, std::memory_order_release);
  return true;
}

// False may just mean "not yet": on a thread that does not own the bank, LoadHeadersNow queues the
// work and returns.
bool TextureD3D9::PreloadHeaders() {
  if (HeadersLoaded()) return true;
  const char* name = GetName().CStr();
  ITextureSourceFactory* factory = name && *name ? FindTextureSourceFactory(name) : nullptr;
  if (factory && factory->PreloadHeaders(name, nullptr, nullptr)) LoadHeadersNow();
  return HeadersLoaded();
}

// True means the headers are settled, not that the texture exists: with no source, InitLevels
// leaves zero levels and the flag is still set, so the search is not repeated on each call.
bool TextureD3D9::LoadHeadersNow() {
  if (HeadersLoaded()) return true;
  if (bank_ && !bank_->IsOwnerThread()) {
    // The exchange lets one caller queue the load; later callers find the flag set and just return
    // false.
    if (!headersRequested_.exchange(true, std::memory_order_acq_rel)) bank_->Engine().BankQueueHeaderLoad(this);
    return false;
  }
  const char* name = GetName().CStr();
  ITextureSourceFactory* factory = name && *name ? FindTextureSourceFactory(name) : nullptr;
  // Unload leaves the old table in place, so entries of an earlier source are cleared before the
  // new one fills in its own.
  for (MipmapInfo& m : mipmaps_) m = MipmapInfo();
  ITextureSource* made = factory ? factory->Create(name, mipmaps_, kTextureMaxLevels) : nullptr;
  AdoptSource(made);
  if (maxSize_ >= 65536) {
    int size = 4096, skip = 0;
    if (bank_) bank_->GetUsageLimits(GetUsageType(), size, skip);
    maxSize_ = size;
    const int n = source_ ? std::min(source_->GetMipmapCount(), levelCount_) : levelCount_;
    // Halves the limit once per skipped level, but never beyond the coarsest: 1024 with skip 3 and
    // two levels gives 512. The lower bound of 0 prevents a negative shift when there are no
    // levels.
    maxSize_ >>= std::max(0, std::min(skip, n - 1));
  }
  if (bank_) maxSize_ = std::min(maxSize_, bank_->Engine().BankMaxTextureSize());
  InitLevels();
  // The level table must be complete before the flag is set, so that a thread which sees the flag
  // with an acquire load also sees the finished table.
  std::atomic_thread_fence(std::memory_order_release);
  headersLoaded_.store(true, std::memory_order_release);
  headersRequested_.store(true, std::memory_order_release);
  return true;
}

// Without a bank there is no owner to keep the request for, so the requested flag is cleared and a
// later call may ask again.
void TextureD3D9::KeepHeaderRequestForOwner() {
  if (HeadersLoaded()) return;
  if (bank_) bank_->KeepHeaderRequest(this);
  else headersRequested_.store(false, std::memory_order_release);
}

void TextureD3D9::InitLevels() {
  const PixelFormat f = source_ ? source_->GetFormat() : PixelFormat::Unknown;
  if (!source_ || !IsKnownTextureFormat(f)) {
    // A source of a format we do not know is no source: the texture draws as its substitute.
    if (source_) ReportMessage("Texture has bad pixel format (VRAM).");
    else ReportMissing();
    // With zero levels there is nothing to load; the full area is 1, as RecomputeFullArea gives
    // for an empty texture.
    levelCount_ = 0;
    firstAllowedLevel_ = lastSeparateLevel_ = drawLevel_ = firstLoadedLevel_ = 0;
    fullArea_ = 1.0f;
    loadedArea_ = 0.0f;
    return;
  }
  if (f == PixelFormat::AI88 || f == PixelFormat::ARGB4444 || f == PixelFormat::ARGB8888) source_->ForceAlpha();
  // The size users measure the texture by (flare sprites, tiled pictures, terrain layers).
  SetLevel0Dimensions(std::max<int>(mipmaps_[0].width, 1), std::max<int>(mipmaps_[0].height, 1));
  const TextureFormatSupport support = bank_ ? bank_->Engine().BankFormats() : TextureFormatSupport();
  const PixelFormat e = EffectiveTextureFormat(f, support);
  lastSeparateLevel_ = kTextureMaxLevels;
  const int n = std::min(source_->GetMipmapCount(), static_cast<int>(levelCount_));
  // Starts at the coarsest level, and the loop keeps the first one that fits. With sides 2048,
  // 1024, 512, 256 and a limit of 512 it picks level 2; level 3 fits too but is no longer below
  // the value found.
  firstAllowedLevel_ = static_cast<int8_t>(n - 1);
  int i = 0;
  for (; i < n; i++) {
    MipmapInfo& m = mipmaps_[i];
    m.destinationFormat = e;
    if (m.width <= maxSize_ && m.height <= maxSize_ && i < firstAllowedLevel_) firstAllowedLevel_ = static_cast<int8_t>(i);
    // Compressed levels under one 4 x 4 block are cut off: 16, 8, 4, 2 stops at i = 3 and leaves
    // three levels.
    if (IsDxtFormat(e) && (m.width < 4 || m.height < 4)) break;
  }
  levelCount_ = std::min(levelCount_, i);
  if (firstAllowedLevel_ < 0) firstAllowedLevel_ = 0;
  // Walks from the coarsest level towards finer ones past those too small for the granularity.
  // With 4096 bytes and ARGB8888, 16 x 16 (1024 bytes, doubled 2048) is passed and 32 x 32 (4096,
  // doubled 8192) stops the walk.
  int j = levelCount_ - 1;
  const int granularity = bank_ ? bank_->LevelGranularity() : 16;
  while (j > firstAllowedLevel_ && 2 * PixelFormatLevelSize(e, mipmaps_[j].width, mipmaps_[j].height) < granularity) j--;
  lastSeparateLevel_ = static_cast<int8_t>(std::max(j, 0));
  // One past the last usable level, meaning that no level is needed yet.
  neededLevel_ = neededLevelBefore_ = static_cast<float>(i);
  RecomputeFullArea();
  // Marks nothing as loaded. It must follow RecomputeFullArea, since the loaded area is derived
  // from the full one.
  SetFirstLoadedLevel(levelCount_);
}

void TextureD3D9::RecomputeFullArea() {
  fullArea_ = levelCount_ > 0 ? static_cast<float>(mipmaps_[firstAllowedLevel_].width) * mipmaps_[firstAllowedLevel_].height
                              : 1.0f;
}

// `n` is the finest loaded level, or the level count when none is. The draw level is never left
// finer than `n`, and it jumps to `n` when finer levels have arrived. Both tests need the old
// firstLoadedLevel_, so it is overwritten after them.
void TextureD3D9::SetFirstLoadedLevel(int n) {
  if (drawLevel_ < n) drawLevel_ = static_cast<int8_t>(n);
  if (firstLoadedLevel_ > n) drawLevel_ = static_cast<int8_t>(n);
  firstLoadedLevel_ = static_cast<int8_t>(n);
  if (n <= firstAllowedLevel_) {
    loadedArea_ = source_ ? std::min(source_->LimitFinestLevelArea(fullArea_), fullArea_) : fullArea_;
  } else {
    // Each coarser level has a quarter of the area: 1048576 texels two levels down give 65536.
    loadedArea_ = std::ldexp(fullArea_, -2 * (n - firstAllowedLevel_));
  }
  SetLoadedDetail(loadedArea_, fullArea_);
}

// May load the headers despite being const. Off the owner thread the load is merely queued, and
// the answer comes from the table as it stands. A level outside the table gives 0.
int TextureD3D9::MipWidth(int level) const {
  if (!HeadersLoaded()) const_cast<TextureD3D9*>(this)->LoadHeadersNow();
  return level >= 0 && level < kTextureMaxLevels ? mipmaps_[level].width : 0;
}

int TextureD3D9::MipHeight(int level) const {
  if (!HeadersLoaded()) const_cast<TextureD3D9*>(this)->LoadHeadersNow();
  return level >= 0 && level < kTextureMaxLevels ? mipmaps_[level].height : 0;
}

void TextureD3D9::ApplyUsageLimits() {
  int s = 4096, k = 0;
  if (bank_) bank_->GetUsageLimits(GetUsageType(), s, k);
  const int maxTexture = bank_ ? bank_->Engine().BankMaxTextureSize() : 4096;
  // With no dimensions known yet, just the size cap is stored, and LoadHeadersNow uses it instead
  // of asking the bank.
  if (!HeadersLoaded()) {
    maxSize_ = std::min(s, maxTexture);
    return;
  }
  // The texture's own larger side caps the limit so that a skip really drops levels: 512 x 256
  // with limit 2048 and skip 1 gives 512, then 256, so level 1 is the finest allowed. Uncapped,
  // 2048 >> 1 = 1024 would still admit level 0.
  maxSize_ = std::min({s, static_cast<int>(std::max(mipmaps_[0].width, mipmaps_[0].height)), maxTexture});
  const int n = source_ ? std::min(static_cast<int>(levelCount_), source_->GetMipmapCount()) : 0;
  if (n <= 0) return;
  maxSize_ >>= std::min(k, n - 1);
  int allowed = kTextureMaxLevels;
  for (int i = 0; i < n; i++) {
    const MipmapInfo& m = mipmaps_[i];
    if (m.width <= maxSize_ && m.height <= maxSize_ && i < allowed) allowed = i;
    if (m.width < 4 || m.height < 4) break;
  }
  firstAllowedLevel_ = static_cast<int8_t>(std::min(allowed, levelCount_ - 1));
  RecomputeFullArea();
  // Levels finer than the new limit are already loaded, so their surfaces are given up under the
  // bank's lock.
  if (firstLoadedLevel_ < firstAllowedLevel_) {
    if (bank_) {
      ScopedTextBankLock hold(bank_->BankLock());
      ReleaseLevels(firstLoadedLevel_, std::min(static_cast<int>(levelCount_), static_cast<int>(firstAllowedLevel_)), false);
    }
    if (drawLevel_ > firstLoadedLevel_) drawLevel_ = firstLoadedLevel_;
  }
  if (lastSeparateLevel_ < firstAllowedLevel_) lastSeparateLevel_ = firstAllowedLevel_;
}

// Once the headers are loaded, `n` counts from the finest allowed level: with level 2 allowed, 9
// levels and n = 4, the count becomes 2 + 4 = 6. Before that it is stored as a cap on the whole
// chain, which InitLevels combines with the source's count.
void TextureD3D9::LimitMipLevels(int n) {
  if (!HeadersLoaded()) {
    levelCount_ = std::clamp(n, 0, kTextureMaxLevels);
    return;
  }
  if (!bank_) return SetLevelCount(firstAllowedLevel_ + std::min(n, levelCount_ - firstAllowedLevel_));
  ScopedTextBankLock hold(bank_->BankLock());
  SetLevelCount(firstAllowedLevel_ + std::min(n, levelCount_ - firstAllowedLevel_));
}

// The caller holds the bank's lock when there is a bank. The released range ends at the old count,
// so the release comes before the count changes.
void TextureD3D9::SetLevelCount(int n) {
  if (n == levelCount_) return;
  const int from = std::max(n, static_cast<int>(firstLoadedLevel_));
  if (from < levelCount_) ReleaseLevels(from, levelCount_, false);
  levelCount_ = n;
  if (firstLoadedLevel_ > n) SetFirstLoadedLevel(n);
  if (lastSeparateLevel_ > n - 1) lastSeparateLevel_ = static_cast<int8_t>(std::max(n - 1, 0));
}

// Both ends are inclusive and are clamped to the chain; a `first` beyond `last` becomes `last`.
// Surfaces hold the chain down to the old last level, so they are released before the range moves.
void TextureD3D9::SetLevelRange(int first, int last) {
  LoadHeadersNow();
  if (bank_) bank_->LockBank();
  ReleaseAllLevels(true);
  first = std::max(first, 0);
  last = std::min(last, levelCount_ - 1);
  firstAllowedLevel_ = static_cast<int8_t>(std::max(0, std::min(last, first)));
  SetLevelCount(last + 1);
  if (lastSeparateLevel_ < firstAllowedLevel_) lastSeparateLevel_ = firstAllowedLevel_;
  RecomputeFullArea();
  if (bank_) bank_->UnlockBank();
}

uint32_t TextureD3D9::GetTimestamp() const { return source_ ? static_cast<uint32_t>(source_->GetTimestamp()) : 0; }

// Unnamed textures and names starting with '#' are left alone. Unload clears the loaded flag,
// without which LoadHeadersNow would return at once.
void TextureD3D9::ReloadIfModified() {
  const char* name = GetName().CStr();
  if (!name || !*name || name[0] == '#' || !HeadersLoaded()) return;
  if (GetTimestamp() < BankFileTime(name)) {
    Unload();
    LoadHeadersNow();
  }
}

void TextureD3D9::Unload() {
  if (!HeadersLoaded()) return;
  if (bank_) {
    ScopedTextBankLock hold(bank_->BankLock());
    ReleaseAllLevels(false);
  }
  headersLoaded_.store(false, std::memory_order_release);
  headersRequested_.store(false, std::memory_order_release);
  source_.reset();
  // Back to the maximum, because the next header load takes the smaller of this and the source's
  // count; an old value would cut the chain of a longer file. A limit set by LimitMipLevels is
  // lost here as well.
  levelCount_ = kTextureMaxLevels;
  firstLoadedLevel_ = lastSeparateLevel_ = drawLevel_ = kTextureMaxLevels;
}

bool TextureD3D9::IsDataDelivered() const { return source_ && source_->IsDataDelivered(); }

bool TextureD3D9::IsDynamic() const { return source_ && source_->GetVideoDecoder() != nullptr; }

// Works before the headers are loaded by asking the factory about the name, so GetSubstitute can
// choose without triggering a load.
int TextureD3D9::GetTextureType() const {
  if (HeadersLoaded()) return source_ ? source_->GetTextureType() : 0;
  const char* name = GetName().CStr();
  ITextureSourceFactory* factory = name && *name ? FindTextureSourceFactory(name) : nullptr;
  return factory ? factory->GetTextureType(name) : 0;
}

bool TextureD3D9::ClampU() const { return source_ && (source_->GetClamp() & 1) != 0; }
bool TextureD3D9::ClampV() const { return source_ && (source_->GetClamp() & 2) != 0; }

Color TextureD3D9::GetMaxColor() const {
  if (!HeadersLoaded()) const_cast<TextureD3D9*>(this)->LoadHeadersNow();
  return source_ ? ColorOf(source_->GetMaxColor()) : Color(1, 1, 1, 1);
}

// The average is relative to the maximum colour, hence the product: 0.5 and 0.8 give 0.4. Without
// a source the result is opaque black, whereas GetMaxColor answers white.
Color TextureD3D9::GetColor() const {
  if (!HeadersLoaded()) const_cast<TextureD3D9*>(this)->LoadHeadersNow();
  if (!source_) return Color(0, 0, 0, 1);
  const Color m = ColorOf(source_->GetMaxColor());
  const Color a = ColorOf(source_->GetAverageColor());
  return Color(m.r * a.r, m.g * a.g, m.b * a.b, m.a * a.a);
}

// Reads the whole level from the source on each call, whatever is loaded on the device, so it is
// costly. Levels finer than allowed are raised to the finest allowed one, and any failure gives
// white.
Color TextureD3D9::GetPixel(int level, float u, float v) const {
  if (!HeadersLoaded()) const_cast<TextureD3D9*>(this)->LoadHeadersNow();
  level = std::max(level, static_cast<int>(firstAllowedLevel_));
  if (!source_ || level >= levelCount_) return Color(1, 1, 1, 1);
  MipmapInfo m = mipmaps_[level];
  if (m.width <= 0 || m.height <= 0) return Color(1, 1, 1, 1);
  const int bytes = PixelFormatLevelSize(m.destinationFormat, m.width, m.height);
  // The pitch is set on a local copy, leaving the shared level table untouched.
  m.pitch = static_cast<int16_t>(PixelFormatRowBytes(m.destinationFormat, m.width));
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(bytes, MipmapDestinationSize(m))));
  if (!source_->GetMipmapData(data.data(), m, level, 0)) return Color(1, 1, 1, 1);
  // Coordinates are clamped, not wrapped: u = 1 at width 256 gives 256, which becomes 255.
  const int x = std::clamp(static_cast<int>(u * m.width), 0, m.width - 1);
  const int y = std::clamp(static_cast<int>(v * m.height), 0, m.height - 1);
  const Color t = ColorOf(GetMipmapPixel(m, data.data(), x, y));
  const Color mc = ColorOf(source_->GetMaxColor());
  return Color(mc.r * t.r, mc.g * t.g, mc.b * t.b, mc.a * t.a);
}

// The bank owns the result, and the caller gets a bare pointer. Types without a case of their own
// share slot 0.
TextureD3D9* TextureD3D9::GetSubstitute() const {
  if (!bank_) return nullptr;
  switch (GetTextureType()) {
    case 2: return bank_->DefaultTexture(5);
    case 3: return bank_->DefaultTexture(4);
    case 7: return bank_->DefaultTexture(8);
    case 9: return bank_->DefaultTexture(9);
    case 11: return bank_->DefaultTexture(10);
    case 12: return bank_->DefaultTexture(1);
    case 13: return bank_->DefaultTexture(6);
    default: return bank_->DefaultTexture(0);
  }
}

// Describes one surface holding this level and every coarser one: level 3 of 9 gives a chain of 6.
// The level must be below the count, and InitLevels must have set its destination format.
TextureSurfaceDesc TextureD3D9::DescribeLevel(int level) const {
  TextureSurfaceDesc d;
  const MipmapInfo& m = mipmaps_[level];
  d.width = m.width;
  d.height = m.height;
  d.levels = levelCount_ - level;
  d.format = DeviceFormatOf(m.destinationFormat);
  d.pool = gpu::D3DPOOL_DEFAULT;
  return d;
}

// Sums the real size of each level down to the last; a level at or past the count gives 0.
int TextureD3D9::ChainBytes(int level) const {
  int64_t sum = 0;
  for (int l = level; l < levelCount_; l++) {
    const MipmapInfo& m = mipmaps_[l];
    sum += PixelFormatLevelSize(m.destinationFormat, m.width, m.height);
  }
  return static_cast<int>(std::min<int64_t>(sum, 2147483647));
}
