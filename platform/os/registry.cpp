#include "platform/os/registry.hpp"

#include <cstdio>

#include "platform/os/diagnostics.hpp"
#include "platform/os/file.hpp"
#include "platform/os/last_error.hpp"

namespace platform {
namespace {

// First line of every store file; a file without it is not ours.
constexpr const char* kHeader = "registry store 1";

std::string Fold(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string JoinFolded(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i) path += '\\';
    path += Fold(parts[i]);
  }
  return path;
}

std::string Join(const std::vector<std::string>& parts, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i) path += '\\';
    path += parts[i];
  }
  return path;
}

// Text in double quotes with \\, \", \n, \r, \t and \xHH for the other control bytes; bytes
// from 0x80 up are written as they are.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at `pos` of `line`, moving `pos` past it; false on bad syntax.
bool Unquote(const std::string& line, size_t* pos, std::string* out) {
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  ++i;
  std::string text;
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i >= line.size()) return false;
    const char e = line[i++];
    switch (e) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'x': {
        if (i + 2 > line.size()) return false;
        const int high = HexDigit(line[i]);
        const int low = HexDigit(line[i + 1]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  if (i >= line.size()) return false;  // no closing quote
  *pos = i + 1;
  *out = std::move(text);
  return true;
}

bool ParseDword(const std::string& text, uint32_t* out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

std::vector<std::string> Registry::SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string::npos) end = key.size();
    if (end > start) parts.push_back(key.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

void Registry::AddKey(Store& store, const std::vector<std::string>& parts) {
  for (size_t depth = 1; depth <= parts.size(); ++depth) {
    KeyData& data = store[JoinFolded(parts, depth)];
    if (data.path.empty()) data.path = Join(parts, depth);
  }
}

std::string Registry::StorePath() const { return root_ + "/" + kStoreFileName; }

bool Registry::Parse(const std::string& text, Store* store, std::string* error) {
  Store parsed;
  KeyData* current = nullptr;
  size_t lineNumber = 0;
  size_t start = 0;
  bool sawHeader = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const char* what) {
      *error = "line " + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (!sawHeader) {
      if (line != kHeader) return fail("expected the header \"registry store 1\"");
      sawHeader = true;
      continue;
    }
    if (line.empty()) continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    size_t pos = space == std::string::npos ? line.size() : space + 1;
    std::string name;
    if (word == "key") {
      if (!Unquote(line, &pos, &name) || pos != line.size()) return fail("expected key \"path\"");
      const std::vector<std::string> parts = SplitKey(name);
      AddKey(parsed, parts);
      current = &parsed[JoinFolded(parts, parts.size())];
      continue;
    }
    if (word != "string" && word != "dword") return fail("expected key, string or dword");
    if (!current) return fail("value before the first key");
    if (!Unquote(line, &pos, &name) || pos >= line.size() || line[pos] != ' ') {
      return fail("expected a quoted value name");
    }
    ++pos;
    RegistryValue value;
    value.name = name;
    if (word == "string") {
      value.type = RegistryValueType::String;
      if (!Unquote(line, &pos, &value.text) || pos != line.size()) return fail("expected a quoted text");
    } else {
      value.type = RegistryValueType::Dword;
      if (!ParseDword(line.substr(pos), &value.dword)) return fail("expected a number from 0 to 4294967295");
    }
    current->values[Fold(name)] = std::move(value);
  }
  if (!sawHeader) {
    *error = "empty file";
    return false;
  }
  *store = std::move(parsed);
  return true;
}

std::string Registry::Serialize(const Store& store) {
  std::string text = kHeader;
  text += '\n';
  for (const auto& [folded, data] : store) {
    text += "key " + Quote(data.path) + "\n";
    for (const auto& [foldedName, value] : data.values) {
      if (value.type == RegistryValueType::String) {
        text += "string " + Quote(value.name) + " " + Quote(value.text) + "\n";
      } else {
        text += "dword " + Quote(value.name) + " " + std::to_string(value.dword) + "\n";
      }
    }
  }
  return text;
}

bool Registry::Open(const std::string& rootFolder) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = rootFolder;
  store_.clear();
  storeMalformed_ = false;
  const std::string path = StorePath();
  FileHandle file;
  if (!file.OpenForRead(path)) {
    const OsError error = LastError();
    if (error == OsError::FileNotFound || error == OsError::PathNotFound) return true;
    EmitDiagnostic("Registry store " + path + " cannot be read (" + LastErrorText() + "); starting empty");
    storeMalformed_ = true;
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxStoreBytes) {
    EmitDiagnostic("Registry store " + path + " is larger than " + std::to_string(kMaxStoreBytes) +
                   " bytes; starting empty");
    storeMalformed_ = true;
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  const int64_t got = file.Read(text.data(), text.size());
  if (got != size) {
    EmitDiagnostic("Registry store " + path + " could not be read completely; starting empty");
    storeMalformed_ = true;
    return false;
  }
  std::string error;
  Store parsed;
  if (!Parse(text, &parsed, &error)) {
    EmitDiagnostic("Registry store " + path + " is malformed at " + error + "; starting empty");
    storeMalformed_ = true;
    return false;
  }
  store_ = std::move(parsed);
  return true;
}

bool Registry::Commit(Store next) {
  if (root_.empty()) {
    SetLastError(OsError::InvalidHandle);
    return false;
  }
  if (!CreateFolders(root_)) return false;
  const std::string path = StorePath();
  if (storeMalformed_) {
    // Keep what we could not read for whoever wants to look at it.
    const std::string aside = path + ".bad";
    if (MoveFile(path, aside, true)) {
      EmitDiagnostic("Registry store " + path + " moved aside to " + aside);
    }
  }
  const std::string temporary = path + ".tmp";
  const std::string text = Serialize(next);
  FileHandle file;
  bool written = file.OpenForWrite(temporary);
  if (written) {
    written = file.Write(text.data(), text.size()) == static_cast<int64_t>(text.size()) && file.Flush();
    file.Close();
  }
  if (!written || !MoveFile(temporary, path, true)) {
    const OsError error = LastError();
    DeleteFile(temporary);
    SetLastError(error);
    return false;
  }
  store_ = std::move(next);
  storeMalformed_ = false;
  return true;
}

bool Registry::KeyExists(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  return parts.empty() || store_.count(JoinFolded(parts, parts.size())) != 0;
}

bool Registry::CreateKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  if (parts.empty() || store_.count(JoinFolded(parts, parts.size()))) return true;
  Store next = store_;
  AddKey(next, parts);
  return Commit(std::move(next));
}

// Caller holds mutex_. The value of that name and type, or null.
const RegistryValue* Registry::FindValue(const std::string& key, const std::string& name,
                                         RegistryValueType type) const {
  const std::vector<std::string> parts = SplitKey(key);
  const auto data = store_.find(JoinFolded(parts, parts.size()));
  if (data == store_.end()) return nullptr;
  const auto value = data->second.values.find(Fold(name));
  if (value == data->second.values.end() || value->second.type != type) return nullptr;
  return &value->second;
}

bool Registry::GetString(const std::string& key, const std::string& name, std::string* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const RegistryValue* value = FindValue(key, name, RegistryValueType::String);
  if (!value) return false;
  *out = value->text;
  return true;
}

bool Registry::GetDword(const std::string& key, const std::string& name, uint32_t* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const RegistryValue* value = FindValue(key, name, RegistryValueType::Dword);
  if (!value) return false;
  *out = value->dword;
  return true;
}

bool Registry::SetString(const std::string& key, const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  Store next = store_;
  AddKey(next, parts);
  RegistryValue& slot = next[JoinFolded(parts, parts.size())].values[Fold(name)];
  if (slot.name.empty()) slot.name = name;
  slot.type = RegistryValueType::String;
  slot.text = value;
  slot.dword = 0;
  return Commit(std::move(next));
}

bool Registry::SetDword(const std::string& key, const std::string& name, uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  Store next = store_;
  AddKey(next, parts);
  RegistryValue& slot = next[JoinFolded(parts, parts.size())].values[Fold(name)];
  if (slot.name.empty()) slot.name = name;
  slot.type = RegistryValueType::Dword;
  slot.text.clear();
  slot.dword = value;
  return Commit(std::move(next));
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  const std::string folded = JoinFolded(parts, parts.size());
  const auto data = store_.find(folded);
  if (data == store_.end() || !data->second.values.count(Fold(name))) {
    SetLastError(OsError::FileNotFound);
    return false;
  }
  Store next = store_;
  next[folded].values.erase(Fold(name));
  return Commit(std::move(next));
}

bool Registry::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  const std::string folded = JoinFolded(parts, parts.size());
  if (parts.empty()) {
    SetLastError(OsError::AccessDenied);
    return false;
  }
  if (!store_.count(folded)) {
    SetLastError(OsError::FileNotFound);
    return false;
  }
  Store next = store_;
  const std::string below = folded + "\\";
  next.erase(folded);
  for (auto it = next.lower_bound(below); it != next.end() && it->first.compare(0, below.size(), below) == 0;) {
    it = next.erase(it);
  }
  return Commit(std::move(next));
}

std::vector<std::string> Registry::EnumSubkeys(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  const std::string folded = JoinFolded(parts, parts.size());
  const std::string prefix = parts.empty() ? std::string() : folded + "\\";
  std::vector<std::string> names;
  if (!parts.empty() && !store_.count(folded)) return names;
  for (auto it = store_.lower_bound(prefix); it != store_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (it->first.size() == prefix.size()) continue;  // the root key itself
    if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
    const std::string& path = it->second.path;
    names.push_back(path.substr(path.size() - (it->first.size() - prefix.size())));
  }
  return names;
}

std::vector<RegistryValue> Registry::EnumValues(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> parts = SplitKey(key);
  std::vector<RegistryValue> values;
  const auto data = store_.find(JoinFolded(parts, parts.size()));
  if (data == store_.end()) return values;
  for (const auto& [folded, value] : data->second.values) values.push_back(value);
  return values;
}

}  // namespace platform
