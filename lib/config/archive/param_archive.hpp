#pragma once

// The save archive: every saveable object writes its fields as named values, arrays and
// sub-classes of a class tree (a ClassDb, by default a configuration file), and reads them
// back from the same names.
//
// An archive knows its direction, its version, the loading pass and a context value that
// its owner hands through to every Serialize unchanged. Loading runs twice over the same
// tree: pass 1 creates objects and reads plain values, pass 2 restores links between the
// objects (plain transfers do nothing in pass 2; the link helpers act only in pass 2).
//
// Every transfer takes the member name and a minimum archive version: an archive older than
// that does nothing and answers 0 (the Def forms then load their default). A missing member
// answers the factory's no-entry code (LSNoEntry for configuration files) and records the
// member's full name as the process-wide error context.
//
// Thread affinity: one thread per archive; the error context is process-wide and is meant for
// the thread that saves and loads (the main thread).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "config/archive/class_db.hpp"
#include "config/strings/enum_names.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/llink.hpp"
#include "core/io/lserror.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"

class Matrix3;
class Matrix4P;
class ParamArchive;
struct Color;
struct Vector4;
class QIStream;
class QOStream;

// The interface of every saveable object.
class SerializeClass {
public:
  // True when every field equals its default, so that SerializeDef need not write the object.
  virtual bool IsDefaultValue(ParamArchive& ar) const { return false; }
  virtual LSError Serialize(ParamArchive& ar) = 0;
  // Gives every field its default (SerializeDef of a missing sub-class).
  virtual void LoadDefaultValues(ParamArchive& ar) {}
  virtual ~SerializeClass() = default;
};

// The side names saved for side values: "WEST" 1, "EAST" 0, "GUER" 2, "CIV" 3, "UNKNOWN" 4,
// "ENEMY" 5, "FRIENDLY" 6, "LOGIC" 7, "EMPTY" 8, "AMBIENT LIFE" 9.
const ValueNameEntry* GetSideNames();

// Bucket counts above this, read from a saved variable map, are refused (the map is then sized
// by its own growth rule); a real map reaches it only after holding millions of variables.
constexpr int kMaxVariableMapSlots = (1 << 20) - 1;

// What the link helpers need of a link: its target, and setting it. Overloads for further link
// kinds go next to those kinds (found by argument-dependent lookup).
template <class T>
T* GetLinkTarget(T* const& link) {
  return link;
}
template <class T>
void SetLinkTarget(T*& link, T* target) {
  link = target;
}
template <class T>
T* GetLinkTarget(const Ref<T>& link) {
  return link.GetRef();
}
template <class T>
void SetLinkTarget(Ref<T>& link, T* target) {
  link = target;
}
template <class T, class Traits>
T* GetLinkTarget(const LLink<T, Traits>& link) {
  return link.GetLink();
}
template <class T, class Traits>
void SetLinkTarget(LLink<T, Traits>& link, T* target) {
  link = target;
}

class ParamArchive {
public:
  enum Pass : int32_t { PassUndefined = 0, PassFirst = 1, PassSecond = 2 };

  // Empty, version -1, pass 0, context null, loading direction: the child archive of a
  // sub-class (OpenSubclass fills it).
  ParamArchive() = default;
  ParamArchive(const ParamArchive&) = delete;
  ParamArchive& operator=(const ParamArchive&) = delete;
  virtual ~ParamArchive();

  bool IsSaving() const { return saving_; }
  bool IsLoading() const { return !saving_; }
  int GetArVersion() const { return version_; }
  void SetArVersion(int version) { version_ = version; }
  int GetPass() const { return pass_; }
  void SetPass(int pass) { pass_ = pass; }
  // The owner's context value, handed through unchanged.
  void* GetParams() const { return context_; }
  void SetParams(void* context) { context_ = context; }
  // The current class (null when there is none). Owned by the archive.
  ClassEntry* GetEntry() const { return entry_.get(); }

  // The factory's codes.
  static LSError NoEntryError() { return GClassDbFunctions->NoEntryError(); }
  static LSError StructureError() { return GClassDbFunctions->StructureError(); }

  // Navigation.
  // Loading: the member count of the current class. Saving: logs and answers 0.
  int GetEntryCount() const;
  // Saving: true. Loading: whether the current class has a member of that name.
  bool HasEntry(const char* name) const;
  // The child takes version, pass, context and direction and works on the named sub-class
  // (added when saving, found when loading); true when it has one. `guard` adds a new class
  // without looking for an existing one.
  bool OpenSubclass(const char* name, ParamArchive& child, bool guard = false);
  // The child takes version, pass, context and direction and works on `entry`.
  void OpenSubEntry(ParamArchive& child, std::unique_ptr<ClassEntry> entry);
  // Saving: compacts the child's class. The child's entry is released.
  void CloseSubclass(ParamArchive& child);
  // Saving: compacts an array written member by member (it stays owned by the caller).
  void CloseArray(ClassEntry& array);
  // Records the full name of the member (the class itself for an empty name) as the error
  // context; answers `code`.
  LSError OnError(LSError code, const char* name) const;
  static void ClearErrorContext();
  // The full name of the member last found missing (empty after ClearErrorContext).
  static RStringCT GetErrorContext();

  // Plain transfers: saving writes the value; loading reads it in pass 1 only.
  LSError Serialize(const char* name, bool& value, int minVersion);
  LSError Serialize(const char* name, int8_t& value, int minVersion);
  LSError Serialize(const char* name, uint8_t& value, int minVersion);
  LSError Serialize(const char* name, int& value, int minVersion);
  LSError Serialize(const char* name, float& value, int minVersion);
  LSError Serialize(const char* name, RStringCT& value, int minVersion);
  // An object as the sub-class `name`, in every pass.
  LSError Serialize(const char* name, SerializeClass& object, int minVersion);
  // As Serialize, but an object at its defaults is not written, and a missing sub-class (or an
  // older archive) loads the defaults.
  LSError SerializeDef(const char* name, SerializeClass& object, int minVersion);

  // Enums by name through a name table. An unknown name loads as kEnumValueNotFound (logged,
  // result 0); a value the table lacks is saved as "ERROR" (logged).
  LSError SerializeEnum(const char* name, int& value, int minVersion, const ValueNameEntry* table);
  template <class E>
  LSError SerializeEnum(const char* name, E& value, int minVersion, const ValueNameEntry* table) {
    int v = static_cast<int>(value);
    const LSError result = SerializeEnum(name, v, minVersion, table);
    if (IsLoading()) value = static_cast<E>(v);
    return result;
  }

  // The Def helpers: below the minimum version loading sets the default; otherwise saving skips
  // a value equal to the default, and loading a missing member sets the default, clears the
  // error context and answers 0.
  LSError SerializeBoolDef(const char* name, bool& value, int minVersion, bool defaultValue);
  LSError SerializeIntDef(const char* name, int& value, int minVersion, int defaultValue);
  template <class E>
  LSError SerializeEnumIntDef(const char* name, E& value, int minVersion, const E& defaultValue) {
    int v = static_cast<int>(value);
    const LSError result = SerializeIntDef(name, v, minVersion, static_cast<int>(defaultValue));
    if (IsLoading()) value = static_cast<E>(v);
    return result;
  }
  // An enum by name with a default: below the minimum version loading sets the default and
  // saving writes nothing; saving skips a value equal to the default; loading a missing member
  // (pass 1) sets the default.
  LSError SerializeEnumDef(const char* name, int& value, int minVersion, const ValueNameEntry* table,
                           int defaultValue);
  template <class E>
  LSError SerializeEnumDef(const char* name, E& value, int minVersion, const ValueNameEntry* table,
                           E defaultValue) {
    int v = static_cast<int>(value);
    const LSError result = SerializeEnumDef(name, v, minVersion, table, static_cast<int>(defaultValue));
    if (IsLoading()) value = static_cast<E>(v);
    return result;
  }
  // An enum by name where older archives stored the number: saving writes the name, loading
  // takes a stored plain integer as it stands and anything else through the table (as
  // SerializeEnum and SerializeEnumDef).
  LSError SerializeEnumOrNumber(const char* name, int& value, int minVersion, const ValueNameEntry* table);
  LSError SerializeEnumOrNumberDef(const char* name, int& value, int minVersion, const ValueNameEntry* table,
                                   int defaultValue);
  LSError SerializeFloatDef(const char* name, float& value, int minVersion, float defaultValue);
  LSError SerializeFloatDefInt(const char* name, float& value, int minVersion, int defaultValue);
  // Compared in double precision, so a float default written as a double literal matches only
  // values that convert to it exactly.
  LSError SerializeFloatDefDouble(const char* name, float& value, int minVersion, double defaultValue);
  LSError SerializeStringDef(const char* name, RStringCT& value, int minVersion, const RStringCT& defaultValue);
  LSError SerializeStringDefCStr(const char* name, RStringCT& value, int minVersion, const char* defaultValue);

  // A side value by its name in GetSideNames().
  LSError SerializeSideEnum(const char* name, int& side, int minVersion);
  template <class E>
  LSError SerializeSideEnum(const char* name, E& side, int minVersion) {
    return SerializeEnum(name, side, minVersion, GetSideNames());
  }

  // A time saved as float seconds relative to `now`; loaded as now + seconds (saturated).
  LSError SerializeTime(const char* name, Time& value, int minVersion);
  // With the default rule; an older archive loads the default in pass 1 only.
  LSError SerializeTimeDef(const char* name, Time& value, int minVersion, Time defaultValue);
  // An array of 3 floats; loading needs a non-empty array (else the no-entry code).
  LSError SerializeVector3(const char* name, Vector3& value, int minVersion);
  LSError SerializeVector3Def(const char* name, Vector3& value, int minVersion, const Vector3& defaultValue);

  // Arrays of values: an empty array is not written; a missing one loads empty.
  template <class A>
  LSError SerializeIntArray(const char* name, AutoArray<int, A>& value, int minVersion);
  // Bytes as an array of signed integers (-128 to 127); loading keeps the low 8 bits of each.
  // Saving an empty array writes no entry; a missing entry loads as an empty array.
  template <class A>
  LSError Serialize(const char* name, AutoArray<char, A>& value, int minVersion);
  template <class A>
  LSError SerializeStringArray(const char* name, AutoArray<RStringCT, A>& value, int minVersion);
  template <class A>
  LSError SerializeFloatArray(const char* name, AutoArray<float, A>& value, int minVersion);

  // A link to an object saved elsewhere. The linked type T provides
  //   static LSError SerializeRef(ParamArchive& ar, T*& object);
  // which writes what identifies a non-null `object` and, when loading, sets `object` from it
  // (null when it cannot be found). Saving writes only a non-null link, as the sub-class
  // `name`; loading acts in pass 2 only: a missing sub-class nulls the link, otherwise the
  // sub-class is read by a child switched to pass 1.
  template <class Link>
  LSError SerializeLink(const char* name, Link& link, int minVersion);
  // The same helper for object soft links and AI links; their link kinds bring their own
  // GetLinkTarget and SetLinkTarget.
  template <class Link>
  LSError SerializeObjectLink(const char* name, Link& link, int minVersion) {
    return SerializeLink(name, link, minVersion);
  }
  template <class Link>
  LSError SerializeAILink(const char* name, Link& link, int minVersion) {
    return SerializeLink(name, link, minVersion);
  }
  // A link to a group: the sub-class `name` holding the group's reference (its centre's side by
  // name and its id), resolved in pass 2 to the first group of that side's centre with that id.
  template <class Link>
  LSError SerializeGroupLink(const char* name, Link& link, int minVersion) {
    return SerializeLink(name, link, minVersion);
  }

  // A hash map of named items, each with LSError Serialize(ParamArchive&), as the sub-class
  // `name`: "items" (count), "slots" (bucket count, when not empty and not 0) and one sub-class
  // "Item%d" per item in bucket order. Pass 1 rebuilds the map with the saved bucket count (the
  // item count when there is none) and inserts the items in index order, which reproduces that
  // order; pass 2 checks the count (mismatch: LSStructure, logged) and lets every item read its
  // sub-class again.
  template <class Item, class Container, class Traits, class Allocator>
  LSError SerializeVariableMap(const char* name, MapStringToClass<Item, Container, Traits, Allocator>& map,
                               int minVersion);

  // ---- Value forms shared by the AI, the entities and the effects (param_archive_forms.hpp
  // holds the templates). Loading reads in pass 1 only; an absent required value or class is
  // the no-entry error with its context recorded.
  // A compact time (whole seconds, 16 bits) as the float seconds from now.
  LSError SerializeTime16(const char* name, int16_t& seconds, int minVersion);
  // A float list: an empty list writes nothing, an absent entry loads empty.
  template <class A>
  LSError SerializeFloatList(const char* name, AutoArray<float, A>& value, int minVersion) {
    return SerializeFloatArray(name, value, minVersion);
  }
  // Four floats as a 4-element array; an absent or empty array is the no-entry error (a short
  // one leaves its missing items unchanged).
  LSError SerializeVector4(const char* name, float (&value)[4], int minVersion);
  LSError SerializeVector4(const char* name, Color& value, int minVersion);
  LSError SerializeVector4(const char* name, Vector4& value, int minVersion);
  // An orientation as the class `name` with "dir", "up" and "aside"; a transform adds "pos"
  // first. The matrix changes only when every entry was read.
  LSError SerializeMatrix3(const char* name, Matrix3& value, int minVersion);
  LSError SerializeMatrix4(const char* name, Matrix4P& value, int minVersion);
  // A list of colours as the class `name` with "items" and "color%d"; a count larger than the
  // entries present is refused before anything is sized.
  template <class A>
  LSError SerializeColorList(const char* name, AutoArray<Color, A>& value, int minVersion);
  // A value with its own archive (a script value) as the class `name`; a missing class is the
  // no-entry error.
  template <class V>
  LSError SerializeGameValue(const char* name, V& value, int minVersion);
  // An object the owner creates, as the class `name` holding its own archive. Saving and pass 2
  // skip a null reference; pass 1 empties the reference for a missing class, else stores
  // create() and lets it read the class.
  template <class T, class Create>
  LSError SerializeOwned(const char* name, Ref<T>& value, int minVersion, Create create);
  // A group the owner creates (the same form): pass 1 makes a new, default-built group for a
  // present class.
  template <class Group>
  LSError SerializeOwnedGroup(const char* name, Ref<Group>& value, int minVersion) {
    return SerializeOwned(name, value, minVersion, [] { return new Group(); });
  }
  // A score row the owner creates (the same form): pass 1 makes a new row owned by this machine
  // (SetLocal(true)) before it reads its class.
  template <class Row>
  LSError SerializeOwnedStatsRow(const char* name, Ref<Row>& value, int minVersion) {
    return SerializeOwned(name, value, minVersion, [] {
      Row* row = new Row();
      row->SetLocal(true);
      return row;
    });
  }

  // ---- Arrays of objects: the class `name` with "items" and one class "Item%d" per element;
  // an empty array writes nothing. A stored count is checked before anything is sized: value
  // arrays against the entries present, owned and link arrays (whose null elements write no
  // class) against kMaxArchiveArrayItems; a larger count is a structure error with context.
  static constexpr int kMaxArchiveArrayItems = 1 << 20;
  // Owned objects (counted references): pass 1 creates each present element with create() (or
  // create(element archive), for elements whose class names their type) and
  // lets it read its class (a missing element class leaves null); pass 2 lets each read again.
  template <class Array, class Create>
  LSError SerializeOwnedArray(const char* name, Array& array, int minVersion, Create create);
  // Links to objects owned elsewhere (see SerializeLink): resolved in pass 2 only.
  template <class Array>
  LSError SerializeLinkArray(const char* name, Array& array, int minVersion);
  // Records kept by value, each with LSError Serialize(ParamArchive&): without "items" the
  // entries of the class are read by position, whatever their names.
  template <class Array>
  LSError SerializeValueArray(const char* name, Array& array, int minVersion);

protected:
  // Takes `entry` as the current class (the previous one is deleted).
  void SetEntry(std::unique_ptr<ClassEntry> entry) { entry_ = std::move(entry); }
  void ReleaseEntry() { entry_.reset(); }
  // Copies version, pass, context and direction to `child`.
  void InitChild(ParamArchive& child) const;
  // The member `name` of the current class, or null.
  std::unique_ptr<ClassEntry> FindMember(const char* name) const;
  // True when the transfer must do nothing: an archive older than minVersion.
  bool TooOld(int minVersion) const { return version_ < minVersion; }
  // True when a plain transfer must read: loading in pass 1.
  bool ReadsValues() const { return !saving_ && pass_ == PassFirst; }
  // The shape of every plain transfer: nothing below minVersion; saving calls save(entry);
  // loading (pass 1 only) calls load(member), a missing member being the no-entry error.
  template <class Save, class Load>
  LSError TransferPlain(const char* name, int minVersion, Save save, Load load);
  // The shape of the array transfers: saving writes a non-empty array item by item with add;
  // loading (pass 1) sizes the array to the stored one and reads each item with get.
  template <class T, class A, class Add, class Get>
  LSError TransferArray(const char* name, AutoArray<T, A>& value, int minVersion, Add add, Get get);

  std::unique_ptr<ClassEntry> entry_;
  int32_t version_ = -1;
  int32_t pass_ = PassUndefined;
  void* context_ = nullptr;
  bool saving_ = false;

private:
  template <class Item, class Container, class Traits, class Allocator>
  static LSError SaveMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map);
  template <class Item, class Container, class Traits, class Allocator>
  static LSError LoadMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                              int minVersion);
  template <class Item, class Container, class Traits, class Allocator>
  static LSError RelinkMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                int minVersion);
  // Serialize of every variable in bucket order, each in its sub-class "Item%d" (opened with
  // `guard` as AddClass's guard when saving); stops at the first failure.
  template <class Item, class Container, class Traits, class Allocator>
  static LSError SerializeEachItem(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                   bool guard);
  static void ItemName(char (&buffer)[32], int index) { std::snprintf(buffer, sizeof(buffer), "Item%d", index); }
};

// A saving archive over a new database from the factory.
class ParamArchiveSave : public ParamArchive {
public:
  // Saving; the root class gets the int "version" when version > 0.
  explicit ParamArchiveSave(int version, void* context = nullptr);
  ~ParamArchiveSave() override { Close(); }

  // Writes the tree (the database's SaveFile / SaveStream); the result is kept.
  bool Save(const char* name, bool binarized = false, bool flag = false);
  bool SaveToStream(QOStream& out, bool binarized = false);
  // Loads an existing file into the tree, so that saving updates it; with version > 0 the
  // root's "version" is set to this archive's version. The load result.
  bool LoadForUpdate(const char* name, bool binarized = false, bool flag = false, void* parentVariables = nullptr,
                     void* nameSpace = nullptr);
  bool GetSaveResult() const { return saveResult_; }
  ClassDb* GetDb() const { return db_.GetRef(); }
  // Releases the entry and empties the database.
  void Close();

private:
  Ref<ClassDb> db_;
  bool saveResult_ = true;
};

// A loading archive over a new database from the factory; one file per archive.
class ParamArchiveLoad : public ParamArchive {
public:
  // Loading, pass 1, context null.
  ParamArchiveLoad();
  // Also loads `name` (see IsOpened).
  explicit ParamArchiveLoad(const char* name, void* context = nullptr, bool binarized = false, bool flag = false,
                            void* parentVariables = nullptr, void* nameSpace = nullptr);
  ~ParamArchiveLoad() override { Close(); }

  // Loads through the database; the version is the root's "version" value, or 0. False (the
  // archive unchanged) when the database fails or a file is already open.
  bool Load(const char* name, bool binarized = false, bool flag = false, void* parentVariables = nullptr,
            void* nameSpace = nullptr);
  bool LoadStream(QIStream& in, bool binarized = false, bool flag = false, void* parentVariables = nullptr,
                  void* nameSpace = nullptr);
  bool IsOpened() const { return opened_; }
  ClassDb* GetDb() const { return db_.GetRef(); }
  // Releases the entry and empties the database.
  void Close();

private:
  bool Opened();

  Ref<ClassDb> db_;
  bool opened_ = false;
};

// A loading archive over an entry of an existing tree (pass 1); the version is the entry's
// "version" value, or 0. The tree must outlive the archive.
class ParamArchiveLoadEntry : public ParamArchive {
public:
  ParamArchiveLoadEntry(std::unique_ptr<ClassEntry> entry, void* context = nullptr);
  ~ParamArchiveLoadEntry() override { Close(); }
  bool IsOpened() const { return opened_; }
  void Close();

private:
  bool opened_ = false;
};

// ---- templates ----

template <class T, class A, class Add, class Get>
LSError ParamArchive::TransferArray(const char* name, AutoArray<T, A>& value, int minVersion, Add add, Get get) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    if (value.Size() == 0) return LSOK;
    std::unique_ptr<ClassEntry> array = entry_ ? entry_->AddArray(name) : nullptr;
    if (!array) return OnError(NoEntryError(), name);
    array->ArrayReserve(value.Size());
    for (int i = 0; i < value.Size(); i++) add(*array, value[i]);
    CloseArray(*array);
    return LSOK;
  }
  if (pass_ != PassFirst) return LSOK;
  std::unique_ptr<ClassEntry> array = FindMember(name);
  if (!array) {
    value.Clear();
    return LSOK;
  }
  // The count is that of an array already in memory, so it is safe to size by.
  const int n = array->GetArraySize();
  value.Resize(n);
  for (int i = 0; i < n; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    value[i] = item ? get(*item) : T();
  }
  return LSOK;
}

template <class A>
LSError ParamArchive::SerializeIntArray(const char* name, AutoArray<int, A>& value, int minVersion) {
  return TransferArray(
      name, value, minVersion, [](ClassEntry& array, int item) { array.ArrayAddInt(item); },
      [](ClassArrayItem& item) { return item.GetInt(); });
}

template <class A>
LSError ParamArchive::Serialize(const char* name, AutoArray<char, A>& value, int minVersion) {
  return TransferArray(
      name, value, minVersion,
      [](ClassEntry& array, char item) { array.ArrayAddInt(static_cast<signed char>(item)); },
      [](ClassArrayItem& item) { return static_cast<char>(static_cast<uint8_t>(item.GetInt())); });
}

template <class A>
LSError ParamArchive::SerializeFloatArray(const char* name, AutoArray<float, A>& value, int minVersion) {
  return TransferArray(
      name, value, minVersion, [](ClassEntry& array, float item) { array.ArrayAddFloat(item); },
      [](ClassArrayItem& item) { return item.GetFloat(); });
}

template <class A>
LSError ParamArchive::SerializeStringArray(const char* name, AutoArray<RStringCT, A>& value, int minVersion) {
  return TransferArray(
      name, value, minVersion, [](ClassEntry& array, const RStringCT& item) { array.ArrayAddString(item.CStr()); },
      [](ClassArrayItem& item) { return item.GetString(); });
}

template <class Link>
LSError ParamArchive::SerializeLink(const char* name, Link& link, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    auto* target = GetLinkTarget(link);
    if (!target) return LSOK;
    using T = std::remove_pointer_t<decltype(target)>;
    ParamArchive child;
    if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
    T* object = target;
    const LSError result = T::SerializeRef(child, object);
    CloseSubclass(child);
    return result;
  }
  if (pass_ != PassSecond) return LSOK;
  using T = std::remove_pointer_t<decltype(GetLinkTarget(link))>;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    SetLinkTarget(link, static_cast<T*>(nullptr));
    return LSOK;
  }
  // The reference's own fields are plain values, which are read in pass 1 only.
  child.SetPass(PassFirst);
  T* object = nullptr;
  const LSError result = T::SerializeRef(child, object);
  SetLinkTarget(link, object);
  CloseSubclass(child);
  return result;
}

template <class Item, class Container, class Traits, class Allocator>
LSError ParamArchive::SerializeVariableMap(const char* name, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                           int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
  LSError result = LSOK;
  if (saving_) {
    result = SaveMapItems(child, map);
  } else if (pass_ == PassFirst) {
    result = LoadMapItems(child, map, minVersion);
  } else if (pass_ == PassSecond) {
    result = RelinkMapItems(child, map, minVersion);
  }
  CloseSubclass(child);
  return result;
}

template <class Item, class Container, class Traits, class Allocator>
LSError ParamArchive::SerializeEachItem(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                        bool guard) {
  LSError result = LSOK;
  int index = 0;
  map.ForEachF([&](Item& item) {
    char itemName[32];
    ItemName(itemName, index++);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub, guard)) {
      result = child.OnError(NoEntryError(), itemName);
      return true;
    }
    result = item.Serialize(sub);
    child.CloseSubclass(sub);
    return result != LSOK;
  });
  return result;
}

template <class Item, class Container, class Traits, class Allocator>
LSError ParamArchive::SaveMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map) {
  int items = map.NItems();
  LSError result = child.Serialize("items", items, 0);
  if (result != LSOK) return result;
  if (items > 0) {
    int slots = map.HasBuckets() ? map.NBuckets() : 0;
    result = child.SerializeIntDef("slots", slots, 0, 0);
    if (result != LSOK) return result;
  }
  return SerializeEachItem(child, map, true);
}

template <class Item, class Container, class Traits, class Allocator>
LSError ParamArchive::LoadMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                   int minVersion) {
  map.Clear(true);
  int items = 0;
  LSError result = child.Serialize("items", items, 0);
  if (result != LSOK) return result;
  int slots = 0;
  result = child.SerializeIntDef("slots", slots, 0, 0);
  if (result != LSOK) return result;
  if (slots > kMaxVariableMapSlots) {
    LogMessage("%s: Too many slots %d", child.GetEntry() ? child.GetEntry()->GetContext("slots").CStr() : "", slots);
  } else if (slots >= 1) {
    // The saved bucket count makes the bucket order, and so the item numbering, the same as
    // when the map was saved: pass 2 finds each item's class by that numbering.
    map.Reset(slots);
  } else if (items >= 1 && items <= kMaxVariableMapSlots) {
    // A save without a bucket count: one bucket per item (a larger count is left to the
    // table's own growth rule, like a refused bucket count).
    map.Reset(items);
  }
  // A count that the file lies about costs nothing: the first missing item class ends the loop.
  for (int i = 0; i < items; i++) {
    char itemName[32];
    ItemName(itemName, i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) return child.OnError(NoEntryError(), itemName);
    Item item{};
    result = item.Serialize(sub);
    child.CloseSubclass(sub);
    if (result != LSOK) return result;
    map.Add(item);
  }
  return LSOK;
}

template <class Item, class Container, class Traits, class Allocator>
LSError ParamArchive::RelinkMapItems(ParamArchive& child, MapStringToClass<Item, Container, Traits, Allocator>& map,
                                     int minVersion) {
  const int current = map.NItems();
  int saved = current;
  child.SetPass(PassFirst);
  LSError result = child.Serialize("items", saved, 0);
  child.SetPass(PassSecond);
  if (result != LSOK) {
    if (result != NoEntryError()) return result;
    // An archive without the count cannot disagree with the map.
    ClearErrorContext();
    saved = current;
  }
  if (saved != current) {
    child.OnError(LSStructure, "");
    ReportMessage("%s: Item count not matching: %d!=%d", GetErrorContext().CStr(), saved, current);
    return LSStructure;
  }
  return SerializeEachItem(child, map, false);
}
