/*
 * Wraps the system's dynamic loader behind handles that are dlopen's own pointers, cast. Failures
 * to load, to find a symbol or to query a module leave a text in a per-thread string, which a
 * later success does not clear. A successful load also retakes the module table.
 */
#include "platform/os/dynlib.hpp"

#include <dlfcn.h>
#include <link.h>

#include "platform/os/crash_signals.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/path.hpp"

namespace platform {
namespace {

thread_local std::string tlsLibraryError;

// dlerror forgets its message once it has returned it, so the text is copied here at once; the
// fallback covers a null result.
void TakeLoaderError(const char* fallback) {
  const char* text = ::dlerror();
  tlsLibraryError = text ? text : fallback;
}

}  // namespace

LibraryHandle LoadLibrary(const char* path) {
  if (!path || !path[0]) {
    tlsLibraryError = "empty library name";
    SetLastError(OsError::InvalidName);
    return nullptr;
  }
  const std::string name = path;
  // "plugins/a.so" is mapped to a native path, while "a.so" reaches dlopen unchanged, since only a
  // name without a slash is searched for.
  const bool hasSeparator = name.find_first_of("/\\") != std::string::npos;
  const std::string native = hasSeparator ? ToNativePath(name) : name;
  void* module = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    TakeLoaderError("library could not be loaded");
    SetLastError(OsError::FileNotFound);
    return nullptr;
  }
  // A crash inside the new library names it in the report.
  RefreshModuleTable();
  return static_cast<LibraryHandle>(module);
}

void* FindSymbol(LibraryHandle library, const char* name) {
  if (!library || !name) {
    tlsLibraryError = "no library or no symbol name";
    SetLastError(OsError::InvalidHandle);
    return nullptr;
  }
  ::dlerror();  // clear, so a null symbol value can be told from a missing one
  void* address = ::dlsym(static_cast<void*>(library), name);
  if (!address) {
    TakeLoaderError("symbol not found");
    SetLastError(OsError::InvalidFunction);
  }
  return address;
}

void FreeLibrary(LibraryHandle library) {
  if (library) ::dlclose(static_cast<void*>(library));
}

std::string LibraryFileName(LibraryHandle library) {
  if (!library) return ExecutablePath();
  link_map* map = nullptr;
  if (::dlinfo(static_cast<void*>(library), RTLD_DI_LINKMAP, &map) != 0 || !map) {
    TakeLoaderError("no module information");
    return std::string();
  }
  // The main program's entry has an empty name.
  if (!map->l_name || !map->l_name[0]) return ExecutablePath();
  // The link map belongs to the loader: its name is copied into the result and nothing is freed.
  return map->l_name;
}

std::string LibraryErrorText() { return tlsLibraryError; }

}  // namespace platform
