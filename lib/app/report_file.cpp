#include "app/report_file.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/diagnostics/app_frame_functions.hpp"
#include "app/diagnostics/crash_handler.hpp"
#include "core/diagnostics/app_info_functions.hpp"
#include "platform/os/console.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/last_error.hpp"

std::atomic<int> timeStampFormat{0};

namespace {

constexpr const char* kReportProductTitle = "Vexa 2 Ostrand";
constexpr size_t kReportLineCapacity = 1024;  // 1023 characters and the terminator
constexpr size_t kTrimBlock = 65536;

void CopyString(char* out, size_t capacity, std::string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The executable's file name (after the last '/').
std::string ExecutableFileName() {
  std::string path = platform::ExecutablePath();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

char ReportFoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Local-settings override of the `profiles=` option.
std::mutex GOverrideMutex;
char GLocalSettingsOverride[1024] = "";

// Warning display state.
std::atomic<int> GMaxShownSeverity{0};
std::mutex GWarningTextMutex;
char GLastWarningText[kReportLineCapacity] = "";

// A report that cannot be written is said on standard error, with its path and why: its
// lines would otherwise vanish without a word. Once per path (every line tries again). Never
// destroyed: lines of exit-time code come here too.
void SayReportUnwritable(const std::string& path, const std::string& why) {
  static std::mutex* const mutex = new std::mutex;
  static std::string* const reported = new std::string;
  {
    std::lock_guard<std::mutex> lock(*mutex);
    if (*reported == path) return;
    *reported = path;
  }
  const std::string line = "Cannot write the report file " + path + ": " + why + "\n";
  platform::WriteStandardError(line.c_str(), line.size());
}

// The folder a report is placed in is made when the first line is written, not when it is
// placed: a run whose `profiles=` moves the report on before anything is written never creates
// the local data folder.
void CreateParentFolder(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  if (backslash > slash) slash = backslash;
  if (!slash || slash == path) return;
  const std::string folder(path, static_cast<size_t>(slash - path));
  if (!platform::FolderExists(folder) && !platform::CreateFolders(folder)) {
    SayReportUnwritable(path, "its folder " + folder + " cannot be created (" + platform::LastErrorText() + ")");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ReportFile

ReportFile::ReportFile() {
  std::string path = platform::ExecutablePath();
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
      path.size() - dot - 1 >= 3) {
    path.replace(dot + 1, std::string::npos, "RPT");
  } else if (!path.empty()) {
    path += ".RPT";
  }
  CopyString(path_, sizeof(path_), path);
  PublishPaths();
}

ReportFile::ReportFile(const char* path) {
  CopyString(path_, sizeof(path_), path ? path : "");
  PublishPaths();
}

void ReportFile::PublishPaths() {
  if (!SiblingPath(".qxdmp", stackPath_, sizeof(stackPath_))) stackPath_[0] = 0;
}

void ReportFile::ClaimPath(bool trim) {
  lock_.Close();
  lockFd_.store(-1);
  if (path_[0] == 0) return;
  const std::string base = path_;
  size_t nameStart = base.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = base.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) dot = base.size();
  for (int instance = 1; instance <= kMaxReportInstances; ++instance) {
    const std::string candidate =
        instance == 1 ? base : base.substr(0, dot) + "_" + std::to_string(instance) + base.substr(dot);
    bool held = false;
    if (!lock_.OpenLockedForAppend(candidate, &held)) {
      if (held) continue;
      // It cannot be opened at all (not ours to write, a link at its name, no folder): nothing
      // is written there, and the user is told.
      const bool link = platform::IsSymbolicLink(candidate);
      SayReportUnwritable(candidate, link ? "it is a symbolic link" : platform::LastErrorText());
      return;
    }
    if (trim && TrimReportFile(candidate)) {
      // The cut file replaced the one locked: the lock is taken again on the new one, which
      // another instance may have taken in the meantime.
      if (!lock_.OpenLockedForAppend(candidate, &held)) {
        if (held) continue;
        return;
      }
    }
    CopyString(path_, sizeof(path_), candidate);
    instance_ = instance;
    PublishPaths();
    lockFd_.store(lock_.SystemHandle());
    return;
  }
}

bool ReportFile::Open() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_.IsOpen()) return true;
  if (suppressed_ || holding_ || path_[0] == 0) return false;
  if (!lock_.IsOpen()) {
    CreateParentFolder(path_);
    ClaimPath(false);
  }
  if (!handle_.Duplicate(lock_)) return false;
  openFd_.store(handle_.SystemHandle());
  if (!headerWritten_) {
    headerWritten_ = true;
    WriteHeader();
  }
  return true;
}

void ReportFile::Hold() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  holding_ = true;
}

void ReportFile::Release() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!holding_) return;
  holding_ = false;
  const size_t length = heldLength_;
  heldLength_ = 0;
  if (length > 0 && Open()) WriteRaw(held_, length);
}

void ReportFile::WriteHeader() {
  static const char kRule[] = "=====================================================================";
  static_assert(sizeof(kRule) == 70, "69 '=' characters");
  Print("\r\n\r\n");
  Print("%s\r\n", kRule);
  Print("== %.1000s\r\n", platform::ExecutablePath().c_str());
  std::string commandLine = headerCommandLine_ ? headerCommandLine_ : platform::CommandLine();
  Print("== %.1000s\r\n", MaskPasswordOptions(commandLine).c_str());
  Print("%s\r\n", kRule);
  platform::FileWriteTime exeTime;
  if (platform::GetFileTime(platform::ExecutablePath(), &exeTime)) {
    platform::LocalTime t = platform::FileTimeToLocalTime(exeTime.fileTime);
    Print("Exe timestamp: %4d/%02d/%02d %02d:%02d:%02d\r\n", t.year, t.month, t.day, t.hour,
          t.minute, t.second);
  }
  platform::LocalTime now = platform::GetLocalTime();
  Print("Current time:  %4d/%02d/%02d %02d:%02d:%02d\r\n\r\n", now.year, now.month, now.day,
        now.hour, now.minute, now.second);
  PrintContext("Version %s.%d\r\n", GApplicationInfoFunctions->AppVersionText(),
               GApplicationInfoFunctions->GetBuildNumber());
  Flush();
}

int ReportFile::WriteRaw(const char* text, size_t length) {
  if (!handle_.IsOpen()) return 0;
  int64_t written = handle_.Write(text, length);
  if (writesSinceFlush_++ >= 100) {
    handle_.Flush();
    writesSinceFlush_ = 0;
  }
  return written > 0 ? static_cast<int>(written) : 0;
}

int ReportFile::Print(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!handle_.IsOpen()) return 0;
  char buffer[kReportLineCapacity];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return 0;
  size_t length = static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1;
  return WriteRaw(buffer, length);
}

int ReportFile::PrintContext(const char* format, ...) {
  char buffer[kReportLineCapacity + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return 0;
  size_t length = std::strlen(buffer);
  int written = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handle_.IsOpen()) written = WriteRaw(buffer, length);
  }
  // The debugger output ends the text with one line end itself.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) buffer[--length] = 0;
  DebugOutputMessage("%s", buffer);
  return written;
}

void ReportFile::WriteLine(const char* text, size_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (holding_ && !handle_.IsOpen()) {
    if (length <= sizeof(held_) - heldLength_) {
      std::memcpy(held_ + heldLength_, text, length);
      heldLength_ += length;
    }
    return;
  }
  if (!Open()) return;
  WriteRaw(text, length);
}

void ReportFile::Flush() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_.IsOpen()) handle_.Flush();
  writesSinceFlush_ = 0;
}

void ReportFile::Close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  openFd_.store(-1);
  handle_.Close();
}

void ReportFile::Relocate(const char* newPath) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  openFd_.store(-1);
  handle_.Close();
  CopyString(path_, sizeof(path_), newPath ? newPath : "");
  PublishPaths();
  // A report that exists is claimed (and cut) now; a new one is made by the first line that
  // opens it, so placing a report creates no folder.
  if (path_[0] && platform::FileExists(path_)) {
    ClaimPath(true);
  } else {
    lock_.Close();
    lockFd_.store(-1);
  }
}

void ReportFile::SetSuppressed(bool suppressed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  suppressed_ = suppressed;
  if (suppressed) Close();
}

void ReportFile::SetHeaderCommandLine(const char* commandLine) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  headerCommandLine_ = commandLine;
}

std::string ReportFile::Path() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return path_;
}

int ReportFile::InstanceNumber() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return instance_;
}

bool ReportFile::IsOpen() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return handle_.IsOpen();
}

// Defined out of line: the never-destroyed holder below still needs the symbol for the
// clean-up path of its constructor.
ReportFile::~ReportFile() = default;

ReportFile& GlobalReportFile() {
  // Never destroyed: lines written by exit-time code still find the object.
  union Holder {
    ReportFile file;
    // The crash filter comes with the report file it writes to (not under a debugger).
    Holder() : file() { InstallDefaultCrashFilter(file); }
    ~Holder() {}
  };
  static Holder holder;
  return holder.file;
}

// ---------------------------------------------------------------------------------------------
// Trimming

bool TrimReportFile(const std::string& path) {
  platform::FileHandle source;
  if (!source.OpenForRead(path)) return false;
  int64_t size = source.Size();
  if (size <= kReportKeepBytes) return false;
  int64_t cut = size - kReportKeepBytes;
  std::unique_ptr<char[]> block(new char[kTrimBlock]);
  if (source.Seek(cut, platform::SeekOrigin::Begin) != cut) return false;
  if (source.Read(block.get(), kTrimBlock) != static_cast<int64_t>(kTrimBlock)) return false;

  const char* lineFeed = static_cast<const char*>(std::memchr(block.get(), '\n', kTrimBlock));
  size_t skip = lineFeed ? static_cast<size_t>(lineFeed - block.get()) + 1 : 0;
  int64_t kept = size - cut - static_cast<int64_t>(skip);

  if (path.size() + 4 > 511) return false;
  std::string temp = path + ".tmp";
  // The temporary file is always a new file of our own: a link placed at its name is never
  // followed (it would have the report's tail written through it and be renamed over the
  // report). What lies there (a link, or the file of a cut that did not finish) is removed,
  // not written through, and the file made anew.
  platform::FileHandle target;
  if (!target.Open(temp, platform::FileAccess::Write, platform::FileDisposition::CreateNew)) {
    if (platform::LastError() != platform::OsError::FileExists || !platform::DeleteFile(temp) ||
        !target.Open(temp, platform::FileAccess::Write, platform::FileDisposition::CreateNew)) {
      return false;
    }
  }
  bool ok = target.SetSize(static_cast<uint64_t>(kept));
  size_t first = kTrimBlock - skip;
  ok = ok && target.Write(block.get() + skip, first) == static_cast<int64_t>(first);
  int64_t remaining = kept - static_cast<int64_t>(first);
  while (ok && remaining > 0) {
    size_t want = remaining < static_cast<int64_t>(kTrimBlock) ? static_cast<size_t>(remaining) : kTrimBlock;
    ok = source.Read(block.get(), want) == static_cast<int64_t>(want) &&
         target.Write(block.get(), want) == static_cast<int64_t>(want);
    remaining -= static_cast<int64_t>(want);
  }
  ok = ok && target.SetEndOfFile();
  target.Close();
  source.Close();
  // Replacing in one rename keeps either the old or the new report, never neither.
  if (!ok || !platform::MoveFile(temp, path, true)) {
    platform::DeleteFile(temp);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Placement

void SetLocalSettingsOverride(const char* folder) {
  std::lock_guard<std::mutex> lock(GOverrideMutex);
  CopyString(GLocalSettingsOverride, sizeof(GLocalSettingsOverride), folder ? folder : "");
}

bool GetLocalSettingsDirectory(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return false;
  {
    std::lock_guard<std::mutex> lock(GOverrideMutex);
    if (GLocalSettingsOverride[0]) {
      size_t n = std::strlen(GLocalSettingsOverride);
      bool slash = GLocalSettingsOverride[n - 1] == '/' || GLocalSettingsOverride[n - 1] == '\\';
      int written = std::snprintf(buffer, capacity, "%s%s", GLocalSettingsOverride, slash ? "" : "/");
      return written > 0 && static_cast<size_t>(written) < capacity;
    }
  }
  std::string folder = platform::LocalAppDataFolder();
  if (folder.empty()) {
    LogMessage("Cannot access Local settings Application data");
    return false;
  }
  const char* separator = folder.back() == '/' ? "" : "/";
  int written = std::snprintf(buffer, capacity, "%s%s%s", folder.c_str(), separator, kReportProductTitle);
  return written > 0 && static_cast<size_t>(written) < capacity;
}

void PlaceReportFile(ReportFile& file) {
  char folder[1024];
  if (!GetLocalSettingsDirectory(folder, sizeof(folder))) return;
  std::string path = folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  std::string name = ExecutableFileName();
  path += name.substr(0, name.find('.'));
  path += ".RPT";
  file.Relocate(path.c_str());
}

void PlaceReportFile() {
  PlaceReportFile(GlobalReportFile());
}

// ---------------------------------------------------------------------------------------------
// Header and line helpers

std::string MaskPasswordOptions(std::string_view line) {
  static const char kName[] = "password=";
  constexpr size_t kNameLength = sizeof(kName) - 1;
  std::string out(line);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '-' && line[i] != '/') continue;
    // An option starts a token: at the start, after white space or after a token's opening quote.
    bool quotedToken = i > 0 && line[i - 1] == '"' && (i == 1 || IsBlank(line[i - 2]));
    if (i > 0 && !IsBlank(line[i - 1]) && !quotedToken) continue;
    if (line.size() - i - 1 < kNameLength) continue;
    bool match = true;
    for (size_t k = 0; k < kNameLength && match; ++k) match = ReportFoldAscii(line[i + 1 + k]) == kName[k];
    if (!match) continue;
    size_t j = i + 1 + kNameLength;
    if (j < line.size() && line[j] == '"') {
      for (++j; j < line.size() && line[j] != '"'; ++j) out[j] = '*';
    } else if (quotedToken) {
      for (; j < line.size() && line[j] != '"'; ++j) out[j] = '*';
    } else {
      for (; j < line.size() && !IsBlank(line[j]); ++j) out[j] = '*';
    }
    i = j;
  }
  return out;
}

size_t FormatReportTimePrefix(int format, const platform::LocalTime& t, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  int n = 0;
  if (format == 1) {
    n = std::snprintf(out, capacity, "%2d:%02d:%02d ", t.hour, t.minute, t.second);
  } else if (format == 2) {
    n = std::snprintf(out, capacity, "%4d/%02d/%02d, %2d:%02d:%02d ", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
  }
  if (n <= 0) {
    out[0] = 0;
    return 0;
  }
  return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

// ---------------------------------------------------------------------------------------------
// Warning state

void ResetWarningSeverity() {
  GMaxShownSeverity.store(0);
  std::lock_guard<std::mutex> lock(GWarningTextMutex);
  GLastWarningText[0] = 0;
}

int GetMaxWarningSeverity() {
  return GMaxShownSeverity.load();
}

std::string GetLastWarningText() {
  std::lock_guard<std::mutex> lock(GWarningTextMutex);
  return GLastWarningText;
}

bool TakeWarningSeverity(int severity) {
  int shown = GMaxShownSeverity.load();
  while (severity > shown) {
    if (GMaxShownSeverity.compare_exchange_weak(shown, severity)) return true;
  }
  return false;
}

void StoreLastWarningText(const char* text) {
  std::lock_guard<std::mutex> lock(GWarningTextMutex);
  CopyString(GLastWarningText, sizeof(GLastWarningText), text ? text : "");
}
