#pragma once

// Configuration look-ups shared by the world's initialisation files: classes of the main
// configuration found without a report when they are missing (islands and missions name
// classes that need not exist). Main thread only.

#include "config/tree/param_entry.hpp"

namespace world_init {

// "CfgWorlds" >> name when that class exists, else the null handle.
ParamEntryPtr FindIslandClass(const char* name);
// The entry `key` of `cls` when `cls` is a class that has it, else the null handle.
ParamEntryPtr FindMember(const ParamEntryPtr& cls, const char* key);
// The text of `key` in `cls`; `fallback` when it is missing.
RStringCT ReadText(const ParamEntryPtr& cls, const char* key, const char* fallback = "");
// The number of `key` in `cls`; `fallback` when it is missing.
float ReadFloat(const ParamEntryPtr& cls, const char* key, float fallback);

}  // namespace world_init
