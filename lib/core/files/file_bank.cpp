#include "core/files/file_bank.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_helpers.hpp"
#include "core/files/file_server.hpp"
#include "core/io/lzss.hpp"
#include "core/io/qi_stream.hpp"
#include "platform/os/file.hpp"

bool BanksActive = false;
bool FilePatching = true;

namespace {

// LZSS output per packed byte is bounded: a flag byte and eight 2-byte references give at most
// 8 * 18 = 144 bytes from 17, so 9 bytes per packed byte (plus a little slack) bounds any
// valid entry. A larger unpacked size is refused before it sizes an allocation.
constexpr uint64_t kLzssMaxExpansion = 9;
// Patching folders deeper than this are not visited (guards against link loops).
constexpr int kMaxPatchDepth = 32;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Length of `prefix` when `text` begins with it ignoring ASCII case, else -1.
int MatchPrefixNoCase(const char* text, const char* prefix) {
  int i = 0;
  for (; prefix[i]; i++) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return -1;
  }
  return i;
}

// One header entry as stored.
struct RawEntry {
  char name[kBankMaxName + 1];
  uint32_t method;
  uint32_t originalSize;
  uint32_t reserved;
  uint32_t timeStamp;
  uint32_t dataSize;
};

// Reads a NUL-terminated string, keeping at most kBankMaxName characters. False when the data
// ended before the NUL (the text is then empty).
bool ReadCString(QIStream& in, char* out) {
  int n = 0;
  for (;;) {
    const int c = in.GetByte();
    if (c < 0) {
      out[0] = 0;
      return false;
    }
    if (c == 0) break;
    if (n < kBankMaxName) out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
  return true;
}

// Reads one entry. An entry cut short by the end of the file reads as the terminator (empty
// name, all fields 0).
// Returns whether the entry was whole.
bool ReadEntry(QIStream& in, RawEntry& e) {
  const bool named = ReadCString(in, e.name);
  e.method = static_cast<uint32_t>(in.ReadInt32());
  e.originalSize = static_cast<uint32_t>(in.ReadInt32());
  e.reserved = static_cast<uint32_t>(in.ReadInt32());
  e.timeStamp = static_cast<uint32_t>(in.ReadInt32());
  e.dataSize = static_cast<uint32_t>(in.ReadInt32());
  if (!named || in.fail()) {
    e.name[0] = 0;
    e.method = e.originalSize = e.reserved = e.timeStamp = e.dataSize = 0;
    return false;
  }
  return true;
}

bool IsVersionEntry(const RawEntry& e) { return e.name[0] == 0 && e.method == kBankMethodVersion; }

// Why the start of a file cannot be a bank's header, or null when it can: the first entry must
// lie whole within the file (a text file has no NUL, and a header cut short would otherwise
// read as a bank of no files), a file entry's name must be a file name (no control
// characters, which every binary format's magic number holds), and a property list must end
// before the file does (checked by the caller). Sizes past the end of the file are reported by
// the header load with their figures; an unknown method only fails that entry's open.
const char* NotABankHeader(const RawEntry& first, bool complete) {
  if (!complete) return "the file ends inside its first entry";
  for (const char* p = first.name; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return "its first entry has no file name";
  }
  return nullptr;
}

// Skips key/value pairs up to the empty key (or the end of the data).
void SkipProperties(QIStream& in) {
  char key[kBankMaxName + 1];
  char value[kBankMaxName + 1];
  while (ReadCString(in, key) && key[0] != 0) {
    if (!ReadCString(in, value)) break;
  }
}

// The bank file itself: read where its header and files lie, never whole.
Ref<IFileBuffer> OpenBankBuffer(const char* path) {
  Ref<IFileBuffer> buffer = GetDiskFileFunctions()->CreateFileBufferForBank(path);
  if (buffer.IsNull() || buffer->IsError()) return nullptr;
  return buffer;
}

Ref<IFileBuffer> OpenDiskBuffer(const char* path) {
  Ref<IFileBuffer> buffer = CreateFileBufferForDisk(path);
  if (buffer.IsNull() || buffer->IsError()) return nullptr;
  return buffer;
}

QFBankFunctionsQFBank gBankFunctions;

}  // namespace

bool IsSafeRelativePath(const char* path) {
  if (!path || !*path) return false;
  const char* component = path;
  for (const char* p = path;; p++) {
    const char c = *p;
    if (c == '/' || c == ':') return false;
    if (c == '.' && p[1] == '.') return false;
    if (c == '\\' || c == 0) {
      const size_t length = static_cast<size_t>(p - component);
      if (length == 0) return false;  // leading "\", "\\" or a trailing "\"
      if (component[0] == '.' && (length == 1 || (length == 2 && component[1] == '.'))) return false;
      if (c == 0) return true;
      component = p + 1;
    }
  }
}

bool SafeBankRelativeName(const char* name, RStringCT& out) {
  if (!name) name = "";
  if (name[0] == '\\') name++;
  if (name[0] != 0 && !IsSafeRelativePath(name)) return false;
  out = RStringCT(name);
  return true;
}

// ---- QFBank ----

bool QFBank::Fail() {
  error_ = true;
  loaded_ = false;
  files_.Clear();
  fileBuffer_ = nullptr;
  return false;
}

bool QFBank::Open(const char* pathWithoutExtension, BankAcceptFilter filter,
                  Ref<BankContextBase> context) {
  const RStringCT path(pathWithoutExtension ? pathWithoutExtension : "", kBankExtension);
  if (!DiskFileExists(path.CStr())) {
    ErrorMessage("Cannot open file '%s'", path.CStr());
    error_ = true;
    return false;
  }
  path_ = path;
  filter_ = filter;
  context_ = context;
  files_.Clear();
  loaded_ = false;
  fileBuffer_ = nullptr;
  properties_.Clear();
  error_ = false;
  return ReadProperties();
}

bool QFBank::ReadProperties() {
  headerStart_ = 0;
  Ref<IFileBuffer> buffer = OpenBankBuffer(path_.CStr());
  if (buffer.IsNull()) {
    ErrorMessage("Error opening bank %s", path_.CStr());
    error_ = true;
    return false;
  }
  QIFStream in;
  in.Open(buffer);
  // Anything refused here is not mounted, so nothing later takes the file's bytes for files.
  auto refuse = [&](const char* why) {
    if (damageIsWarning_) WarningMessage("Error opening bank %s: not a bank (%s)", path_.CStr(), why);
    else ErrorMessage("Error opening bank %s: not a bank (%s)", path_.CStr(), why);
    properties_.Clear();
    error_ = true;
    return false;
  };
  RawEntry first;
  const bool complete = ReadEntry(in, first);
  if (const char* why = NotABankHeader(first, complete)) return refuse(why);
  if (IsVersionEntry(first)) {
    char key[kBankMaxName + 1];
    char value[kBankMaxName + 1];
    bool ended = false;
    while (ReadCString(in, key)) {
      if (key[0] == 0) {
        ended = true;
        break;
      }
      if (!ReadCString(in, value)) break;
      if (CompareNoCase(key, "prefix") == 0) {
        if (prefix_.IsEmpty()) prefix_ = RStringCT(value, "\\");
      } else {
        properties_.Add(BankProperty{RStringCT(key), RStringCT(value)});
      }
    }
    if (!ended) return refuse("its property list does not end");
    headerStart_ = in.Tell();
  } else if (first.name[0] == 0) {
    headerStart_ = in.Tell();
  }
  in.Seek(0);
  if (filter_ && !filter_(*this, context_)) {
    error_ = true;
    return false;
  }
  return true;
}

RStringCT QFBank::GetProperty(const char* key) const {
  for (int i = 0; i < properties_.Size(); i++) {
    if (CompareNoCase(properties_[i].name.CStr(), key) == 0) return properties_[i].value;
  }
  return RStringCT();
}

bool QFBank::LoadHeader() {
  if (error_) return false;
  if (loaded_) return true;
  files_.Clear();
  fileBuffer_ = OpenBankBuffer(path_.CStr());
  if (fileBuffer_.IsNull()) {
    if (damageIsWarning_) WarningMessage("Error opening bank %s", path_.CStr());
    else ErrorMessage("Error opening bank %s", path_.CStr());
    return Fail();
  }
  QIFStream in;
  in.Open(fileBuffer_);

  // Offsets are relative to the end of the header until it is known; 64-bit so that the sum
  // of hostile sizes cannot wrap before it is checked against the file size.
  uint64_t running = 0;
  uint64_t offset = 0;
  RawEntry e;
  auto insert = [&]() {
    for (char* p = e.name; *p; p++) {
      if (*p == '/') *p = '\\';
    }
    FileInfo info;
    info.name = RStringPooled::FromLowerCase(e.name);
    info.method = e.method;
    info.originalSize = e.originalSize;
    info.timeStamp = e.timeStamp;
    info.dataSize = e.dataSize;
    // Saturated; an offset this large fails the size check below before anything uses it.
    info.offset = static_cast<uint32_t>(std::min<uint64_t>(offset, 0xFFFFFFFFu));
    files_.Add(info);
  };
  // Reads entries from `e` on up to the terminator; each one's offset is the running total of
  // the data sizes before it.
  auto readEntries = [&]() {
    while (e.name[0] != 0) {
      insert();
      ReadEntry(in, e);
      offset = running;
      running += e.dataSize;
    }
  };

  ReadEntry(in, e);
  const bool version = IsVersionEntry(e);
  running = e.dataSize;
  readEntries();
  if (files_.NItems() == 0 && version) {
    SkipProperties(in);
    ReadEntry(in, e);
    offset = running;
    running += e.dataSize;
    readEntries();
  } else if (!version) {
    if (filter_ && !filter_(*this, context_)) return Fail();
  }

  const uint64_t headerEnd = static_cast<uint64_t>(in.Tell());
  const uint64_t fileSize = fileBuffer_->GetSize();
  const uint64_t expected = headerEnd + running;
  if (expected > fileSize) {
    if (damageIsWarning_)
      WarningMessage("Data file too short '%s'. Expected %lld B, got %lld B", path_.CStr(),
                     static_cast<long long>(expected), static_cast<long long>(fileSize));
    else
      ErrorMessage("Data file too short '%s'. Expected %lld B, got %lld B", path_.CStr(),
                   static_cast<long long>(expected), static_cast<long long>(fileSize));
    // Entries would point past the end of the file: the bank is refused as a whole.
    return Fail();
  }
  files_.ForEachF([&](FileInfo& info) {
    info.offset = static_cast<uint32_t>(headerEnd + info.offset);
  });

  if (FilePatching && !prefix_.IsEmpty()) {
    // The prefix may come from the bank's own properties: only a relative folder below the
    // current one is scanned.
    RStringCT folder = prefix_.Substring(0, prefix_.GetLength() - 1);
    if (IsSafeRelativePath(folder.CStr())) ScanPatchFolder(prefix_, RStringCT(), 0);
  }
  loaded_ = true;
  return true;
}

void QFBank::ScanPatchFolder(const RStringCT& folder, const RStringCT& relative, int depth) {
  if (depth > kMaxPatchDepth) return;
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(std::string(folder.CStr()) + "*.*", &entries)) return;
  for (platform::FolderEntry& entry : entries) {
    std::string name = entry.name;
    for (char& c : name) c = LowerAscii(c);
    if (name == "." || name == "..") continue;
    if (entry.isFolder) {
      ScanPatchFolder(RStringCT(folder.CStr(), (name + "\\").c_str()),
                      RStringCT(relative.CStr(), (name + "\\").c_str()), depth + 1);
      continue;
    }
    const RStringCT key(relative.CStr(), name.c_str());
    FileInfo& info = files_.Find(key.CStr());
    if (files_.IsNull(info)) continue;
    info.fromDisk = true;
    patched_ = true;
  }
}

const FileInfo* QFBank::FindFile(const char* name) const {
  if (!name) return nullptr;
  // At most kBankMaxName characters, folded to lower case as they are copied (no padding).
  char key[kBankMaxName + 1];
  int n = 0;
  for (; n < kBankMaxName && name[n]; n++) key[n] = LowerAscii(name[n]);
  key[n] = 0;
  const FileInfo& info = files_.Find(key);
  return files_.IsNull(info) ? nullptr : &info;
}

bool QFBank::FileExists(const char* name) {
  if (!LoadHeader()) return false;
  return FindFile(name) != nullptr;
}

bool QFBank::HasPath(const char* path) {
  if (!path || prefix_.IsEmpty()) return false;
  const int n = MatchPrefixNoCase(path, prefix_.CStr());
  if (n < 0) return false;
  return FileExists(path + n);
}

uint32_t QFBank::GetFileOffset(const char* name) const {
  const FileInfo* info = FindFile(name);
  return info ? info->offset : 0;
}

Ref<IFileBuffer> QFBank::OpenFileBuffer(const char* name, uint32_t start, uint32_t size) {
  if (!LoadHeader()) return nullptr;
  const FileInfo* found = FindFile(name);
  if (!found) return nullptr;
  const FileInfo info = *found;

  if (info.fromDisk && FilePatching && IsSafeRelativePath(info.GetKey())) {
    const RStringCT diskPath(prefix_.CStr(), info.GetKey());
    Ref<IFileBuffer> disk = OpenDiskBuffer(diskPath.CStr());
    if (disk.NotNull()) {
      if (start != 0 || size < disk->GetSize()) return new FileBufferSub(disk, start, size);
      return disk;
    }
  }

  if (info.method == kBankMethodCompressed) {
    if (static_cast<uint64_t>(info.originalSize) > info.dataSize * kLzssMaxExpansion + 64 ||
        info.originalSize > 0x7FFFFFFFu) {
      LogMessage("Error decoding %s from %s", info.GetKey(), prefix_.CStr());
      return nullptr;
    }
    QIFStream in;
    in.Open(fileBuffer_, info.offset, info.dataSize);
    if (in.fail() || in.GetDataSize() < info.dataSize) {
      ErrorMessage("Data file read error (%s, %s).", info.GetKey(), path_.CStr());
      return nullptr;
    }
    Ref<FileBufferMemory> out = new FileBufferMemory(info.originalSize);
    if (out->GetSize() != info.originalSize ||
        !LzssDecode(out->GetWritableData(), static_cast<int>(info.originalSize), in)) {
      LogMessage("Error decoding %s from %s", info.GetKey(), prefix_.CStr());
      return nullptr;
    }
    if (start != 0 || size < info.originalSize) return new FileBufferSub(out.GetRef(), start, size);
    return out.GetRef();
  }
  if (info.method == kBankMethodStored) {
    if (start > info.dataSize) start = info.dataSize;
    const uint32_t left = info.dataSize - start;
    if (size > left) size = left;
    return new FileBufferSub(fileBuffer_, info.offset + start, size);
  }
  LogMessage("Unknown compression manager");
  return nullptr;
}

void QFBank::ForEachFile(void (*f)(const FileInfo& info, void* context), void* context) {
  if (!LoadHeader()) return;
  files_.ForEachF([&](const FileInfo& info) { f(info, context); });
}

bool QFBank::GetDataRange(int64_t& begin, int64_t& end) const {
  int64_t low = INT64_MAX;
  int64_t high = 0;
  files_.ForEachF([&](const FileInfo& info) {
    low = std::min<int64_t>(low, info.offset);
    high = std::max<int64_t>(high, static_cast<int64_t>(info.offset) + info.dataSize);
  });
  if (low == INT64_MAX) low = 0;
  begin = low;
  end = high;
  return high > 0;
}

bool QFBank::ReadTrailer(AutoArray<uint8_t>& trailer) const {
  if (!loaded_ || fileBuffer_.IsNull()) return false;
  int64_t begin = 0;
  int64_t end = 0;
  if (!GetDataRange(begin, end)) return false;
  const int64_t size = fileBuffer_->GetSize();
  const int64_t from = end + 1;
  if (from >= size) return false;
  const uint32_t n = static_cast<uint32_t>(size - from);
  trailer.Resize(static_cast<int>(n));
  const uint32_t got = fileBuffer_->Read(trailer.Data(), from, n);
  trailer.Resize(static_cast<int>(got));
  return got > 0;
}

void QFBank::Unload() {
  if (!loaded_ || error_ || fileBuffer_.IsNull() || fileBuffer_->RefCounter() != 1) return;
  fileBuffer_ = nullptr;
  files_.Clear();
  loaded_ = false;
}

bool QFBank::IsFileOpenOnlyHere() const {
  return loaded_ && fileBuffer_.NotNull() && fileBuffer_->RefCounter() == 1;
}

ReadHandleInfo* QFBank::GetFileHandle() const {
  return fileBuffer_.NotNull() ? fileBuffer_->GetFileHandle() : nullptr;
}

void QFBank::MakeHandlePermanent() {
  ReadHandleInfo* handle = GetFileHandle();
  QIFileServerFunctions* server = GetFileServerFunctions();
  if (handle && server) server->KeepReadHandle(handle);
}

// ---- QFBankPointerToAny ----

Ref<IFileBuffer> QFBankPointerToAny::OpenFileBuffer() const {
  return ::OpenBankOrFileBuffer(name_.CStr(), start_, size_);
}

Ref<QFBankPointerToAny> QFBankPointerToAny::SubRange(uint32_t a, uint32_t b) const {
  const uint32_t skip = std::min(a, size_);
  const uint32_t length = std::min(b, size_ - skip);
  return new QFBankPointerToAny(name_.CStr(), start_ + skip, length);
}

// ---- bank layer ----

AutoArray<Ref<QFBank>>& MountedBanks() {
  static AutoArray<Ref<QFBank>> banks;
  return banks;
}

Ref<QFBank> MountBank(const char* path, const char* prefix, BankAcceptFilter filter,
                      Ref<BankContextBase> context) {
  Ref<QFBank> bank = new QFBank();
  if (!bank->Open(path, filter, context)) return nullptr;
  if (bank->GetPrefix().IsEmpty()) bank->SetPrefix(RStringCT(prefix ? prefix : "", "\\").CStr());
  MountedBanks().Add(bank);
  return bank;
}

Ref<QFBank> MountBank(const char* path, const char* prefix) {
  Ref<QFBank> bank = new QFBank();
  // The caller's prefix wins over the bank's own.
  bank->SetPrefix(RStringCT(prefix ? prefix : "", "\\").CStr());
  if (!bank->Open(path)) return nullptr;
  MountedBanks().Add(bank);
  return bank;
}

void UnmountAllBanks() { MountedBanks().Clear(); }

QFBank* FindBankForPath(const char* path) {
  if (!path || !*path || path[1] == ':') return nullptr;
  QFBank* best = nullptr;
  int bestLength = 0;
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    QFBank* bank = banks[i];
    const char* prefix = bank->GetPrefix().CStr();
    if (!*prefix) continue;
    const int n = MatchPrefixNoCase(path, prefix);
    if (n > bestLength) {
      best = bank;
      bestLength = n;
    }
  }
  return best;
}

namespace {
// The bank for `path` while banks are active, and the rest of the path after its prefix.
QFBank* BankAndRest(const char* path, const char*& rest) {
  if (!BanksActive) return nullptr;
  QFBank* bank = FindBankForPath(path);
  if (bank) rest = path + bank->GetPrefix().GetLength();
  return bank;
}
}  // namespace

bool BankOrDiskFileExists(const char* path, BankQueryFilter filter) {
  const char* rest = nullptr;
  QFBank* bank = BankAndRest(path, rest);
  if (!bank) return DiskFileExists(path);
  const bool exists = bank->FileExists(rest);
  if (filter && !filter(*bank)) return false;
  return exists;
}

bool IsInBankData(const char* path) {
  const char* rest = nullptr;
  QFBank* bank = BankAndRest(path, rest);
  if (!bank) return false;
  const FileInfo* info = bank->FindFile(rest);
  return info && (!FilePatching || !info->fromDisk);
}

int64_t BankFileSize(const char* path) {
  const char* rest = nullptr;
  QFBank* bank = BankAndRest(path, rest);
  if (!bank) return GetDiskFileSize(path);
  const FileInfo* info = bank->FindFile(rest);
  if (!info) return 0;
  if (info->fromDisk) return GetDiskFileSize(path);
  if (info->method == kBankMethodCompressed) return info->originalSize;
  return info->dataSize;
}

uint32_t BankFileTime(const char* path, BankQueryFilter filter) {
  const char* rest = nullptr;
  QFBank* bank = BankAndRest(path, rest);
  if (!bank) return GetDiskFileTime(path);
  if (filter && !filter(*bank)) {
    bank->LoadHeader();
    return 0;
  }
  const FileInfo* info = bank->FindFile(rest);
  if (!info) return 0;
  if (info->fromDisk) return GetDiskFileTime(path);
  return info->timeStamp;
}

Ref<IFileBuffer> OpenBankOrFileBuffer(const char* path, uint32_t start, uint32_t size) {
  const char* rest = nullptr;
  QFBank* bank = BankAndRest(path, rest);
  if (bank) return bank->OpenFileBuffer(rest, start, size);
  Ref<IFileBuffer> file = CreateFileBufferForDisk(path);
  if (file.IsNull() || file->IsError()) return file;
  if (start != 0 || (size < kBankToEnd && size < file->GetSize()))
    return new FileBufferSub(file, start, size);
  return file;
}

Ref<QFBankPointerToAny> CreateBankPointer(const char* path, uint32_t start, uint32_t size) {
  return new QFBankPointerToAny(path ? path : "", start, size);
}

int CompareFileOrder(const char* a, const char* b) {
  const char* restA = nullptr;
  const char* restB = nullptr;
  QFBank* bankA = BankAndRest(a, restA);
  QFBank* bankB = BankAndRest(b, restB);
  if (bankA != bankB) {
    if (!bankA) return -1;
    if (!bankB) return 1;
    return std::less<QFBank*>()(bankA, bankB) ? -1 : 1;
  }
  if (!bankA) return 0;
  const int64_t d = static_cast<int64_t>(bankA->GetFileOffset(restA)) - bankA->GetFileOffset(restB);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

void SetMarkerByPrefix(const char* prefix, bool value) {
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    if (banks[i]->GetPrefix() == prefix) {
      banks[i]->markerByPrefix = value;
      return;
    }
  }
}

RStringCT FileNameForRange(ReadHandleInfo* handle, int64_t start, int64_t end) {
  (void)start;
  (void)end;
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    if (handle && banks[i]->GetFileHandle() == handle) break;
  }
  return RStringCT();
}

bool BankFileFinder::First(const char* folder) {
  Close();
  std::vector<platform::FolderEntry> entries;
  const std::string pattern = std::string(folder ? folder : "") + "\\*" + kBankExtension;
  if (!platform::ListFolder(pattern, &entries)) return false;
  for (const platform::FolderEntry& entry : entries) {
    if (!entry.isFolder) names_.Add(RStringCT(entry.name.c_str()));
  }
  return names_.Size() > 0;
}

bool BankFileFinder::Next() {
  if (index_ < names_.Size()) index_++;
  return index_ < names_.Size();
}

RStringCT BankFileFinder::GetName() const {
  return index_ < names_.Size() ? names_[index_] : RStringCT();
}

void BankFileFinder::Close() {
  names_.Clear();
  index_ = 0;
}

bool QFBankFunctionsQFBank::ReleaseBankFile(const char* filePath) {
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    if (CompareNoCase(banks[i]->GetOpenName().CStr(), filePath ? filePath : "") != 0) continue;
    if (!banks[i]->IsFileOpenOnlyHere()) return false;
    banks[i]->Unload();
    return true;
  }
  return true;
}

QFBankFunctions* GetQFBankFunctions() { return &gBankFunctions; }

// ---- BankDiskFileFunctions ----

Ref<IFileBuffer> BankDiskFileFunctions::CreateFileBufferForDisk(const char* name) {
  return next_->CreateFileBufferForDisk(name);
}

Ref<IFileBuffer> BankDiskFileFunctions::CreateFileBufferForBank(const char* name) {
  return next_->CreateFileBufferForBank(name);
}

Ref<IFileBuffer> BankDiskFileFunctions::OpenBankOrFileBuffer(const char* name, uint32_t start,
                                                             uint32_t size) {
  return ::OpenBankOrFileBuffer(name, start, size);
}

bool BankDiskFileFunctions::FlushReadHandle(const char* name) {
  // A mounted bank that still serves ranges of the file keeps it open.
  if (!gBankFunctions.ReleaseBankFile(name)) return false;
  return next_->FlushReadHandle(name);
}

bool BankDiskFileFunctions::FileExists(const char* name) { return next_->FileExists(name); }
int64_t BankDiskFileFunctions::GetFileSize(const char* name) { return next_->GetFileSize(name); }
uint64_t BankDiskFileFunctions::GetFileWriteTime(const char* name) {
  return next_->GetFileWriteTime(name);
}
