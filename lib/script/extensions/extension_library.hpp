#pragma once

// Script extension libraries: native plug-ins that scripts call with the operator
// `"name" callExtension "function text"`; the result is the text the extension writes back.
//
// Library contract (Linux): a shared object "<name>.so" exporting, with C linkage,
//   void KVExtension(char* output, int outputSize, const char* function);
// The extension writes a NUL-terminated text of at most outputSize - 1 bytes into `output`
// (outputSize is kExtensionOutputSize); `function` is the script's text, NUL-terminated.
//
// Search: each mod folder of ModList in order, then the base folder (the current folder),
// the first "<folder>/<name>.so" that loads wins. The name comes from script text, and
// missions come from servers, so only a plain file name is accepted (no "\", "/", ":" or
// ".."; at most kMaxExtensionName characters): a script can never name a library elsewhere.
// A library whose entry point was found stays loaded and cached under its name (any letter
// case) for the life of the process; one without the entry stays loaded but is not cached.
//
// An extension that fills its whole buffer (the last byte no longer 0) is a fatal error
// ("Buffer overrun detected when using extension %s"); when the fatal handler returns (tests)
// the call answers the empty text, and nothing past the buffer is read. Nothing protects the
// program from an extension that crashes or never returns: it runs in the caller's thread.
//
// Thread affinity: main thread only (the cache is not locked).

#include "core/strings/rstring.hpp"

class GameState;

// Size of the output buffer handed to an extension.
constexpr int kExtensionOutputSize = 4096;
// Longest extension name accepted.
constexpr int kMaxExtensionName = 255;
// The exported entry point every extension library has.
inline constexpr char kExtensionEntryName[] = "KVExtension";
using ExtensionEntryFunction = void (*)(char* output, int outputSize, const char* function);

// True for a name an extension may have; else logs
// "Invalid extension name (only a plain file name is allowed): '%s'" and answers false.
bool IsValidExtensionName(const char* name);

// Calls the extension `name` with `function`: its output text, or empty when the name is
// refused, no library of that name loads or it has no entry point.
RStringCT CallExtension(const char* name, const char* function);

// Calls `function` with each mod folder of ModList in order until one answers true; when none
// does, once more with null (the base folder). True when some call answered true.
using ModFolderFunction = bool (*)(const char* folder, void* context);
bool ForEachModFolder(ModFolderFunction function, void* context);

// Registers the `callExtension` operator.
void RegisterExtensionCommands(GameState& state);
