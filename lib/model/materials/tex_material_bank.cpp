#include "model/materials/tex_material_bank.hpp"

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/string_utils.hpp"

#include <type_traits>

namespace {

uint32_t HashOf(const TexMaterialKey& key) { return key.hash; }

bool IsNeverCached(const RStringPooled& name) { return name.IsEmpty() || name.CStr()[0] == '$'; }

// A reference taking over a count the caller has added already (TryAddRef), so that a lookup
// pays one atomic for the reference it hands out. Ref is a standard-layout class whose one
// member is the pointer: the reference and that member are pointer-interconvertible.
Ref<TexMaterial> AdoptCounted(TexMaterial* material) {
  static_assert(std::is_standard_layout_v<Ref<TexMaterial>> && sizeof(Ref<TexMaterial>) == sizeof(TexMaterial*));
  Ref<TexMaterial> held;
  *reinterpret_cast<TexMaterial**>(&held) = material;
  return held;
}

}  // namespace

TexMaterialBank& GTexMaterialBank() {
  // Never destroyed: materials may be released by other statics at exit.
  static TexMaterialBank* bank = [] {
    GetPixelShaderIDNames();
    GTexMaterialTypeNormal();
    GTexMaterialTypeRoad();
    auto* b = new TexMaterialBank();
    RegisterFreeOnDemandMemory(b->CacheOwner());
    return b;
  }();
  return *bank;
}

TexMaterialBank::TexMaterialBank() : cacheOwner_(*this) {
  buckets_.Resize(kInitialBuckets);
  SetBucketCount(kInitialBuckets);
}

void TexMaterialBank::SetBucketCount(int n) {
  // h mod n as ((M * h) mod 2^64 * n) / 2^64 with M = 2^64 / n rounded up, exact for every
  // 32-bit h and n: a lookup spares the division.
  nBuckets_ = static_cast<uint32_t>(n);
  modMagic_ = ~uint64_t(0) / nBuckets_ + 1;
}

TexMaterialBank::~TexMaterialBank() {
  ReleaseCache();
  // Live materials outlive the bank only as plain objects.
  platform::ScopedCriticalSection hold(lock_);
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) buckets_[b][i].material->bank_ = nullptr;
  }
  buckets_.Clear();
}

// ---- the table ----

TexMaterial* TexMaterialBank::Lookup(const TexMaterialKey& key, uint32_t hash) const {
  const AutoArray<Entry>& bucket = buckets_[BucketOf(hash)];
  for (int i = 0; i < bucket.Size(); i++) {
    const Entry& e = bucket[i];
    if (e.hash != hash) continue;
    TexMaterial* m = e.material;
    if (!(m->key_ == key)) continue;
    // A material on its way to deletion (its last release waits for the lock, or it is set
    // aside) is not taken.
    if (m->RefCounter() == 0 && !m->IsInFrameStore() && (IsNeverCached(m->key_.name) || IsSetAside(m))) continue;
    return m;
  }
  return nullptr;
}

Ref<TexMaterial> TexMaterialBank::FindHeld(const TexMaterialKey& key) const {
  // Only this thread changes the table, and a material it meets here is not deleted meanwhile
  // (others set theirs aside): the entries and keys are read as they stand. A count of 0 is
  // never raised here, so the rises the releases are counted against stay as they are.
  const uint32_t hash = HashOf(key);
  const AutoArray<Entry>& bucket = buckets_[BucketOf(hash)];
  for (int i = 0; i < bucket.Size(); i++) {
    const Entry& e = bucket[i];
    if (e.hash != hash) continue;
    TexMaterial* m = e.material;
    if (!(m->key_ == key)) continue;
    // One at 0 may be on its way to deletion while a newer material of its key follows.
    if (m->TryAddRef()) return AdoptCounted(m);
  }
  return nullptr;
}

void TexMaterialBank::SetAside(TexMaterial* material) {
  setAside_.Add(material);
  nSetAside_.store(setAside_.Size(), std::memory_order_relaxed);
}

bool TexMaterialBank::IsSetAside(const TexMaterial* material) const {
  for (int i = 0; i < setAside_.Size(); i++) {
    if (setAside_[i] == material) return true;
  }
  return false;
}

void TexMaterialBank::DeleteSetAside() {
  platform::ScopedCriticalSection hold(lock_);
  // A deletion may release the last reference of another "$" material (a next pass), which is
  // set aside in turn.
  while (setAside_.Size() > 0) {
    const int last = setAside_.Size() - 1;
    TexMaterial* m = setAside_[last];
    setAside_.Delete(last);
    nSetAside_.store(setAside_.Size(), std::memory_order_relaxed);
    // The destructor leaves the table; it takes the (recursive) lock again.
    delete m;
  }
}

void TexMaterialBank::Insert(TexMaterial* material) {
  if (nItems_ + 1 > buckets_.Size() * kItemsPerBucket) Rebuild(buckets_.Size() * 2 + 1);
  const uint32_t hash = HashOf(material->key_);
  Entry e;
  e.hash = hash;
  e.material = material;
  buckets_[BucketOf(hash)].Add(e);
  material->bank_ = this;
  // The caller's holder is the rise from 0 this entry starts with.
  material->bankRises_ = 1;
  material->bankUnusedSeen_ = 0;
  nItems_++;
}

void TexMaterialBank::Rebuild(int buckets) {
  AutoArray<AutoArray<Entry>> rebuilt;
  rebuilt.Resize(buckets);
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) {
      const Entry& e = buckets_[b][i];
      rebuilt[static_cast<int>(e.hash % static_cast<uint32_t>(buckets))].Add(e);
    }
  }
  buckets_ = std::move(rebuilt);
  SetBucketCount(buckets);
}

void TexMaterialBank::OnMaterialDestroyed(TexMaterial* material) {
  platform::ScopedCriticalSection hold(lock_);
  if (cache_.Remove(material) > 0) UpdateFigures();
  if (material->bank_ != this) return;
  material->bank_ = nullptr;
  const uint32_t hash = HashOf(material->key_);
  AutoArray<Entry>& bucket = buckets_[BucketOf(hash)];
  for (int i = 0; i < bucket.Size(); i++) {
    if (bucket[i].material == material) {
      bucket.Delete(i);
      nItems_--;
      return;
    }
  }
}

void TexMaterialBank::OnMaterialUnused(TexMaterial* material) {
  lock_.Enter();
  material->bankUnusedSeen_++;
  // Revived by a lookup meanwhile, or already cached by an earlier release.
  if (material->RefCounter() != 0 || material->IsInFrameStore()) {
    lock_.Leave();
    return;
  }
  if (!IsNeverCached(material->key_.name)) {
    cache_.Add(material, sizeof(TexMaterial));
    UpdateFigures();
    lock_.Leave();
    return;
  }
  // Another release to 0 (after a revival) has still to come here: that one deletes it.
  if (!material->NoReleaseOnItsWay()) {
    lock_.Leave();
    return;
  }
  // Deleted by the lookup thread, which may be reading the table now.
  SetAside(material);
  lock_.Leave();
}

Ref<TexMaterial> TexMaterialBank::Hold(TexMaterial* material) {
  // The count AddRef reports tells a rise from 0 exactly, even against releases on other
  // threads; `held` keeps a count of its own, so dropping this one never reaches 0.
  if (material->AddRef() == 1) material->bankRises_++;
  Ref<TexMaterial> held(material);
  material->Release();
  return held;
}

// ---- lookups ----

Ref<TexMaterial> TexMaterialBank::Revive(TexMaterial* material, bool* wasCached) {
  // The caller holds the lock: a cached material cannot be freed meanwhile.
  const bool cached = cache_.Remove(material) > 0;
  if (cached) UpdateFigures();
  if (wasCached) *wasCached = cached;
  return Hold(material);
}

Ref<TexMaterial> TexMaterialBank::Find(const TexMaterialKey& key) {
  if (nSetAside_.load(std::memory_order_relaxed) > 0) DeleteSetAside();
  if (Ref<TexMaterial> held = FindHeld(key)) return held;
  // Not found, or at a count of 0 (cached, or on its way to the cache or to deletion).
  Ref<TexMaterial> found;
  bool wasCached = false;
  {
    platform::ScopedCriticalSection hold(lock_);
    if (TexMaterial* m = Lookup(key, HashOf(key))) found = Revive(m, &wasCached);
  }
  // One taken out of the cache whose file was never read asks for it again (its request may
  // have been dropped while nobody held it); a live one still has its request. Outside the
  // lock: the file layer may complete the request at once.
  if (found && wasCached && found->LoadState() == TexMaterial::kNotLoaded) found->RequestFile();
  return found;
}

Ref<TexMaterial> TexMaterialBank::Create(const TexMaterialKey& key) {
  if (!key.type || key.type->IsEqual(*GTexMaterialTypeNormal())) return Ref<TexMaterial>(new TexMaterial(key));
  Ref<TexMaterial> source = new TexMaterial(TexMaterialKey(key.name, GTexMaterialTypeNormal()));
  return Ref<TexMaterial>(new TexMaterial(key, *source));
}

Ref<TexMaterial> TexMaterialBank::New(const TexMaterialKey& key) {
  if (Ref<TexMaterial> found = Find(key)) return found;
  // Made without the lock: making a material may load it, and loading asks the bank again.
  Ref<TexMaterial> made = Create(key);
  platform::ScopedCriticalSection hold(lock_);
  // Another thread may have entered the same key meanwhile: the first one stays.
  if (TexMaterial* m = Lookup(key, HashOf(key))) return Revive(m);
  Insert(made);
  return made;
}

Ref<TexMaterial> TexMaterialBank::NewDerived(TexMaterial* source, TexMaterialType* type) {
  if (!source) return nullptr;
  const TexMaterialKey key(source->GetName(), type);
  if (Ref<TexMaterial> found = Find(key)) return found;
  Ref<TexMaterial> made = new TexMaterial(key, *source);
  if (key.name.IsEmpty()) return made;
  platform::ScopedCriticalSection hold(lock_);
  if (TexMaterial* m = Lookup(key, HashOf(key))) return Revive(m);
  Insert(made);
  return made;
}

Ref<TexMaterial> TexMaterialBank::NewFromBin(const char* name, SerializeBinStream& stream) {
  const TexMaterialKey key(name);
  if (Ref<TexMaterial> found = Find(key)) {
    TexMaterial skipped;
    skipped.key_ = key;
    skipped.SerializeBin(stream);
    return found;
  }
  Ref<TexMaterial> made = new TexMaterial(key, stream);
  platform::ScopedCriticalSection hold(lock_);
  if (TexMaterial* m = Lookup(key, HashOf(key))) return Revive(m);
  Insert(made);
  return made;
}

Ref<TexMaterial> TexMaterialBank::TextureToMaterial(const Texture* texture) {
  if (!texture) return nullptr;
  ParamFile& config = MainConfig();
  ParamEntryPtr materials = config.FindEntry("CfgMaterials");
  if (!materials || !materials->IsClass()) return nullptr;
  ParamEntryPtr table = config.FindEntry("CfgTextureToMaterial");
  if (!table || !table->IsClass()) return nullptr;
  const char* name = texture->GetName().CStr();
  for (int i = 0; i < table->GetEntryCount(); i++) {
    ParamEntryPtr cls = table->GetEntry(i);
    if (!cls || !cls->IsClass()) continue;
    ParamEntryPtr textures = cls->FindEntry("textures");
    if (!textures || !textures->IsArray()) continue;
    for (int k = 0; k < textures->GetSize(); k++) {
      const RStringCT text = (*textures)[k].GetValue();
      if (CompareNoCase(text.CStr(), name) != 0) continue;
      ParamEntryPtr material = cls->FindEntry("material");
      if (!material) return nullptr;
      return New(TexMaterialKey(material->GetValue().CStr()));
    }
  }
  return nullptr;
}

void TexMaterialBank::ReloadChanged() {
  AutoArray<Ref<TexMaterial>> all;
  {
    platform::ScopedCriticalSection hold(lock_);
    for (int b = 0; b < buckets_.Size(); b++) {
      for (int i = 0; i < buckets_[b].Size(); i++) {
        TexMaterial* m = buckets_[b][i].material;
        if (m->RefCounter() == 0 && !m->IsInFrameStore()) continue;  // on its way out
        // Cached ones are held where they are: releasing them finds them still in the cache, so
        // its order (oldest first) is kept.
        all.Add(Hold(m));
      }
    }
  }
  for (int i = 0; i < all.Size(); i++) all[i]->ReloadIfChanged(false);
}

bool TexMaterialBank::ReloadFromText(const char* name, const char* text, int length) {
  Ref<TexMaterial> m;
  {
    platform::ScopedCriticalSection hold(lock_);
    const TexMaterialKey key(name);
    TexMaterial* found = Lookup(key, HashOf(key));
    if (found) m = Hold(found);
  }
  if (!m) return false;
  return m->ReloadFromText(text, length);
}

// ---- the cache ----

int TexMaterialBank::NItems() const {
  platform::ScopedCriticalSection hold(lock_);
  return nItems_ - setAside_.Size();
}

int TexMaterialBank::NCached() const {
  platform::ScopedCriticalSection hold(lock_);
  return cache_.ItemCount();
}

size_t TexMaterialBank::FreeOneCached(bool wait) {
  // The heap asks under its own lock: waiting here for a thread that holds the bank's lock and
  // allocates would close a cycle, so that caller gives up instead.
  if (wait) {
    lock_.Enter();
  } else if (!lock_.TryEnter()) {
    return 0;
  }
  TexMaterial* m = cache_.First();
  if (!m) {
    lock_.Leave();
    return 0;
  }
  cache_.Remove(m);
  UpdateFigures();
  // Cached materials have no holders (the lock keeps lookups from reviving one meanwhile, and
  // those without the lock take none at 0); one held again, or one whose release after a
  // revival has still to reach the bank, only leaves the cache (that release caches it again).
  // The lookup thread deletes it, at its next lookup: the heap may ask on any thread.
  if (m->RefCounter() == 0 && m->NoReleaseOnItsWay()) SetAside(m);
  lock_.Leave();
  return sizeof(TexMaterial);
}

void TexMaterialBank::UpdateFigures() {
  cachedBytes_.store(cache_.MemoryControlled(), std::memory_order_relaxed);
  recentBytes_.store(cache_.MemoryControlledRecent(), std::memory_order_relaxed);
}

void TexMaterialBank::ReleaseCache() {
  // Deleting what was set aside releases the next passes those materials held, and a next pass
  // whose last holder that was goes into the cache again: round again until it stays empty.
  do {
    while (FreeOneCached(true) > 0) {
    }
    DeleteSetAside();
  } while (NCached() > 0);
}

void TexMaterialBank::ForEach(const std::function<void(TexMaterial*)>& callback) {
  platform::ScopedCriticalSection hold(lock_);
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) {
      TexMaterial* m = buckets_[b][i].material;
      if (!IsSetAside(m)) callback(m);
    }
  }
}

size_t TexMaterialBank::CacheOwnerImpl::MemoryControlled() const {
  return bank_.cachedBytes_.load(std::memory_order_relaxed);
}

size_t TexMaterialBank::CacheOwnerImpl::MemoryUsedRecently() const {
  return bank_.recentBytes_.load(std::memory_order_relaxed);
}

void TexMaterialBank::CacheOwnerImpl::NewUsagePeriod() {
  // A period in which the bank is busy elsewhere ages nothing.
  if (!bank_.lock_.TryEnter()) return;
  bank_.cache_.Frame();
  bank_.UpdateFigures();
  bank_.lock_.Leave();
}
