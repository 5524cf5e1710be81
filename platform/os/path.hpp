#pragma once

// Windows-style paths on a case-sensitive file system.
//
// The rest of the program names files the Windows way: "\" as separator, letter case that need
// not match what is on disk. ToNativePath turns such a name into the Linux path of the file that
// is really there: "\" becomes "/", and each component is looked up in its folder without regard
// to ASCII letter case (A-Z only, as the program's own name comparisons fold). When a folder
// holds several names that differ only in case, the one spelled exactly as asked wins, else the
// first in byte order. When a component does not exist, it and everything after it are kept as
// given, so a file can be created under that name.
//
// Relative paths stay relative to the current folder. A path with a drive letter ("C:\x",
// "C:/x", "C:x") loses the drive and becomes absolute ("/x"); the program never hands such
// paths to its banks, and on this system there is one root. A leading "\\" (a network share)
// collapses to one "/" as well. Repeated separators collapse to one.
//
// Folder listings are cached (at most a few hundred folders). The file functions of file.hpp
// drop the affected listings when they create, move or delete something, and a lookup that
// misses checks the folder's modification time, so files made by other processes are found too.
// Thread-safe: one mutex guards the cache.
//
// Names that come from content, saves or peers go through ResolveConfined, which refuses every
// form that could leave the given root.

#include <string>

namespace platform {

// The native path for a Windows-style path, mapped as described above. Never fails: what cannot
// be matched is kept as given, and the open that follows reports the error.
std::string ToNativePath(const std::string& windowsPath);

// Resolves `relativeWindowsPath` below the native folder `root` (itself used as given; empty
// means the current folder). Returns false and leaves `out` untouched when the path is empty,
// holds a NUL, is absolute ("\x", "/x", "\\server\share"), has a drive letter ("C:..."), or
// climbs above the root with ".." once "." and ".." are folded away ("a\..\..\x"). Otherwise
// stores root + "/" + the mapped path and returns true. Symbolic links inside the root are
// followed as the file system does; they are not checked.
bool ResolveConfined(const std::string& root, const std::string& relativeWindowsPath,
                     std::string* out);

// Drops the cached listings that a change to `nativePath` (created, deleted, renamed) makes
// stale: its folder's, its own, and those of every folder below it. The file functions of this
// layer call it; code that changes files by other means may call it too.
void InvalidatePathCache(const std::string& nativePath);

// Drops every cached listing (after the current folder changed, for example).
void ClearPathCache();

}  // namespace platform
