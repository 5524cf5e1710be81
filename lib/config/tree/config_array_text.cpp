/*
 * Answers a pair's text, testing IsArray first because GetSize reports non-arrays.
 */
#include "config/tree/config_array_text.hpp"

#include "config/tree/param_value.hpp"

RStringCT ConfigArrayText(const ParamEntry& entry) {
  if (!entry.IsArray() || entry.GetSize() < 2) return RStringCT();
  return entry[1].GetValue();
}
