// Feeds arbitrary bytes to the bank reader as the bank file "fuzz.tbo": properties, the header,
// the data-size check, the trailer and every entry's open (stored and LZSS-compressed). The
// disk is never touched: a disk-file object serves the bytes from memory.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/files/disk_file_functions.hpp"
#include "core/files/file_bank.hpp"

namespace {

class MemoryDisk : public DiskFileFunctions {
public:
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  Ref<IFileBuffer> CreateFileBufferForDisk(const char* name) override {
    if (std::strcmp(name, "fuzz.tbo") != 0) return new FileBufferError();
    return new FileBufferMemory(data, size);
  }
  // The bank reader opens its file through this one.
  Ref<IFileBuffer> CreateFileBufferForBank(const char* name) override { return CreateFileBufferForDisk(name); }
  bool FileExists(const char* name) override { return std::strcmp(name, "fuzz.tbo") == 0; }
  int64_t GetFileSize(const char* name) override { return FileExists(name) ? size : -1; }
  uint64_t GetFileWriteTime(const char* name) override { return 0; }
};

void OpenEach(const FileInfo& info, void* context) {
  QFBank* bank = static_cast<QFBank*>(context);
  Ref<IFileBuffer> buffer = bank->OpenFileBuffer(info.GetKey(), 0, kBankToEnd);
  if (buffer.NotNull() && buffer->GetSize() > 0) {
    uint8_t byte = 0;
    buffer->Read(&byte, buffer->GetSize() - 1, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static MemoryDisk disk;
  disk.data = data;
  disk.size = static_cast<uint32_t>(size);
  SetDiskFileFunctions(&disk);
  FilePatching = false;
  {
    Ref<QFBank> bank = new QFBank();
    if (bank->Open("fuzz")) {
      bank->GetProperty("prefix");
      bank->ForEachFile(OpenEach, bank.GetRef());
      AutoArray<uint8_t> trailer;
      bank->ReadTrailer(trailer);
      bank->Unload();
    }
  }
  SetDiskFileFunctions(nullptr);
  return 0;
}
