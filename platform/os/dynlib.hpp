#pragma once

// Libraries loaded at run time (the allocator library, script extensions, the script debugger).
//
// LoadLibrary binds every symbol at load (a library with a missing dependency fails now, not at
// its first call) and keeps the library's symbols to itself. A path with a separator ("\" or
// "/") is mapped like any path (path.hpp); a bare name is searched the system's way (the
// loader's library path), not in the program's folder: callers that want a library beside the
// program pass its full path. File names are used as given: no ".dll" to ".so" rewriting.
// Entry points are looked up by their plain names, without Windows decorations.
//
// On failure LoadLibrary returns null and LibraryErrorText gives the loader's message for the
// calling thread. A handle stays valid until FreeLibrary; loading the same file twice gives
// the same library, counted twice. Thread-safe.

#include <string>

namespace platform {

struct LibraryModule;  // never defined: a handle is only ever passed back to these functions
using LibraryHandle = LibraryModule*;

// Loads a library; null on failure.
LibraryHandle LoadLibrary(const char* path);
// The address of an exported symbol, null when the library has none of that name (or the
// handle is null).
void* FindSymbol(LibraryHandle library, const char* name);
// Drops one load of the library; null is ignored.
void FreeLibrary(LibraryHandle library);
// The full file name of a loaded library; for a null handle the running executable's path.
std::string LibraryFileName(LibraryHandle library);
// The loader's message for the last failure of LoadLibrary or FindSymbol on this thread.
std::string LibraryErrorText();

}  // namespace platform
