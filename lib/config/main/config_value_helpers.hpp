#pragma once

// Readers that turn the common configuration arrays into values, plus the lookups of world
// files and configuration paths in the main configuration and its check sum.
//
// Every number is read as a float. The readers never fail: a wrong item count gives the
// documented default (0xFFFFFFFF, opaque white, the zero vector) and, where a reader answers
// bool, false.
//
// Main thread only.

#include <cstdint>

#include "config/tree/param_entry.hpp"
#include "core/math/color.hpp"
#include "core/strings/rstring.hpp"
#include "core/math/vector3.hpp"

class IParamArrayValue;

// {r, g, b, a} or {r, g, b} (alpha 1) packed as 0xAARRGGBB; each channel times 255, rounded to
// nearest (ties to even) and clamped to 0..255. Another item count gives 0xFFFFFFFF.
PackedColor GetPackedColor(const ParamEntry& entry);
// The same rules; another item count writes 0xFFFFFFFF and answers false.
bool ReadPackedColor(const ParamEntry& entry, PackedColor& packed);
// {r, g, b, a} or {r, g, b} (alpha 1), unclamped; another item count writes opaque white and
// answers false.
bool ReadColor(const ParamEntry& entry, Color& color);
bool ReadColor(const IParamArrayValue& item, Color& color);
// ReadColor of the entry; opaque white for a null pointer or another item count.
Color GetColor(const ParamEntryPtr& entry);
// Exactly {x, y, z}; another item count writes the zero vector and answers false.
bool ReadVector3(const ParamEntry& entry, Vector3& vector);

// Add d to one component; handed to vector-update operations as callbacks.
using VectorComponentAdder = void (*)(Vector3& vector, float d);
void AddToVectorX(Vector3& vector, float d);
void AddToVectorY(Vector3& vector, float d);
void AddToVectorZ(Vector3& vector, float d);

// The terrain file of a world: "worldName" of CfgWorlds >> world (or, when CfgWorlds lacks
// that class, of the class its "initWorld" names), found through the search path with the
// default extension ".wrp". Neither class present: logs "No world found" and answers "".
RStringCT GetWorldName(const char* world);

// "cfg/<entry path>" (the "cfg" without case) resolved in the main configuration: the deepest
// class the path reaches (the main configuration itself when its first component is missing).
// Null for an empty path, a path without "/" or a first component other than "cfg".
ParamEntryPtr FindConfigPath(const char* path);

// CRC check sum (through GSumCalculatorFunctions) of what the class at `path` adds to check
// values (only sealed classes add anything); the whole main configuration when the path does
// not resolve. The network session compares these between machines.
uint32_t ConfigCheckSum(const char* path);
