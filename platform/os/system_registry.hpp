#pragma once

// The program's registry: the one key store (registry.hpp) that the whole process reads its
// registry keys from.
//
// Until the application shell installs the store it opened in the user's configuration folder
// at start-up, the current store is an empty one that is bound to no folder: every key reads as
// missing (the normal case on a new machine) and every change is refused. Keys of the user and of the machine are kept
// apart by the root names below in front of the key path.
//
// Thread-safe: the current store is swapped atomically; the stores themselves lock. A store
// installed here must outlive its installation.

#include <string>

namespace platform {

class Registry;

// Root names in front of registry key paths, in place of the Windows predefined keys.
inline constexpr const char* kRegistryCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kRegistryLocalMachine = "HKEY_LOCAL_MACHINE";

// The current store; never null.
Registry& SystemRegistry();
// Installs `registry` (null: the empty built-in store again); returns the previous one.
Registry* SetSystemRegistry(Registry* registry);

// `root` + "\" + `key`.
std::string RegistryKeyPath(const char* root, const std::string& key);

}  // namespace platform
