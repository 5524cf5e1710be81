/*
 * Turns two sources of arguments, the parameter file and the command line, into fields of a
 * StartupOptions. Two walkers, ForEachArgument for plain text and WalkClass for configuration
 * classes, hand each argument as a string view to a callback, and RunPass chains them, file first.
 * ReadParameterFileOption runs before ParameterFile::Load because it finds the path to load. Each
 * later pass walks the same arguments again and picks out its own options, so one pass passes over
 * what another handles. The passes write only to the options object they are given and reach the
 * rest of the program through StartupPassHooks.
 */
#include "app/command_line.hpp"

#include <climits>
#include <cstring>

#include "app/product_file.hpp"
#include "app/profile_folders.hpp"
#include "app/report_file.hpp"
#include "app/threading_switches.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/threads/threads.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"

// The passes below take their StartupOptions by reference and never touch this object by name, so
// they can fill any other instance just as well.
StartupOptions GStartupOptions;

namespace {

// A fixed set rather than isspace, so the cutting doesn't depend on the locale; any other control
// character stays part of its argument.
bool IsArgumentSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds A to Z only. Bytes outside ASCII pass unchanged, so UTF-8 text is compared byte for byte.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
  }
  return true;
}

// The size test comes first; without it "brakkor" would also accept "brakkor+addons", because
// StartsWithNoCase looks only at the beginning.
bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// Needs a non-empty argument, since substr(1) throws on an empty view. The matchers ensure this by
// calling IsOption first, which rejects empty text.
std::string_view OptionText(std::string_view argument) { return argument.substr(1); }

// Every option the program reads, here and in the readers of the raw command line (memory,
// processors, freeze watchdog, script debugger): word options match whole, the others as
// prefixes (value options with their "=").
constexpr std::string_view kWordOptions[] = {
    "noLauncher", "skipintro", "brakkor", "brakkor+addons", "noFilePatching", "window", "nopause", "netlog",
    "noland", "nosound", "nosplash", "generateshaders", "disableShaderGeneration", "forceDX9", "sm3", "sm2",
    "host", "server", "download", "noesrb", "nopatchcheck", "winxp", "showscripterrors", "xa2sound",
    "noTexHeaders", "mv", "nofreezecheck", "freezecheck", "hidedebugger",
};
// An option added to a pass must be added to one of these two tables too. Without its entry the
// "-" form still works, but the "/" form is taken for a path and ends up as the file argument in
// the third pass.
constexpr std::string_view kPrefixOptions[] = {
    "donothing", "checkSignatures", "par=", "profiles=", "beta=", "mod=", "maxVRAM=", "exthreads=", "cfg=",
    "name=", "interpolation=", "x=", "y=", "worldCfg=", "init=", "world=", "cpucount=", "autotest=", "config=",
    "connect=", "port=", "ip=", "pid=", "password=", "gamertag=", "bandwidth=", "privateSlots=", "session=",
    "maxmem=", "malloc=", "scriptDebugger=", "screenshot=",
};

// `stopped` is shared by all levels of the recursion, so a callback that answers true inside a
// nested class also ends the loops of the classes around it.
void WalkClass(const ParamClass& cls, const ArgumentCallback& callback, int depth, bool& stopped) {
  const int count = cls.GetEntryCount();
  for (int i = 0; i < count && !stopped; ++i) {
    ParamEntryPtr entry = cls.GetEntry(i);
    if (entry.IsNull()) continue;
    if (entry->IsClass()) {
      const char* name = entry->GetKey();
      // The class is left out with everything inside it, at any depth and not only directly under
      // the root.
      if (EqualsNoCase(name, "XBOX") || EqualsNoCase(name, "DEBUG")) continue;
      // The root is depth 0, so the deepest class walked has depth 15; a class inside that one is
      // passed over while its sibling values are still read.
      if (depth + 1 >= kMaxParameterDepth) continue;
      const ParamClass* nested = entry->GetClassInterface();
      if (nested) WalkClass(*nested, callback, depth + 1, stopped);
      continue;
    }
    if (entry->IsArray()) continue;
    // This local owns the characters the view points to. The view is valid only during the
    // callback, which is why the passes copy each value they keep into a std::string.
    const RStringCT text = entry->GetValue();
    const std::string_view argument(text.CStr(), std::strlen(text.CStr()));
    if (argument.empty()) continue;
    stopped = callback(argument);
  }
}

// One pass: the parameter file's arguments, then the command line's.
void RunPass(const ParameterFile* parameters, std::string_view commandLine, const ArgumentCallback& callback) {
  // A callback that answers true ends only the walk it is in. The command line is walked
  // afterwards regardless, so a callback that wants to end the whole pass must remember that and
  // answer true again.
  if (parameters) parameters->ForEach(callback);
  ForEachArgument(commandLine, callback);
}

// Creates the folder when missing and tries a file in it.
bool FolderIsWritable(const std::string& folder) {
  if (!platform::CreateFolders(folder)) return false;
  // The process id in the name keeps two instances that start together from colliding on the same
  // probe file.
  const std::string probe = folder + "/.write-test-" + std::to_string(platform::CurrentProcessId());
  platform::FileHandle file;
  if (!file.Open(probe, platform::FileAccess::Write, platform::FileDisposition::CreateNew)) return false;
  // Closed before it is deleted, because some systems refuse to delete a file that is still open.
  file.Close();
  platform::DeleteFile(probe);
  return true;
}

std::string WithoutTrailingBackslash(std::string_view value) {
  std::string folder(value);
  // Removes one backslash at most: "C:\prof\" becomes "C:\prof", and a lone "\" becomes the empty
  // string.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

}  // namespace

// The views given to the callback point into `text`, so `text` must outlive any use of them.
void ForEachArgument(std::string_view text, const ArgumentCallback& callback) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsArgumentSpace(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    size_t end;
    // Only a quote at the very start groups words. "-mod=a b" in quotes is the single argument
    // -mod=a b, while -mod="a b" is cut at the space into -mod="a and b", with the quotes kept as
    // characters.
    if (text[i] == '"') {
      start = ++i;
      while (i < text.size() && text[i] != '"') ++i;
      end = i;
      if (i < text.size()) ++i;  // the closing quote
    } else {
      while (i < text.size() && !IsArgumentSpace(text[i])) ++i;
      end = i;
    }
    // An empty pair of quotes gives end == start and is dropped here, so callbacks never see an
    // empty argument.
    if (end > start && callback(text.substr(start, end - start))) return;
  }
}

void ForEachParameterArgument(const ParamClass& cls, const ArgumentCallback& callback) {
  bool stopped = false;
  WalkClass(cls, callback, 0, stopped);
}

std::string RawCommandLine() {
  const std::vector<std::string> arguments = platform::CommandLineArguments();
  std::string line;
  // Starts at 1 to leave out the program name, which would otherwise be read as a file argument.
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (!line.empty()) line += ' ';
    // Each argument is quoted again because the passes cut this line anew with ForEachArgument;
    // joined bare, a path with a space would fall apart into two arguments.
    line += platform::QuoteCommandLineArgument(arguments[i]);
  }
  return line;
}

bool IsKnownOptionText(std::string_view text) {
  for (const std::string_view word : kWordOptions) {
    if (EqualsNoCase(text, word)) return true;
  }
  for (const std::string_view prefix : kPrefixOptions) {
    if (StartsWithNoCase(text, prefix)) return true;
  }
  return false;
}

// Anything that begins with "-" counts, even when no reader knows it, so an unknown "-foo" is
// ignored and never becomes the file argument. A lone "/" matches no table entry and stays a path.
bool IsOption(std::string_view argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  if (argument[0] != '/') return false;
  // "/" also starts every absolute path of this system: it is an option only when a known
  // option follows and no file or folder of that name exists.
  if (!IsKnownOptionText(OptionText(argument))) return false;
  // The whole argument is looked up, slash included: with a folder /server on the disk, "/server"
  // is a file argument, and "-server" is then the way to give the option. The disk is asked last,
  // only for text that already matched a known option.
  const std::string path(argument);
  return !platform::FileExists(path) && !platform::FolderExists(path);
}

bool MatchWordOption(std::string_view argument, std::string_view word) {
  return IsOption(argument) && EqualsNoCase(OptionText(argument), word);
}

bool MatchPrefixOption(std::string_view argument, std::string_view word) {
  return IsOption(argument) && StartsWithNoCase(OptionText(argument), word);
}

// `*value` is written only on a match and may be empty, as for "-mod=". It is a view into
// `argument`, not a copy.
bool MatchValueOption(std::string_view argument, std::string_view name, std::string_view* value) {
  if (!IsOption(argument) || !StartsWithNoCase(OptionText(argument), name)) return false;
  *value = OptionText(argument).substr(name.size());
  return true;
}

int32_t ParseDecimal(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Holding the value at 2147483648 after each digit keeps the 64-bit sum from overflowing on
    // long input. That is one above INT32_MAX because it is also the magnitude of INT32_MIN:
    // "-99999999999" gives -2147483648, and "99999999999" is cut to 2147483647 below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

uint32_t ParseIPv4Address(std::string_view text) {
  uint32_t bytes[4];
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return 0xFFFFFFFFu;
      ++i;
    }
    const size_t start = i;
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) value = value * 10 + (text[i++] - '0');
    if (i == start || value > 255) return 0xFFFFFFFFu;
    bytes[part] = value;
  }
  // Refuses trailing text, including a fourth digit that the digit loop left unread: "1.2.3.1234"
  // stops after 123 and fails on the 4.
  if (i != text.size()) return 0xFFFFFFFFu;
  // Network byte order: the first number is the first byte in memory.
  const uint8_t ordered[4] = {static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]),
                              static_cast<uint8_t>(bytes[2]), static_cast<uint8_t>(bytes[3])};
  uint32_t address;
  std::memcpy(&address, ordered, sizeof(address));
  return address;
}

ParameterFile::ParameterFile() = default;
// Defined here because the header only declares ParamFile, and unique_ptr needs the complete type
// to delete it.
ParameterFile::~ParameterFile() = default;

bool ParameterFile::Load(const std::string& path, bool given) {
  // Dropped before anything can fail, so after a failed load the object holds no file and ForEach
  // gives nothing, instead of walking an earlier file.
  file_.reset();
  if (path.empty() || !platform::FileExists(path)) {
    // The default file is optional; one the user named is expected, and its absence is said
    // (on standard error too), while the start goes on without its arguments.
    if (given) WarningMessage("Parameter file %s not found", path.c_str());
    return false;
  }
  auto file = std::make_unique<ParamFile>();
  // A ".par" file (with that exact case) and any other name go through the same text reader
  // here: both are preprocessed configuration text.
  // A broken parameter file is reported and contributes nothing; it never ends the start-up.
  if (file->ParseReportingErrors(path.c_str()) != 0) return false;
  file_ = std::move(file);
  return true;
}

void ParameterFile::Release() { file_.reset(); }

void ParameterFile::ForEach(const ArgumentCallback& callback) const {
  if (!file_) return;
  ParamEntryPtr arg = file_->FindEntryNoInheritance("Arg");
  const ParamClass* cls = file_.get();
  // Without a class named "Arg", or when that name belongs to a plain value, the root class is
  // walked instead. With one, values beside it in the root are not read.
  if (arg.NotNull() && arg->IsClass() && arg->GetClassInterface()) cls = arg->GetClassInterface();
  ForEachParameterArgument(*cls, callback);
}

StartupPassHooks DefaultStartupPassHooks() {
  StartupPassHooks hooks;
  hooks.profilesChanged = [](const std::string& folder) {
    // The override must be in place before the report file is placed, since the report is meant to
    // go to the new folder.
    SetLocalSettingsOverride(folder.c_str());
    PlaceReportFile();
  };
  hooks.playerName = [](const std::string& name) { SetPlayerName(name); };
  hooks.processorCount = [](int count) {
    SetProcessorCount(count);
    RefreshThreadingDefaults();
  };
  return hooks;
}

bool ReadParameterFileOption(std::string_view commandLine, StartupOptions& options) {
  bool given = false;
  ForEachArgument(commandLine, [&](std::string_view argument) {
    std::string_view value;
    if (MatchValueOption(argument, "par=", &value)) {
      // The walk goes on after a match, so the last `par=` wins.
      options.ParFile = std::string(value);
      given = true;
    }
    return false;
  });
  return given;
}

bool ReadSecondPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                    const StartupPassHooks& hooks) {
  bool doNothing = false;
  RunPass(&parameters, commandLine, [&](std::string_view argument) {
    // `donothing` in the parameter file ends the walk of the command line too.
    if (doNothing) return true;
    std::string_view value;
    // The value is acted on at once rather than after the pass. When both the parameter file and
    // the command line give a folder, the hook runs for each in turn, and the command line's
    // stays.
    if (MatchValueOption(argument, "profiles=", &value)) {
      std::string folder = WithoutTrailingBackslash(value);
      // An empty value skips the write test: "-profiles=" clears the folder and still calls the
      // hook.
      if (!folder.empty() && !FolderIsWritable(folder)) {
        // Nothing could be written there (not even the report): the run keeps the folders it
        // would have without the option, and says so.
        WarningMessage("The profile folder %s cannot be written; the option -profiles= is ignored", folder.c_str());
        return false;
      }
      options.ProfilesFolder = folder;
      if (hooks.profilesChanged) hooks.profilesChanged(options.ProfilesFolder);
    } else if (MatchValueOption(argument, "beta=", &value)) {
      options.BetaMods.emplace_back(value);
    } else if (MatchValueOption(argument, "mod=", &value)) {
      // Lists add up instead of replacing each other: mod=a in the parameter file and -mod=b;c on
      // the command line give "a;b;c".
      if (options.ModList.empty()) {
        options.ModList = std::string(value);
      } else {
        options.ModList += ';';
        options.ModList += value;
      }
      options.CommandLineMods = true;
    } else if (MatchPrefixOption(argument, "donothing")) {
      doNothing = true;
      return true;  // the process ends here; nothing after it matters
    } else if (MatchValueOption(argument, "maxVRAM=", &value)) {
      // Text without digits parses as 0 and is raised to 128. The upper limit keeps the byte count
      // below 2 to the power 31: 2047 * 1048576 is 2146435072.
      int32_t mib = ParseDecimal(value);
      if (mib < 128) mib = 128;
      if (mib > 2047) mib = 2047;
      options.MaxVram = static_cast<uint32_t>(mib) * 1048576u;
    } else if (MatchPrefixOption(argument, "checkSignatures")) {
      options.CheckSignatures = true;
    }
    return false;
  });
  // Options met before `donothing` have already been stored and their hooks called; only the check
  // below is skipped.
  if (doNothing) return false;
  parameters.ForEach([](std::string_view argument) {
    std::string_view value;
    if (MatchValueOption(argument, "exthreads=", &value)) {
      LogMessage("-exThreads can be specified via command line onle, not in the .par file");
    }
    return false;
  });
  return true;
}

void ReadThirdPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                   const StartupPassHooks& hooks) {
  RunPass(&parameters, commandLine, [&](std::string_view argument) {
    std::string_view value;
    // Everything that isn't an option is taken as the file to open. A later one replaces an
    // earlier one, so the command line's file wins over the parameter file's.
    if (!IsOption(argument)) {
      if (argument.size() < StartupOptions::kFileArgumentBytes) {
        options.FileArgument = std::string(argument);
      } else {
        // A cut path would name another file: keep the earlier argument.
        LogMessage("Argument too long (%d characters), ignored", static_cast<int>(argument.size()));
      }
    } else if (MatchValueOption(argument, "cfg=", &value)) {
      options.UserConfigPath = std::string(value);
    } else if (MatchWordOption(argument, "noLauncher")) {
      options.NoLauncher = true;
    } else if (MatchValueOption(argument, "name=", &value)) {
      if (hooks.playerName) hooks.playerName(std::string(value));
    } else if (MatchWordOption(argument, "skipintro")) {
      options.SkipIntro = true;
    } else if (MatchValueOption(argument, "interpolation=", &value)) {
      // Only the first character counts, so "1" and "15" choose the same mode; an empty value or
      // any other character leaves the mode as it was.
      if (!value.empty()) {
        if (value[0] == '0') options.InterpolationMode = 7;
        else if (value[0] == '1') options.InterpolationMode = 2;
        else if (value[0] == '2') options.InterpolationMode = 1;
      }
    } else if (MatchWordOption(argument, "brakkor")) {
      // Sets the interpolation mode as well, so the order matters: an `interpolation=` after this
      // option overrides the 7, and one before it is lost.
      options.ViewerMode = true;
      options.ViewerLoadsAddons = false;
      options.InterpolationMode = 7;
    } else if (MatchWordOption(argument, "brakkor+addons")) {
      options.ViewerMode = true;
    } else if (MatchWordOption(argument, "noFilePatching")) {
      options.FilePatching = false;
    }
    return false;
  });
}

void PlaceUserConfigAndReadThirdPass(const ParameterFile& parameters, std::string_view commandLine,
                                     StartupOptions& options, const StartupPassHooks& hooks) {
  // Set before the pass runs; afterwards it would overwrite a path the user gave with `cfg=`. When
  // the default profile path is empty, the path already in the options stays.
  if (!GetProfilePathDefault().empty()) options.UserConfigPath = GetUserDirectory() + "\\Vexa2Exp.cfg";
  ReadThirdPass(parameters, commandLine, options, hooks);
}

bool ScanDedicatedServerOption(const ParameterFile& parameters, std::string_view commandLine) {
  bool server = false;
  RunPass(&parameters, commandLine, [&](std::string_view argument) {
    std::string_view value;
    if (MatchWordOption(argument, "server")) server = true;
    else if (MatchValueOption(argument, "connect=", &value)) server = false;
    return false;
  });
  return server;
}

void ReadMainPass(const ParameterFile& parameters, std::string_view commandLine, StartupOptions& options,
                  const StartupPassHooks& hooks) {
  RunPass(&parameters, commandLine, [&](std::string_view argument) {
    std::string_view value;
    // File arguments were taken by the third pass, so this pass passes over them.
    if (!IsOption(argument)) return false;
    if (MatchValueOption(argument, "x=", &value)) {
      options.Width = ParseDecimal(value);
    } else if (MatchValueOption(argument, "y=", &value)) {
      options.Height = ParseDecimal(value);
    } else if (MatchWordOption(argument, "window")) {
      options.Windowed = true;
      options.WindowOption = true;
    } else if (MatchWordOption(argument, "nopause")) {
      options.PauseAllowed = false;
    } else if (MatchValueOption(argument, "worldCfg=", &value)) {
      // A name that is too long is dropped whole, not cut, and the earlier world name stays.
      if (value.size() <= StartupOptions::kWorldNameChars) options.WorldName = std::string(value);
    } else if (MatchValueOption(argument, "init=", &value)) {
      options.InitStatement = std::string(value);
    } else if (MatchWordOption(argument, "netlog")) {
      options.NetLog = true;
    } else if (MatchWordOption(argument, "noland")) {
      options.NoLand = true;
    } else if (MatchValueOption(argument, "world=", &value)) {
      options.RequestedWorld = std::string(value);
    } else if (MatchWordOption(argument, "nosound")) {
      options.NoSound = true;
    } else if (MatchValueOption(argument, "cpucount=", &value)) {
      int32_t count = ParseDecimal(value);
      if (count > 31) count = 31;
      options.CpuCount = count;
      // Called for each `cpucount=` as it is met, so with one in both places the command line's
      // count is applied last.
      if (hooks.processorCount) hooks.processorCount(count);
    } else if (MatchValueOption(argument, "autotest=", &value)) {
      options.AutotestFile = std::string(value);
      // An automatic test runs with nobody to answer it, so nothing may wait for input: no pause,
      // no message boxes, and an end after a crash.
      options.PauseAllowed = false;
      options.MessageBoxesOff = true;
      options.TerminateAfterCrash = true;
    } else if (MatchWordOption(argument, "nosplash")) {
      options.NoSplash = true;
    } else if (MatchWordOption(argument, "generateshaders")) {
      options.GenerateShaders = true;
      options.MessageBoxesOff = true;
      options.TerminateAfterCrash = true;
    } else if (MatchWordOption(argument, "disableShaderGeneration")) {
      options.DisableShaderGeneration = true;
    } else if (MatchWordOption(argument, "forceDX9")) {
      // accepted, no effect
    } else if (MatchWordOption(argument, "sm3")) {
      options.ShaderModel3 = true;
    } else if (MatchWordOption(argument, "sm2")) {
      // Shares one flag with `sm3`, so whichever of the two comes last decides.
      options.ShaderModel3 = false;
    } else if (MatchWordOption(argument, "host")) {
      options.Host = true;
    } else if (MatchWordOption(argument, "server")) {
      options.DedicatedServer = true;
    } else if (MatchValueOption(argument, "config=", &value)) {
      options.ServerConfig = std::string(value);
    } else if (MatchValueOption(argument, "connect=", &value)) {
      options.ConnectAddress = std::string(value);
      // Joining another machine's game rules out being the server, so this undoes an earlier
      // `server`; a `server` after it sets the flag again.
      options.DedicatedServer = false;
    } else if (MatchValueOption(argument, "port=", &value)) {
      options.Port = ParseDecimal(value);
      // One option fills both fields, so the port is the same whether this run hosts or connects.
      options.ServerPort = options.Port;
    } else if (MatchValueOption(argument, "ip=", &value)) {
      // A malformed address is stored as 0xFFFFFFFF, replacing an address given earlier.
      options.BindAddress = ParseIPv4Address(value);
    } else if (MatchValueOption(argument, "pid=", &value)) {
      options.PidFile = std::string(value);
    } else if (MatchValueOption(argument, "password=", &value)) {
      options.Password = std::string(value);
    } else if (MatchValueOption(argument, "gamertag=", &value)) {
      options.PlayerTag = std::string(value);
    } else if (MatchValueOption(argument, "bandwidth=", &value) || MatchValueOption(argument, "privateSlots=", &value) ||
               MatchValueOption(argument, "session=", &value)) {
      // accepted, no effect
    } else if (MatchWordOption(argument, "download")) {
      options.Download = true;
    } else if (MatchWordOption(argument, "noesrb")) {
      options.ShowRatingScreen = false;
    } else if (MatchWordOption(argument, "nopatchcheck")) {
      options.PatchCheck = false;
    } else if (MatchWordOption(argument, "winxp")) {
      options.WinXP = true;
    } else if (MatchWordOption(argument, "showscripterrors")) {
      options.ShowScriptErrors = true;
    } else if (MatchWordOption(argument, "xa2sound")) {
      options.SoundSystemKind = 2;
    } else if (MatchWordOption(argument, "noTexHeaders")) {
      options.TextureHeaders = false;
    }
    return false;
  });
}
