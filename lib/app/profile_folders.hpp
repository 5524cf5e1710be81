#pragma once

// The player's profile folders, the player's name and the product's registry keys.
//
// Registry keys are read from the system registry (platform/os/system_registry.hpp), which is
// empty on a new machine: every missing key falls back quietly. The current-user key of the
// product is "Software\Corvath Lab\Vexa 2 DM", else "Software\Corvath Lab\Vexa 2 KORVENS".
//
// Main thread only.

#include <string>
#include <vector>

namespace platform {
class ChildProcess;
}

// Keys of the product below the root names of the system registry.
extern const char* const kProductUserKeys[2];
// The accepted products of banks: this program's full title and "Vexa 2 DM", then null.
extern const char* const kAcceptedProducts[3];

// The profile folder of a player, without trailing "\"; empty (and "Cannot access My
// Documents" in the report) when the documents folder cannot be determined.
std::string GetProfileFolder(const char* playerName);
// GetProfileFolder of the account's own player: where the user configuration lives.
std::string GetUserDirectory();
// The account name (at most 256 characters); "Player" when it cannot be read or is empty.
std::string GetWindowsPlayerName();

// Opens the product's current-user key, creating the first name when neither exists. 0 on
// success with the full key path (root name included) in `key`; non-zero when the store
// refused to create it.
int OpenProductUserKey(std::string* key);

// The start-up choice of the player's name: a name given by `name=` stays; else, outside
// viewer mode, the registry's "Player Name" when it holds at least one character; else the
// account name.
void InitPlayerName();
// Sets the current player's name (the `name=` option and the profile selection use it) and
// marks the player identity as changed.
void SetPlayerName(const std::string& name, bool given = true);
// Stores the name as "Player Name" in the product's current-user key.
bool StorePlayerName(const std::string& name);
// Whether the player identity changed since the flag was last cleared.
bool PlayerIdentityChanged();
void ClearPlayerIdentityChanged();
// Forgets a name given on the command line (tests).
void ResetPlayerName();

// The program's key store (the registry of the Windows program): opened once at start-up in
// RegistryFolder and installed as the system registry for the rest of the process. A first
// start finds it empty; then, as the installer of the Windows program would, this program is
// entered as the one that opens banks of the accepted products (the launcher's
// "SOFTWARE\Classes\.tbo\AppsTable\" keys), and that entry is renewed when the program it
// names no longer exists. Entries naming another existing program are left alone. True when
// the store was read (or did not exist yet).
bool OpenProgramRegistry();
// The folder of the key store: the user's configuration folder + "/Vexa 2 Ostrand"; empty when
// there is no configuration folder.
std::string RegistryFolder();

// Creates the product's local application-data folder when missing and returns its path; "."
// when there is none.
std::string CreateLocalDataFolder();

// The bank-file launcher, for a program started with a bank as its file argument.
enum class BankLauncherResult {
  Continue,      // this program opens the bank (or the argument is not a bank)
  StartedOther,  // another program was started: shut down and exit with code 0
  Failed,        // a fatal error was reported through ErrorMessage
};
// `arguments` are this program's own arguments (without the program name); they are handed
// on unchanged, after "-noLauncher", as an argument array. When `started` is given it takes
// over the started child (to wait for it); otherwise the child runs on by itself.
BankLauncherResult RunBankLauncher(const std::string& fileArgument, const std::vector<std::string>& arguments,
                                   platform::ChildProcess* started = nullptr);
