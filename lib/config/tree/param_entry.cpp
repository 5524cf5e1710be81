#include "config/tree/param_entry.hpp"

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

// ---------------------------------------------------------------------------------------------
// Visibility

const IParamVisibleTest& DefaultParamVisibleTest() {
  static const ParamEntryAllVisible test;
  return test;
}

void ParamOwnerList::Add(const char* owner) {
  if (owner == nullptr || *owner == 0 || Contains(owner)) return;
  RStringCT lower(owner);
  lower.Lower();
  owners_.Add(RStringPooled(lower.CStr()));
}

bool ParamOwnerList::Contains(const char* owner) const {
  if (owner == nullptr) return false;
  for (const RStringPooled& listed : owners_) {
    if (CompareNoCase(listed.CStr(), owner) == 0) return true;
  }
  return false;
}

bool ParamOwnerList::Listed(const RStringCT& name) const {
  if (name.IsEmpty()) return true;
  const RStringPooled pooled(name.CStr());
  for (const RStringPooled& owner : owners_) {
    if (owner == pooled) return true;
  }
  return false;
}

bool ParamOwnerList::IsVisible(const ParamClass& context, const ParamEntry& entry) const {
  // Only classes carry a source; values and arrays follow the class that holds them.
  const IParamClassSource* source = entry.IsClass() ? entry.GetSource() : nullptr;
  if (!source) return true;
  const IParamClassSource* contextSource = context.GetSource();
  const RStringCT name = source->GetName();
  if (contextSource && RStringPooled(contextSource->GetName().CStr()) == RStringPooled(name.CStr())) return true;
  return Listed(name);
}

bool ParamOwnerList::IsVisible(const ParamEntry& entry) const {
  const IParamClassSource* source = entry.IsClass() ? entry.GetSource() : nullptr;
  return !source || Listed(source->GetName());
}

// ---------------------------------------------------------------------------------------------
// References and pointers

ParamClassRef::ParamClassRef(ParamClass* cls) : cls_(cls) {
  if (cls_) cls_->Lock();
}

ParamClassRef& ParamClassRef::operator=(ParamClass* cls) {
  if (cls) cls->Lock();
  ParamClass* old = cls_;
  cls_ = cls;
  if (old) old->Unlock();
  return *this;
}

void ParamClassRef::Free() {
  ParamClass* old = cls_;
  cls_ = nullptr;
  if (old) old->Unlock();
}

ParamEntryPtr::ParamEntryPtr(ParamClass* cls) : owner_(cls), entry_(cls) {}

ParamClass* ParamEntryPtr::GetClass() const { return entry_ ? entry_->GetClassInterface() : nullptr; }

ParamEntryPtr ParamEntryPtr::operator>>(const char* name) const {
  // Chains such as ptr >> "A" >> "b" must never reach a null entry: a failed step reports
  // and answers the error class, whose own lookups fail (and report) again.
  if (!entry_) return ParamEntryErrorPtr();
  return (*entry_) >> name;
}

ParamClass& GetParamEntryError() {
  // Lives to the end of the process: entry pointers to it may be released by exit-time code.
  static ParamEntryError* error = new ParamEntryError();
  return *error;
}

ParamEntryPtr ParamEntryErrorPtr() { return ParamEntryPtr(&GetParamEntryError()); }

// ---------------------------------------------------------------------------------------------
// ParamEntry: the answers of an entry that is not of the asked kind

RStringCT ParamEntry::GetContext(const char* member) const {
  constexpr int kMaxContext = 511;
  RStringCT text;
  if (member && *member) {
    text = RStringCT(name_.CStr(), ".") + member;
  } else {
    text = RStringCT(name_.CStr(), "/");
  }
  for (const ParamClass* p = ContextParent(); p; p = p->ContextParent()) {
    text = RStringCT(p->GetName().CStr(), "/") + text;
    if (text.GetLength() > kMaxContext) break;
  }
  if (text.GetLength() > kMaxContext) text = RStringCT(text.CStr(), kMaxContext);
  return text;
}

void ParamEntry::NotAClass(const char* name) const {
  SeverityMessage(3, "'%s' is not a class ('%s' accessed)", GetContext().CStr(), name ? name : "");
}
void ParamEntry::NotAValue() const { SeverityMessage(3, "'%s' is not a value", GetContext().CStr()); }
void ParamEntry::NotAnArray() const { SeverityMessage(3, "'%s' is not an array.", GetContext().CStr()); }

void ParamEntry::CopySource(const ParamEntry& entry) { LogMessage("Cannot set entry owner"); }
void ParamEntry::SetSource(IParamClassSource* source, bool recursive) { LogMessage("Cannot set entry owner"); }
void ParamEntry::DisableStreaming(bool recursive) { LogMessage("Cannot set entry streaming"); }

IParamClassSource* ParamEntry::GetSource() const {
  LogMessage("Not supported");
  return nullptr;
}
RStringCT ParamEntry::GetSourceName() const {
  LogMessage("Not supported");
  return RStringCT();
}
RStringCT ParamEntry::GetSourceContext() const {
  LogMessage("Not supported");
  return RStringCT();
}
bool ParamEntry::IsVisible(const IParamVisibleTest& test) const {
  LogMessage("ParamEntry does not know if it is visible");
  return true;
}

ParamEntry* ParamEntry::CloneValue() const {
  NotAValue();
  return nullptr;
}
RStringCT ParamEntry::GetValue() const {
  NotAValue();
  return RStringCT();
}
float ParamEntry::GetFloat() const {
  NotAValue();
  return 0.0f;
}
int ParamEntry::GetInt() const {
  NotAValue();
  return 0;
}
bool ParamEntry::GetBool() const {
  NotAValue();
  return false;
}
RStringCT ParamEntry::GetValueRaw() const {
  NotAValue();
  return RStringCT();
}
void ParamEntry::SetValue(int index, int value) {
  SeverityMessage(3, "SetValue: '%s' not an array", GetContext().CStr());
}
void ParamEntry::SetValue(int index, float value) {
  SeverityMessage(3, "SetValue: '%s' not an array", GetContext().CStr());
}
void ParamEntry::SetValue(int index, const char* value) {
  SeverityMessage(3, "SetValue: '%s' not an array", GetContext().CStr());
}
void ParamEntry::SetValue(int value) { NotAValue(); }
void ParamEntry::SetValue(float value) { NotAValue(); }
void ParamEntry::SetValue(const char* value) { NotAValue(); }

void ParamEntry::Add(const char* name, int value) { NotAClass(name); }
void ParamEntry::Add(const char* name, float value) { NotAClass(name); }
void ParamEntry::Add(const char* name, const char* value) { NotAClass(name); }
ParamClass* ParamEntry::AddClass(const char* name, bool newOnly, bool declaration) {
  NotAClass(name);
  return nullptr;
}
ParamEntryPtr ParamEntry::AddArray(const char* name) {
  NotAClass(name);
  return ParamEntryPtr();
}
void ParamEntry::Clear() { NotAnArray(); }
void ParamEntry::Delete(const char* name) { NotAClass(name); }
void ParamEntry::AddValue(const char* value) { NotAnArray(); }
void ParamEntry::AddValue(int value) { NotAnArray(); }
void ParamEntry::AddValue(float value) { NotAnArray(); }
IParamArrayValue* ParamEntry::AddArrayValue() {
  NotAnArray();
  return nullptr;
}

int ParamEntry::GetEntryCount() const {
  SeverityMessage(3, "'%s' is not a class.", GetContext().CStr());
  return 0;
}
ParamEntryPtr ParamEntry::GetEntry(int index) const {
  SeverityMessage(3, "'%s' is not a class.", GetContext().CStr());
  return ParamEntryErrorPtr();
}
void ParamEntry::OptimizeFind() { SeverityMessage(3, "'%s' is not a class.", GetContext().CStr()); }
const IParamArrayValue& ParamEntry::operator[](int index) const {
  SeverityMessage(3, "[]: '%s' not an array", GetContext().CStr());
  return ParamEmptyNotArrayItem();
}
int ParamEntry::GetSize() const {
  SeverityMessage(3, "Size: '%s' not an array", GetContext().CStr());
  return 0;
}
void ParamEntry::DeleteValue(int index) {
  SeverityMessage(3, "DeleteValue: '%s' not an array", GetContext().CStr());
}

ParamEntryPtr ParamEntry::FindEntryNoInheritance(const char* name, const IParamVisibleTest& test) const {
  NotAClass(name);
  return ParamEntryPtr();
}
ParamEntryPtr ParamEntry::FindEntry(const char* name, const IParamVisibleTest& test) const {
  NotAClass(name);
  return ParamEntryPtr();
}
bool ParamEntry::HasEntry(const char* name, const IParamVisibleTest& test) const {
  NotAClass(name);
  return false;
}
ParamEntryPtr ParamEntry::FindEntryPath(const char* path) const {
  NotAClass("");
  return ParamEntryPtr();
}
ParamEntryPtr ParamEntry::operator>>(const char* name) const {
  NotAClass(name);
  return ParamEntryErrorPtr();
}
bool ParamEntry::Request(const char* name, bool withBases) {
  NotAClass(name);
  return true;
}
ParamClass* ParamEntry::GetParent() const {
  NotAClass("");
  return nullptr;
}
ParamClass* ParamEntry::GetBase() const {
  NotAClass("");
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Name index

int ParamEntryIndex::Probe(const char* name, uint32_t hash) const {
  const AutoArray<Slot, MemAllocParamTable>& slots = tables_[current_];
  const int mask = slots.Size() - 1;
  for (int i = static_cast<int>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots[i];
    if (slot.index < 0) return i;
    if (slot.hash == hash && CompareNoCase(entries_[slot.index]->GetName().CStr(), name) == 0) return i;
  }
}

int ParamEntryIndex::Find(const char* name) const {
  if (count_ == 0 || !name) return -1;
  return tables_[current_][Probe(name, HashStringNoCase(name))].index;
}

void ParamEntryIndex::Reserve(int n) {
  int capacity = 16;
  while (capacity < 2 * n && capacity < (1 << 29)) capacity *= 2;
  if (capacity > tables_[current_].Size()) Rebuild(capacity);
}

bool ParamEntryIndex::Grow() {
  if (2 * (count_ + 1) > tables_[current_].Size()) Reserve(count_ + 1);
  // A table that could not grow still needs one empty slot to end every probe.
  return count_ + 1 < tables_[current_].Size();
}

void ParamEntryIndex::Rebuild(int capacity) {
  AutoArray<Slot, MemAllocParamTable>& from = tables_[current_];
  AutoArray<Slot, MemAllocParamTable>& to = tables_[current_ ^ 1];
  to.Clear();
  to.Resize(capacity);
  if (to.Size() != capacity) {
    to.Clear();
    return;
  }
  const int mask = capacity - 1;
  for (const Slot& slot : from) {
    if (slot.index < 0) continue;
    int i = static_cast<int>(slot.hash) & mask;
    while (to[i].index >= 0) i = (i + 1) & mask;
    to[i] = slot;
  }
  from.Clear();
  current_ ^= 1;
}

void ParamEntryIndex::Add(const char* name, int index) {
  if (!name) name = "";
  if (!Grow()) return;
  const uint32_t hash = HashStringNoCase(name);
  Slot& slot = tables_[current_][Probe(name, hash)];
  if (slot.index >= 0) return;
  slot.index = index;
  slot.hash = hash;
  count_++;
}

void ParamEntryIndex::Add(const RStringPooled& name, int index) { Add(name.CStr(), index); }

int ParamEntryIndex::FindOrAdd(const RStringPooled& name, int index) {
  if (!Grow()) return -1;
  const char* text = name.CStr();
  const uint32_t hash = HashStringNoCase(text);
  Slot& slot = tables_[current_][Probe(text, hash)];
  if (slot.index >= 0) return slot.index;
  slot.index = index;
  slot.hash = hash;
  count_++;
  return -1;
}

void ParamEntryIndex::Remove(const char* name, int index) {
  if (count_ == 0) return;
  if (name) {
    Slot& slot = tables_[current_][Probe(name, HashStringNoCase(name))];
    if (slot.index >= 0 && slot.index == index) {
      slot = Slot();
      count_--;
      // The names probed past the freed slot are placed again.
      Rebuild(tables_[current_].Size());
    }
  }
  for (Slot& slot : tables_[current_]) {
    if (slot.index > index) slot.index--;
  }
}

// ---------------------------------------------------------------------------------------------
// Inherited lookups along long base chains

// A lookup that walks a base chain of thousands of classes would make loading every class of
// such a chain quadratic: each class's lookups walk the whole chain again. The walk therefore
// leaves its answer in every 16th class it passes (the answer for that class: its own entries
// and then its bases), and the walks after it stop at the first class that holds their name.
// Chains shorter than that stride, the usual ones, never remember anything. Any change to any
// tree moves the epoch on, and a class's remembered answers count only for the epoch they were
// found in.
struct ParamBaseLookups {
  struct Answer {
    ParamClass* owner;  // null: no class of the chain has the name
    int index;
  };
  uint64_t epoch = 0;
  std::unordered_map<std::string, Answer> names;  // names folded as CompareNoCase folds them
};

namespace {
constexpr int kBaseLookupStride = 16;
// Changes are counted only once some answer was remembered: until then nothing reads them.
std::atomic<bool> gBaseLookupsMade{false};
std::atomic<uint64_t> gParamTreeEpoch{1};
}  // namespace

void NoteParamTreeChange() {
  if (gBaseLookupsMade.load(std::memory_order_relaxed)) gParamTreeEpoch.fetch_add(1, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// ParamClass

ParamClass::ParamClass(const char* name) : ParamEntry(name) {}
ParamClass::ParamClass(const RStringPooled& name) : ParamEntry(name) {}

ParamClass::~ParamClass() {
  NoteParamTreeChange();
  if (!linksCleared_) ClearLinks();
  DeleteEntries();
  // Through the file, so that its list length stays right; a node whose file is gone was
  // unlinked by that file already.
  LeaveUnloadList();
  TLinkBidir<0>::Unlink();
}

namespace {
// The loaded class an entry is, without restoring or reporting an unloaded one: the tree walks
// below release, delete or attach what is loaded and leave placeholders as they are.
ParamClass* LoadedClass(ParamEntry* entry) {
  return const_cast<ParamClass*>(static_cast<const ParamEntry*>(entry)->GetClassInterface());
}
}  // namespace

void ParamClass::ClearLinks() {
  NoteParamTreeChange();
  linksCleared_ = true;
  for (ParamEntry* entry : entries_) {
    if (ParamClass* cls = LoadedClass(entry)) cls->ClearLinks();
  }
  base_.Free();
  parent_.Free();
}

void ParamClass::DeleteEntries() {
  NoteParamTreeChange();
  // ClearLinks covers the whole subtree: once this class is cleared, so is every sub-class.
  if (!linksCleared_) {
    for (ParamEntry* entry : entries_) {
      if (ParamClass* cls = LoadedClass(entry)) {
        if (!cls->linksCleared_) cls->ClearLinks();
      }
    }
  }
  for (ParamEntry* entry : entries_) delete entry;
  entries_.Clear();
  index_.reset();
}

namespace {

// Freeing a run of entries reads each entry, then its name's buffer, then (when it held the
// name's last interned reference) the name's bucket and slot in the string pool: each read
// waits on the one before. The stages ask for those reads a few entries ahead, so that they
// overlap: the entry (8 ahead), its name's buffer (6), the name's bucket (4, where the name is
// read) and its slot (2). Only a name held by its entry and the pool alone leaves the pool:
// the others are skipped, and the hash of one that leaves is handed to the pool so that its
// release does not hash the text again. (A count read ahead may still drop before the
// release, when an earlier entry's value shares the text: that name then leaves the pool
// through its own hash.) `at(j)` is the j-th entry of the run.
template <class At>
class NameReleaseStages {
public:
  NameReleaseStages(int n, At at) : pool_(RStringPool::Global()), n_(n), at_(at) {
    for (int j = 0; j < kBucketStage && j < n_; j++) BucketStage(j);
  }
  // Called just before entry k is freed.
  void Before(int k) {
    if (k + 8 < n_) __builtin_prefetch(at_(k + 8));
    if (k + 6 < n_) __builtin_prefetch(at_(k + 6)->GetName().GetData());
    if (k + kBucketStage < n_) BucketStage(k + kBucketStage);
    if (k + 2 < n_ && leaving_[(k + 2) % kRing]) pool_.PrefetchSlot(hashes_[(k + 2) % kRing]);
    if (leaving_[k % kRing]) pool_.ExpectRelease(leaving_[k % kRing], hashes_[k % kRing]);
  }

private:
  static constexpr int kBucketStage = 4;
  static constexpr int kRing = 8;
  void BucketStage(int j) {
    const RStringData* name = at_(j)->GetName().GetData();
    const bool leaves = name && name->RefCount() == 2;
    leaving_[j % kRing] = leaves ? name : nullptr;
    if (leaves) hashes_[j % kRing] = pool_.PrefetchBucket(name->Data());
  }

  RStringPool& pool_;
  const int n_;
  At at_;
  // The names of the entries in the ring that leave the pool (null for the others), and
  // their hashes.
  const RStringData* leaving_[kRing] = {};
  uint32_t hashes_[kRing] = {};
};

}  // namespace

void ParamClass::DeleteTree() {
  NoteParamTreeChange();
  // Breadth-first, without recursion. Classes stay allocated (and their parent links intact)
  // until the walk ends, so that a base link can always be followed to tell whether it points
  // into the tree. The list is a table of the tree's own pools (a large one reuses the pages
  // the last large table gave back).
  AutoArray<ParamClass*, MemAllocParamTable> classes;
  classes.Add(this);
  for (int i = 0; i < classes.Size(); i++) {
    ParamClass* cls = classes[i];
    ParamEntry* const* entries = cls->entries_.Data();
    const int n = cls->entries_.Size();
    NameReleaseStages stages(n, [entries](int j) { return entries[j]; });
    for (int k = 0; k < n; k++) {
      stages.Before(k);
      ParamEntry* entry = entries[k];
      if (ParamClass* sub = LoadedClass(entry))
        classes.Add(sub);
      else
        delete entry;
    }
    cls->entries_.Clear();
    cls->index_.reset();
  }
  auto insideTree = [this](const ParamClass* target) {
    if (target == this) return false;
    for (const ParamClass* p = target; p; p = p->parent_.GetRef()) {
      if (p == this) return true;
    }
    return false;
  };
  for (int i = 1; i < classes.Size(); i++) {
    ParamClass* cls = classes[i];
    if (insideTree(cls->base_.GetRef()))
      cls->base_.Forget();
    else
      cls->base_.Free();
  }
  // Parent links last: the base checks above walk them. The classes go from the last one
  // back, in stages as the entries did.
  const int nClasses = classes.Size();
  ParamClass* const* listed = classes.Data();
  NameReleaseStages stages(nClasses - 1, [listed, nClasses](int j) { return listed[nClasses - 1 - j]; });
  for (int i = nClasses - 1; i >= 1; i--) {
    stages.Before(nClasses - 1 - i);
    ParamClass* cls = classes[i];
    if (cls->parent_.GetRef() == this)
      cls->parent_.Free();
    else
      cls->parent_.Forget();
    cls->linksCleared_ = true;
    delete cls;
  }
}

void ParamClass::AttachTree(ParamFile* file, IParamClassSource* source) {
  LeaveUnloadList();
  source_ = source;
  if (lockCount_ == 0 && IsRestorable()) JoinUnloadList();
  for (ParamEntry* entry : entries_) {
    if (ParamClass* cls = LoadedClass(entry)) {
      cls->AttachTree(file, source);
    } else if (entry->IsClass()) {
      entry->SetSource(source, true);
    } else {
      entry->SetFile(file);
    }
  }
}

double ParamClass::GetMemoryUsed() const {
  double total = static_cast<double>(entries_.MaxSize()) * sizeof(ParamEntry*);
  for (const ParamEntry* entry : entries_) total += static_cast<double>(entry->GetSizeOf()) + entry->GetMemoryUsed();
  return total;
}

void ParamClass::CopySource(const ParamEntry& entry) {
  if (!entry.IsClass()) {
    LogMessage("Cannot get a source from non-class");
    return;
  }
  const ParamClass* cls = entry.GetClassInterface();
  if (!cls) {
    LogMessage("Not a class?");
    return;
  }
  // The unload list a class sits in is that of its source's file: it leaves the old one
  // before the source changes, and enters a list again when it is next unlocked.
  LeaveUnloadList();
  source_ = cls->source_;
  offset_ = cls->offset_;
  size_ = cls->size_;
}

void ParamClass::SetSource(IParamClassSource* source, bool recursive) {
  LeaveUnloadList();
  source_ = source;
  if (lockCount_ == 0 && IsRestorable()) JoinUnloadList();
  if (!recursive) return;
  for (ParamEntry* entry : entries_) {
    if (entry->IsClass()) entry->SetSource(source, true);
  }
}

void ParamClass::SetAccessModeRecursive(int level) {
  access_ = level;
  for (ParamEntry* entry : entries_) entry->SetAccessModeRecursive(level);
}

RStringCT ParamClass::GetSourceName() const {
  if (!source_) {
    LogMessage("No owner");
    return RStringCT();
  }
  return source_->GetName();
}

RStringCT ParamClass::GetSourceContext() const {
  if (!source_) {
    LogMessage("No owner");
    return RStringCT();
  }
  return source_->GetContextName();
}

bool ParamClass::IsVisible(const IParamVisibleTest& test) const {
  const ParamClass* parent = parent_.GetRef();
  if (!parent) return test.IsVisible(*this);
  return test.IsVisible(*parent, *this) && parent->IsVisible(test);
}

void ParamClass::SetFile(ParamFile* file) {
  for (ParamEntry* entry : entries_) entry->SetFile(file);
}

ParamFile* ParamClass::GetFile() const {
  const ParamClass* cls = this;
  while (cls->parent_.NotNull()) cls = cls->parent_.GetRef();
  return cls == this ? nullptr : cls->GetFile();
}

namespace {
// The byte as CompareNoCase folds it (ASCII capitals to small letters, all else as it is).
inline char FoldedByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
}  // namespace

int ParamClass::FindOwnIndex(const char* name) const {
  if (index_) return index_->Find(name);
  if (!name) name = "";
  const char first = FoldedByte(name[0]);
  if (first == 0) {
    for (int i = 0; i < entries_.Size(); i++) {
      if (entries_[i]->GetName().CStr()[0] == 0) return i;
    }
    return -1;
  }
  // Most names differ in their first byte: that is tested inline before the whole comparison,
  // which then starts after it (both texts go on past the equal, non-NUL first bytes).
  for (int i = 0; i < entries_.Size(); i++) {
    const char* own = entries_[i]->GetName().CStr();
    if (FoldedByte(own[0]) == first && CompareNoCase(own + 1, name + 1) == 0) return i;
  }
  return -1;
}

ParamEntry* ParamClass::FindOwnEntry(const char* name) const {
  const int i = FindOwnIndex(name);
  return i < 0 ? nullptr : entries_[i];
}

ParamEntry* ParamClass::RestoreEntry(int index) const {
  if (index < 0 || index >= entries_.Size()) return nullptr;
  ParamEntry* entry = entries_[index];
  ParamClassPlaceholder* placeholder = entry->GetPlaceholderInterface();
  if (!placeholder) return entry;
  auto* cls = new ParamClass(placeholder->GetName().CStr());
  cls->SetParent(const_cast<ParamClass*>(this));
  // Taken directly: the class enters the unload list when it is next unlocked, not now.
  cls->source_ = placeholder->GetSource();
  cls->SetOffsetAndSize(placeholder->GetOffset(), placeholder->GetBodySize());
  // In the table before the body is read, so that the reader resolves bases next to it.
  entries_[index] = cls;
  delete placeholder;
  if (cls->source_) cls->source_->Load(*cls);
  return cls;
}

ParamEntryPtr ParamClass::FoundAt(int index) const {
  ParamEntry* entry = RestoreEntry(index);
  if (ParamClass* cls = entry->GetClassInterface()) return ParamEntryPtr(cls);
  return ParamEntryPtr(const_cast<ParamClass*>(this), entry);
}

ParamEntryPtr ParamClass::FindInBases(const char* name, const IParamVisibleTest& test) const {
  // Answers are remembered for the default test alone: another test may hide other entries.
  const bool remember = &test == &DefaultParamVisibleTest();
  const uint64_t epoch = gParamTreeEpoch.load(std::memory_order_relaxed);
  std::string key;
  auto makeKey = [&key, name] {
    if (!key.empty() || !name) return;
    for (const char* p = name; *p; p++) key += FoldedByte(*p);
  };
  AutoArray<const ParamClass*> passed;
  const ParamClass* owner = nullptr;
  int index = -1;
  int steps = 0;
  for (const ParamClass* c = base_.GetRef(); c; c = c->base_.GetRef()) {
    if (remember && c->baseLookups_ && c->baseLookups_->epoch == epoch) {
      makeKey();
      const auto it = c->baseLookups_->names.find(key);
      if (it != c->baseLookups_->names.end()) {
        owner = it->second.owner;
        index = it->second.index;
        break;
      }
    }
    const int i = c->FindOwnIndex(name);
    if (i >= 0 && test.IsVisible(*c, *c->entries_[i])) {
      owner = c;
      index = i;
      break;
    }
    if (remember && ++steps % kBaseLookupStride == 0) passed.Add(c);
  }
  if (passed.Size() > 0) {
    makeKey();
    gBaseLookupsMade.store(true, std::memory_order_relaxed);
    for (const ParamClass* c : passed) {
      if (!c->baseLookups_) c->baseLookups_ = std::make_unique<ParamBaseLookups>();
      ParamBaseLookups& lookups = *c->baseLookups_;
      if (lookups.epoch != epoch) {
        lookups.names.clear();
        lookups.epoch = epoch;
      }
      lookups.names[key] = ParamBaseLookups::Answer{const_cast<ParamClass*>(owner), index};
    }
  }
  return owner ? owner->FoundAt(index) : ParamEntryPtr();
}

ParamEntryPtr ParamClass::Find(const char* name, const IParamVisibleTest& test, bool walkBases,
                               bool walkParents) const {
  const int i = FindOwnIndex(name);
  if (i >= 0 && test.IsVisible(*this, *entries_[i])) return FoundAt(i);
  if (walkBases && base_.NotNull()) {
    ParamEntryPtr found = FindInBases(name, test);
    if (found) return found;
  }
  if (walkParents && parent_.NotNull()) return parent_->Find(name, test, walkBases, walkParents);
  return ParamEntryPtr();
}

ParamEntryPtr ParamClass::FindEntryNoInheritance(const char* name, const IParamVisibleTest& test) const {
  return Find(name, test, false, false);
}

ParamEntryPtr ParamClass::FindEntry(const char* name, const IParamVisibleTest& test) const {
  return Find(name, test, true, false);
}

bool ParamClass::HasEntry(const char* name, const IParamVisibleTest& test) const {
  const int i = FindOwnIndex(name);
  if (i >= 0 && test.IsVisible(*this, *entries_[i])) return true;
  if (base_.NotNull()) return base_->HasEntry(name, test);
  if (parent_.NotNull()) return parent_->HasEntry(name, test);
  return false;
}

ParamEntryPtr ParamClass::FindEntryPath(const char* path) const {
  ParamEntryPtr result(const_cast<ParamClass*>(this));
  if (!path) return result;
  const char* p = path;
  while (*p) {
    const char* end = std::strchr(p, '/');
    const int length = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
    const RStringCT component(p, length);
    ParamEntryPtr found = result.GetClass()->FindEntry(component.CStr());
    if (!found || !found->IsClass() || !found.GetClass()) break;
    result = found;
    if (!end) break;
    p = end + 1;
  }
  return result;
}

ParamEntryPtr ParamClass::operator>>(const char* name) const {
  ParamEntryPtr found = FindEntry(name);
  if (found) return found;
  SeverityMessage(3, "No entry '%s'.", GetContext(name).CStr());
  return ParamEntryErrorPtr();
}

ParamEntryPtr ParamClass::GetEntry(int index) const {
  if (index < 0 || index >= entries_.Size()) {
    SeverityMessage(3, "'%s': entry %d out of range.", GetContext().CStr(), index);
    return ParamEntryErrorPtr();
  }
  ParamEntry* entry = RestoreEntry(index);
  return ParamEntryPtr(const_cast<ParamClass*>(this), entry);
}

ParamEntryPtr ParamClass::GetClass(const char* name) const {
  ParamEntryPtr found = FindEntry(name);
  if (!found || !found.GetClass()) {
    SeverityMessage(3, "No section '%s' in '%s'", name ? name : "", GetName().CStr());
    return ParamEntryErrorPtr();
  }
  return found;
}

bool ParamClass::IsDerivedFrom(const ParamClass& cls) const {
  for (const ParamClass* c = this; c; c = c->base_.GetRef()) {
    if (c == &cls) return true;
  }
  return false;
}

void ParamClass::AddEntry(ParamEntry* entry) {
  NoteParamTreeChange();
  const int index = entries_.Add(entry);
  if (index_) index_->Add(entry->GetName(), index);
}

bool ParamClass::AddNewEntry(ParamEntry* entry) {
  NoteParamTreeChange();
  if (index_) {
    if (index_->FindOrAdd(entry->GetName(), entries_.Size()) >= 0) return false;
    entries_.Add(entry);
    return true;
  }
  if (FindOwnIndex(entry->GetName().CStr()) >= 0) return false;
  entries_.Add(entry);
  return true;
}

void ParamClass::Add(const char* name, int value) {
  if (ParamEntry* entry = FindOwnEntry(name)) {
    entry->SetValue(value);
    return;
  }
  AddEntry(new ParamValueInt(name, value));
}

void ParamClass::Add(const char* name, float value) {
  Delete(name);
  AddEntry(new ParamValueFloat(name, value));
}

void ParamClass::Add(const char* name, const char* value) {
  if (access_ > PAReadAndCreate) return;
  ParamEntry* entry = FindOwnEntry(name);
  if (!entry) {
    AddEntry(new ParamValueText(name, value));
    return;
  }
  if (access_ < PAReadAndCreate) entry->SetValue(value);
}

ParamClass* ParamClass::AddClass(const char* name, bool newOnly, bool declaration) {
  if (access_ >= PAReadOnly) return nullptr;
  if (!newOnly) {
    if (ParamEntry* entry = FindOwnEntry(name)) return entry->GetClassInterface();
  }
  ParamClass* cls = declaration ? new ParamClassDecl(name) : new ParamClass(name);
  cls->SetParent(this);
  AddEntry(cls);
  return cls;
}

ParamEntryPtr ParamClass::AddArray(const char* name) {
  if (access_ >= PAReadOnly) return ParamEntryPtr();
  if (ParamEntry* entry = FindOwnEntry(name)) {
    entry->Clear();
    return ParamEntryPtr(this, entry);
  }
  auto* array = new ParamArray(name);
  AddEntry(array);
  return ParamEntryPtr(this, array);
}

namespace {
// Lock counts a subtree holds on its own classes: each class's parent link and every base
// link that points inside the subtree.
struct InnerLock {
  const ParamClass* cls;
  int count;
};

}  // namespace

bool ParamClass::IsLockedFromOutside(const ParamClass& root) {
  AutoArray<InnerLock> classes;
  // Breadth-first walk of the loaded classes of the subtree.
  classes.Add(InnerLock{&root, 0});
  for (int i = 0; i < classes.Size(); i++) {
    const ParamClass* cls = classes[i].cls;
    for (const ParamEntry* entry : cls->entries_) {
      if (const ParamClass* sub = entry->GetClassInterface()) classes.Add(InnerLock{sub, 0});
    }
  }
  auto countInner = [&classes](const ParamClass* target) {
    for (InnerLock& item : classes) {
      if (item.cls == target) {
        item.count++;
        return;
      }
    }
  };
  for (int i = 0; i < classes.Size(); i++) {
    const ParamClass* cls = classes[i].cls;
    if (i > 0 && cls->parent_.NotNull()) countInner(cls->parent_.GetRef());
    if (cls->base_.NotNull()) countInner(cls->base_.GetRef());
  }
  for (const InnerLock& item : classes) {
    if (item.cls->lockCount_ > item.count) return true;
  }
  return false;
}

void ParamClass::Delete(const char* name) {
  const int i = FindOwnIndex(name);
  if (i < 0) return;
  ParamEntry* entry = entries_[i];
  if (ParamClass* cls = entry->GetClassInterface()) {
    // A class still held from outside its own subtree (an entry pointer or a derived class)
    // is kept: deleting it would leave that holder pointing at freed memory.
    if (IsLockedFromOutside(*cls)) {
      SeverityMessage(3, "%s: Cannot delete class that is still in use", cls->GetContext().CStr());
      return;
    }
    cls->ClearLinks();
  }
  NoteParamTreeChange();
  if (index_) index_->Remove(entry->GetName().CStr(), i);
  entries_.Delete(i);
  if (index_) {
    // A later entry of the same name is now the first of that name.
    const char* text = entry->GetName().CStr();
    for (int k = i; k < entries_.Size(); k++) {
      if (CompareNoCase(entries_[k]->GetName().CStr(), text) == 0) {
        index_->Add(entries_[k]->GetName(), k);
        break;
      }
    }
  }
  delete entry;
}

void ParamClass::OptimizeFind() { OptimizeFind(0); }

void ParamClass::OptimizeFind(int expected) {
  if (IsRestorable()) {
    ReportMessage("%s: Cannot optimize entry find for restorable classes", GetContext().CStr());
    return;
  }
  auto index = std::make_unique<ParamEntryIndex>(entries_);
  index->Reserve(expected > entries_.Size() ? expected : entries_.Size());
  for (int i = 0; i < entries_.Size(); i++) index->Add(entries_[i]->GetName(), i);
  index_ = std::move(index);
}

void ParamClass::Reserve(int n) {
  if (n > entries_.MaxSize()) entries_.Realloc(n);
}

bool ParamClass::IsRestorable() const {
  // Declarations and deletions have no body of their own to read again.
  return parent_.NotNull() && IsDefined() && source_ && source_->CanUnload();
}

void ParamClass::ResolveAccessMode() {
  if (access_ != PAUnset) return;
  if (base_.NotNull() && base_->access_ >= 0) {
    access_ = base_->access_;
    return;
  }
  for (const ParamClass* p = parent_.GetRef(); p; p = p->parent_.GetRef()) {
    if (p->access_ >= 0) {
      access_ = p->access_;
      return;
    }
    if (p->base_.NotNull() && p->base_->access_ >= 0) {
      access_ = p->base_->access_;
      return;
    }
  }
}

void ParamClass::CalculateCheckValue(SumCalculator& calculator) const {
  for (int i = 0; i < entries_.Size(); i++) RestoreEntry(i);
  if (access_ >= PAReadOnlyVerified) {
    for (const ParamEntry* entry : entries_) entry->CalculateCheckValue(calculator);
    calculator.Add(GetName().CStr(), GetName().GetLength());
    if (base_.NotNull()) calculator.Add(base_->GetName().CStr(), base_->GetName().GetLength());
    return;
  }
  for (const ParamEntry* entry : entries_) {
    if (entry->IsClass()) entry->CalculateCheckValue(calculator);
  }
}

bool ParamClass::IsCheckValueRelevant() const {
  if (access_ >= PAReadOnlyVerified) return true;
  for (int i = 0; i < entries_.Size(); i++) {
    const ParamEntry* entry = RestoreEntry(i);
    if (entry->IsClass() && entry->IsCheckValueRelevant()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Locking, unloading and restoring

ParamClassId ParamClass::GetId() const {
  ParamClassId id;
  id.parent = parent_.GetRef();
  id.name = GetName();
  id.source = source_;
  return id;
}

void ParamClass::Lock() const {
  if (lockCount_++ == 0) LeaveUnloadList();
}

void ParamClass::Unlock() const {
  if (--lockCount_ == 0 && IsRestorable()) JoinUnloadList();
}

void ParamClass::LockAll() const {
  Lock();
  for (int i = 0; i < entries_.Size(); i++) RestoreEntry(i);
  for (const ParamEntry* entry : entries_) {
    if (const ParamClass* cls = entry->GetClassInterface()) cls->LockAll();
  }
  if (base_.NotNull()) base_->LockAll();
}

void ParamClass::UnlockAll() const {
  if (base_.NotNull()) base_->UnlockAll();
  for (const ParamEntry* entry : entries_) {
    if (const ParamClass* cls = entry->GetClassInterface()) cls->UnlockAll();
  }
  Unlock();
}

void ParamClass::LeaveUnloadList() const {
  if (!IsLinked()) return;
  ParamFile* file = source_ ? source_->GetFile() : nullptr;
  if (!file) {
    LogMessage("We need a file for unloading");
    return;
  }
  file->UnloadListRemove(const_cast<ParamClass*>(this));
}

void ParamClass::JoinUnloadList() const {
  // A source without a file (its file is gone, or it never had one) keeps its classes loaded.
  ParamFile* file = source_ ? source_->GetFile() : nullptr;
  if (file) file->UnloadListAppend(const_cast<ParamClass*>(this));
}

void ParamClass::DisableStreaming(bool recursive) {
  if (recursive) {
    for (int i = 0; i < entries_.Size(); i++) RestoreEntry(i);
    for (ParamEntry* entry : entries_) {
      if (ParamClass* cls = entry->GetClassInterface()) cls->DisableStreaming(true);
    }
  }
  LeaveUnloadList();
  source_.Free();
}

int ParamClass::IndexOf(const ParamEntry* entry) const {
  for (int i = 0; i < entries_.Size(); i++) {
    if (entries_[i] == entry) return i;
  }
  return -1;
}

bool ParamClass::UnloadEntry(int index) {
  if (index < 0 || index >= entries_.Size()) return false;
  ParamEntry* entry = entries_[index];
  if (entry->GetPlaceholderInterface() || !entry->IsClass()) {
    LogMessage("Cannot unload non-class");
    return false;
  }
  ParamClass* cls = entry->GetClassInterface();
  if (!cls) return false;
  // A placeholder of a class that no source can read again would lose its content.
  if (!cls->IsRestorable()) {
    LogMessage("%s: cannot unload a class that cannot be read again", cls->GetContext().CStr());
    return false;
  }
  // Checked before any link is released: deleting a subtree that an entry pointer or a derived
  // class outside it still holds would leave that holder on freed memory, and releasing the
  // links first would leave the class in the tree without its parent and base.
  if (IsLockedFromOutside(*cls)) {
    LogMessage("Bug - need to link parents and bases again");
    return false;
  }
  cls->ClearLinks();
  if (cls->lockCount_ != 0) {
    LogMessage("Bug - need to link parents and bases again");
    return false;
  }
  cls->LeaveUnloadList();
  entries_[index] = new ParamClassPlaceholder(cls->GetName().CStr(), cls->source_.GetRef(), cls->offset_, cls->size_);
  delete cls;
  return true;
}

int ParamClass::CountInternalRefs(const ParamClass* target) const {
  int count = 0;
  if (parent_.GetRef() == target) count++;
  if (base_.GetRef() == target) count++;
  for (const ParamEntry* entry : entries_) {
    if (entry->GetPlaceholderInterface()) continue;
    if (const ParamClass* cls = entry->GetClassInterface()) count += cls->CountInternalRefs(target);
  }
  return count;
}

void ParamClass::UnloadAll() {
  for (;;) {
    bool unloaded = false;
    bool skipped = false;
    for (int i = 0; i < entries_.Size(); i++) {
      ParamEntry* entry = entries_[i];
      if (entry->GetPlaceholderInterface()) continue;
      ParamClass* cls = entry->GetClassInterface();
      if (!cls || !cls->IsRestorable()) continue;
      // All its locks come from its own subtree, and nothing deeper is held from outside.
      if (cls->lockCount_ == cls->CountInternalRefs(cls) && !IsLockedFromOutside(*cls)) {
        if (UnloadEntry(i)) {
          unloaded = true;
          continue;
        }
      }
      skipped = true;
    }
    // A pass that unloaded something may have released what a skipped class waited for.
    if (!unloaded || !skipped) break;
  }
}

bool ParamClass::IsDataReady(int index) const {
  if (index < 0 || index >= entries_.Size()) return true;
  const ParamClassPlaceholder* placeholder = entries_[index]->GetPlaceholderInterface();
  if (!placeholder || !placeholder->GetSource()) return true;
  return placeholder->GetSource()->RequestData(placeholder->GetOffset(), placeholder->GetBodySize());
}

bool ParamClass::IsReady(bool recursive) const {
  // Every placeholder is asked, so that all preloads are queued at once.
  bool ready = true;
  for (int i = 0; i < entries_.Size(); i++) {
    const ParamEntry* entry = entries_[i];
    if (entry->GetPlaceholderInterface()) {
      if (!IsDataReady(i)) ready = false;
    } else if (recursive) {
      if (const ParamClass* cls = entry->GetClassInterface()) {
        if (!cls->IsReady(true)) ready = false;
      }
    }
  }
  return ready;
}

bool ParamClass::RequestEntry(const char* name) {
  const int position = FindOwnIndex(name);
  if (position < 0) {
    LogMessage("Base class requested not found");
    return true;
  }
  if (!IsDataReady(position)) return false;
  if (const ParamClassPlaceholder* placeholder = entries_[position]->GetPlaceholderInterface()) {
    RStringCT baseName;
    if (IParamClassSource* source = placeholder->GetSource()) source->LoadBaseName(baseName, *placeholder);
    if (!baseName.IsEmpty()) {
      // Only a base defined before the class lives in this class (the reader resolves any
      // other from the enclosing classes); following a later or the same entry could loop.
      const int basePosition = FindOwnIndex(baseName.CStr());
      if (basePosition < position && !RequestEntry(baseName.CStr())) return false;
    }
  }
  RestoreEntry(position);
  return true;
}

bool ParamClass::Request(const char* name, bool withBases) {
  if (!source_) return true;
  if (!RequestEntry(name)) return false;
  ParamEntryPtr found = FindEntry(name);
  const ParamClass* cls = found.GetClass();
  if (!cls) return true;
  bool ready = cls->IsReady(true);
  if (withBases) {
    for (const ParamClass* base = cls->GetBase(); base; base = base->GetBase()) {
      if (!base->IsReady(true)) ready = false;
    }
  }
  return ready;
}

// ---------------------------------------------------------------------------------------------
// Declarations, deletions, placeholders

int ParamClassDecl::GetEntryCount() const {
  SeverityMessage(3, "class '%s' is not defined", GetContext().CStr());
  return 0;
}

ParamEntryPtr ParamClassDecl::GetEntry(int index) const {
  SeverityMessage(3, "class '%s' is not defined", GetContext().CStr());
  return ParamEntryErrorPtr();
}

ParamEntryPtr ParamClassDecl::operator>>(const char* name) const {
  SeverityMessage(3, "class '%s' is not defined ('%s' accessed)", GetContext().CStr(), name ? name : "");
  return ParamEntryErrorPtr();
}

ParamClass* ParamClassPlaceholder::GetClassInterface() {
  LogMessage("Cannot get interface of unloaded class");
  return nullptr;
}

int ParamClassPlaceholder::GetEntryCount() const {
  LogMessage("Not implemented");
  return ParamEntry::GetEntryCount();
}

void ParamClassPlaceholder::CalculateCheckValue(SumCalculator& calculator) const { LogMessage("Not implemented"); }

float ReadConfigFloat(const ParamClass& cls, const char* name, float defaultValue) {
  ParamEntryPtr entry = cls.FindEntry(name);
  return entry ? entry->GetFloat() : defaultValue;
}
