#pragma once

// Known folders, the program's own path and its command line.
//
// The home folder is $HOME when that is an absolute path, else the passwd entry's home of the
// real user. The known folders follow the XDG base directories: local application data is
// $XDG_DATA_HOME, else home + "/.local/share"; the documents folder (where the player profiles
// and the user configuration live) is the configuration folder, $XDG_CONFIG_HOME, else home +
// "/.config". A relative XDG value is ignored, as the XDG rules ask. While a home override is
// set (tests, sandboxed runs) the environment is not read at all and the known folders lie
// below the override. Folder results carry no trailing separator; an empty result means the
// folder could not be determined (or created, when asked) and LastError tells why.
//
// The command line is handed over once by main() (SetCommandLine) before other threads start;
// after that it is only read, from any thread. Until then it is read from the arguments the
// kernel recorded for the process, so static initialisers that run before main() see it too.

#include <string>
#include <vector>

namespace platform {

// The user's home folder: $HOME, else the passwd entry's; empty when neither gives one.
std::string HomeFolder();
// Replaces the home folder for this process (tests, sandboxed runs) and stops the known
// folders from reading the environment; empty restores both. Thread-safe, but callers that
// already asked keep what they got.
void SetHomeFolderOverride(const std::string& folder);

// $XDG_DATA_HOME, else home + "/.local/share"; created with the folders above it when `create`
// is set.
std::string LocalAppDataFolder(bool create = false);
// $XDG_CONFIG_HOME, else home + "/.config"; created when `create` is set.
std::string ConfigFolder(bool create = false);
// The documents folder of the Windows program: the configuration folder.
std::string DocumentsFolder(bool create = false);

// Full path of the running executable (/proc/self/exe); empty when it cannot be read.
std::string ExecutablePath();
// The folder of ExecutablePath, without trailing separator.
std::string ExecutableFolder();

// Stores the process arguments (argv[0] included) and rebuilds the Windows-style command line
// from them.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(const std::vector<std::string>& arguments);
// The command line as one string, as Windows shows it: the arguments separated by one blank;
// an argument that is empty or holds white space or a double quote is put in double quotes,
// a double quote inside it written as \" and the backslashes just before a double quote (or
// before the closing quote) doubled. Arguments without such characters appear unchanged.
std::string CommandLine();
// The arguments as stored, argv[0] first.
std::vector<std::string> CommandLineArguments();
// One argument in the form CommandLine uses.
std::string QuoteCommandLineArgument(const std::string& argument);

// The current folder; empty on failure.
std::string CurrentFolder();
// Changes the current folder (a Windows-style path); drops the path cache, whose relative
// entries meant the old folder.
bool SetCurrentFolder(const std::string& path);

}  // namespace platform
