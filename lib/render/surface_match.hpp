#pragma once

// The surface of a ground texture: the surfaces of "CfgSurfaces" are tried in order and the
// first whose file pattern matches the texture's name wins.
//
// Patterns compare case-sensitively; "?" matches any one character of the name and "*" the
// rest of it, however long; otherwise pattern and name must end together. A pattern exactly six
// characters longer than the name whose last six characters are all "?" also matches through
// the pattern without them (when that is shorter than 256 characters).
//
// Pure functions, any thread.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/strings/rstring.hpp"

class ParamEntry;
class SurfaceInfo;

bool SurfacePatternMatches(const char* pattern, const char* name);
// The index of the first non-empty pattern that matches the name, or -1.
int FindSurfaceByPattern(const AutoArray<RStringCT>& patterns, const char* name);

// The surfaces of "CfgSurfaces" in class order, each with the file pattern ("files") of the
// ground textures it describes. The world loads it when it is made. Main thread only.
class SurfaceInfoTable {
public:
  // Replaces the table by the classes of cfg (null or not a class: no surfaces).
  void Load(const ParamEntry* cfg);
  int Size() const { return surfaces_.Size(); }
  // The surface of a ground texture name: the first whose pattern matches; null when none does.
  SurfaceInfo* Find(const char* textureName) const;

private:
  AutoArray<RStringCT> patterns_;
  RefArray<SurfaceInfo> surfaces_;
};
SurfaceInfoTable& GSurfaceInfoTable();
