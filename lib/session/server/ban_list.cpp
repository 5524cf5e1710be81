/*
 * Converts between a ban file and a list of ids in memory. Loading gathers a bounded amount of the
 * file into one string and hands it to the parser, which cuts it into ids; saving joins the ids
 * and writes them in one call. Nothing is kept between calls.
 */
#include "session/server/ban_list.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/file.hpp"

namespace {

bool IsBanSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == ',' || c == ';';
}

void AddBanId(std::vector<std::string>& list, const std::string& id) {
  // Runs of separators and a separator at the end of the text give empty ids, which stop here.
  if (id.empty()) return;
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

void ParseBanList(const char* text, size_t size, std::vector<std::string>& list) {
  list.clear();
  if (!text) return;
  std::string id;
  for (size_t i = 0; i < size; i++) {
    const char c = text[i];
    if (IsBanSeparator(c)) {
      AddBanId(list, id);
      id.clear();
      continue;
    }
    id += c;
    if (id.size() == kMaxBanIdLength) {
      AddBanId(list, id);
      id.clear();
      // A run of 300 characters gives an id of 255, loses the 256th and leaves 44 for the next id.
      i++;  // the character after a full id is lost
    }
  }
  // The last id needs no separator after it.
  AddBanId(list, id);
}

void LoadBanList(const std::string& path, std::vector<std::string>& list) {
  list.clear();
  platform::FileHandle file;
  if (!file.OpenForRead(path)) return;
  // Read at each login: a file past the cap is read up to it (ids of 255 characters at most, a
  // megabyte holds thousands).
  constexpr size_t kMaxBanFileBytes = size_t(1) << 20;
  std::string text;
  char buffer[4096];
  while (text.size() < kMaxBanFileBytes) {
    const int64_t n = file.Read(buffer, sizeof(buffer));
    // After a failed read, what was read before it is still parsed.
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  if (text.size() > kMaxBanFileBytes) {
    LogMessage("Ban file %s is longer than %zu bytes: the rest is not read", path.c_str(), kMaxBanFileBytes);
    text.resize(kMaxBanFileBytes);
  }
  ParseBanList(text.data(), text.size(), list);
}

std::string BanListText(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& id : list) {
    text += id;
    text += "\r\n";
  }
  return text;
}

bool SaveBanList(const std::vector<std::string>& list, const std::string& path) {
  platform::FileHandle file;
  if (!file.OpenForWrite(path)) return false;
  const std::string text = BanListText(list);
  // A partial write counts as a failure too.
  return file.Write(text.data(), text.size()) == static_cast<int64_t>(text.size());
}
