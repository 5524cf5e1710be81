#pragma once

// The command line and the parameter file: how the start-up options reach StartupOptions.
//
// Arguments come from two places, the parameter file (configuration text whose class "Arg",
// or else its root class, lists them as text values) and the real command line (one string,
// the program name not included). Every pass reads the parameter file's arguments first and
// the real command line's after them, so the command line wins where an option sets one
// value. Options begin with "-" or "/" (see IsOption); their names are compared without ASCII
// case; a word option must match the whole argument, a value option ("name=") its beginning.
// Unknown options are ignored.
//
// Main thread only, during start-up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup_options.hpp"

class ParamClass;
class ParamFile;

// Called with each argument; returning true stops the walk.
using ArgumentCallback = std::function<bool(std::string_view argument)>;

// Cuts `text` into arguments: white space separates them; an argument that begins with a
// double quote runs to the next one (the quotes are dropped; an unclosed quote runs to the
// end); quotes inside other arguments are ordinary characters. Empty arguments are skipped.
void ForEachArgument(std::string_view text, const ArgumentCallback& callback);

// Walks the entries of `cls` in order: a value entry gives its text as one argument, a nested
// class is walked the same way unless its name is "XBOX" or "DEBUG" (without case). Classes
// nest at most kMaxParameterDepth deep; deeper ones are skipped.
constexpr int kMaxParameterDepth = 16;
void ForEachParameterArgument(const ParamClass& cls, const ArgumentCallback& callback);

// The program's own command line without its program name, in the quoted form of
// platform::CommandLine.
std::string RawCommandLine();

// Option matching. `argument` is one whole argument.
//
// An argument that begins with "-" is an option. One that begins with "/" is an option only
// when the text after it is a known option of the program (IsKnownOptionText) and no file or
// folder of that path exists: "/home/me/mission.tbo" is a file argument, "/server" an option.
bool IsOption(std::string_view argument);
// The text after "-" or "/" names an option some reader of the program knows (without case).
bool IsKnownOptionText(std::string_view text);
// A word option: the text after "-" or "/" equals `word` (without case).
bool MatchWordOption(std::string_view argument, std::string_view word);
// The text after "-" or "/" begins with `word` (without case): the prefix-matched switches.
bool MatchPrefixOption(std::string_view argument, std::string_view word);
// A value option: the text after "-" or "/" begins with `name` (which ends in "="); `value`
// is the rest.
bool MatchValueOption(std::string_view argument, std::string_view name, std::string_view* value);
// The decimal number at the start of `text` (an optional sign, then digits); 0 when there is
// none. Stops at the first non-digit; saturates at the 32-bit limits.
int32_t ParseDecimal(std::string_view text);
// A dotted IPv4 address ("1.2.3.4") in network byte order; 0xFFFFFFFF when malformed.
uint32_t ParseIPv4Address(std::string_view text);

// The parameter file of one start-up: read once, walked by every pass, released at the end of
// start-up.
class ParameterFile {
public:
  ParameterFile();
  ~ParameterFile();
  ParameterFile(const ParameterFile&) = delete;
  ParameterFile& operator=(const ParameterFile&) = delete;

  // Reads the file (a missing or unreadable file gives no arguments). True when it was read.
  // `given`: the user named the file (`par=`), so a missing one is a warning.
  bool Load(const std::string& path, bool given = false);
  void Release();
  // Its arguments, in order.
  void ForEach(const ArgumentCallback& callback) const;

private:
  std::unique_ptr<ParamFile> file_;
};

// What the start-up passes act on. Each has a default that does the program's own work; tests
// replace them to watch.
struct StartupPassHooks {
  // `profiles=`: the profile root changed (the default moves the report file there).
  std::function<void(const std::string& folder)> profilesChanged;
  // `name=`: the player's name was given.
  std::function<void(const std::string& name)> playerName;
  // `cpucount=`: the processor count was set.
  std::function<void(int count)> processorCount;
};
StartupPassHooks DefaultStartupPassHooks();

// The passes, each over the parameter file's arguments and then `commandLine`, into
// `options`.

// `par=` from the command line only: replaces ParFile; true when it was given.
bool ReadParameterFileOption(std::string_view commandLine, StartupOptions& options);
// The second pass. False when `donothing` was met: the caller ends the process with code 0.
// Afterwards every `exthreads=` of the parameter file is logged as not allowed there.
bool ReadSecondPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                    const StartupPassHooks& hooks);
// The third pass (before the user configuration is read).
void ReadThirdPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                   const StartupPassHooks& hooks);
// The user configuration's place, then the third pass: with a default profile path in the
// product file the path becomes the user folder + "\\Vexa2Exp.cfg", which a `cfg=` of the pass
// then replaces whole.
void PlaceUserConfigAndReadThirdPass(const ParameterFile& parameters, std::string_view commandLine,
                                     StartupOptions& options, const StartupPassHooks& hooks);
// Whether the main pass will make this run a dedicated server (`server` sets it, a later
// `connect=` clears it), read ahead of it: a server must be known before anything could start
// the display.
bool ScanDedicatedServerOption(const ParameterFile& parameters, std::string_view commandLine);
// The main pass (after the core configuration is loaded).
void ReadMainPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                  const StartupPassHooks& hooks);
