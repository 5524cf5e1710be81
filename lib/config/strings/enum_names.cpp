/*
 * Looks up names and values in static tables by linear scan, and builds such tables at run time in
 * DynEnum. There each new name goes into both a map, for finding its value, and an array, where
 * the value is the position. Names are added first; Close then appends the empty-named entry that
 * the scans stop at.
 */
#include "config/strings/enum_names.hpp"

#include <cstring>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

RStringCT ValueNameEntry::GetDisplayText() const {
  if (!display) return RStringCT();
  return LocalizeString(*display);
}

int FindEnumValue(const ValueNameEntry* table, const char* name) {
  if (!table) return kEnumValueNotFound;
  for (const ValueNameEntry* e = table; !e->name.IsEmpty(); e++) {
    if (CompareNoCase(e->name.CStr(), name) == 0) return e->value;
  }
  // Compare the result with this constant rather than testing for a negative value, since a table
  // entry may itself hold a negative one.
  return kEnumValueNotFound;
}

int FindEnumValue(const ValueNameEntry* table, const RStringCT& name) {
  return FindEnumValue(table, name.CStr());
}

namespace {
const RStringPooled& EmptyEnumName() {
  static const RStringPooled empty;
  return empty;
}

// The first kMaxNameLength characters of text with A to Z folded.
RStringCT FoldedName(const char* text) {
  if (!text) return RStringCT();
  // The cut comes before folding, so texts that differ only after character 255 become the same
  // name.
  const size_t length = strnlen(text, DynEnum::kMaxNameLength);
  RStringCT folded(text, static_cast<int>(length));
  if (!folded.IsEmpty()) folded.Lower();
  return folded;
}
}  // namespace

const RStringPooled& FindEnumName(const ValueNameEntry* table, int value) {
  if (!table) return EmptyEnumName();
  // The name is tested before the value, so looking up -1 never matches the terminating entry
  // through its own -1.
  for (const ValueNameEntry* e = table; !e->name.IsEmpty(); e++) {
    if (e->value == value) return e->name;
  }
  return EmptyEnumName();
}

DynEnum::DynEnum(const RStringPooled* names, int count) {
  // A repeated name uses up no value: a, b, a, c gives c the value 2.
  for (int i = 0; names && i < count; i++) Add(names[i]);
  Close();
}

int DynEnum::Add(const RStringPooled& name) {
  const ValueNameEntry& found = index_.Find(name.CStr());
  if (IsClosed()) {
    LogMessage("%s", "DynEnum has already been closed, cannot add more items");
    return Index::NotNull(found) ? found.value : -1;
  }
  if (Index::NotNull(found)) return found.value;
  return AddNew(name);
}

int DynEnum::AddNew(const RStringPooled& name) {
  if (IsClosed()) {
    // Appending after the terminating entry would break both the table and values_[v] == v.
    LogMessage("%s", "DynEnum has already been closed, cannot add more items");
    return -1;
  }
  const ValueNameEntry& existing = index_.Find(name.CStr());
  if (Index::NotNull(existing)) return existing.value;
  // Taken before the append, so the size is the new entry's position: 0 for the first name.
  const int value = values_.Size();
  const ValueNameEntry entry(value, name);
  index_.Add(entry);
  values_.Add(entry);
  return value;
}

int DynEnum::AddLowerCase(const char* text) {
  const RStringCT folded = FoldedName(text);
  return Add(RStringPooled(folded.CStr()));
}

void DynEnum::Close() {
  if (closed_) return;
  values_.Add(ValueNameEntry());
  closed_ = true;
}

int DynEnum::GetValue(const char* text) const {
  // The folded temporary lives until the whole expression ends, so its pointer stays valid during
  // the lookup.
  return FindValue(FoldedName(text).CStr());
}

int DynEnum::FindValue(const char* text) const {
  const ValueNameEntry& found = index_.Find(text ? text : "");
  return Index::NotNull(found) ? found.value : -1;
}

const RStringPooled& DynEnum::GetName(int value) const {
  // Once closed, the size includes the terminating entry: with 3 names, value 3 passes and yields
  // its empty name without logging.
  if (value < 0 || value >= values_.Size()) {
    LogMessage("DynEnum: value %d out of range (%d entries)", value, values_.Size());
    return EmptyEnumName();
  }
  return values_[value].name;
}

void DynEnum::Clear() {
  // Numbering restarts at 0, so values handed out earlier no longer apply.
  index_.Clear(true);
  values_.Clear();
  closed_ = false;
}
