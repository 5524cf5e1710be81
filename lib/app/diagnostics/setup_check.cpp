#include "app/diagnostics/setup_check.hpp"

#include <cstdint>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"

namespace {

constexpr size_t kVersionChars = 20;
constexpr size_t kListLineChars = 255;
// Larger lists are not setup lists; reading stops there.
constexpr int64_t kMaxListBytes = 16 << 20;

bool ReadWholeFile(const std::string& path, std::string* out) {
  platform::FileHandle file;
  if (!file.OpenForRead(path)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  const size_t wanted = static_cast<size_t>(size < kMaxListBytes ? size : kMaxListBytes);
  std::string text(wanted, '\0');
  const int64_t read = wanted ? file.Read(text.data(), wanted) : 0;
  if (read < 0) return false;
  text.resize(static_cast<size_t>(read));
  *out = std::move(text);
  return true;
}

// Decimal digits at the start (after blanks), saturating.
int64_t LeadingNumber(const std::string& text, size_t start = 0) {
  size_t i = start;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < (INT64_MAX - 9) / 10) value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int ReadSetupVersion(const std::string& path) {
  platform::FileHandle file;
  if (!file.OpenForRead(path)) return 0;
  char buffer[kVersionChars];
  const int64_t read = file.Read(buffer, sizeof(buffer));
  if (read <= 0) return 0;
  std::string text(buffer, static_cast<size_t>(read));
  const size_t lineEnd = text.find_first_of("\r\n");
  if (lineEnd != std::string::npos) text.resize(lineEnd);
  const int64_t value = LeadingNumber(text);
  return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

bool CheckFileList(const std::string& folder) {
  std::string list;
  if (!ReadWholeFile(folder + "\\checkFileList.lst", &list)) return false;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kListLineChars) line.resize(kListLineChars);

    const size_t mark = line.find('?');
    if (mark == std::string::npos) {
      ReportMessage("Can't find '?' char in the line: %s", line.c_str());
      return false;
    }
    const std::string path = line.substr(0, mark);
    platform::FileHandle file;
    if (!file.OpenForRead(path)) {
      ReportMessage("Check failed, unable to open file: %s", path.c_str());
      return false;
    }
    if (file.Size() != LeadingNumber(line, mark + 1)) {
      ReportMessage("Check failed, sizes are different");
      return false;
    }
  }
  return true;
}

bool IsSetupIncomplete(const std::string& folder) {
  const int setupVersion = ReadSetupVersion(folder + "\\verSetup.txt");
  if (setupVersion == 0) return false;
  const int contentVersion = ReadSetupVersion(folder + "\\verGame.txt");
  return !CheckFileList(folder) || contentVersion == 0 || contentVersion < setupVersion;
}
