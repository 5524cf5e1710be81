#pragma once

// Quiet look-ups in the main configuration for the mission model: a missing class or entry
// answers null without a report line, because a mission may name classes that the loaded
// add-ons lack and the callers report that themselves.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/strings/rstring.hpp"

// MainConfig() >> root >> name, or null.
ParamEntryPtr FindConfigClass(const char* root, const char* name);
// The member `name` of `cls` (inherited members included), or null; null for a null class.
ParamEntryPtr FindMember(const ParamEntryPtr& cls, const char* name);
// The member's text, or `fallback`.
RStringCT MemberText(const ParamEntryPtr& cls, const char* name, const char* fallback = "");
float MemberFloat(const ParamEntryPtr& cls, const char* name, float fallback);
// The add-on that defined a configuration class: the name of the class's source, asked of the
// source itself so that a class standing unloaded answers as a loaded one. Empty, with the log
// line "No owner", when the class has no source.
RStringCT ConfigOwnerName(const ParamEntry& cls);
// The file name of a vehicle icon: the text of CfgVehicleIcons >> name when that entry exists,
// else the name, normalised as a texture file name.
RStringCT VehicleIconPath(const RStringCT& name);
