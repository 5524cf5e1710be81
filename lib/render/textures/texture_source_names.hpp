#pragma once

// The name tables of the texture-source enumerations (lookups ignore case): pixel formats
// ("P8" 0 ... "Unknown" 11), procedural texture types ("Irradiance" 0 ... "Fresnel" 9) and
// procedural texture formats ("AI" 0, "ARGB" 1, "RGB" 2, "A" 3, "I" 4). Built at start-up,
// read-only afterwards.

#include "config/strings/enum_names.hpp"

const ValueNameEntry* GetPixelFormatNames();
const ValueNameEntry* GetProcTextureTypeNames();
const ValueNameEntry* GetProcTextureFormatNames();
