#pragma once

// Required reads of the armed-entity configuration types: a missing key is reported by the
// configuration layer ("No entry '%s'.") and reads as 0, false or empty. The error entry of a
// missing key is not read again (reading it would report a second time).

#include "config/tree/param_entry.hpp"
#include "core/strings/rstring.hpp"

namespace armed_config {

inline float ReqFloat(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e->IsError() ? 0.0f : e->GetFloat();
}
inline int ReqInt(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e->IsError() ? 0 : e->GetInt();
}
inline bool ReqBool(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return !e->IsError() && e->GetBool();
}
inline RStringCT ReqString(const ParamEntryPtr& cls, const char* key) {
  const ParamEntryPtr e = cls >> key;
  return e->IsError() ? RStringCT() : e->GetValue();
}

}  // namespace armed_config
