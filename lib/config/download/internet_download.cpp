/*
 * Fetches one URL over HTTP with a blocking call and delivers the body to a file or a memory
 * block. Both entry points build an InternetDownload, which settles the proxy, limits and
 * canonical URL before any connection, and then pass Run a sink that receives the body piece by
 * piece. The file path buffers pieces through FileWriter into a partial file that is moved over
 * the target at the end; the memory path grows a block by doubling. The counter that numbers
 * partial files is the only state calls share here.
 */
#include "config/download/internet_download.hpp"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/http/http.hpp"
#include "platform/os/file.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"

namespace {

constexpr const char* kAgentName = "DEVaviRodedo";
constexpr const char* kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Registry texts are read into buffers of this many bytes, the terminating zero included.
constexpr size_t kRegistryTextBytes = 256;
// The canonical URL must fit a buffer of this many characters, the terminating zero included.
constexpr size_t kUrlBufferChars = 256;
constexpr size_t kFileWriteBufferBytes = 1024;

// On failure `*out` keeps its old value, which lets SelectProxy preset its defaults.
bool ReadRegistryText(const std::string& key, const char* name, std::string* out) {
  std::string text;
  if (!platform::SystemRegistry().GetString(key, name, &text)) return false;
  // The longest accepted text is 255 characters, since the terminating zero takes the last byte.
  if (text.size() + 1 > kRegistryTextBytes) return false;  // would not fit: the read fails
  *out = std::move(text);
  return true;
}

// One download: the request options made from the URL, the proxy choice and the limits.
class InternetDownload {
public:
  InternetDownload(const char* url, const char* proxy, uint64_t maxBodyBytes, const InternetDownloadLimits& limits) {
    options_.userAgent = kAgentName;
    options_.connectTimeoutMs = limits.connectTimeoutMs;
    options_.totalTimeoutMs = limits.totalTimeoutMs;
    options_.maxBodyBytes = maxBodyBytes;
    SelectProxy(proxy);
    opened_ = url && Canonicalize(url);
  }

  // False when the URL was refused before any connection.
  bool Opened() const { return opened_; }

  bool Run(const platform::HttpBodySink& sink) {
    if (!opened_) return false;
    return platform::HttpGet(url_, options_, sink) == platform::HttpResult::Ok;
  }

private:
  // An explicit proxy skips the registry and is paired with the "<local>" bypass. A registry
  // bypass takes effect only if a server text was read as well.
  void SelectProxy(const char* proxy) {
    std::string server;
    std::string bypass = "<local>";
    if (proxy && *proxy) {
      server = proxy;
    } else {
      const std::string key = platform::RegistryKeyPath(platform::kRegistryCurrentUser, kInternetSettingsKey);
      uint32_t enabled = 0;
      if (platform::SystemRegistry().GetDword(key, "ProxyEnable", &enabled) && enabled != 0) {
        ReadRegistryText(key, "ProxyServer", &server);
        ReadRegistryText(key, "ProxyOverride", &bypass);
      }
    }
    if (!server.empty()) {
      options_.proxy = server;
      options_.proxyBypass = bypass;
    }
    options_.systemProxy = true;  // without a named proxy: the preconfigured settings
  }

  bool Canonicalize(const char* url) {
    std::string canonical;
    if (!platform::CanonicalizeHttpUrl(url, &canonical)) return false;
    if (canonical.size() + 1 > kUrlBufferChars) return false;
    url_ = std::move(canonical);
    return true;
  }

  platform::HttpGetOptions options_;
  std::string url_;
  bool opened_ = false;
};

// Collects the body in a 1,024-byte buffer and writes it out whenever the buffer is full.
class FileWriter {
public:
  explicit FileWriter(platform::FileHandle& file) : file_(file) {}

  // A full buffer is written only when more data arrives, so the caller must call Flush after the
  // last piece. A first piece of 1,500 bytes fills the buffer, writes 1,024 bytes and leaves 476
  // waiting.
  bool Put(const uint8_t* data, size_t size) {
    while (size > 0) {
      if (used_ == kFileWriteBufferBytes && !Flush()) return false;
      size_t n = kFileWriteBufferBytes - used_;
      if (n > size) n = size;
      std::memcpy(buffer_ + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
    }
    return true;
  }

  // A short write counts as failure, just like a negative result.
  bool Flush() {
    if (used_ == 0) return true;
    const int64_t written = file_.Write(buffer_, used_);
    if (written < 0 || static_cast<size_t>(written) != used_) return false;
    used_ = 0;
    return true;
  }

private:
  platform::FileHandle& file_;
  char buffer_[kFileWriteBufferBytes];
  size_t used_ = 0;
};

}  // namespace

bool DownloadToFile(const char* url, const char* fileName, const char* proxy, const InternetDownloadLimits& limits) {
  if (!fileName || !*fileName) return false;
  InternetDownload download(url, proxy, limits.maxFileBytes, limits);
  if (!download.Opened()) return false;

  const std::string target(fileName);
  // Downloads may run on several threads at once, even to the same target: each writes its
  // own partial file.
  static std::atomic<uint32_t> GPartialCounter{0};
  const std::string partial = target + "." + std::to_string(GPartialCounter.fetch_add(1) + 1) + ".part";
  platform::FileHandle file;
  if (!file.OpenForWrite(partial)) return false;

  FileWriter writer(file);
  bool ok = download.Run([&writer](const uint8_t* data, size_t size) { return writer.Put(data, size); });
  // Flush stands on the left so that it runs even after a failed download; both must succeed for
  // the move to happen.
  ok = writer.Flush() && ok;
  // Closed first, so that the move or delete below does not act on a file this call still holds
  // open.
  file.Close();
  ok = ok && platform::MoveFile(partial, target, true);
  if (!ok) platform::DeleteFile(partial);
  return ok;
}

DownloadedBlock DownloadToMemory(const char* url, size_t* size, const char* proxy, const InternetDownloadLimits& limits) {
  size_t dummy = 0;
  if (!size) size = &dummy;
  *size = 0;
  DownloadedBlock result;
  InternetDownload download(url, proxy, limits.maxMemoryBytes, limits);
  if (!download.Opened()) return result;

  std::unique_ptr<char[]> block(new (std::nothrow) char[DownloadedBlock::kInitialCapacity]);
  if (!block) return result;
  size_t capacity = DownloadedBlock::kInitialCapacity;
  size_t used = 0;

  const bool ok = download.Run([&](const uint8_t* data, size_t bytes) {
    // `used` never exceeds `capacity`, so the subtraction cannot wrap as a sum could. With 60,000
    // of 65,536 bytes used, a piece of 100,000 doubles the size twice, to 262,144.
    if (bytes > capacity - used) {
      size_t grown = capacity;
      while (bytes > grown - used) {
        // Stops before the doubling would overflow size_t.
        if (grown > SIZE_MAX / 2) return false;
        grown *= 2;
      }
      std::unique_ptr<char[]> larger(new (std::nothrow) char[grown]);
      if (!larger) return false;
      std::memcpy(larger.get(), block.get(), used);
      block = std::move(larger);
      capacity = grown;
    }
    std::memcpy(block.get() + used, data, bytes);
    used += bytes;
    return true;
  });
  // The partly filled block is freed here, and the caller sees a null result with a size of 0.
  if (!ok) return result;

  result.data_ = std::move(block);
  result.size_ = used;
  result.capacity_ = capacity;
  *size = used;
  return result;
}
