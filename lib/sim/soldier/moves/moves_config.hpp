#pragma once

// Reading helpers of the move-graph loaders: required keys through the configuration layer's
// report ("No entry"), optional ones with their defaults, arrays and classes that may be
// missing.

#include "config/tree/param_entry.hpp"
#include "core/strings/rstring.hpp"

namespace moves_config {

inline float ReadFloat(const ParamEntryPtr& cls, const char* key) { return (cls >> key)->GetFloat(); }
inline int ReadInt(const ParamEntryPtr& cls, const char* key) { return (cls >> key)->GetInt(); }
inline bool ReadBool(const ParamEntryPtr& cls, const char* key) { return (cls >> key)->GetBool(); }
inline RStringCT ReadString(const ParamEntryPtr& cls, const char* key) { return (cls >> key)->GetValue(); }
// Probes of keys a later read reports: the value, or the empty/false one, without a line.
inline RStringCT ProbeString(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls.NotNull() ? cls->FindEntry(key) : ParamEntryPtr();
  return e.IsNull() ? RStringCT() : e->GetValue();
}
inline bool ProbeBool(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls.NotNull() ? cls->FindEntry(key) : ParamEntryPtr();
  return e.NotNull() && e->GetBool();
}
inline float ReadFloatOpt(const ParamEntryPtr& cls, const char* key, float value) {
  const ParamEntryPtr e = cls->FindEntry(key);
  return e.IsNull() ? value : e->GetFloat();
}
// The array of the class; null when absent or not an array.
inline ParamEntryPtr FindArrayEntry(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  ParamEntryPtr e = cls->FindEntry(key);
  if (e.IsNull() || !e->IsArray()) return ParamEntryPtr();
  return e;
}
// The sub-class; null when absent or not a class.
inline ParamEntryPtr FindClassEntry(const ParamEntryPtr& cls, const char* key) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  ParamEntryPtr e = cls->FindEntry(key);
  if (e.IsNull() || !e->IsClass()) return ParamEntryPtr();
  return e;
}

// The full name of an entry for messages: its class's path with the member name.
inline RStringCT FullName(const ParamEntryPtr& entry) {
  if (entry.IsNull()) return RStringCT();
  if (entry->IsClass() || !entry.GetOwner()) return entry->GetContext();
  return entry.GetOwner()->GetContext(entry->GetName().CStr());
}

}  // namespace moves_config
