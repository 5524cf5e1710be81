/*
 * Moves named values between objects and a class tree, in a direction fixed per archive: saving
 * adds members to the current class, loading finds them by the same names. Callers use one call
 * for both directions, and the archive's version and pass decide whether it acts. Nested objects
 * run on child archives that copy the parent's settings and hold their own entry wrapper. Errors
 * travel back as codes, while the failing member's name goes into one shared context string. The
 * owning archives at the end tie an entry wrapper to a database, and the wrapper must be released
 * before that database loads or clears its tree.
 */
#include "config/archive/param_archive.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"

namespace {

// The full name of the member last found missing. Process-wide; main thread.
RStringCT& ErrorContext() {
  // Built on first use, so it does not depend on the initialization order of other static objects.
  static RStringCT context;
  return context;
}

// Entries are matched by value and name, not by position, so WEST can stand first with value 1.
// Saves hold the names: renaming one makes older files load it as kEnumValueNotFound.
const ValueNameEntry* BuildSideNames() {
  // The nameless last entry ends the table, so new names must go before it.
  static const ValueNameEntry names[] = {
      ValueNameEntry(1, "WEST"),     ValueNameEntry(0, "EAST"),   ValueNameEntry(2, "GUER"),
      ValueNameEntry(3, "CIV"),      ValueNameEntry(4, "UNKNOWN"), ValueNameEntry(5, "ENEMY"),
      ValueNameEntry(6, "FRIENDLY"), ValueNameEntry(7, "LOGIC"),  ValueNameEntry(8, "EMPTY"),
      ValueNameEntry(9, "AMBIENT LIFE"), ValueNameEntry(),
  };
  return names;
}

// Counts up to the first nameless entry, and a null table counts as 0. A table without that end
// entry would be read past its end.
int CountEnumNames(const ValueNameEntry* table) {
  int n = 0;
  while (table && !table[n].name.IsEmpty()) n++;
  return n;
}

}  // namespace

const ValueNameEntry* GetSideNames() {
  static const ValueNameEntry* table = BuildSideNames();
  return table;
}

ParamArchive::~ParamArchive() = default;

// The settings are copied, not shared, so a later SetPass on the child leaves the parent's pass
// alone. SerializeLink relies on this when it reads a reference in pass 2 with a child set to pass
// 1.
void ParamArchive::InitChild(ParamArchive& child) const {
  child.version_ = version_;
  child.pass_ = pass_;
  child.context_ = context_;
  child.saving_ = saving_;
}

// Answers a new wrapper that the caller owns, or null when there is no current class. Loading code
// can therefore treat a missing class like a missing member.
std::unique_ptr<ClassEntry> ParamArchive::FindMember(const char* name) const {
  if (!entry_) return nullptr;
  return entry_->FindEntry(name);
}

int ParamArchive::GetEntryCount() const {
  if (saving_) {
    LogMessage("No entry count available when saving");
    return 0;
  }
  return entry_ ? entry_->GetEntryCount() : 0;
}

bool ParamArchive::HasEntry(const char* name) const {
  // Saving answers true without looking, so the result says nothing about what has already been
  // written.
  if (saving_) return true;
  return FindMember(name) != nullptr;
}

// The settings reach the child even when no sub-class is opened. On false the child holds no
// entry, so there is nothing to close.
bool ParamArchive::OpenSubclass(const char* name, ParamArchive& child, bool guard) {
  InitChild(child);
  if (!entry_) {
    child.ReleaseEntry();
    return false;
  }
  child.SetEntry(saving_ ? entry_->AddClass(name, guard) : entry_->FindEntry(name));
  return child.entry_ != nullptr;
}

void ParamArchive::OpenSubEntry(ParamArchive& child, std::unique_ptr<ClassEntry> entry) {
  InitChild(child);
  child.SetEntry(std::move(entry));
}

void ParamArchive::CloseSubclass(ParamArchive& child) {
  // Compacting needs the wrapper, so it comes before the release.
  if (saving_ && child.entry_) child.entry_->Compact();
  child.ReleaseEntry();
}

void ParamArchive::CloseArray(ClassEntry& array) {
  if (saving_) array.Compact();
}

// Hands `code` back unchanged so that a failing transfer can record the name and return in one
// statement. Only the name is stored, and the next error overwrites it.
LSError ParamArchive::OnError(LSError code, const char* name) const {
  ErrorContext() = entry_ ? entry_->GetContext(name) : RStringCT(name);
  return code;
}

void ParamArchive::ClearErrorContext() { ErrorContext().Free(); }

RStringCT ParamArchive::GetErrorContext() { return ErrorContext(); }

// ---- plain transfers ----

template <class Save, class Load>
LSError ParamArchive::TransferPlain(const char* name, int minVersion, Save save, Load load) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    if (entry_) save(*entry_);
    return LSOK;
  }
  if (!ReadsValues()) return LSOK;
  std::unique_ptr<ClassEntry> member = FindMember(name);
  if (!member) return OnError(NoEntryError(), name);
  load(*member);
  return LSOK;
}

LSError ParamArchive::Serialize(const char* name, bool& value, int minVersion) {
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddInt(name, value ? 1 : 0); },
      [&](ClassEntry& m) { value = m.GetInt() != 0; });
}

LSError ParamArchive::Serialize(const char* name, int8_t& value, int minVersion) {
  // Saved as a signed number. Loading keeps the low 8 bits: -56 gives 200 after the mask, and the
  // cast through uint8_t turns that back into -56.
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddInt(name, value); },
      [&](ClassEntry& m) { value = static_cast<int8_t>(static_cast<uint8_t>(m.GetInt() & 0xFF)); });
}

LSError ParamArchive::Serialize(const char* name, uint8_t& value, int minVersion) {
  // Numbers outside the byte range wrap instead of failing: a stored 300 loads as 44.
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddInt(name, value); },
      [&](ClassEntry& m) { value = static_cast<uint8_t>(m.GetInt() & 0xFF); });
}

LSError ParamArchive::Serialize(const char* name, int& value, int minVersion) {
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddInt(name, value); }, [&](ClassEntry& m) { value = m.GetInt(); });
}

LSError ParamArchive::Serialize(const char* name, float& value, int minVersion) {
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddFloat(name, value); },
      [&](ClassEntry& m) { value = m.GetFloat(); });
}

LSError ParamArchive::Serialize(const char* name, RStringCT& value, int minVersion) {
  return TransferPlain(
      name, minVersion, [&](ClassEntry& e) { e.AddString(name, value.CStr()); },
      [&](ClassEntry& m) { value = m.GetString(); });
}

// Not limited to pass 1, because the object's links need pass 2 to reach them. A missing sub-class
// is an error in either pass; SerializeDef is the tolerant form.
LSError ParamArchive::Serialize(const char* name, SerializeClass& object, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
  const LSError result = object.Serialize(child);
  CloseSubclass(child);
  return result;
}

LSError ParamArchive::SerializeDef(const char* name, SerializeClass& object, int minVersion) {
  if (TooOld(minVersion)) {
    if (!saving_) object.LoadDefaultValues(*this);
    return LSOK;
  }
  // The object judges itself here. If IsDefaultValue and LoadDefaultValues disagree, a skipped
  // object comes back with other values than it had.
  if (saving_ && object.IsDefaultValue(*this)) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    // A class that cannot be added is a real error when saving. When loading, the same answer just
    // means that the object was at its defaults, and no error context is recorded.
    if (saving_) return OnError(NoEntryError(), name);
    object.LoadDefaultValues(*this);
    return LSOK;
  }
  const LSError result = object.Serialize(child);
  CloseSubclass(child);
  return result;
}

LSError ParamArchive::SerializeEnum(const char* name, int& value, int minVersion, const ValueNameEntry* table) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    const RStringPooled& text = FindEnumName(table, value);
    // An unknown value does not stop the save. The text "ERROR" takes its place and, unless the
    // table has such a name, loads as kEnumValueNotFound.
    if (text.IsEmpty()) {
      const RStringCT context = entry_ ? entry_->GetContext(name) : RStringCT(name);
      LogMessage("Saving undefined enum value %d / %d, context %s", value, CountEnumNames(table), context.CStr());
      if (entry_) entry_->AddString(name, "ERROR");
      return LSOK;
    }
    if (entry_) entry_->AddString(name, text.CStr());
    return LSOK;
  }
  if (!ReadsValues()) return LSOK;
  std::unique_ptr<ClassEntry> member = FindMember(name);
  if (!member) return OnError(NoEntryError(), name);
  const RStringCT text = member->GetString();
  const int found = FindEnumValue(table, text);
  if (found == kEnumValueNotFound) {
    // Called only to set the context that the next line logs; the returned code is dropped. The
    // load goes on with kEnumValueNotFound in `value`, so callers must be ready for it.
    OnError(LSStructure, name);
    LogMessage("%s: Unknown enum value %s", GetErrorContext().CStr(), text.CStr());
  }
  value = found;
  return LSOK;
}

LSError ParamArchive::SerializeEnumDef(const char* name, int& value, int minVersion, const ValueNameEntry* table,
                                       int defaultValue) {
  if (TooOld(minVersion)) {
    if (IsLoading()) value = defaultValue;
    return LSOK;
  }
  if (saving_) {
    if (value == defaultValue) return LSOK;
    return SerializeEnum(name, value, minVersion, table);
  }
  // In pass 2 a missing member must not set the default again, as that would overwrite a value
  // changed since pass 1.
  if (pass_ != PassFirst) return LSOK;
  // Checked before the transfer, so an absent member leaves no error context behind.
  if (!HasEntry(name)) {
    value = defaultValue;
    return LSOK;
  }
  return SerializeEnum(name, value, minVersion, table);
}

namespace {
// A whole decimal number, optionally signed, within the int range.
bool ParsePlainInteger(const char* text, int& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtoll sets errno on failure but does not reset it on success, so an older error would make a
  // good number look bad.
  errno = 0;
  const long long number = std::strtoll(text, &end, 10);
  // The whole text must be used up: "12" passes, while "12a" stops at the "a" and is left to the
  // name table.
  if (errno != 0 || end == text || *end != '\0') return false;
  // Where long long is wider than int, 3000000000 parses without error but does not fit, so it is
  // refused rather than cut down.
  if (number < INT_MIN || number > INT_MAX) return false;
  out = static_cast<int>(number);
  return true;
}
}  // namespace

LSError ParamArchive::SerializeEnumOrNumber(const char* name, int& value, int minVersion,
                                            const ValueNameEntry* table) {
  // Tried before the table, and the number is not checked against it: "7" loads as 7 even if no
  // name has that value. A missing member falls through to SerializeEnum, which reports it.
  if (!saving_ && ReadsValues() && !TooOld(minVersion)) {
    if (std::unique_ptr<ClassEntry> member = FindMember(name)) {
      int number = 0;
      if (ParsePlainInteger(member->GetString().CStr(), number)) {
        value = number;
        return LSOK;
      }
    }
  }
  return SerializeEnum(name, value, minVersion, table);
}

LSError ParamArchive::SerializeEnumOrNumberDef(const char* name, int& value, int minVersion,
                                               const ValueNameEntry* table, int defaultValue) {
  // Only a present member in pass 1 can hold a number. Saving, pass 2, older archives and missing
  // members all follow the rules of SerializeEnumDef.
  if (!saving_ && ReadsValues() && !TooOld(minVersion) && HasEntry(name)) {
    return SerializeEnumOrNumber(name, value, minVersion, table);
  }
  return SerializeEnumDef(name, value, minVersion, table, defaultValue);
}

LSError ParamArchive::SerializeSideEnum(const char* name, int& side, int minVersion) {
  return SerializeEnum(name, side, minVersion, GetSideNames());
}

// ---- Def helpers ----

namespace {

// The default rule around a plain transfer. `read` is the transfer itself; `equal` compares
// with the default; `setDefault` loads it.
template <class Transfer, class Equal, class SetDefault>
LSError DefRule(ParamArchive& ar, int minVersion, bool oldArchiveLoadsDefault, Transfer transfer,
                Equal equal, SetDefault setDefault) {
  // Tested here although the transfer tests it too: the transfer answers LSOK for an old archive,
  // which would look like a successful read and leave the default unset.
  if (ar.GetArVersion() < minVersion) {
    if (ar.IsLoading() && oldArchiveLoadsDefault) setDefault();
    return LSOK;
  }
  if (ar.IsSaving()) {
    if (equal()) return LSOK;
    return transfer();
  }
  // Decided by the transfer's answer, not by the member's presence: a transfer that finds its
  // member unusable (an empty vector array) answers the no-entry code too and loads the default.
  const LSError result = transfer();
  // In pass 2 a plain transfer answers LSOK without a lookup, so the default is not loaded over
  // the current value. Other errors pass through unchanged.
  if (result != LSOK && result == ParamArchive::NoEntryError()) {
    setDefault();
    // The transfer has already recorded the member as missing. Here that is a normal case, so the
    // name must not linger for a later report.
    ParamArchive::ClearErrorContext();
    return LSOK;
  }
  return result;
}

}  // namespace

LSError ParamArchive::SerializeBoolDef(const char* name, bool& value, int minVersion, bool defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return static_cast<uint8_t>(value) == static_cast<uint8_t>(defaultValue); },
      [&] { value = defaultValue; });
}

LSError ParamArchive::SerializeIntDef(const char* name, int& value, int minVersion, int defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return value == defaultValue; }, [&] { value = defaultValue; });
}

// The comparison is exact: a value one rounding step away from the default is written.
LSError ParamArchive::SerializeFloatDef(const char* name, float& value, int minVersion, float defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return value == defaultValue; }, [&] { value = defaultValue; });
}

LSError ParamArchive::SerializeFloatDefInt(const char* name, float& value, int minVersion, int defaultValue) {
  // Integers above 16777216 may be rounded by the cast: 16777217 becomes 16777216.
  return SerializeFloatDef(name, value, minVersion, static_cast<float>(defaultValue));
}

// With a default of 0.5 a value of 0.5f matches and is skipped. With 0.1 the value 0.1f widens to
// about 0.1000000015, does not match and is written.
LSError ParamArchive::SerializeFloatDefDouble(const char* name, float& value, int minVersion, double defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return static_cast<double>(value) == defaultValue; },
      [&] { value = static_cast<float>(defaultValue); });
}

LSError ParamArchive::SerializeStringDef(const char* name, RStringCT& value, int minVersion,
                                         const RStringCT& defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return std::strcmp(value.CStr(), defaultValue.CStr()) == 0; }, [&] { value = defaultValue; });
}

LSError ParamArchive::SerializeStringDefCStr(const char* name, RStringCT& value, int minVersion,
                                             const char* defaultValue) {
  // A null default counts as the empty string, since strcmp must not be given a null pointer.
  const char* def = defaultValue ? defaultValue : "";
  return DefRule(
      *this, minVersion, true, [&] { return Serialize(name, value, minVersion); },
      [&] { return std::strcmp(value.CStr(), def) == 0; }, [&] { value = RStringCT(def); });
}

// ---- time and vectors ----

LSError ParamArchive::SerializeTime(const char* name, Time& value, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    // Relative seconds keep their meaning when the clock differs at load: with now at 10000 ms, a
    // time of 12500 ms is saved as 2.5, and past times are negative. The subtraction is done in 64
    // bits so that distant times do not overflow.
    float seconds = static_cast<float>((static_cast<int64_t>(value.Ms()) - now.Ms()) * 0.001);
    return Serialize(name, seconds, minVersion);
  }
  if (!ReadsValues()) return LSOK;
  float seconds = 0.0f;
  const LSError result = Serialize(name, seconds, minVersion);
  // Returns before `value` is touched, so a missing member leaves the old time in place and
  // SerializeTimeDef can still set its default.
  if (result != LSOK) return result;
  // AddSeconds saturates to the time range.
  value = now.AddSeconds(seconds);
  return LSOK;
}

LSError ParamArchive::SerializeTimeDef(const char* name, Time& value, int minVersion, Time defaultValue) {
  // In pass 2 an older archive leaves the time as it is, unlike the other Def helpers built on
  // DefRule, which set their default in each loading pass.
  const bool oldLoadsDefault = pass_ == PassFirst;
  return DefRule(
      *this, minVersion, oldLoadsDefault, [&] { return SerializeTime(name, value, minVersion); },
      [&] { return value == defaultValue; }, [&] { value = defaultValue; });
}

LSError ParamArchive::SerializeVector3(const char* name, Vector3& value, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    std::unique_ptr<ClassEntry> array = entry_ ? entry_->AddArray(name) : nullptr;
    if (!array) return OnError(NoEntryError(), name);
    array->ArrayReserve(3);
    array->ArrayAddFloat(value.x);
    array->ArrayAddFloat(value.y);
    array->ArrayAddFloat(value.z);
    CloseArray(*array);
    return LSOK;
  }
  if (!ReadsValues()) return LSOK;
  std::unique_ptr<ClassEntry> array = FindMember(name);
  // An empty array counts as missing, which lets SerializeVector3Def load its default for it. A
  // stored {1, 2} is accepted and gives (1, 2, 0).
  if (!array || array->GetArraySize() <= 0) return OnError(NoEntryError(), name);
  // Items a short array lacks read as 0.
  for (int i = 0; i < 3; i++) {
    std::unique_ptr<ClassArrayItem> item = array->GetArrayItem(i);
    value[i] = item ? item->GetFloat() : 0.0f;
  }
  return LSOK;
}

LSError ParamArchive::SerializeVector3Def(const char* name, Vector3& value, int minVersion,
                                          const Vector3& defaultValue) {
  return DefRule(
      *this, minVersion, true, [&] { return SerializeVector3(name, value, minVersion); },
      [&] { return value.x == defaultValue.x && value.y == defaultValue.y && value.z == defaultValue.z; },
      [&] { value = defaultValue; });
}

// ---- the archives ----

ParamArchiveSave::ParamArchiveSave(int version, void* context) : db_(GClassDbFunctions->CreateDb()) {
  saving_ = true;
  version_ = version;
  context_ = context;
  SetEntry(db_->GetRoot());
  // A version of 0 or less is not written; the loading archives read a missing "version" as 0.
  if (version > 0 && entry_) entry_->AddInt("version", version);
}

bool ParamArchiveSave::Save(const char* name, bool binarized, bool flag) {
  // Each save call overwrites the kept result, so GetSaveResult tells about the last one. It is
  // true before the first.
  saveResult_ = db_ && db_->SaveFile(name, binarized, flag);
  return saveResult_;
}

bool ParamArchiveSave::SaveToStream(QOStream& out, bool binarized) {
  saveResult_ = db_ && db_->SaveStream(out, binarized);
  return saveResult_;
}

bool ParamArchiveSave::LoadForUpdate(const char* name, bool binarized, bool flag, void* parentVariables,
                                     void* nameSpace) {
  if (!db_) return false;
  // The load replaces the whole tree: no wrapper may point into it meanwhile.
  ReleaseEntry();
  const bool result = db_->LoadFile(name, binarized, flag, parentVariables, nameSpace);
  // Done after a failed load as well, so the archive has a current class again either way.
  SetEntry(db_->GetRoot());
  // The loaded tree may bring the version of the older file, while new members are written by this
  // archive's version, so the root must state the latter.
  if (version_ > 0 && entry_) entry_->AddInt("version", version_);
  return result;
}

// The destructor calls this because db_ is destroyed before the base class's entry_; the wrapper
// would otherwise outlive its database reference.
void ParamArchiveSave::Close() {
  ReleaseEntry();
  if (db_) db_->Clear();
}

ParamArchiveLoad::ParamArchiveLoad() : db_(GClassDbFunctions->CreateDb()) {
  saving_ = false;
  pass_ = PassFirst;
  SetEntry(db_->GetRoot());
}

ParamArchiveLoad::ParamArchiveLoad(const char* name, void* context, bool binarized, bool flag, void* parentVariables,
                                   void* nameSpace)
    : ParamArchiveLoad() {
  context_ = context;
  Load(name, binarized, flag, parentVariables, nameSpace);
}

// The root must be the current class before the lookup, since FindMember searches only there.
// Without a "version" the archive counts as version 0, so every transfer with a minimum of 1 or
// more is skipped or loads its default.
bool ParamArchiveLoad::Opened() {
  SetEntry(db_->GetRoot());
  std::unique_ptr<ClassEntry> version = FindMember("version");
  version_ = version ? version->GetInt() : 0;
  opened_ = true;
  return true;
}

bool ParamArchiveLoad::Load(const char* name, bool binarized, bool flag, void* parentVariables, void* nameSpace) {
  // A second load would replace the tree under entries still in use. A failed load leaves opened_
  // false, so another file may be tried.
  if (opened_) {
    LogMessage("Save archive already holds a file, cannot load %s", name ? name : "");
    return false;
  }
  // The wrapper points into the tree that the load replaces, so it goes first. Both outcomes set a
  // new one.
  ReleaseEntry();
  if (!db_->LoadFile(name, binarized, flag, parentVariables, nameSpace)) {
    SetEntry(db_->GetRoot());
    return false;
  }
  return Opened();
}

bool ParamArchiveLoad::LoadStream(QIStream& in, bool binarized, bool flag, void* parentVariables, void* nameSpace) {
  if (opened_) {
    LogMessage("Save archive already holds a file, cannot load a stream");
    return false;
  }
  ReleaseEntry();
  if (!db_->LoadStream(in, binarized, flag, parentVariables, nameSpace)) {
    SetEntry(db_->GetRoot());
    return false;
  }
  return Opened();
}

void ParamArchiveLoad::Close() {
  ReleaseEntry();
  if (db_) db_->Clear();
  // Allows the archive to load again after closing.
  opened_ = false;
}

ParamArchiveLoadEntry::ParamArchiveLoadEntry(std::unique_ptr<ClassEntry> entry, void* context) {
  saving_ = false;
  pass_ = PassFirst;
  context_ = context;
  SetEntry(std::move(entry));
  // A null entry is accepted: FindMember then finds nothing, the version becomes 0 and IsOpened
  // answers false.
  std::unique_ptr<ClassEntry> version = FindMember("version");
  version_ = version ? version->GetInt() : 0;
  opened_ = entry_ != nullptr;
}

// Drops only the wrapper. The tree belongs to someone else, so it is not cleared here as the
// database-owning archives do.
void ParamArchiveLoadEntry::Close() {
  ReleaseEntry();
  opened_ = false;
}
