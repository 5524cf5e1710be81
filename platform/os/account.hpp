#pragma once

// The name of the user account the program runs under, in place of the Windows account name.
// It comes from the passwd entry of the real user, never from the environment. Thread-safe.

#include <string>

namespace platform {

// The account's login name; empty when the passwd entry cannot be read.
std::string AccountName();
// Replaces the account name for this process (tests); empty restores the passwd entry.
void SetAccountNameOverride(const std::string& name);

}  // namespace platform

namespace platform {

// The two-letter language code of the user's interface ("de", "fr", ...) from the locale
// settings (LC_ALL, then LC_MESSAGES, then LANG); empty when none is set or it is "C"/"POSIX".
std::string UserLanguageCode();

}  // namespace platform
