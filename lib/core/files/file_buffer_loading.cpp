/*
 * Clips positions and ranges to the file size taken at construction, then passes them to the
 * server's function table, which does the reading. ReadBuffer waits for one page and hands it out
 * as a window, while PreloadBuffer and RequestBuffer only ask for ranges ahead of use. The disk
 * functions at the end choose whether a name opens as such a source, as an error buffer or through
 * the base class.
 */
#include "core/files/file_buffer_loading.hpp"

#include <algorithm>

// A negative size from the server becomes 0, so each later read or preload counts as past the end.
FileBufferLoading::FileBufferLoading(QIFileServerFunctions* functions, ReadHandleInfo* handle)
    : functions_(functions),
      handle_(handle),
      size_(static_cast<uint32_t>(std::max(0, functions->GetFileSize(handle)))),
      pageSize_(static_cast<uint32_t>(functions->GetPageSize())) {}

FileBufferLoading::~FileBufferLoading() {
  request_.Free();
  functions_->CloseReadHandle(handle_);
}

void FileBufferLoading::ReadBuffer(BufferWindow& result, BufferWindow& context, int64_t pos) {
  // The previous page stays mapped until the next one is: neighbouring pages share one view
  // of the memory store, so sequential reads map each view once instead of once per page.
  BufferWindow previous = context;
  context.Clear();
  result.Clear();
  if (pos < 0 || pos >= size_) return;
  // Rounds down to the page start: with 4096-byte pages and a file of 10500 bytes, position 10000
  // gives page 8192 and a length of 2308, the rest of the file.
  const uint32_t page = static_cast<uint32_t>(pos) / pageSize_ * pageSize_;
  const uint32_t length = std::min(pageSize_, size_ - page);
  FileBufferDescriptor d = functions_->ReadPage(handle_, page, length);
  if (d.IsEmpty()) return;
  result.buffer = d.buffer;
  result.start = d.fileOffset;
  result.size = std::min(d.length, d.buffer->GetSize());
  context = result;  // keeps the page window for the next call
}

bool FileBufferLoading::PreloadBuffer(BufferWindow& context, const FileRequestArgs& args,
                                      int64_t start, uint32_t size) {
  if (start < 0 || start >= size_ || size == 0) return true;
  if (context.Contains(start, size)) return true;
  const uint32_t s = static_cast<uint32_t>(start);
  const uint32_t n = std::min<uint32_t>(size, size_ - s);
  // RequestRange may replace request_, so two threads preloading from one source must take turns.
  platform::ScopedCriticalSection guard(requestLock_);
  return functions_->RequestRange(request_, args.object, args.context, args.priority, handle_, s,
                                  n);
}

void FileBufferLoading::RequestBuffer(int64_t start, uint32_t size) {
  if (start < 0 || start >= size_ || size == 0) return;
  const uint32_t s = static_cast<uint32_t>(start);
  // The reference is local, so request_ and its lock stay untouched; without a handler nobody is
  // told of the result.
  Ref<FileReqRef> request;
  functions_->RequestRange(request, nullptr, nullptr, 10001, handle_, s,
                           std::min<uint32_t>(size, size_ - s));
}

Ref<IFileBuffer> FileServerDiskFunctions::CreateFileBufferForDisk(const char* name) {
  QIFileServerFunctions* functions = GetFileServerFunctions();
  if (!functions) return DiskFileFunctions::CreateFileBufferForDisk(name);
  ReadHandleInfo* handle = functions->OpenReadHandle(name);
  // An unusable handle still yields an object, so callers see the failure through the buffer and
  // not as null.
  if (!functions->CheckReadHandle(handle)) return new FileBufferError;
  return new FileBufferLoading(functions, handle);
}

bool FileServerDiskFunctions::FlushReadHandle(const char* name) {
  QIFileServerFunctions* functions = GetFileServerFunctions();
  return functions ? functions->FlushReadHandle(name) : true;
}

FileServerDiskFunctions* GetFileServerDiskFunctions() {
  static FileServerDiskFunctions functions;
  return &functions;
}
