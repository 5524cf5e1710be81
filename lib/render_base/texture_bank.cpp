/*
 * Hands out shared textures by name and parks unused ones in an age cache until their name is
 * wanted again or memory is needed. A load searches the name table, takes a hit out of the cache
 * if it waits there, and otherwise makes and enters a new texture. The last release arrives at
 * TextureUnused, and SettleUnused caches the texture, or deletes it once the table has dropped it.
 * The bank's recursive lock guards table, cache and keeps. The surface source has its own lock,
 * which may be taken inside the bank's but not the other way round.
 */
#include "render_base/texture_bank.hpp"

#include <cctype>
#include <cstdint>
#include <functional>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/files/file_bank.hpp"
#include "render_base/engine.hpp"
#include "platform/os/sync.hpp"
#include "render_base/texture_names.hpp"

namespace {

// A reference taking over a count the caller has added already, so that a lookup pays one
// atomic for the reference it hands out. Ref is a standard-layout class whose one member is the
// pointer: the reference and that member are pointer-interconvertible.
Ref<Texture> AdoptCounted(Texture* texture) {
  // The write below treats the Ref as a bare pointer, so a second member or a virtual method in
  // Ref has to stop the build here.
  static_assert(std::is_standard_layout_v<Ref<Texture>> && sizeof(Ref<Texture>) == sizeof(Texture*));
  Ref<Texture> held;
  *reinterpret_cast<Texture**>(&held) = texture;
  return held;
}

// A text shorter than the prefix fails at its terminating zero, so nothing past its end is read.
// An empty prefix matches every text. The casts keep bytes above 127 from reaching tolower as
// negative values, which it does not accept.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++) {
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

// `lock` guards defaultTexture alone; surfaceLock guards both surfaceSource and surfaces.
struct GlobalTextureState {
  platform::CriticalSection lock;
  // The surface source's lock (its calls may read files and must not hold up the texture
  // lock above).
  platform::CriticalSection surfaceLock;
  const SurfaceSource* surfaceSource = nullptr;
  // The built-in source's surfaces by name.
  std::unordered_map<std::string, Ref<SurfaceInfo>> surfaces;
  Ref<Texture> defaultTexture;
};

// Never destroyed: materials may release textures while statics go.
GlobalTextureState& Globals() {
  static GlobalTextureState* state = new GlobalTextureState();
  return *state;
}

// The built-in surface source: no surface list, so every texture has the empty surface, and a
// name's surface is made with nothing read.
void LoadNoSurfaces(const ParamEntry*) {}
SurfaceInfo* NoSurfaceForTexture(const char*) { return EmptySurfaceInfo(); }
// Runs with surfaceLock held by SurfaceByName. The map's own reference keeps the surface alive
// behind the plain pointer returned, until ClearTextureBank empties the map.
SurfaceInfo* NamedSurface(const char* name) {
  Ref<SurfaceInfo>& slot = Globals().surfaces[name];
  if (!slot) slot = new SurfaceInfo(name);
  return slot;
}
constexpr SurfaceSource kBuiltInSurfaces{&LoadNoSurfaces, &NoSurfaceForTexture, &NamedSurface};

// The caller holds surfaceLock, for the read of the pointer and for the call it then makes through
// the source.
const SurfaceSource& InstalledSurfaces() {
  const SurfaceSource* source = Globals().surfaceSource;
  return source ? *source : kBuiltInSurfaces;
}

}  // namespace

// Only the pointer is stored, so the source must stay alive while installed. Textures named
// earlier keep their surfaces until LoadSurfaceInfo asks the new source for them.
const SurfaceSource* SetSurfaceSource(const SurfaceSource* source) {
  GlobalTextureState& s = Globals();
  platform::ScopedCriticalSection hold(s.surfaceLock);
  const SurfaceSource* previous = s.surfaceSource;
  s.surfaceSource = source;
  return previous;
}

SurfaceInfo* SurfaceForTextureName(const char* textureName) {
  if (!textureName || !*textureName) return EmptySurfaceInfo();
  platform::ScopedCriticalSection hold(Globals().surfaceLock);
  // A source that answers null still yields the empty surface, which keeps the result usable
  // without a check.
  SurfaceInfo* surface = InstalledSurfaces().findForTexture(textureName);
  return surface ? surface : EmptySurfaceInfo();
}

SurfaceInfo* SurfaceByName(const char* name) {
  if (!name || !*name) return nullptr;
  platform::ScopedCriticalSection hold(Globals().surfaceLock);
  return InstalledSurfaces().getByName(name);
}

void TextBankLock::Yield() { std::this_thread::yield(); }

bool EngineCommandBufferActive() { return TheEngine != nullptr && TheEngine->IsCommandBufferActive(); }

// ---- TextureNameTable

size_t TextureNameTable::IndexOf(const char* name, size_t length, size_t hash) const {
  // With no slots the mask would wrap to SIZE_MAX and the first probe would read outside the
  // array.
  if (slots_.empty()) return SIZE_MAX;
  // The slot count is a power of two (Grow starts at 64 and doubles), so the mask acts as a
  // modulo: with 64 slots, hash 130 starts at slot 2.
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    // Null text marks a slot unused since the last Grow, which ends the chain. The loop has no
    // other exit for a missing name, so it relies on Insert leaving such slots.
    if (!slot.text) return SIZE_MAX;
    // The texture test comes first because a removed entry's text may belong to a texture already
    // deleted and must not be read.
    if (slot.texture && slot.hash == hash && slot.length == length && std::memcmp(slot.text, name, length) == 0) {
      return i;
    }
  }
}

Texture* TextureNameTable::Find(const char* name) const {
  const std::string_view text(name);
  const size_t i = IndexOf(name, text.size(), std::hash<std::string_view>()(text));
  return i == SIZE_MAX ? nullptr : slots_[i].texture;
}

Texture* TextureNameTable::Insert(Texture* texture) {
  const char* name = texture->GetName().CStr();
  const std::string_view text(name);
  const size_t hash = std::hash<std::string_view>()(text);
  const size_t found = IndexOf(name, text.size(), hash);
  if (found != SIZE_MAX) {
    Texture* replaced = slots_[found].texture;
    // The key must move to the new texture's own name, since the replaced texture may die first
    // and take its text along. Hash and length are equal already.
    slots_[found].text = name;
    slots_[found].texture = texture;
    return replaced;
  }
  // At most three quarters used, so that every probe meets a free slot.
  if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
  // Taken after the possible Grow, which changes the size. With 64 slots the 48th used entry still
  // fits (192 > 192 is false) and the 49th grows the table (196 > 192); an empty table grows on
  // its first entry.
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].texture) i = (i + 1) & mask;
  // The loop also stops at a removed entry, which is reusable because IndexOf found the name
  // nowhere in the chain. Such an entry is counted in used_ already.
  if (!slots_[i].text) used_++;
  slots_[i] = Slot{hash, name, text.size(), texture};
  return nullptr;
}

void TextureNameTable::Erase(Texture* texture) {
  const char* name = texture->GetName().CStr();
  const std::string_view text(name);
  const size_t i = IndexOf(name, text.size(), std::hash<std::string_view>()(text));
  // Only the texture is cleared: the text stays so that probes pass on to later entries, and used_
  // keeps counting the slot. The pointer comparison protects a newer texture entered under the
  // same name.
  if (i != SIZE_MAX && slots_[i].texture == texture) slots_[i].texture = nullptr;
}

void TextureNameTable::Clear() {
  slots_.clear();
  used_ = 0;
}

// Rebuilds the table without its removed entries, sized by the live ones to be at most half full.
// With 48 live, 98 > 64 gives 128 slots; with 20 live, 42 fits and the size is 64, even if the
// table was larger before.
void TextureNameTable::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  size_t live = 0;
  for (const Slot& slot : old) live += slot.texture != nullptr;
  size_t size = 64;
  while ((live + 1) * 2 > size) size *= 2;
  slots_.resize(size);
  used_ = 0;
  const size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (!slot.texture) continue;
    // The stored hash is enough to place an entry, so no name is read. Names are not compared
    // either, as live entries are already distinct.
    size_t i = slot.hash & mask;
    while (slots_[i].text) i = (i + 1) & mask;
    slots_[i] = slot;
    used_++;
  }
}

// ---- AbstractTextBank

AbstractTextBank::AbstractTextBank() {
  cache_.SetFrame(FreeOnDemandFrameID());
  RegisterFreeOnDemandMemory(this);
}

AbstractTextBank::~AbstractTextBank() {
  // The used list goes first because it holds references: textures it alone kept then fall into
  // the cache, where ClearCache deletes them.
  ReleaseUsedList();
  ScopedTextBankLock hold(lock_);
  ClearCache();
  animations_.Clear();
  // Frames the animations held may have entered the cache.
  ClearCache();
  // Textures still referenced outlive the bank, so their link to it is cut and their last release
  // cannot reach a destroyed object.
  names_.ForEach([](Texture* texture) {
    texture->inNameTable_ = false;
    texture->bank_ = nullptr;
  });
  names_.Clear();
}

size_t AbstractTextBank::FreeOneCachedTexture() {
  ScopedTextBankLock hold(lock_);
  Texture* oldest = cache_.Oldest();
  if (!oldest) return 0;
  // The texture leaves the cache before DeleteCached, which may destroy it, so the byte count is
  // taken here.
  const size_t bytes = cache_.Remove(oldest);
  DeleteCached(oldest);
  return bytes;
}

size_t AbstractTextBank::CacheMemory() const {
  ScopedTextBankLock hold(lock_);
  return cache_.MemoryControlled();
}

size_t AbstractTextBank::CacheMemoryRecent() const {
  ScopedTextBankLock hold(lock_);
  return cache_.MemoryControlledRecent();
}

void AbstractTextBank::CacheFrame() {
  ScopedTextBankLock hold(lock_);
  cache_.AgeStep();
}

int AbstractTextBank::CachedCount() const {
  ScopedTextBankLock hold(lock_);
  return cache_.ItemCount();
}

bool AbstractTextBank::ReleaseByName(const char* name) {
  DropCached(name);
  ScopedTextBankLock hold(lock_);
  const Texture* known = names_.Find(name ? name : "");
  // A texture can be known with a count of 0 and not be cached, for example while it is locked;
  // that does not count as live.
  return !known || known->RefCounter() == 0;
}

void AbstractTextBank::LoadSurfaceInfo() {
  ParamEntryPtr surfaces = MainConfig().FindEntry("CfgSurfaces");
  {
    // This lock ends before the bank's is taken. The loop below takes surfaceLock inside the
    // bank's lock, so holding them here in the opposite order could deadlock two threads.
    platform::ScopedCriticalSection hold(Globals().surfaceLock);
    InstalledSurfaces().load(surfaces.GetPointer());
  }
  ScopedTextBankLock hold(lock_);
  names_.ForEach([](Texture* texture) { texture->surface_ = SurfaceForTextureName(texture->GetName().CStr()); });
}

void AbstractTextBank::LoadHeadersOf(Texture* texture) {
  if (texture) texture->LoadHeaders();
}

Ref<Texture> AbstractTextBank::FindKnown(const char* name) {
  Texture* texture = names_.Find(name);
  if (!texture) return nullptr;
  if (texture->IsInFrameStore()) cache_.Remove(texture);
  // A rise from 0 to 1 starts a new use, counted in rises_ and matched later by falls_ in
  // TextureUnused. SettleUnused compares the two to recognise a release that arrives late.
  if (texture->AddRef() == 1) texture->rises_++;
  return AdoptCounted(texture);
}

// Needs the bank's lock and a texture already named, since the table keys on that name. rises_
// starts at 1 for the reference the maker returned, which never passed through FindKnown.
void AbstractTextBank::AddKnown(Texture* texture) {
  texture->bank_ = this;
  texture->inNameTable_ = true;
  texture->rises_ = 1;
  texture->falls_ = 0;
  // A texture of the same name that is still known (its bank made a second one) stays as it
  // is; the newer one is the one found.
  if (Texture* replaced = names_.Insert(texture)) replaced->inNameTable_ = false;
}

void AbstractTextBank::ApplyKeep(Texture* texture) {
  // The check for an empty map spares the usual load from building a string key.
  if (!keeps_.empty() && keeps_.count(texture->GetName().CStr()) != 0) texture->SetKeptUnloaded(true);
}

Ref<Texture> AbstractTextBank::TakeCached(const char* name) {
  if (!name) return nullptr;
  ScopedTextBankLock hold(lock_);
  const Texture* known = names_.Find(name);
  // A live texture gives null here, unlike in FindKnown, which returns live ones too.
  if (!known || !known->IsInFrameStore()) return nullptr;
  return FindKnown(name);
}

bool AbstractTextBank::DropCached(const char* name) {
  if (!name) return false;
  ScopedTextBankLock hold(lock_);
  Texture* texture = names_.Find(name);
  if (!texture || !texture->IsInFrameStore()) return false;
  cache_.Remove(texture);
  DeleteCached(texture);
  return true;
}

void AbstractTextBank::FlushCached(QFBank* bank) {
  ScopedTextBankLock hold(lock_);
  // Candidates are gathered first, because removing a texture during the walk would break the step
  // to the next one.
  AutoArray<Texture*> doomed;
  for (Texture* t = cache_.Oldest(); t; t = cache_.Next(t)) {
    if (bank) {
      const char* name = t->GetName().CStr();
      const char* prefix = bank->GetPrefix().CStr();
      // The bank is asked for the name without its prefix: with prefix "data\", the texture
      // "data\wall.paa" is looked up as "wall.paa".
      if (!StartsWithNoCase(name, prefix) || !bank->FileExists(name + std::strlen(prefix))) continue;
    }
    doomed.Add(t);
  }
  for (int i = 0; i < doomed.Size(); i++) {
    cache_.Remove(doomed[i]);
    DeleteCached(doomed[i]);
  }
}

void AbstractTextBank::ClearCache() {
  ScopedTextBankLock hold(lock_);
  // Starts again from the oldest each time, since deleting a texture may release others into the
  // cache.
  while (Texture* oldest = cache_.Oldest()) {
    cache_.Remove(oldest);
    DeleteCached(oldest);
  }
  for (int i = 0; i < animations_.Size(); i++) {
    AnimatedTexture* animation = animations_[i];
    // A count of 1 is the list's own reference. For the frames below, 1 is likewise the
    // animation's own.
    if (!animation || animation->RefCounter() != 1) continue;
    bool framesFree = true;
    for (int f = 0; f < animation->Size() && framesFree; f++) {
      if (animation->Get(f) && animation->Get(f)->RefCounter() != 1) framesFree = false;
    }
    // The slot is emptied but stays in the list, so other indices hold and readers must expect
    // null. Freed frames may enter the cache after the loop above has emptied it.
    if (framesFree) animations_[i].Free();
  }
}

void AbstractTextBank::ReleaseUsedList() {
  // Done before taking the bank's lock, which the used list does not need; a last release among
  // these takes it by itself.
  usedList_.ReleaseAll();
  ScopedTextBankLock hold(lock_);
  animations_.Clear();
}

void AbstractTextBank::SetMipBias(float bias) {
  mipBias_ = bias;
  // One mip level has a quarter of the texels of the next finer one: bias 1 gives 0.25, bias -1
  // gives 4, bias 0 gives 1.
  areaFactor_ = std::pow(4.0f, -bias);
}

void AbstractTextBank::ForgetAll(bool detach) {
  ScopedTextBankLock hold(lock_);
  // Animations go before the cache is cleared, so that frames they alone held are deleted with it.
  animations_.Clear();
  ClearCache();
  names_.ForEach([detach](Texture* texture) {
    // With this flag off, SettleUnused deletes the texture at its last release and does not cache
    // it.
    texture->inNameTable_ = false;
    if (detach) texture->bank_ = nullptr;
  });
  names_.Clear();
}

void AbstractTextBank::KeepTextureUnloaded(const char* name) {
  if (!name || !*name) return;
  ScopedTextBankLock hold(lock_);
  // Counted by name even when no such texture exists yet; ApplyKeep then marks it when Load makes
  // it.
  keeps_[name]++;
  if (Texture* known = names_.Find(name)) known->SetKeptUnloaded(true);
}

void AbstractTextBank::ReloadTexture(const char* name) {
  if (!name || !*name) return;
  // Declared outside the block so that the reference outlasts the lock and holds the texture
  // through the reload.
  Ref<Texture> texture;
  {
    ScopedTextBankLock hold(lock_);
    const auto kept = keeps_.find(name);
    if (kept == keeps_.end()) return;
    // After two keeps the first call lowers the count to 1 and stops here; the second reaches 0
    // and reloads. A call without a keep has already returned.
    if (--kept->second > 0) return;
    keeps_.erase(kept);
    if (!names_.Find(name)) return;
    texture = FindKnown(name);
    texture->SetKeptUnloaded(false);
  }
  // Outside the bank's lock: a data source may take its own.
  texture->ReloadIfModified();
}

// A texture whose last release came while it was locked was left out of the cache, so ending the
// lock has to settle it now.
void AbstractTextBank::ItemUnlocked(Texture* texture) { SettleUnused(texture); }

void AbstractTextBank::LockTexture(Texture* texture) {
  ScopedTextBankLock hold(lock_);
  cache_.LockItem(texture);
}

void AbstractTextBank::UnlockTexture(Texture* texture) {
  ScopedTextBankLock hold(lock_);
  cache_.UnlockItem(texture);
}

void AbstractTextBank::TextureUnused(Texture* texture) {
  ScopedTextBankLock hold(lock_);
  // Counted even when the texture is in use again, because SettleUnused needs each fall to match
  // its rise.
  texture->falls_++;
  SettleUnused(texture);
}

// Acts only on the release that ends the latest use. Say a last release waits for the lock while
// FindKnown hands the texture out again (rises_ 2) and that use ends too. The first call to arrive
// sees count 0 but falls_ 1 and returns; the second makes falls_ 2 and settles it. Without the
// comparison the first could delete a texture the second still refers to.
void AbstractTextBank::SettleUnused(Texture* texture) {
  // Handed out again meanwhile, or a release of an earlier use still on its way.
  if (texture->RefCounter() != 0 || texture->falls_ < texture->rises_) return;
  if (!texture->inNameTable_) {
    delete texture;
    return;
  }
  // A locked texture waits for ItemUnlocked, and one already cached must not be inserted twice.
  if (texture->lockCount_ > 0 || texture->IsInFrameStore()) return;
  cache_.Insert(texture, static_cast<size_t>(texture->GetCacheSize()));
}

void AbstractTextBank::DeleteCached(Texture* texture) {
  // One taken back through a plain pointer stays: its release brings it back here.
  if (texture->RefCounter() != 0 || texture->falls_ < texture->rises_) return;
  delete texture;
}

void AbstractTextBank::Forget(Texture* texture) {
  ScopedTextBankLock hold(lock_);
  if (texture->IsInFrameStore()) cache_.Remove(texture);
  // A texture replaced by a newer one of its name has this flag off and leaves the table alone.
  if (texture->inNameTable_) {
    names_.Erase(texture);
    texture->inNameTable_ = false;
  }
}

// ---- PlainTextBank

PlainTextBank::~PlainTextBank() = default;

// The texture has an empty name and is not entered in the name table, so Load never finds it.
Ref<Texture> PlainTextBank::CreateTexture(ITextureSource*) {
  // No device: the texture has no data to take from the source.
  return Ref<Texture>(new Texture(""));
}

Ref<Texture> PlainTextBank::MakeTexture(const char* name) { return Ref<Texture>(new Texture(name)); }

Ref<Texture> PlainTextBank::Load(const char* name) {
  if (!name || !*name) return nullptr;
  // Held from the lookup to AddKnown, so two threads loading one name get the same texture. The
  // maker therefore runs under the lock and holds up other threads' lookups.
  ScopedTextBankLock hold(Lock());
  if (Ref<Texture> known = FindKnown(name)) return known;
  const TextureMaker maker = maker_.load(std::memory_order_acquire);
  Ref<Texture> made = maker ? maker(name) : MakeTexture(name);
  // The failure is not remembered: the next Load of the name asks the maker again.
  if (!made) return nullptr;
  // The name must be set before AddKnown and ApplyKeep, which both look it up through GetName.
  made->InitName(name);
  AddKnown(made);
  ApplyKeep(made);
  return made;
}

// The wanted levels and the priority are ignored, as these textures have all their data at once.
MipInfo PlainTextBank::UseMipmap(Texture* texture, int, int, int) { return GetLoadedMipmap(texture); }

MipInfo PlainTextBank::GetLoadedMipmap(Texture* texture) {
  if (!texture) return MipInfo{nullptr, 0};
  // With nothing loaded the level equals the level count, one past the last index: a texture of 9
  // levels gives 9.
  if (!texture->HasLoadedMipmap()) return MipInfo{nullptr, texture->MipmapCount()};
  return MipInfo{texture, texture->FinestAllowedLevel()};
}

void PlainTextBank::ListTextures(AutoArray<Ref<Texture>>& out) {
  ScopedTextBankLock hold(Lock());
  ForEachKnown([&](Texture* texture) {
    // Cached textures have a count of 0, are refused by TryAddRef and stay in the cache. An
    // accepted one was in use already, so rises_ needs no change, and AdoptCounted takes over the
    // reference just added.
    if (texture->TryAddRef()) out.Add(AdoptCounted(texture));
  });
}

TextureMaker PlainTextBank::SetMaker(TextureMaker maker) { return maker_.exchange(maker, std::memory_order_acq_rel); }

// ---- The current bank and the free functions

PlainTextBank* DefaultTextBank() {
  // Never destroyed: textures may be released while statics go.
  static PlainTextBank* bank = new PlainTextBank();
  return bank;
}

AbstractTextBank* CurrentTextBank() {
  if (TheEngine) {
    if (AbstractTextBank* bank = TheEngine->TextBank()) return bank;
  }
  return DefaultTextBank();
}

Ref<Texture> LoadTextureByName(const char* name) {
  if (!name || !*name) return nullptr;
  // An installed engine without a bank (a device engine before it makes its bank or after it
  // released it) has nowhere to keep the texture: no texture, as the callers expect of a name
  // that does not load.
  if (TheEngine && !TheEngine->TextBank()) return nullptr;
  AbstractTextBank* bank = CurrentTextBank();
  if (AnimatedFrameIndex(name) < 0) return bank->Load(name);
  AnimatedTexture* animation = bank->FindOrCreateAnimation(name);
  return animation ? animation->Get(0) : nullptr;
}

Ref<Texture> LoadTextureUI(const char* name) {
  Ref<Texture> texture = LoadTextureByName(name);
  // The texture is shared by name, so the usage level applies to everyone else holding it too.
  if (texture) texture->SetUsageType(TextureUsageUI);
  return texture;
}

AnimatedTexture* FindOrCreateAnimationByName(const char* name) { return CurrentTextBank()->FindOrCreateAnimation(name); }

Ref<Texture> CreateTextureFromSource(ITextureSource* source) { return CurrentTextBank()->CreateTexture(source); }

Ref<SurfaceInfo> GetSurfaceInfoByName(const char* name) { return CurrentTextBank()->GetSurfaceInfo(name); }

// Reaches the default bank even while an engine offers its own, whose textures are then
// unaffected.
TextureMaker SetTextureMaker(TextureMaker maker) { return DefaultTextBank()->SetMaker(maker); }

void ClearTextureBank() {
  CurrentTextBank()->ForgetAll();
  GlobalTextureState& s = Globals();
  platform::ScopedCriticalSection hold(s.surfaceLock);
  // Surfaces that textures or materials still reference survive; a later request for the name
  // makes a new one. An installed source's own surfaces are not touched.
  s.surfaces.clear();
}

void KeepTextureUnloaded(const char* name) { CurrentTextBank()->KeepTextureUnloaded(name); }
void ReloadTexture(const char* name) { CurrentTextBank()->ReloadTexture(name); }

Texture* GetDefaultTexture() {
  GlobalTextureState& s = Globals();
  platform::ScopedCriticalSection hold(s.lock);
  return s.defaultTexture;
}

void SetDefaultTexture(Texture* texture) {
  // Declared before the lock so that it is destroyed after the lock ends: a last release of the
  // old texture then runs outside it.
  Ref<Texture> previous;
  GlobalTextureState& s = Globals();
  platform::ScopedCriticalSection hold(s.lock);
  previous = s.defaultTexture;
  s.defaultTexture = texture;
}
