#pragma once

// The surfaces of textured faces and ground textures: the classes of "CfgSurfaces" read into
// SurfaceInfo records (render_base/surface_info.hpp) and the choice of a texture's surface by
// its name.
//
// Two name tests. FilesMatch (the older "files" patterns, on a texture's base name): case
// counts; "?" matches any one character of the name and "*" the rest of it, however long;
// otherwise pattern and name must end together. A pattern exactly six characters longer than
// the name whose last six characters are all "?" also matches through the pattern without them
// (when the pattern is shorter than 262 characters). GlobMatch (the "pattern" values, on the
// whole texture name): letters compare without case, "?" matches any one character and "*" any
// run, also an empty one; the whole name must be covered. Its work is bounded by (name length
// + 1) x (pattern length + 1) steps, whatever the pattern.
//
// The name tests are pure functions (any thread); the table and the surface reading are main
// thread only, except through the texture banks (render_base/texture_bank.hpp), which take it as
// their surface source from start-up and call it under their surface lock.

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/strings/rstring.hpp"

class ParamEntry;
class SurfaceInfo;

bool GlobMatch(const char* name, const char* pattern);
bool FilesMatch(const char* files, const char* name);

// A surface by name, read at once: "#" + a class name reads CfgSurfaces >> class of the main
// configuration; any other name is a configuration file of its own whose root class is read
// (when it cannot be parsed or is empty: the report line "Cannot load surface info %s" and a
// surface with its numbers 0). Missing required entries are reported by the configuration.
Ref<SurfaceInfo> CreateSurfaceInfo(const char* name);

// The surfaces of "CfgSurfaces" in class order, each with the "pattern" or "files" value it
// is chosen by, and the surfaces made on demand by name. The world loads it when it is made.
class SurfaceInfoTable {
public:
  // Replaces the table by the classes of cfg, each read as "#" + its name (null or not a
  // class: no surfaces).
  void Load(const ParamEntry* cfg);
  int Size() const { return surfaces_.Size(); }
  SurfaceInfo* Get(int index) const { return surfaces_[index]; }
  // The surface of a texture's full normalised name: the first whose pattern matches the name
  // (GlobMatch), else the first whose files pattern matches the base name (the text after the
  // last backslash, cut at its last '.'), else the first whose files pattern matches
  // "default", else the shared empty surface. Never null.
  SurfaceInfo* FindSurfaceForTexture(const char* textureName) const;
  // The surface of that name (compared without case), read and added on first use; kept even
  // when reading it fails.
  SurfaceInfo* GetSurfaceInfo(const char* name);

private:
  RefArray<SurfaceInfo> surfaces_;
};
SurfaceInfoTable& GSurfaceInfoTable();
