#pragma once

// The templates of the archive's shared value forms and object arrays (declared in
// param_archive.hpp): colour lists, values with their own archive, owned objects, and the arrays
// of owned objects, links and value records.
//
// Main thread only (the archive's error context is process-wide).

#include <cstdio>
#include <type_traits>

#include "config/archive/param_archive.hpp"
#include "core/math/color.hpp"

namespace param_archive_forms {

inline void ItemName(char (&buffer)[32], const char* prefix, int index) {
  std::snprintf(buffer, sizeof(buffer), "%s%d", prefix, index);
}

// The stored "items" of the array class `child`, read whatever the pass. Answers the result; a
// count below 0 or above `limit` is the structure error with the context "<class>.items" and a
// report line, before anything is sized by it.
LSError ReadItemCount(ParamArchive& child, int limit, int& items);
// The number of classes among the entries of the current class of `child`.
int CountClasses(const ParamArchive& child);
// The first class at or after `position` among those entries (position moves past it); null
// when none is left.
std::unique_ptr<ClassEntry> NextClass(const ParamArchive& child, int& position);

}  // namespace param_archive_forms

template <class A>
LSError ParamArchive::SerializeColorList(const char* name, AutoArray<Color, A>& value, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (IsLoading() && pass_ != PassFirst) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
  LSError result = LSOK;
  int items = value.Size();
  if (saving_) {
    result = child.Serialize("items", items, 0);
  } else {
    // Each colour is an entry of the class, so the entries present bound the count.
    result = param_archive_forms::ReadItemCount(child, child.GetEntryCount(), items);
    if (result == LSOK) value.Resize(items);
  }
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    param_archive_forms::ItemName(itemName, "color", i);
    result = child.SerializeVector4(itemName, value[i], 0);
  }
  CloseSubclass(child);
  return result;
}

template <class V>
LSError ParamArchive::SerializeGameValue(const char* name, V& value, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
  const LSError result = value.Serialize(child);
  CloseSubclass(child);
  return result;
}

template <class T, class Create>
LSError ParamArchive::SerializeOwned(const char* name, Ref<T>& value, int minVersion, Create create) {
  if (TooOld(minVersion)) return LSOK;
  const bool firstLoad = IsLoading() && pass_ == PassFirst;
  if (!firstLoad && !value) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    if (firstLoad) {
      value = nullptr;
      return LSOK;
    }
    return OnError(NoEntryError(), name);
  }
  if (firstLoad) value = create();
  const LSError result = value ? value->Serialize(child) : LSOK;
  CloseSubclass(child);
  return result;
}

template <class Array, class Create>
LSError ParamArchive::SerializeOwnedArray(const char* name, Array& array, int minVersion, Create create) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    if (array.Size() == 0) return LSOK;
    ParamArchive child;
    if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
    int items = array.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; result == LSOK && i < items; i++) {
      if (!array[i]) continue;
      char itemName[32];
      param_archive_forms::ItemName(itemName, "Item", i);
      ParamArchive sub;
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(NoEntryError(), itemName);
        break;
      }
      result = array[i]->Serialize(sub);
      child.CloseSubclass(sub);
    }
    CloseSubclass(child);
    return result;
  }
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    if (pass_ == PassFirst) {
      array.Clear();
      return LSOK;
    }
    return array.Size() == 0 ? LSOK : OnError(NoEntryError(), name);
  }
  LSError result = LSOK;
  int items = array.Size();
  if (pass_ == PassFirst) {
    result = param_archive_forms::ReadItemCount(child, kMaxArchiveArrayItems, items);
    if (result == LSOK) {
      array.Clear();
      array.Resize(items);
    }
  }
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    param_archive_forms::ItemName(itemName, "Item", i);
    ParamArchive sub;
    if (!child.OpenSubclass(itemName, sub)) continue;  // a null element
    if (pass_ == PassFirst) {
      // A create function may read the element's class first (its saved type name).
      if constexpr (std::is_invocable_v<Create&, ParamArchive&>) {
        array[i] = create(sub);
      } else {
        array[i] = create();
      }
    }
    if (array[i]) result = array[i]->Serialize(sub);
    child.CloseSubclass(sub);
  }
  CloseSubclass(child);
  return result;
}

template <class Array>
LSError ParamArchive::SerializeLinkArray(const char* name, Array& array, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (IsLoading() && pass_ != PassSecond) return LSOK;
  if (saving_ && array.Size() == 0) return LSOK;
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    if (saving_) return OnError(NoEntryError(), name);
    array.Clear();
    return LSOK;
  }
  int items = array.Size();
  LSError result = LSOK;
  if (saving_) {
    result = child.Serialize("items", items, 0);
  } else if (!child.HasEntry("items")) {
    result = child.OnError(NoEntryError(), "items");
  } else {
    result = param_archive_forms::ReadItemCount(child, kMaxArchiveArrayItems, items);
    if (result == LSOK) {
      array.Clear();
      array.Resize(items);
    }
  }
  for (int i = 0; result == LSOK && i < items; i++) {
    char itemName[32];
    param_archive_forms::ItemName(itemName, "Item", i);
    result = child.SerializeLink(itemName, array[i], 0);
  }
  CloseSubclass(child);
  return result;
}

template <class Array>
LSError ParamArchive::SerializeValueArray(const char* name, Array& array, int minVersion) {
  if (TooOld(minVersion)) return LSOK;
  if (saving_) {
    if (array.Size() == 0) return LSOK;
    ParamArchive child;
    if (!OpenSubclass(name, child)) return OnError(NoEntryError(), name);
    int items = array.Size();
    LSError result = child.Serialize("items", items, 0);
    for (int i = 0; result == LSOK && i < items; i++) {
      char itemName[32];
      param_archive_forms::ItemName(itemName, "Item", i);
      ParamArchive sub;
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(NoEntryError(), itemName);
        break;
      }
      result = array[i].Serialize(sub);
      child.CloseSubclass(sub);
    }
    CloseSubclass(child);
    return result;
  }
  ParamArchive child;
  if (!OpenSubclass(name, child)) {
    if (pass_ == PassFirst) {
      array.Clear();
      return LSOK;
    }
    return array.Size() == 0 ? LSOK : OnError(NoEntryError(), name);
  }
  const bool byName = child.HasEntry("items");
  LSError result = LSOK;
  int items = array.Size();
  if (pass_ == PassFirst) {
    if (byName) {
      // Every record is an entry of the class beside "items".
      result = param_archive_forms::ReadItemCount(child, child.GetEntryCount() - 1, items);
    } else {
      items = param_archive_forms::CountClasses(child);
    }
    if (result == LSOK) {
      array.Clear();
      array.Resize(items);
    }
  }
  // Without "items" the records are the classes of the class in their order, whatever their
  // names (a plain value among them holds no record).
  int position = 0;
  for (int i = 0; result == LSOK && i < items; i++) {
    ParamArchive sub;
    if (byName) {
      char itemName[32];
      param_archive_forms::ItemName(itemName, "Item", i);
      if (!child.OpenSubclass(itemName, sub)) {
        result = child.OnError(NoEntryError(), itemName);
        break;
      }
    } else {
      std::unique_ptr<ClassEntry> entry = param_archive_forms::NextClass(child, position);
      if (!entry) {
        result = child.OnError(NoEntryError(), "");
        break;
      }
      child.OpenSubEntry(sub, std::move(entry));
    }
    result = array[i].Serialize(sub);
    child.CloseSubclass(sub);
  }
  CloseSubclass(child);
  return result;
}
