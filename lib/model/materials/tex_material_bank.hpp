#pragma once

// TexMaterialBank: the one owner of shared materials, by key {name, kind}. Everything that
// needs a material asks the bank (New) and gets the live one, one revived from its cache, or a
// new one. Materials whose last reference went stay in the cache "Materials" (each counted at
// the size of one material) until the heap asks for memory, oldest first; names beginning with
// "$" and the empty name are never cached.
//
// The table: chained buckets chosen by the string hash of the name's text alone (h = h * 33 +
// byte); candidates in a bucket compare by key (interned name buffer, then kind). It starts
// with 15 buckets and grows to 2^k - 1 buckets when it would hold more than 16 a bucket. The
// table holds plain pointers: a material leaves it when it is destroyed.
//
// Thread affinity: lookups intern their keys' names, so they run where the string pool is used
// (one thread at a time: the lookup thread). A first query resolves "nextPass" through the
// bank, and a last release or the heap's free of the cache may come from any thread, so the
// cache, and every change of the table, is guarded by the bank's own lock (recursive: loading a
// material under it may ask the bank again). A release that took a count to 0 reaches the bank
// only after waiting for that lock; each material counts the rises of its count from 0 and the
// releases that arrived, and is deleted only when none is still on its way. Material loads take
// GTexMaterialLock; the bank's lock is never held while waiting for a load.
//
// A lookup that finds a material with holders takes no lock: it reads the table and adds its
// own reference only while the count is above 0 (a material at 0 is cached, on its way to the
// bank or about to be deleted, and is looked up again under the lock). Only the lookup thread
// changes the table, and it deletes materials: a material that another thread would delete
// (the last release of a "$" name, the heap's free of the cache) is only marked and set aside,
// still in the table at a count of 0, and is deleted at the lookup thread's next lookup, so
// that a lookup never meets a deleted material.

#include <atomic>
#include <cstdint>
#include <functional>

#include "core/containers/auto_array.hpp"
#include "core/memory/frame_store_list.hpp"
#include "core/memory/memory_free_on_demand.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_type.hpp"
#include "platform/os/sync.hpp"

class SerializeBinStream;

class TexMaterialBank {
public:
  static constexpr int kInitialBuckets = 15;
  static constexpr int kItemsPerBucket = 16;

  TexMaterialBank();
  ~TexMaterialBank();
  TexMaterialBank(const TexMaterialBank&) = delete;
  TexMaterialBank& operator=(const TexMaterialBank&) = delete;

  // The live or cached material of the key, else null. One taken from the cache leaves it, and
  // one whose file was not read yet asks for it again.
  Ref<TexMaterial> Find(const TexMaterialKey& key);
  // Find, else a new material of the key added to the bank.
  Ref<TexMaterial> New(const TexMaterialKey& key);
  Ref<TexMaterial> New(const char* name) { return New(TexMaterialKey(name)); }
  // A material made for the key, not entered in the bank: for another kind than the normal one,
  // a copy of the normal material changed by the kind.
  static Ref<TexMaterial> Create(const TexMaterialKey& key);
  // The material of {source's name, type}: found, or a copy of the source for that key (entered
  // in the bank when the name is not empty).
  Ref<TexMaterial> NewDerived(TexMaterial* source, TexMaterialType* type);
  // The material of one binary record whose name was read: when the bank has {name, normal}
  // already the record is read and dropped, else a material is built from it. The stream is
  // past the record either way (unless the record is refused).
  Ref<TexMaterial> NewFromBin(const char* name, SerializeBinStream& stream);
  // The material CfgTextureToMaterial assigns to the texture, or null.
  Ref<TexMaterial> TextureToMaterial(const Texture* texture);
  // ReloadIfChanged(false) on every material of the bank.
  void ReloadChanged();
  // ReloadFromText on the material {name, normal}; false when the bank lacks it.
  bool ReloadFromText(const char* name, const char* text, int length);

  // Materials in the table (live and cached, not those set aside for deletion) and in the cache
  // alone.
  int NItems() const;
  int NCached() const;
  // Frees every cached material (on the lookup thread).
  void ReleaseCache();
  // Calls back every material in the table but those set aside for deletion (the bank's lock
  // is held; do not release there).
  void ForEach(const std::function<void(TexMaterial*)>& callback);
  // The owner the heap asks for memory ("Materials").
  IMemoryFreeOnDemand* CacheOwner() { return &cacheOwner_; }

  // The last release of a material entered in the bank (TexMaterial::OnUnused): cached, or
  // deleted for "$" names and the empty name.
  void OnMaterialUnused(TexMaterial* material);
  // A material of the bank is being destroyed: it leaves the table and the cache.
  void OnMaterialDestroyed(TexMaterial* material);

private:
  struct Entry {
    uint32_t hash = 0;
    TexMaterial* material = nullptr;
  };

  class CacheOwnerImpl : public MemoryFreeOnDemandHelper {
  public:
    explicit CacheOwnerImpl(TexMaterialBank& bank) : bank_(bank) {}
    size_t FreeOneItem() override { return bank_.FreeOneCached(false); }
    float Priority() const override { return 0.1f; }
    RStringCT GetDebugName() const override { return RStringCT("Materials"); }
    size_t MemoryControlled() const override;
    size_t MemoryUsedRecently() const override;
    void NewUsagePeriod() override;

  private:
    TexMaterialBank& bank_;
  };

  // The live material of the key (the caller holds the lock); null when absent.
  TexMaterial* Lookup(const TexMaterialKey& key, uint32_t hash) const;
  // The lookup without the lock (the lookup thread only): a reference to the material of the
  // key while its count is above 0, else null.
  Ref<TexMaterial> FindHeld(const TexMaterialKey& key) const;
  // Sets aside a material for deletion by the lookup thread (the caller holds the lock; no
  // holder and no release on its way).
  void SetAside(TexMaterial* material);
  bool IsSetAside(const TexMaterial* material) const;
  // Deletes the materials set aside (the lookup thread only).
  void DeleteSetAside();
  // A reference to a material of the table, taken out of the cache when it is there (the caller
  // holds the lock); `wasCached`, when given, tells whether it was.
  Ref<TexMaterial> Revive(TexMaterial* material, bool* wasCached = nullptr);
  // A reference to a material of the table taken under the lock; every rise of its count from 0
  // is counted (see TexMaterial::NoReleaseOnItsWay).
  Ref<TexMaterial> Hold(TexMaterial* material);
  void Insert(TexMaterial* material);
  void Rebuild(int buckets);
  void SetBucketCount(int n);
  // The bucket of a hash: hash mod the bucket count.
  int BucketOf(uint32_t hash) const {
    const uint64_t low = modMagic_ * hash;
    return static_cast<int>((static_cast<unsigned __int128>(low) * nBuckets_) >> 64);
  }
  // Frees the oldest cached material; its bytes. Without `wait` a busy bank frees nothing.
  size_t FreeOneCached(bool wait);
  void UpdateFigures();

  mutable platform::CriticalSection lock_;
  AutoArray<AutoArray<Entry>> buckets_;
  uint32_t nBuckets_ = 0;  // buckets_.Size(), and its reciprocal for BucketOf
  uint64_t modMagic_ = 0;
  int nItems_ = 0;
  AutoArray<TexMaterial*> setAside_;
  std::atomic<int> nSetAside_{0};  // setAside_'s size, read by lookups without the lock
  FramedMemoryControlledList<TexMaterial> cache_;
  std::atomic<size_t> cachedBytes_{0};  // the cache's figures, read by the heap without the lock
  std::atomic<size_t> recentBytes_{0};
  CacheOwnerImpl cacheOwner_;
};

// The program's bank.
TexMaterialBank& GTexMaterialBank();
