#pragma once

// Archive helpers of the mission file that the generic archive lacks: enums with a default, and
// arrays of records as a class of "items" and "Item%d" sub-classes.
//
// Main thread only.

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/containers/auto_array.hpp"

// Saving skips a value equal to `defaultValue`; loading a missing entry, or an archive older than
// `minVersion`, stores the default.
LSError SerializeEnumDef(ParamArchive& ar, const char* name, int& value, int minVersion, const ValueNameEntry* table,
                         int defaultValue);

// The sub-class `name` with the integer "items" and one class "Item%d" per record. An empty array
// writes nothing. Loading: a missing class gives an empty array; without "items" every class of
// the class is read in order (a plain value or array among them is no record and is passed
// over); otherwise "Item0" .. are read by name and a missing one fails (the
// records read so far are kept).
template <class T>
LSError SerializeRecordArray(ParamArchive& ar, const char* name, AutoArray<T>& records, int minVersion) {
  if (ar.GetArVersion() < minVersion) return LSOK;
  if (ar.IsSaving()) {
    if (records.Size() == 0) return LSOK;
    ParamArchive child;
    if (!ar.OpenSubclass(name, child)) return ar.OnError(ParamArchive::NoEntryError(), name);
    int items = records.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; result == LSOK && i < records.Size(); i++) {
      char itemName[32];
      std::snprintf(itemName, sizeof(itemName), "Item%d", i);
      result = child.Serialize(itemName, records[i], 0);
    }
    ar.CloseSubclass(child);
    return result;
  }
  if (ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  records.Clear();
  ParamArchive child;
  if (!ar.OpenSubclass(name, child)) {
    ParamArchive::ClearErrorContext();
    return LSOK;
  }
  LSError result = LSOK;
  if (!child.HasEntry("items")) {
    // The count of entries already in memory is safe to loop over.
    const int n = child.GetEntryCount();
    for (int i = 0; result == LSOK && i < n; i++) {
      std::unique_ptr<ClassEntry> entry = child.GetEntry()->GetEntry(i);
      if (!entry) continue;
      // Reading a record out of a value would ask a value for its members: a warning of the
      // highest severity, which would refuse the next mission start.
      const auto* param = dynamic_cast<const ParamClassEntry*>(entry.get());
      if (param != nullptr && !param->GetEntryPtr()->IsClass()) continue;
      ParamArchive item;
      child.OpenSubEntry(item, std::move(entry));
      T record;
      result = record.Serialize(item);
      child.CloseSubclass(item);
      if (result == LSOK) records.Add(record);
    }
  } else {
    int items = 0;
    result = child.Serialize("items", items, 0);
    // A count larger than the classes present fails at the first missing one, so a hostile count
    // costs nothing.
    for (int i = 0; result == LSOK && i < items; i++) {
      char itemName[32];
      std::snprintf(itemName, sizeof(itemName), "Item%d", i);
      T record;
      result = child.Serialize(itemName, record, 0);
      if (result == LSOK) records.Add(record);
    }
  }
  ar.CloseSubclass(child);
  return result;
}
