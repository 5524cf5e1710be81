#include "platform/os/folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/os/file.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/path.hpp"

namespace platform {
namespace {

// Upper bound for the passwd buffer: entries are far smaller, this only stops a runaway loop.
constexpr size_t kFoldersPasswdBuffer = 1 << 20;

// Built on first use: the memory start-up reads the command line before this file's static
// objects would have been constructed.
struct FolderState {
  std::mutex mutex;
  std::string homeOverride;            // guarded by mutex
  std::vector<std::string> arguments;  // guarded by mutex
  std::string commandLine;             // guarded by mutex
  bool commandLineSet = false;         // guarded by mutex
};

FolderState& State() {
  static FolderState* instance = new FolderState;  // never destroyed: used until the process ends
  return *instance;
}

// The process's own arguments as the kernel recorded them, for callers that run before main()
// hands argv over.
std::vector<std::string> ProcArguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::string PasswdHome() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 1024;
  std::vector<char> buffer;
  for (;;) {
    buffer.resize(size);
    passwd entry {};
    passwd* result = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && size < kFoldersPasswdBuffer) {
      size *= 2;
      continue;
    }
    if (error != 0) {
      SetLastErrorFromErrno(error);
      return std::string();
    }
    if (!result || !result->pw_dir || !result->pw_dir[0]) {
      SetLastError(OsError::PathNotFound);
      return std::string();
    }
    std::string home = result->pw_dir;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
  }
}

bool HasHomeOverride() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return !State().homeOverride.empty();
}

// An environment folder the XDG rules accept: set and absolute, without trailing separators.
std::string AbsoluteEnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return std::string();
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// `variable` when it names an absolute folder (and no home override is set), else the home
// folder + `below`.
std::string KnownFolder(const char* variable, const char* below, bool create) {
  std::string folder = HasHomeOverride() ? std::string() : AbsoluteEnvironmentFolder(variable);
  if (folder.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return home;
    folder = (home == "/" ? std::string() : home) + below;
  }
  if (create && !CreateFolders(folder)) return std::string();
  return folder;
}

}  // namespace

std::string HomeFolder() {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().homeOverride.empty()) return State().homeOverride;
  }
  const std::string home = AbsoluteEnvironmentFolder("HOME");
  return home.empty() ? PasswdHome() : home;
}

void SetHomeFolderOverride(const std::string& folder) {
  std::lock_guard<std::mutex> lock(State().mutex);
  std::string& homeOverride = State().homeOverride;
  homeOverride = folder;
  while (homeOverride.size() > 1 && homeOverride.back() == '/') homeOverride.pop_back();
}

std::string LocalAppDataFolder(bool create) { return KnownFolder("XDG_DATA_HOME", "/.local/share", create); }

std::string ConfigFolder(bool create) { return KnownFolder("XDG_CONFIG_HOME", "/.config", create); }

std::string DocumentsFolder(bool create) { return ConfigFolder(create); }

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      return std::string();
    }
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    if (buffer.size() >= kFoldersPasswdBuffer) {
      SetLastError(OsError::InvalidName);
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string QuoteCommandLineArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  // Backslashes are literal unless a double quote follows them; then they come in pairs and an
  // odd one escapes the quote. That is how the Windows reader splits a command line.
  std::string out = "\"";
  size_t i = 0;
  for (;;) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      out.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out += argument[i++];
  }
  out += '"';
  return out;
}

void SetCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += ' ';
    line += QuoteCommandLineArgument(args[i]);
  }
  std::lock_guard<std::mutex> lock(State().mutex);
  State().arguments = args;
  State().commandLine = std::move(line);
  State().commandLineSet = true;
}

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(args);
}

std::string CommandLine() {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().commandLineSet) return State().commandLine;
  }
  SetCommandLine(ProcArguments());
  return CommandLine();
}

std::vector<std::string> CommandLineArguments() {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().commandLineSet) return State().arguments;
  }
  SetCommandLine(ProcArguments());
  return CommandLineArguments();
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    if (errno != ERANGE || buffer.size() >= kFoldersPasswdBuffer) {
      SetLastErrorFromErrno(errno);
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentFolder(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetLastError(OsError::InvalidName);
    return false;
  }
  const std::string native = ToNativePath(path);
  if (::chdir(native.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  ClearPathCache();
  return true;
}

}  // namespace platform
