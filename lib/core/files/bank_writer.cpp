/*
 * Packs a folder tree into one bank file: a header entry for each file, an entry with an empty
 * name that ends the header, the file contents in the same order, a zero byte and a digest.
 * WriteBank lists the folder, checks names and sizes, sorts, and stops early if the target is new
 * enough. Otherwise it writes a temporary file and moves it over the target, so a failed write
 * leaves the old bank in place. Sizes are recorded during listing and checked again when the data
 * is copied.
 */
#include "core/files/bank_writer.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "platform/os/file.hpp"

namespace {

// Folder nesting deeper than this is not packed (guards against link loops).
constexpr int kMaxFolderDepth = 64;
// The padding file some tools leave at the top of a folder; never packed.
constexpr char kDummyPadding[] = "___dummypadding___";

bool ListFolderInto(const std::string& folder, const std::string& relative, BankFileList& list,
                    int depth) {
  if (depth > kMaxFolderDepth) {
    LogMessage("Bank folder %s nested too deep", folder.c_str());
    return false;
  }
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder + "\\*", &entries)) {
    LogMessage("Cannot list folder %s", folder.c_str());
    return false;
  }
  for (const platform::FolderEntry& entry : entries) {
    if (entry.isFolder) {
      // Skips the "." and ".." entries, which would recurse without end, and with them every
      // folder whose name starts with a dot. Files with such names are still packed.
      if (entry.name.empty() || entry.name[0] == '.') continue;
      if (!ListFolderInto(folder + "\\" + entry.name, relative + "\\" + entry.name, list, depth + 1))
        return false;
      continue;
    }
    // The header stores sizes in 32 bits, so a larger file fails the whole listing instead of
    // being cut.
    if (entry.size > 0xFFFFFFFFu) {
      LogMessage("File %s\\%s is too large for a bank", folder.c_str(), entry.name.c_str());
      return false;
    }
    const std::string name = relative + "\\" + entry.name;
    BankFileEntry e;
    // relative is empty at the top and otherwise starts with a backslash, so the joined name
    // always has one in front. "\data" and "a.txt" give "\data\a.txt", stored as "data\a.txt".
    e.name = RStringCT(name.c_str() + 1);
    e.timeStamp = static_cast<uint32_t>(static_cast<uint64_t>(entry.writeTime.unixTime));
    e.dataSize = static_cast<uint32_t>(entry.size);
    list.newest = std::max(list.newest, e.timeStamp);
    list.entries.Add(e);
  }
  return true;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Byte order ignoring ASCII case, bytes compared as signed 8-bit values.
bool NameLess(const BankFileEntry& a, const BankFileEntry& b) {
  const char* x = a.name.CStr();
  const char* y = b.name.CStr();
  for (;; x++, y++) {
    // Bytes from 0x80 up are negative here and sort before ASCII: 0xE9 is -23 and comes before 'a'
    // at 97, and even before the terminating zero.
    const signed char cx = static_cast<signed char>(FoldAscii(*x));
    const signed char cy = static_cast<signed char>(FoldAscii(*y));
    if (cx != cy) return cx < cy;
    // Equal names are not less than each other, which the sort needs for a valid ordering.
    if (cx == 0) return false;
  }
}

void WriteU32(QOStream& out, uint32_t v) {
  // The bytes are laid out lowest first by hand, so the file is the same whatever the byte order
  // of the machine.
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  out.Write(bytes, 4);
}

void WriteEntry(QOStream& out, const BankFileEntry& e) {
  // The extra byte is the terminating zero. With the five 32-bit fields an entry takes name length
  // + 21 bytes, which the size sum in WriteBank relies on.
  out.Write(e.name.CStr(), static_cast<uint32_t>(e.name.GetLength()) + 1);
  WriteU32(out, e.method);
  WriteU32(out, e.originalSize);
  WriteU32(out, e.reserved);
  WriteU32(out, e.timeStamp);
  WriteU32(out, e.dataSize);
}

// Writes the whole bank to `path`; LSOK, or why it failed.
LSError WriteBankFile(const char* path, const std::string& folder, const BankFileList& list,
                      bool& digestFailed) {
  QOFStreamChecked out(path);
  if (out.Fail()) {
    LogMessage("Cannot create bank %s", path);
    return out.GetError() != LSOK ? out.GetError() : LSUnknownError;
  }
  out.Restart(false);
  // Entries carry no offsets: a file's data begins where the sizes of the entries before it end,
  // so both loops must use the same order.
  for (int i = 0; i < list.entries.Size(); i++) WriteEntry(out, list.entries[i]);
  for (int i = 0; i < list.entries.Size(); i++) {
    const BankFileEntry& e = list.entries[i];
    // The entry that ends the header has no file behind it.
    if (e.name.IsEmpty()) continue;
    const std::string source = folder + "\\" + e.name.CStr();
    QIFStream in;
    in.OpenFile(source.c_str());
    // A missing or resized file would leave the header's size without its bytes.
    if (in.fail() || in.GetDataSize() != e.dataSize) {
      LogMessage("Cannot read %s for the bank %s", source.c_str(), path);
      return LSFileNotFound;
    }
    in.CopyTo(out);
    if (out.Fail()) break;
  }
  out.Flush(0);
  AutoArray<uint8_t> digest;
  // The digest is fetched before the zero byte and its own bytes are written, so it cannot include
  // them.
  digestFailed = !out.GetHash(digest);
  out.Put(0);
  if (!digestFailed) out.Write(digest.Data(), static_cast<uint32_t>(digest.Size()));
  out.Close();
  // Tested after Close so that an error while closing counts too; a failed copy that left the loop
  // early also ends here.
  if (out.Fail()) {
    LogMessage("Cannot write bank %s", path);
    return out.GetError() != LSOK ? out.GetError() : LSUnknownError;
  }
  return LSOK;
}

}  // namespace

bool ListBankFolder(const char* folder, BankFileList& list) {
  list = BankFileList();
  if (!ListFolderInto(folder ? folder : "", std::string(), list, 0)) return false;
  for (int i = 0; i < list.entries.Size(); i++) {
    // Names are relative to the packed folder, so only a file at its top can match.
    if (CompareNoCase(list.entries[i].name.CStr(), kDummyPadding) == 0) {
      list.entries.Delete(i);
      break;
    }
  }
  // Summed after the removal, so the padding file does not count towards the bank's size.
  for (int i = 0; i < list.entries.Size(); i++) list.totalSize += list.entries[i].dataSize;
  return true;
}

void SortBankFileList(BankFileList& list) {
  // Names that differ only in case compare equal, and the stable sort keeps them in listing order.
  std::stable_sort(list.entries.Data(), list.entries.Data() + list.entries.Size(), NameLess);
}

LSError WriteBank(const char* target, const char* folder) {
  if (!target || !*target || !folder) return LSFileNotFound;
  BankFileList list;
  if (!ListBankFolder(folder, list)) return LSFileNotFound;
  // The reader keeps kBankMaxName characters of a name: two longer names sharing them would
  // collapse into one entry.
  for (int i = 0; i < list.entries.Size(); i++) {
    if (list.entries[i].name.GetLength() > kBankMaxName) {
      LogMessage("Bank %s: file name %s is longer than %d characters", target, list.entries[i].name.CStr(),
                 kBankMaxName);
      return LSStructure;
    }
  }
  SortBankFileList(list);
  // Added after sorting, because an empty name would otherwise move ahead of names starting with
  // an ASCII character and end the header too early.
  list.entries.Add(BankFileEntry());

  // Counted in 64 bits so the limit test below sees the true sum. "data\a.txt" adds 10 + 1 + 20 =
  // 31 bytes, the closing entry 21.
  uint64_t headerSize = 0;
  for (int i = 0; i < list.entries.Size(); i++)
    headerSize += static_cast<uint64_t>(list.entries[i].name.GetLength()) + 1 + 20;
  if (headerSize + list.totalSize + 21 > 0xFFFFFFFFu) {
    LogMessage("Bank %s would exceed 4 GiB", target);
    return LSUnknownError;
  }

  // Timestamps alone decide: a target as new as the newest listed file, or newer, is kept and
  // counts as success.
  if (DiskFileExists(target) && GetDiskFileTime(target) >= list.newest) return LSOK;

  const std::string temp = std::string(target) + ".tmp";
  bool digestFailed = false;
  const LSError result = WriteBankFile(temp.c_str(), folder, list, digestFailed);
  if (result != LSOK) {
    DeleteDiskFile(temp.c_str());
    return result;
  }
  // Banks serving the old file let go of it first (the file server's cached handle too).
  GetDiskFileFunctions()->FlushReadHandle(target);
  if (!platform::MoveFile(temp, target, true)) {
    LogMessage("Cannot replace bank %s", target);
    DeleteDiskFile(temp.c_str());
    return LSAccessDenied;
  }
  // Without a digest the new bank is still in place, but the caller is told of the failure.
  return digestFailed ? LSUnknownError : LSOK;
}
