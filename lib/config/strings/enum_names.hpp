#pragma once

// Enum name tables: how enumerations whose values appear in configuration, saves, scripts,
// network messages and the editor are written as names.
//
// A table is a static array of ValueNameEntry, one per value, ended by {-1, empty name, null}
// (a default-constructed entry). Values need not be consecutive; names are unique within a table and are
// matched without case (A to Z folded). Each module builds its tables in its static
// initialisers and offers one accessor per enumeration.
//
// DynEnum is the run-time counterpart for names known only once data is loaded: it hands out
// dense values 0, 1, 2, ... in order of arrival, and once closed its values array is an
// ordinary table that FindEnumValue and FindEnumName accept.
//
// Thread affinity: main thread only; no locks.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

// FindEnumValue's answer for a name that is not in the table (the smallest 32-bit int).
constexpr int kEnumValueNotFound = INT32_MIN;

struct ValueNameEntry {
  int value = -1;
  RStringPooled name;
  // The variable holding the registered string id of the display text, or null. Not owned.
  const int* display = nullptr;

  ValueNameEntry() = default;
  ValueNameEntry(int value, const char* name, const int* display = nullptr)
      : value(value), name(name), display(display) {}
  ValueNameEntry(int value, const RStringPooled& name, const int* display = nullptr)
      : value(value), name(name), display(display) {}

  // The key under which DynEnum indexes the entry.
  const char* GetKey() const { return name.CStr(); }
  // The localised display text (LocalizeString of *display); empty without a display id.
  RStringCT GetDisplayText() const;
};

// The value of the first entry whose name equals `name` ignoring case; the scan stops at the
// first entry with an empty name. kEnumValueNotFound when absent (also for an empty name).
int FindEnumValue(const ValueNameEntry* table, const char* name);
int FindEnumValue(const ValueNameEntry* table, const RStringCT& name);
// The name of the first entry with `value` (scan up to the first empty name), or the shared
// empty name.
const RStringPooled& FindEnumName(const ValueNameEntry* table, int value);

class DynEnum {
public:
  // Name texts longer than this are cut before folding and lookup.
  static constexpr int kMaxNameLength = 255;

  DynEnum() = default;
  // Adds every name in order, then closes.
  DynEnum(const RStringPooled* names, int count);

  // The value of `name` (case-sensitive); a new value when it is absent. A closed enum refuses
  // new names: it logs and answers the existing value, or -1 for a name it does not hold.
  int Add(const RStringPooled& name);
  // Appends `name` as a new value; its value. A name already held keeps its value (a second
  // entry would break the dense index). Refused like Add once closed.
  int AddNew(const RStringPooled& name);
  // Add of the first 255 characters of `text` folded to lower case.
  int AddLowerCase(const char* text);
  // Ends adding: appends the terminating entry to the values array (once).
  void Close();
  bool IsClosed() const { return closed_; }

  // The value of the first 255 characters of `text` folded to lower case; -1 when absent.
  int GetValue(const char* text) const;
  // The value of `text` as it is (case-sensitive); -1 when absent.
  int FindValue(const char* text) const;
  // The name of `value`. A value outside [0, number of entries) logs and gives the empty name.
  const RStringPooled& GetName(int value) const;

  // Number of names (the terminating entry not counted).
  int NNames() const { return index_.NItems(); }
  // The values array as a name table: terminated only after Close.
  const ValueNameEntry* GetTable() const { return values_.Data(); }

  // Back to empty and open.
  void Clear();

private:
  using Index = MapStringToClass<ValueNameEntry, AutoArray<ValueNameEntry>, MapClassTraits<ValueNameEntry>>;

  Index index_;
  AutoArray<ValueNameEntry> values_;  // values_[v].value == v; one more entry once closed
  bool closed_ = false;
};
