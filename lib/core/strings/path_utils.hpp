#pragma once

// File-name helpers for the program's Windows-style paths: "\" separates folders, a drive
// prefix is a letter and a colon. Names that start with "#" are procedural resource
// descriptions, not files, and pass through NormalizeFileName unchanged.
//
// The pointer-returning functions answer a position inside the given text.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

// The part after the last backslash; without one, the part after a leading drive ("X:")
// when the second character is a colon; otherwise the whole text.
const char* GetFileNameFromPath(const char* path);

// The last "." of the file-name part and what follows it; the end of the text (an empty
// extension) when the file-name part holds no ".".
const char* GetFileExtension(const char* path);

// The part after the last backslash, cut at its first ".", copied into out (size characters
// with the NUL; longer titles are cut).
void GetFileTitle(char* out, const char* path, int size = 256);

// The resource name in its canonical form: empty stays empty; a "#" name is returned as it is
// (shared); otherwise one leading backslash is dropped, the text is cut to 255 characters,
// defaultExtension is appended when the file-name part holds no ".", and A to Z are folded.
RStringCT NormalizeFileName(const RStringCT& name, const char* defaultExtension);
RStringCT NormalizeShapeName(const RStringCT& name);      // ".t3d", models
RStringCT NormalizeAnimationName(const RStringCT& name);  // ".rtm", animations
RStringCT NormalizeTextureName(const RStringCT& name);    // ".taa", textures
RStringCT NormalizeSoundName(const RStringCT& name);      // ".wss", sounds

// For every item of a ";"-separated list, the part after the last backslash and then after
// the last "/" is appended to out when it is not empty.
void SplitFileNames(const RStringCT& list, AutoArray<RStringCT>& out);
