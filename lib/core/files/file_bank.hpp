#pragma once

// File banks: one ".tbo" file holding many named files, and the bank layer that answers paths
// under a mounted bank's prefix from the bank instead of the disk.
//
// Layout (every integer u32 little-endian):
//   header   entries {name NUL, method, original size, reserved, time stamp, data size},
//            ended by an entry with an empty name. When the very first entry has an empty
//            name and the method "Vers", a property list follows it (NUL-terminated key and
//            value strings in pairs, ended by an empty key) and then the ordinary entries.
//   data     each file's bytes in header order, no padding; a file starts at the end of the
//            header plus the data sizes of every entry before it (version and terminator
//            entries included).
//   trailer  whatever follows the data: the writer puts one 0 byte and the 20-byte SHA-1
//            digest of everything before that byte.
// Names inside a bank are kept lower-case with "\" separators; at most 1,023 characters of a
// name, key or value are kept.
//
// Trust: a bank is input. Every data size is checked against the bank's size before an entry
// is served (a bank whose data area runs past its end is refused as a whole), the unpacked
// size of a compressed entry is capped by what its packed bytes can produce, and a name from a
// bank reaches the disk (file patching) only when IsSafeRelativePath accepts it.
//
// Thread affinity: the bank layer takes no locks; banks are mounted and queried from the main
// thread. The file buffers it hands out are counted and may be read on any thread.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/files/disk_file_functions.hpp"
#include "core/files/file_buffer.hpp"
#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"
#include "core/strings/rstring_pool.hpp"

// Entry methods ("Cprs" and "Vers" read as little-endian u32).
constexpr uint32_t kBankMethodStored = 0;
constexpr uint32_t kBankMethodCompressed = 0x43707273u;
constexpr uint32_t kBankMethodVersion = 0x56657273u;
// Longest name, key or value kept (longer ones are cut).
constexpr int kBankMaxName = 1023;
// "to the end of the file" for size arguments.
constexpr uint32_t kBankToEnd = 0xFFFFFFFEu;
inline constexpr char kBankExtension[] = ".tbo";

// True for a relative path that stays below the folder it is joined to: not empty, no leading
// "\" or "/", no drive letter or ":" anywhere, no ".." anywhere (also inside a name), no "."
// component, no empty component and no "/" (bank names use "\"). The one gate for names from
// banks, saves and peers that are used on the disk.
bool IsSafeRelativePath(const char* path);
// A file name from outside data (a save, a peer) as the bank-relative name it may open: one
// leading "\" (the banks' root) is dropped and the rest must pass IsSafeRelativePath; empty
// stays empty. False, with out left alone, for a name that would leave the banks.
bool SafeBankRelativeName(const char* name, RStringCT& out);

// One file of a bank.
struct FileInfo {
  RStringPooled name;          // lower-case, "\" separators, relative to the prefix
  uint32_t method = 0;         // kBankMethodStored or kBankMethodCompressed
  uint32_t originalSize = 0;   // unpacked size of a compressed file
  uint32_t offset = 0;         // absolute position of the data in the bank file
  uint32_t timeStamp = 0;      // seconds since 1970-01-01 UTC
  uint32_t dataSize = 0;       // bytes in the data area
  bool fromDisk = false;       // a loose disk file under the prefix replaces the data

  const char* GetKey() const { return name.CStr(); }
};

// Context handed to a bank's accept filter; the application derives its own.
class BankContextBase : public RefCount {};

class QFBank;
// Decides whether a bank may be used; called when it is opened and when its header loads.
using BankAcceptFilter = bool (*)(QFBank& bank, BankContextBase* context);
// Filter of the bank-layer queries: false makes the query answer "no".
using BankQueryFilter = bool (*)(const QFBank& bank);

struct BankProperty {
  RStringCT name;
  RStringCT value;
};

class QFBank : public RefCount {
public:
  QFBank() = default;

  // Opens "<path>.tbo" and reads its properties; false (error flag set) when it is missing,
  // unreadable or refused by the filter.
  bool Open(const char* pathWithoutExtension, BankAcceptFilter filter = nullptr,
            Ref<BankContextBase> context = nullptr);
  // The prefix, passed with its trailing "\".
  void SetPrefix(const char* prefix) { prefix_ = prefix; }
  const RStringCT& GetPrefix() const { return prefix_; }
  // The bank file's path, extension included.
  const RStringCT& GetOpenName() const { return path_; }
  // The first property whose key equals `key` ignoring ASCII case; empty when none.
  RStringCT GetProperty(const char* key) const;
  const AutoArray<BankProperty>& GetProperties() const { return properties_; }

  // Builds the file table on first use; true when it is valid.
  bool LoadHeader();
  // Looks the name up in the table as it stands (no load); null when absent.
  const FileInfo* FindFile(const char* name) const;
  bool FileExists(const char* name);
  // `path` begins with the prefix (ASCII case ignored) and the rest is in the bank.
  bool HasPath(const char* path);
  // The entry's offset, 0 when absent.
  uint32_t GetFileOffset(const char* name) const;
  // [start, start + size) of the file (size clipped to the file), or null.
  Ref<IFileBuffer> OpenFileBuffer(const char* name, uint32_t start = 0, uint32_t size = kBankToEnd);
  // Loads the header and calls `f` for every entry, bucket by bucket.
  void ForEachFile(void (*f)(const FileInfo& info, void* context), void* context);
  // Lowest offset and highest offset + data size; true when the highest end is above 0.
  bool GetDataRange(int64_t& begin, int64_t& end) const;
  // The trailer bytes after the data area's end and the flag byte that follows it.
  bool ReadTrailer(AutoArray<uint8_t>& trailer) const;
  // Drops the table and the file when nothing else holds the file.
  void Unload();
  bool IsFileOpenOnlyHere() const;
  ReadHandleInfo* GetFileHandle() const;
  // Asks the file server to keep the bank file's read handle open; nothing without a server or
  // a handle (memory-backed files).
  void MakeHandlePermanent();

  bool IsLoaded() const { return loaded_; }
  bool IsError() const { return error_; }
  // A bank the user handed over (the file argument) whose table turns out damaged (cut, or
  // unreadable) is reported as a warning and refused, not as a fatal error: the program goes
  // on without it.
  void SetDamageIsWarning(bool on) { damageIsWarning_ = on; }
  bool IsPatched() const { return patched_; }
  int64_t GetHeaderStart() const { return headerStart_; }
  int GetFileCount() const { return files_.NItems(); }
  // Marker bytes kept for the application; the bank never tests them.
  bool markerByPrefix = false;
  bool marker = false;

private:
  bool ReadProperties();
  bool Fail();
  void ScanPatchFolder(const RStringCT& folder, const RStringCT& relative, int depth);

  RStringCT path_;
  RStringCT prefix_;
  BankAcceptFilter filter_ = nullptr;
  Ref<BankContextBase> context_;
  MapStringToClass<FileInfo> files_;
  AutoArray<BankProperty> properties_;
  Ref<IFileBuffer> fileBuffer_;
  bool loaded_ = false;
  bool error_ = true;
  bool damageIsWarning_ = false;
  bool patched_ = false;
  int64_t headerStart_ = 0;
};

// A deferred reference to a range of a file (bank or disk).
class QFBankPointer : public RefCount {
public:
  virtual Ref<IFileBuffer> OpenFileBuffer() const = 0;
  virtual RStringCT GetName() const = 0;
};

class QFBankPointerToAny : public QFBankPointer {
public:
  QFBankPointerToAny(const char* name, uint32_t start, uint32_t size)
      : name_(name), start_(start), size_(size) {}
  Ref<IFileBuffer> OpenFileBuffer() const override;
  RStringCT GetName() const override { return name_; }
  // [start + min(a, size), ... + min(b, size - min(a, size))).
  Ref<QFBankPointerToAny> SubRange(uint32_t a, uint32_t b) const;
  uint32_t GetStart() const { return start_; }
  uint32_t GetSize() const { return size_; }

private:
  RStringCT name_;
  uint32_t start_;
  uint32_t size_;
};

// ---- bank layer state (owned by the application shell) ----

// Mounted banks in mounting order.
AutoArray<Ref<QFBank>>& MountedBanks();
// Set once the banks are mounted; until then every query goes to the disk.
extern bool BanksActive;
// Loose disk files under a bank's prefix replace the bank's copy; cleared by "noFilePatching".
extern bool FilePatching;

// Opens "<path>.tbo"; a bank without a "prefix" property takes `prefix` + "\". Appended to
// MountedBanks when the filter (if any) accepts it. The bank, or null.
Ref<QFBank> MountBank(const char* path, const char* prefix, BankAcceptFilter filter,
                      Ref<BankContextBase> context);
// Mounts under the caller's prefix (given without the trailing "\"), whatever the bank says.
Ref<QFBank> MountBank(const char* path, const char* prefix);
void UnmountAllBanks();

// The mounted bank with the longest prefix of `path` (first mounted wins a tie); null for an
// empty path, a drive path ("c:...") or no match. A bank with an empty prefix never matches.
QFBank* FindBankForPath(const char* path);
bool BankOrDiskFileExists(const char* path, BankQueryFilter filter = nullptr);
bool IsInBankData(const char* path);
int64_t BankFileSize(const char* path);
// Seconds since 1970-01-01 UTC; 0 when unknown.
uint32_t BankFileTime(const char* path, BankQueryFilter filter = nullptr);
Ref<IFileBuffer> OpenBankOrFileBuffer(const char* path, uint32_t start = 0,
                                      uint32_t size = kBankToEnd);
Ref<QFBankPointerToAny> CreateBankPointer(const char* path, uint32_t start, uint32_t size);
// Orders paths for sequential reading: no bank first, then by bank, then by data offset.
int CompareFileOrder(const char* a, const char* b);
void SetMarkerByPrefix(const char* prefix, bool value);
// Always empty: the bank's file at that range is not looked up.
RStringCT FileNameForRange(ReadHandleInfo* handle, int64_t start, int64_t end);

// Lists the bank files of a folder.
class BankFileFinder {
public:
  bool First(const char* folder);
  bool Next();
  RStringCT GetName() const;
  void Close();

private:
  AutoArray<RStringCT> names_;
  int index_ = 0;
};

// How the file server asks the bank layer to let go of a bank file before it is written.
class QFBankFunctions {
public:
  virtual ~QFBankFunctions() = default;
  virtual bool ReleaseBankFile(const char* filePath) { return true; }
  virtual int QueryBankFile(const char* filePath) { return 0; }
};

class QFBankFunctionsQFBank : public QFBankFunctions {
public:
  // True when no mounted bank has this file, or the one that has it could be unloaded.
  bool ReleaseBankFile(const char* filePath) override;
};

// The process-wide object (the bank layer's implementation).
QFBankFunctions* GetQFBankFunctions();

// Disk-file functions that let the mounted banks answer OpenBankOrFileBuffer and forward every
// other call to `next` (the file server's or the base object). Install with
// SetDiskFileFunctions; `next` must outlive it.
class BankDiskFileFunctions : public DiskFileFunctions {
public:
  explicit BankDiskFileFunctions(DiskFileFunctions* next) : next_(next) {}
  Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) override;
  Ref<IFileBuffer> CreateFileBufferForBank(const char* name) override;
  Ref<IFileBuffer> OpenBankOrFileBuffer(const char* name, uint32_t start, uint32_t size) override;
  bool FlushReadHandle(const char* name) override;
  bool FileExists(const char* name) override;
  int64_t GetFileSize(const char* name) override;
  uint64_t GetFileWriteTime(const char* name) override;

private:
  DiskFileFunctions* next_;
};
