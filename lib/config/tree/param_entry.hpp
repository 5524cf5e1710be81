#pragma once

// The configuration tree: entries, classes, declarations, deletions, the error class and
// placeholders of unloaded classes, with lookup and inheritance, access levels, the editing
// methods of classes and the entry pointers that keep a class loaded while they live.
//
// Ownership: a class owns its entries (deleted with it). Base and parent links are locking
// references (ParamClassRef): a class is locked by each sub-class and each class derived from
// it, and by every ParamEntryPtr into it. Before a subtree is deleted its links are released
// (ClearLinks), so nothing keeps a count on memory that is about to go.
//
// Failures: misuse is reported (SeverityMessage level 3, LogMessage or ReportMessage) and
// answered with a neutral value: 0, false, the empty text, the null pointer or the error class.
//
// Thread affinity: one thread at a time (the main thread). Nothing here is synchronised.

#include <cstdint>
#include <memory>
#include <new>

#include "config/tree/param_class_source.hpp"
#include "config/tree/param_pool.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/list_links.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"
#include "core/containers/soft_link.hpp"

class ParamEntry;
class ParamClass;
class ParamFile;
class ParamClassPlaceholder;
class IParamArrayValue;
class QOStream;
class SumCalculator;
class SerializeBinStream;
struct ParamFileContext;
struct ParamBaseLookups;

// Called by every change to a tree that can change what an inherited lookup finds (entries
// added, removed or renamed, bases set, classes deleted): the lookups remembered along long
// base chains are then read again.
void NoteParamTreeChange();

// Access levels of classes and arrays.
enum ParamAccessMode : int {
  PAUnset = -1,
  PAReadWrite = 0,
  PAReadAndCreate = 1,  // add-only: new entries may be added, existing values stay
  PAReadOnly = 2,
  PAReadOnlyVerified = 3,  // sealed: read-only, and the whole content enters check values
};

// Decides which entries a lookup may see.
class IParamVisibleTest {
public:
  virtual ~IParamVisibleTest() = default;
  // Whether `entry`, found in `context`, is visible.
  virtual bool IsVisible(const ParamClass& context, const ParamEntry& entry) const = 0;
  // Whether a root entry is visible.
  virtual bool IsVisible(const ParamEntry& entry) const = 0;
};

class ParamEntryAllVisible : public IParamVisibleTest {
public:
  bool IsVisible(const ParamClass& context, const ParamEntry& entry) const override { return true; }
  bool IsVisible(const ParamEntry& entry) const override { return true; }
};

// The default test of every lookup that is given no other.
const IParamVisibleTest& DefaultParamVisibleTest();

// Visible: entries from the context's own source, from sources with an empty name, or from
// sources whose name is in the list (compared as interned strings).
class ParamOwnerList : public IParamVisibleTest {
public:
  // Appends the owner, lower-cased, unless it is listed already; an empty name is not added.
  void Add(const char* owner);
  void Clear() { owners_.Clear(); }
  int Size() const { return owners_.Size(); }
  const RStringPooled& Get(int i) const { return owners_[i]; }
  // The name (any letter case) is listed.
  bool Contains(const char* owner) const;
  bool IsVisible(const ParamClass& context, const ParamEntry& entry) const override;
  bool IsVisible(const ParamEntry& entry) const override;

private:
  bool Listed(const RStringCT& name) const;
  AutoArray<RStringPooled> owners_;
};

// A locking reference to a class: Lock while held, Unlock when released.
class ParamClassRef {
public:
  ParamClassRef() = default;
  ParamClassRef(ParamClass* cls);
  ParamClassRef(const ParamClassRef& src) : ParamClassRef(src.cls_) {}
  ParamClassRef& operator=(const ParamClassRef& src) { return operator=(src.cls_); }
  ParamClassRef& operator=(ParamClass* cls);
  ~ParamClassRef() { Free(); }

  void Free();
  // Drops the reference without unlocking: only for a target that is deleted in the same
  // teardown, whose count nobody reads again.
  void Forget() { cls_ = nullptr; }
  ParamClass* GetRef() const { return cls_; }
  ParamClass* operator->() const { return cls_; }
  operator ParamClass*() const { return cls_; }
  bool IsNull() const { return cls_ == nullptr; }
  bool NotNull() const { return cls_ != nullptr; }

private:
  ParamClass* cls_ = nullptr;
};

// The id by which a soft link finds a class again after it was unloaded: the enclosing class
// (held locked, so it stays loaded and keeps the placeholder), the name and the source.
struct ParamClassId {
  ParamClassRef parent;
  RStringPooled name;
  Ref<IParamClassSource> source;
};

// The lock interface of a class. Lock and Unlock move the class out of and into its file's
// unload list; the All forms cover the whole subtree and the base chain.
class ISoftLinkParamClassTraits {
public:
  virtual ParamClassId GetId() const = 0;
  // Lock count + 1; on leaving 0 the class leaves its file's unload list.
  virtual void Lock() const = 0;
  // Lock count - 1; on reaching 0 an unloadable class is appended to its file's unload list.
  virtual void Unlock() const = 0;
  // Lock, restore every placeholder, LockAll every sub-class and the base.
  virtual void LockAll() const = 0;
  // The reverse of LockAll: the base, every sub-class, then Unlock.
  virtual void UnlockAll() const = 0;

protected:
  ~ISoftLinkParamClassTraits() = default;
};

// The handle by which code reads configuration: {owning class, entry}. Holding it keeps the
// owner locked. A null entry means that nothing was found.
class ParamEntryPtr {
public:
  ParamEntryPtr() = default;
  // The class as its own owner.
  explicit ParamEntryPtr(ParamClass* cls);
  ParamEntryPtr(ParamClass* owner, ParamEntry* entry) : owner_(owner), entry_(entry) {}

  bool IsNull() const { return entry_ == nullptr; }
  bool NotNull() const { return entry_ != nullptr; }
  explicit operator bool() const { return entry_ != nullptr; }
  ParamEntry* GetPointer() const { return entry_; }
  ParamEntry* operator->() const { return entry_; }
  ParamEntry& operator*() const { return *entry_; }
  ParamClass* GetOwner() const { return owner_.GetRef(); }
  // The entry's class interface, or null.
  ParamClass* GetClass() const;
  // operator>>(name) of the pointed entry: the found entry, or the error class after the report
  // "No entry '%s'.". Look-ups of members that may be missing use FindEntry, which reports
  // nothing.
  ParamEntryPtr operator>>(const char* name) const;

private:
  ParamClassRef owner_;
  ParamEntry* entry_ = nullptr;
};

// The shared error class (empty, IsError true) that failed lookups answer.
ParamClass& GetParamEntryError();
ParamEntryPtr ParamEntryErrorPtr();

// A node of the tree: a name (interned; compared without case) and the virtual interface
// that every kind of entry answers.
class ParamEntry {
public:
  explicit ParamEntry(const char* name) : name_(name) {}
  // Shares an interned name: no lookup in the string pool.
  explicit ParamEntry(const RStringPooled& name) : name_(name) {}
  ParamEntry(const ParamEntry&) = delete;
  ParamEntry& operator=(const ParamEntry&) = delete;
  virtual ~ParamEntry() = default;

  const RStringPooled& GetName() const { return name_; }
  const char* GetKey() const { return name_.CStr(); }
  void SetName(const char* name) {
    name_ = RStringPooled(name);
    NoteParamTreeChange();
  }
  // Shares an interned name: no lookup in the string pool.
  void SetName(const RStringPooled& name) {
    NoteParamTreeChange();
    // The new name is held before the old one goes, so that `name` may be the entry's own.
    RStringPooled held(name);
    name_ = static_cast<RStringPooled&&>(held);
  }

  // The path used in messages: "file/A/B/" for a class, "file/A/B.member" with a member
  // name; at most 511 characters.
  RStringCT GetContext(const char* member = nullptr) const;

  virtual void CopySource(const ParamEntry& entry);
  virtual void SetSource(IParamClassSource* source, bool recursive);
  virtual bool IsClass() const { return false; }
  virtual bool IsDefined() const { return true; }
  virtual bool IsDelete() const { return false; }
  virtual ParamClass* GetClassInterface() { return nullptr; }
  virtual const ParamClass* GetClassInterface() const { return nullptr; }
  virtual ParamClassPlaceholder* GetPlaceholderInterface() { return nullptr; }
  virtual const ParamClassPlaceholder* GetPlaceholderInterface() const { return nullptr; }
  virtual void DisableStreaming(bool recursive);
  virtual bool IsArray() const { return false; }
  virtual bool IsTextValue() const { return false; }
  virtual bool IsFloatValue() const { return false; }
  virtual bool IsIntValue() const { return false; }
  virtual bool IsExpression() const { return false; }
  virtual bool IsError() const { return false; }

  // The object's own size and the memory it holds, for memory accounting.
  virtual size_t GetSizeOf() const = 0;
  virtual double GetMemoryUsed() const { return 0.0; }

  virtual void SetAccessMode(int level) {}
  virtual void SetAccessModeRecursive(int level) {}
  virtual int GetAccessMode() const { return PAUnset; }

  virtual IParamClassSource* GetSource() const;
  virtual RStringCT GetSourceName() const;
  virtual RStringCT GetSourceContext() const;
  virtual bool IsVisible(const IParamVisibleTest& test) const;

  // Values (the conversions live with the value kinds).
  virtual ParamEntry* CloneValue() const;
  virtual RStringCT GetValue() const;
  virtual float GetFloat() const;
  virtual int GetInt() const;
  virtual bool GetBool() const;
  virtual RStringCT GetValueRaw() const;
  virtual void SetValue(int index, int value);
  virtual void SetValue(int index, float value);
  virtual void SetValue(int index, const char* value);
  virtual void SetValue(int value);
  virtual void SetValue(float value);
  virtual void SetValue(const char* value);
  // Attaches text and expression values to the file whose evaluator serves them.
  virtual void SetFile(ParamFile* file) {}

  // Class editing.
  virtual void Add(const char* name, int value);
  virtual void Add(const char* name, float value);
  virtual void Add(const char* name, const char* value);
  virtual ParamClass* AddClass(const char* name, bool newOnly = false, bool declaration = false);
  virtual ParamEntryPtr AddArray(const char* name);
  virtual void Clear();
  virtual void Delete(const char* name);

  // Array editing.
  virtual void AddValue(const char* value);
  virtual void AddValue(int value);
  virtual void AddValue(float value);
  virtual IParamArrayValue* AddArrayValue();

  virtual int GetEntryCount() const;
  virtual ParamEntryPtr GetEntry(int index) const;
  virtual void OptimizeFind();
  virtual const IParamArrayValue& operator[](int index) const;
  virtual int GetSize() const;
  virtual void DeleteValue(int index);

  // Lookup.
  virtual ParamEntryPtr FindEntryNoInheritance(const char* name,
                                               const IParamVisibleTest& test = DefaultParamVisibleTest()) const;
  virtual ParamEntryPtr FindEntry(const char* name, const IParamVisibleTest& test = DefaultParamVisibleTest()) const;
  virtual bool HasEntry(const char* name, const IParamVisibleTest& test = DefaultParamVisibleTest()) const;
  virtual ParamEntryPtr FindEntryPath(const char* path) const;
  virtual ParamEntryPtr operator>>(const char* name) const;
  virtual bool Request(const char* name, bool withBases);
  virtual ParamClass* GetParent() const;
  virtual ParamClass* GetBase() const;

  // Text form at `indent` tabs, each line ended by `eol`.
  virtual void Save(QOStream& out, int indent, const char* eol) const {}

  virtual void Compact() {}
  virtual void Reserve(int n) {}
  virtual void ReserveArray(int n) {}
  virtual void CalculateCheckValue(SumCalculator& calculator) const = 0;
  virtual bool IsCheckValueRelevant() const { return false; }

  // The parent for context paths: classes know it, other entries do not.
  virtual const ParamClass* ContextParent() const { return nullptr; }

protected:
  void NotAClass(const char* name) const;
  void NotAValue() const;
  void NotAnArray() const;

private:
  RStringPooled name_;
};

// The optional name index of a class: entry name (no case) to position. An open-addressed
// table (linear probing, at most half full) of positions with their names' no-case hashes, so
// that a lookup or an addition probes once and compares names only when the hashes agree. The
// names are those of the class's entries, read through its entry table: a slot holds no text.
class ParamEntryIndex {
public:
  using Entries = AutoArray<ParamEntry*, MemAllocParamTable>;
  // The index of the class whose entry table is `entries` (it outlives the index).
  explicit ParamEntryIndex(const Entries& entries) : entries_(entries) {}
  ParamEntryIndex(const ParamEntryIndex&) = delete;
  ParamEntryIndex& operator=(const ParamEntryIndex&) = delete;

  // -1 when the name is not indexed.
  int Find(const char* name) const;
  // Indexes the entry at `index` under `name`, its name. The first entry of a name wins, as in
  // a linear scan: a name indexed already keeps its position.
  void Add(const char* name, int index);
  void Add(const RStringPooled& name, int index);
  // One probe for both: the position of the indexed name equal to `name` (without case), or -1
  // after `name` was added at `index` (the position the entry of that name is about to take).
  int FindOrAdd(const RStringPooled& name, int index);
  // Removes the name at `index` and moves every later position up by one.
  void Remove(const char* name, int index);
  // Room for `n` names without growing.
  void Reserve(int n);
  int Size() const { return count_; }

private:
  struct Slot {
    int32_t index = -1;  // -1: empty
    uint32_t hash = 0;
  };
  // The slot holding the name, or the empty slot where it would go.
  int Probe(const char* name, uint32_t hash) const;
  // Places the positions in a table of `capacity` slots by their stored hashes: each slot moves
  // once, straight into the other table, which becomes the current one.
  void Rebuild(int capacity);
  // Room for one more name; false when the table cannot grow.
  bool Grow();

  const Entries& entries_;
  // The current table (a power of two in size, or empty) and the one the next rebuild fills.
  AutoArray<Slot, MemAllocParamTable> tables_[2];
  int current_ = 0;
  int count_ = 0;

public:
  // Add with the entry's own interned name; the position that the name has afterwards: `index`
  // when it was new, else the position of its first entry.
  int AddOrFind(const RStringPooled& name, int index);
};

// A class: named entries in definition order, an optional base class and the enclosing class.
// Soft links may point at a class (RemoveSoftLinks); its lifetime follows its lock count and
// its parent, never references: OnUnused does nothing. The list node is the place in its
// file's unload list.
class ParamClass : public ParamEntry,
                   public RemoveSoftLinks,
                   public ISoftLinkParamClassTraits,
                   public TLinkBidir<0> {
  SIM_PARAM_POOLED(ParamClass, "ParamClass")

public:
  explicit ParamClass(const char* name = nullptr);
  explicit ParamClass(const RStringPooled& name);
  ~ParamClass() override;

  bool IsClass() const override { return true; }
  ParamClass* GetClassInterface() override { return this; }
  const ParamClass* GetClassInterface() const override { return this; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  double GetMemoryUsed() const override;
  void CopySource(const ParamEntry& entry) override;
  void SetSource(IParamClassSource* source, bool recursive) override;
  // Leaves the unload list and drops the source, so the class is never unloaded; recursive:
  // every placeholder is restored and every sub-class follows first.
  void DisableStreaming(bool recursive) override;
  void SetAccessMode(int level) override { access_ = level; }
  void SetAccessModeRecursive(int level) override;
  int GetAccessMode() const override { return access_; }
  IParamClassSource* GetSource() const override { return source_.GetRef(); }
  RStringCT GetSourceName() const override;
  RStringCT GetSourceContext() const override;
  bool IsVisible(const IParamVisibleTest& test) const override;
  void SetFile(ParamFile* file) override;

  void Add(const char* name, int value) override;
  void Add(const char* name, float value) override;
  void Add(const char* name, const char* value) override;
  ParamClass* AddClass(const char* name, bool newOnly = false, bool declaration = false) override;
  ParamEntryPtr AddArray(const char* name) override;
  void Delete(const char* name) override;

  int GetEntryCount() const override { return entries_.Size(); }
  ParamEntryPtr GetEntry(int index) const override;
  void OptimizeFind() override;

  ParamEntryPtr FindEntryNoInheritance(const char* name,
                                       const IParamVisibleTest& test = DefaultParamVisibleTest()) const override;
  ParamEntryPtr FindEntry(const char* name, const IParamVisibleTest& test = DefaultParamVisibleTest()) const override;
  bool HasEntry(const char* name, const IParamVisibleTest& test = DefaultParamVisibleTest()) const override;
  ParamEntryPtr FindEntryPath(const char* path) const override;
  ParamEntryPtr operator>>(const char* name) const override;
  // True when the named class (and with bases its base chain) can be used without reading
  // from a file; otherwise preloads were queued and the caller asks again later.
  bool Request(const char* name, bool withBases) override;
  ParamClass* GetParent() const override { return parent_.GetRef(); }
  ParamClass* GetBase() const override { return base_.GetRef(); }

  void Save(QOStream& out, int indent, const char* eol) const override;
  void Compact() override { entries_.Realloc(entries_.Size()); }
  void Reserve(int n) override;
  void CalculateCheckValue(SumCalculator& calculator) const override;
  bool IsCheckValueRelevant() const override;
  // The file at the root of this tree (null for a class outside a file).
  virtual ParamFile* GetFile() const;

  // Non-virtual helpers used across the program.
  // FindEntry; a non-class gives "No section '%s' in '%s'" and the error class.
  ParamEntryPtr GetClass(const char* name) const;
  bool IsDerivedFrom(const ParamClass& cls) const;
  // Appends an entry; the class takes ownership.
  void AddEntry(ParamEntry* entry);
  // AddEntry unless an own entry has the same name (compared without case): then false, and
  // the entry stays the caller's. One lookup for the test and the addition.
  bool AddNewEntry(ParamEntry* entry);
  // The own entry of that name (no inheritance, no visibility test), or null.
  ParamEntry* FindOwnEntry(const char* name) const;
  // The search behind every lookup; null when nothing is found.
  ParamEntryPtr Find(const char* name, const IParamVisibleTest& test, bool walkBases, bool walkParents) const;

  void SetBase(ParamClass* base) {
    base_ = base;
    NoteParamTreeChange();
  }
  void SetParent(ParamClass* parent) { parent_ = parent; }
  // Releases the base and parent links of this class and of its whole subtree.
  void ClearLinks();
  // Deletes every entry (after ClearLinks of their subtrees) and the name index.
  void DeleteEntries();
  // Deletes the whole tree below this class, which stays: one walk that deletes the values,
  // arrays and placeholders as it meets them and the classes at its end. The links between
  // classes of the tree go without unlocking (their counts die with them); links to classes
  // outside it and to this class are released as ClearLinks would, so those keep their counts
  // and their places in the unload lists. For a file that goes as a whole: nothing outside may
  // hold a class of it.
  void DeleteTree();
  // Sets the source of every class (as SetSource with recursive) and attaches every value and
  // array of the tree to `file` (as SetFile), in one walk.
  void AttachTree(ParamFile* file, IParamClassSource* source);
  // Builds the name index for a class that is about to hold `expected` entries, sized for them
  // at once.
  void OptimizeFind(int expected);
  // Resolves an unset access level from the base or the enclosing classes.
  void ResolveAccessMode();

  // Lock count (keeps the class loaded) and the soft-link id.
  ParamClassId GetId() const override;
  void Lock() const override;
  void Unlock() const override;
  void LockAll() const override;
  void UnlockAll() const override;
  // RemoveSoftLinks: classes have no object id; pinned soft links hold the lock count.
  ObjectId GetObjectId() const override { return ObjectId(); }
  void LockLoaded() override { Lock(); }
  void UnlockLoaded() override { Unlock(); }
  void OnUnused() const override {}

  // Replaces the placeholder at `index` by the class read again from its source; other
  // entries are left alone. The entry now at `index`.
  ParamEntry* RestoreEntry(int index) const;
  // Turns the loaded class at `index` into a placeholder (refused with a log line when it is
  // not a loaded class, cannot be read again, or something outside its subtree still holds
  // it). True when it was unloaded.
  bool UnloadEntry(int index);
  // Unloads, in passes, every sub-class whose locks all come from inside its own subtree.
  void UnloadAll();
  // Makes the named own sub-class ready, its in-class base first; false while its data is
  // still being preloaded.
  bool RequestEntry(const char* name);
  // True when no placeholder among the entries (recursive: in the loaded subtree) waits for
  // data.
  bool IsReady(bool recursive) const;
  // True for a loaded entry, else whether the placeholder's data is available.
  bool IsDataReady(int index) const;
  // Base and parent references inside this subtree that point at `target`.
  int CountInternalRefs(const ParamClass* target) const;
  // Takes the class out of its file's unload list (nothing when it is in none).
  void LeaveUnloadList() const;
  // Position of `entry` among the own entries (by identity), or -1.
  int IndexOf(const ParamEntry* entry) const;
  int GetLockCount() const { return lockCount_; }
  int GetOffset() const { return offset_; }
  int GetBodySize() const { return size_; }
  void SetOffsetAndSize(int offset, int size) {
    offset_ = offset;
    size_ = size;
  }
  // True when the class may be unloaded: it has a parent and its source can unload.
  bool IsRestorable() const;

  const ParamClass* ContextParent() const override { return parent_.GetRef(); }

  // Binarized form (param_bin.cpp). Reads or writes this class's body; the stream's context
  // is the ParamFileContext of the read or write. Writing always produces version 8.
  void SerializeBin(SerializeBinStream& stream);
  // Finds and sets the base named `baseName` while a binarized body is read.
  void ResolveBase(const char* baseName);

  // Merging (param_update.cpp): changes this class to what `source` describes. True when
  // every entry this class now has came from `source` and its base is settled.
  bool Update(ParamClass& source, bool protect, bool quiet);
  bool Update(ParamClass& source, bool& deleted, bool protect, bool quiet);

protected:
  // Appends the class at the tail of its source's file's unload list.
  void JoinUnloadList() const;
  int FindOwnIndex(const char* name) const;
  // The own entry at `index` (restored when unloaded) as Find answers it.
  ParamEntryPtr FoundAt(int index) const;
  // Find's walk of the base chain (this class's own entries are not looked at).
  ParamEntryPtr FindInBases(const char* name, const IParamVisibleTest& test) const;
  // True when nothing outside the subtree of `cls` holds a lock on a class of it.
  static bool IsLockedFromOutside(const ParamClass& cls);

  std::unique_ptr<ParamEntryIndex> index_;
  // Inherited lookups that passed this class on a long base chain; made by the first one.
  mutable std::unique_ptr<ParamBaseLookups> baseLookups_;
  mutable AutoArray<ParamEntry*, MemAllocParamTable> entries_;
  ParamClassRef base_;
  ParamClassRef parent_;
  int32_t access_ = PAUnset;
  mutable int32_t lockCount_ = 0;
  Ref<IParamClassSource> source_;
  int32_t offset_ = -1;
  int32_t size_ = 0;
  bool linksCleared_ = false;

public:
  // Binarized reading (param_bin.cpp).
  // AddEntry; the position of the first entry of the entry's name when the class has a name
  // index, else -1 (not known without a scan).
  int AddEntryFirst(ParamEntry* entry);
  // Reads this class's body. `ownFirst`: the position of the first entry of this class's name
  // among its parent's entries, or -1 when not known (it is then looked up). `previous`: the
  // sub-class of the parent read before this one (or null) and `previousFirst` that for its
  // name, so that a base named after it needs no lookup.
  void ReadBinBody(SerializeBinStream& stream, ParamFileContext& context, int ownFirst,
                   const ParamClass* previous = nullptr, int previousFirst = -1);
  // ResolveBase with the positions of the first entries of this class's name and of the name
  // of `previous` known (-1: looked up).
  void ResolveBaseFirst(const char* baseName, int ownFirst, const ParamClass* previous = nullptr,
                        int previousFirst = -1);
};

// "class Name;": named but not defined.
class ParamClassDecl : public ParamClass {
public:
  explicit ParamClassDecl(const char* name) : ParamClass(name) {}
  explicit ParamClassDecl(const RStringPooled& name) : ParamClass(name) {}
  bool IsDefined() const override { return false; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  int GetEntryCount() const override;
  ParamEntryPtr GetEntry(int index) const override;
  ParamEntryPtr operator>>(const char* name) const override;
  void Save(QOStream& out, int indent, const char* eol) const override;
};

// "delete Name;": removes that class when merged into another file.
class ParamClassDelete : public ParamClassDecl {
public:
  explicit ParamClassDelete(const char* name) : ParamClassDecl(name) {}
  explicit ParamClassDelete(const RStringPooled& name) : ParamClassDecl(name) {}
  bool IsDelete() const override { return true; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  void Save(QOStream& out, int indent, const char* eol) const override;
};

class ParamEntryError : public ParamClass {
public:
  ParamEntryError() : ParamClass(nullptr) {}
  bool IsError() const override { return true; }
  size_t GetSizeOf() const override { return sizeof(*this); }
};

// Stands in for a sub-class that was unloaded to save memory.
class ParamClassPlaceholder : public ParamEntry {
  SIM_PARAM_POOLED(ParamClassPlaceholder, "ParamClassPlaceholder")

public:
  ParamClassPlaceholder(const char* name, IParamClassSource* source, int offset, int size)
      : ParamEntry(name), source_(source), offset_(offset), size_(size) {}
  bool IsClass() const override { return true; }
  ParamClass* GetClassInterface() override;
  ParamClassPlaceholder* GetPlaceholderInterface() override { return this; }
  const ParamClassPlaceholder* GetPlaceholderInterface() const override { return this; }
  void SetSource(IParamClassSource* source, bool recursive) override { source_ = source; }
  size_t GetSizeOf() const override { return sizeof(*this); }
  int GetEntryCount() const override;
  void CalculateCheckValue(SumCalculator& calculator) const override;

  IParamClassSource* GetSource() const override { return source_.GetRef(); }
  int GetOffset() const { return offset_; }
  int GetBodySize() const { return size_; }

private:
  Ref<IParamClassSource> source_;
  int32_t offset_;
  int32_t size_;
};

// FindEntry(name) of the class; the entry's GetFloat when found, else `defaultValue`.
float ReadConfigFloat(const ParamClass& cls, const char* name, float defaultValue);
