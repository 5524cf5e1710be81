/*
 * Finds or builds models by file name and option flags, and keeps idle ones in memory until the
 * heap wants it back. A request folds and hashes the name and searches the buckets; on a miss, New
 * builds the model and enters it in the table. The table holds only soft links, so an unreferenced
 * model waits in shapes_ to be reused or deleted. Use counts move level geometry in and out of
 * geometries_, and the FreeOne methods empty the three lists item by item. An Entry pointer holds
 * good only until the table next changes.
 */
#include "model/shape_bank.hpp"

#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/io/qi_stream.hpp"
#include "render_base/engine.hpp"

namespace {

ShapeBank* GBank = nullptr;

// Lock and release both ask this first, so the answer must stay the same between the two calls of
// a pair; otherwise the count ends up unbalanced.
bool UseCountsIgnored(const Shape* level) {
  return EngineKeepsNoGeometry() || !level->IsManaged();
}

// The name folded to lower case into buffer, and its bucket hash; false for a name that does
// not fit (the caller folds it the slow way).
bool FoldName(const char* name, char* buffer, int size, uint32_t& hash) {
  uint32_t h = 0;
  int i = 0;
  for (; name[i]; i++) {
    // One byte is kept for the terminator. On this exit the buffer is unterminated and the hash
    // unset, so Lookup has to fill in both.
    if (i == size - 1) return false;
    const char c = name[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    buffer[i] = lower;
    h = h * 33 + static_cast<unsigned char>(lower);
  }
  buffer[i] = 0;
  hash = h;
  return true;
}

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

ShapeBank::ShapeBank()
    : geomOwner_(*this, "Geometries", 0.3f),
      levelOwner_(*this, "ShapeLevels", 0.4f),
      shapeOwner_(*this, "LODShapes", 0.06f) {
  // The latest bank constructed becomes the instance, which is why the destructor clears the
  // pointer only if it still names this bank.
  GBank = this;
  RegisterFreeOnDemandMemory(&geomOwner_);
  RegisterFreeOnDemandMemory(&levelOwner_);
  RegisterFreeOnDemandMemory(&shapeOwner_);
}

ShapeBank::~ShapeBank() {
  // Must come before the buckets are cleared: deleting a cached model takes its entry out of the
  // table.
  ReleaseAll();
  // What is still listed is held elsewhere and outlives the bank: it only leaves the lists.
  while (Shape* level = geometries_.First()) geometries_.Remove(level);
  while (ShapeRefManaged* ref = levels_.First()) levels_.Remove(ref);
  while (LODShape* shape = shapes_.First()) shapes_.Remove(shape);
  buckets_.Clear();
  if (GBank == this) GBank = nullptr;
}

ShapeBank& ShapeBank::Global() {
  static ShapeBank bank;
  return bank;
}

namespace {
// The program's bank exists from start-up (after the heap, which starts first), with its caches
// registered before anything asks for memory; it goes at exit, after the shut-down order has
// emptied its caches.
[[maybe_unused]] const bool gBankInstalled = (ShapeBank::Global(), true);
}  // namespace

ShapeBank* ShapeBank::Instance() {
  return GBank;
}

// Does no folding itself, and must agree with FoldName byte for byte, or long and short names
// would land in different buckets. For "ab": 97 * 33 + 98 = 3299, and 3299 % 15 gives bucket 14.
uint32_t ShapeBank::HashName(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) h = h * 33 + *p;
  return h;
}

// ---------------------------------------------------------------------------------------------
// The table

const ShapeBank::Entry* ShapeBank::FindEntry(const RStringData* name, uint32_t hash, int flags) const {
  // No buckets exist before the first Insert, although nBuckets_ already reads 15. Names are
  // pooled, so comparing buffer pointers stands in for comparing text.
  if (buckets_.Size() == 0 || !name) return nullptr;
  const Bucket& bucket = buckets_[hash % static_cast<uint32_t>(nBuckets_)];
  for (int i = 0; i < bucket.Size(); i++) {
    const Entry& e = bucket[i];
    if (e.name.GetData() != name || e.flags != flags) continue;
    if (e.shape.IsNull()) {
      LogMessage("%s", "Null shape in the hash table");
      continue;
    }
    return &e;
  }
  return nullptr;
}

const ShapeBank::Entry* ShapeBank::FindFoldedEntry(const char* folded, uint32_t hash, int flags) const {
  // The entries keep their names' hashes: the text is compared only where the full hash and
  // the flags match, which spares the lookup of the name in the string pool.
  if (buckets_.Size() == 0) return nullptr;
  const Bucket& bucket = buckets_[hash % static_cast<uint32_t>(nBuckets_)];
  for (int i = 0; i < bucket.Size(); i++) {
    const Entry& e = bucket[i];
    if (e.hash != hash || e.flags != flags || std::strcmp(e.name.CStr(), folded) != 0) continue;
    if (e.shape.IsNull()) {
      LogMessage("%s", "Null shape in the hash table");
      continue;
    }
    return &e;
  }
  return nullptr;
}

void ShapeBank::Insert(const RStringPooled& name, uint32_t hash, int flags, LODShapeWithShadow* shape) {
  if (buckets_.Size() > 0) {
    Bucket& bucket = buckets_[hash % static_cast<uint32_t>(nBuckets_)];
    for (int i = 0; i < bucket.Size(); i++) {
      // A key whose model has died is skipped by lookups but still sits here. Relinking that entry
      // avoids a duplicate key and leaves nItems_ unchanged.
      if (bucket[i].name == name && bucket[i].flags == flags) {
        bucket[i].shape = shape;
        return;
      }
    }
  }
  // The loop tests 16 * (2i - 1), the capacity of the new table. The 241st entry exceeds 15 * 16 =
  // 240, so i = 16 and the table gets 31 buckets, room for 496.
  if (nItems_ + 1 > kItemsPerBucket * nBuckets_) {
    int i = nBuckets_ + 1;
    while (32 * i - 16 < nItems_ + 1) i *= 2;
    Rebuild(2 * i - 1);
  } else if (buckets_.Size() == 0) {
    Rebuild(nBuckets_);
  }
  Bucket& bucket = buckets_[hash % static_cast<uint32_t>(nBuckets_)];
  if (bucket.Size() == bucket.MaxSize()) bucket.Realloc(NextPowerOfTwo(bucket.Size() + 1));
  Entry& e = bucket.Append();
  e.name = name;
  e.flags = flags;
  e.hash = hash;
  e.shape = shape;
  nItems_++;
}

// Places entries by their stored hashes, so no name is read again. buckets_ and nBuckets_ must
// change together, since every lookup takes its modulus from nBuckets_.
void ShapeBank::Rebuild(int buckets) {
  AutoArray<Bucket> fresh;
  fresh.Resize(buckets);
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) {
      const Entry& e = buckets_[b][i];
      fresh[e.hash % static_cast<uint32_t>(buckets)].Add(e);
    }
  }
  buckets_ = std::move(fresh);
  nBuckets_ = buckets;
}

const ShapeBank::Entry* ShapeBank::Lookup(const char* name, int flags, char* folded, int size, uint32_t& hash) const {
  if (!name) name = "";
  if (!FoldName(name, folded, size, hash)) {
    const RStringPooled lower = RStringPooled::FromLowerCase(name);
    hash = HashName(lower.CStr());
    // An empty buffer tells New to fold the name through the string pool. An empty name looks the
    // same and takes that path too, with the same result.
    folded[0] = 0;
    return FindEntry(lower.GetData(), hash, flags);
  }
  return FindFoldedEntry(folded, hash, flags);
}

Ref<LODShapeWithShadow> ShapeBank::New(const char* name, int flags) {
  char folded[kFoldBuffer];
  uint32_t hash = 0;
  if (const Entry* e = Lookup(name, flags, folded, kFoldBuffer, hash)) {
    LODShapeWithShadow* shape = e->shape.GetLink();
    // Done for a model in use as well as a cached one; once referenced, it must not remain a
    // candidate for deletion.
    shapes_.Remove(shape);
    return Ref<LODShapeWithShadow>(shape);
  }
  const RStringPooled lower = folded[0] ? RStringPooled(folded) : RStringPooled::FromLowerCase(name ? name : "");
  Ref<LODShapeWithShadow> shape = new LODShapeWithShadow(lower.CStr(), flags);
  shape->SetOptionFlags(flags);
  if (!(flags & kShadow)) shape->SetBankFlag();
  if (flags & kNoModelKind) shape->SetModelKind(0);
  Insert(lower, hash, flags, shape);
  // Locking and releasing takes an unused level's count from 0 to 1 and back, which enters its
  // geometry in geometries_. Without this, a level nobody ever locks could not be freed on demand.
  for (int i = 0; i < shape->NLevels(); i++) {
    Shape* level = shape->GetLevelLocked(i);
    if (level && level->IsManaged()) {
      LockShapeLevel(level);
      ReleaseShapeLevel(level);
    }
  }
  return shape;
}

// Defined here because the header only forward-declares QIFStreamB, and destroying the unique_ptr
// needs the complete type.
ShapeBank::Preload::Preload() = default;
ShapeBank::Preload::Preload(Preload&&) noexcept = default;
ShapeBank::Preload& ShapeBank::Preload::operator=(Preload&&) noexcept = default;
ShapeBank::Preload::~Preload() = default;

bool ShapeBank::NewPreloaded(const char* name, int flags, Ref<LODShapeWithShadow>& out, int priority) {
  // Find leaves a cached model listed in shapes_; FreeOneShape later sees its reference count and
  // only unlists it.
  if (LODShapeWithShadow* held = Find(name, flags)) {
    out = held;
    return true;
  }
  if (!LODShape::Preload(priority, name)) return false;
  out = New(name, flags);
  return true;
}

bool LODShape::Preload(int priority, const char* name) { return ShapeBank::Global().PreloadFile(name, priority); }

bool ShapeBank::PreloadFile(const char* name, int priority) {
  RStringCT lower(name ? name : "");
  lower.Lower();
  size_t i = 0;
  while (i < preloads_.size() && strcmp(preloads_[i].name.CStr(), lower.CStr()) != 0) i++;
  if (i == preloads_.size()) {
    Preload p;
    p.name = lower;
    p.stream = std::make_unique<QIFStreamB>();
    p.stream->OpenBankOrFile(name ? name : "");
    preloads_.push_back(std::move(p));
  }
  // Bound only after the push_back, which may move the vector's elements. Each erase below
  // destroys this stream, so the function returns straight afterwards.
  QIFStreamB& stream = *preloads_[i].stream;
  if (stream.fail()) {
    // Ready as far as the preload goes: loading the model reports the missing file again.
    LogMessage("LODShape::Preload: shape '%s' not found", name ? name : "");
    preloads_.erase(preloads_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  FileRequestArgs args;
  args.priority = priority;
  const int64_t size = stream.GetDataSize();
  const bool ready = size <= 0 || stream.PreloadBuffer(args, 0, static_cast<uint32_t>(size));
  if (!ready) return false;
  preloads_.erase(preloads_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

// The pointer carries no reference: a cached model may be deleted at the next release of memory
// unless the caller takes a Ref.
LODShapeWithShadow* ShapeBank::Find(const char* name, int flags) const {
  char folded[kFoldBuffer];
  uint32_t hash = 0;
  const Entry* e = Lookup(name, flags, folded, kFoldBuffer, hash);
  return e ? e->shape.GetLink() : nullptr;
}

// The callback must not add or destroy models, as that shifts entries under the running indices.
void ShapeBank::ForEachShape(const std::function<void(LODShapeWithShadow*)>& callback) const {
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) {
      if (LODShapeWithShadow* shape = buckets_[b][i].shape.GetLink()) callback(shape);
    }
  }
}

void ShapeBank::Refresh(ResetEntryFunction resetEntry) {
  // Only ever shrinks. With 300 models n is 19, m is 19 or 20, and the next power of two less one
  // gives 31 buckets; a table of 63 is rebuilt, one of 31 stays.
  const int n = nItems_ / kItemsPerBucket + 1;
  const int m = RoundFloatToInt(static_cast<float>(n) + 0.5f);
  int target = NextPowerOfTwo(m) - 1;
  if (target < kInitialBuckets) target = kInitialBuckets;
  if (target < nBuckets_) Rebuild(target);
  if (!resetEntry) {
    ForEachShape([](LODShapeWithShadow* shape) { shape->ResetVertexBufferKind(); });
    return;
  }
  for (int b = 0; b < buckets_.Size(); b++) {
    for (int i = 0; i < buckets_[b].Size(); i++) {
      if (resetEntry(buckets_[b][i].shape.GetLink())) return;
    }
  }
}

void ShapeBank::CacheShape(LODShapeWithShadow* shape) {
  shapes_.Add(shape, static_cast<size_t>(shape->GetMemoryUsed()));
}

// Matches by pointer over the whole table, so it must run while the soft links still resolve.
// Walking backwards keeps a deletion from skipping an entry.
void ShapeBank::OnShapeDestroyed(LODShapeWithShadow* shape) {
  shapes_.Remove(shape);
  for (int b = 0; b < buckets_.Size(); b++) {
    Bucket& bucket = buckets_[b];
    for (int i = bucket.Size() - 1; i >= 0; i--) {
      if (bucket[i].shape.GetLink() == shape) {
        bucket.Delete(i);
        nItems_--;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Levels

bool ShapeBank::LockShapeLevel(Shape* level) {
  if (UseCountsIgnored(level)) return false;
  // Only the first holder changes the list: two locks return true then false, and the two releases
  // false then true.
  if (level->useCount_++ != 0) return false;
  geometries_.Remove(level);
  return true;
}

bool ShapeBank::ReleaseShapeLevel(Shape* level) {
  // A release without a matching lock is ignored, so the count never drops below 0.
  if (UseCountsIgnored(level) || level->useCount_ <= 0) return false;
  if (--level->useCount_ != 0) return false;
  level->LockGeometry();
  geometries_.Add(level, level->GeometryMemory());
  level->UnlockGeometry();
  return true;
}

// Does not look at the use count; the caller must know that the level is idle.
void ShapeBank::RemoveLevelGeometry(Shape* level) {
  level->ReleaseVertexBuffer();
  if (level->GetLoadSource()) level->DropGeometry();
  geometries_.Remove(level);
}

void ShapeBank::ForgetLevel(Shape* level) {
  geometries_.Remove(level);
}

void ShapeBank::ForgetLevelRef(ShapeRefManaged* ref) {
  levels_.Remove(ref);
}

// A reference neither listed nor unloaded is already in use and needs nothing.
void ShapeBank::LockLevelRef(ShapeRefManaged* ref) {
  if (ref->IsInFrameStore()) {
    levels_.Remove(ref);
  } else if (!ref->IsLoaded()) {
    ref->Load();
  }
}

void ShapeBank::ReleaseLevelRef(ShapeRefManaged* ref) {
  levels_.Add(ref, ref->MemoryUsed());
}

void ShapeBank::ReleaseAll() {
  geomOwner_.FreeAll();
  levelOwner_.FreeAll();
  shapeOwner_.FreeAll();
}

// ---------------------------------------------------------------------------------------------
// Releasing on demand

size_t ShapeBank::FreeOneGeometry() {
  Shape* level = geometries_.First();
  if (!level) return 0;
  const size_t size = geometries_.Remove(level);
  level->ReleaseVertexBuffer();
  // A level that cannot be read again keeps its data: only what the renderer keeps goes.
  if (level->GetLoadSource()) level->DropGeometry();
  // 0 means nothing was left to free, so an item recorded with size 0 reports 1.
  return size > 0 ? size : 1;
}

size_t ShapeBank::FreeOneLevel() {
  ShapeRefManaged* ref = levels_.First();
  if (!ref) return 0;
  const size_t size = levels_.Remove(ref);
  // The level must be fetched and unlisted before Unload, while the reference still leads to it.
  if (Shape* level = ref->GetShape()) geometries_.Remove(level);
  ref->Unload();
  return size > 0 ? size : 1;
}

// With a referenced model of 500 bytes listed ahead of an idle one of 200, the first is only
// unlisted, the second is deleted and 200 is returned.
size_t ShapeBank::FreeOneShape() {
  while (LODShape* shape = shapes_.First()) {
    const size_t size = shapes_.Remove(shape);
    // A model taken into use again without the bank stays (it comes back when released).
    if (shape->RefCounter() > 0) continue;
    delete shape;
    return size > 0 ? size : 1;
  }
  return 0;
}
