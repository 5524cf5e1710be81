/*
 * Keeps compiled shaders in one file per group, so that they can be replayed instead of compiled
 * again. Open builds the header the file should have and compares it with the one on disk, which
 * settles whether the cache reads or writes. After the header come the shaders in sequence, each a
 * key handled by CheckKey followed by code handled by ReadShader or WriteShader. There is no
 * index, so shaders must be requested in the order they were written. TheShaderCache holds the one
 * open cache, or null.
 */
#include "d3d9/shader_cache.hpp"

#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/files/file_helpers.hpp"
#include "core/io/crc_calculator.hpp"


ShaderCache* TheShaderCache = nullptr;

namespace {

constexpr char kCacheId[] = "QXShaderCache-id: 0004";  // written with its NUL: 23 bytes
constexpr int32_t kD3DXVersion = 0x0902;
constexpr int32_t kD3DXSdkVersion = 41;
constexpr uint8_t kTrailerMark[4] = {0x55, 0xAA, 0x55, 0xAA};
constexpr uint32_t kKeyMark = 0x11222211u;
constexpr uint32_t kCodeMark = 0x00AAAA00u;

constexpr const char* kTechniqueSuffix[6] = {"Shaders_Def", "Shaders_nV",  "Shaders_Def",
                                             "Shaders_Def", "Shaders_Def", "Shaders_Def"};

// Writes the lowest byte first whatever the host's byte order: 0x0902 becomes 02 09 00 00.
void PutCacheInt32(QOStream& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.Write(b, 4);
}

// Size and CRC of a source through the bank layer, read in blocks of 4096 bytes; false when
// the file is missing.
bool MeasureSource(const char* path, int32_t& size, uint32_t& crc) {
  if (!BankOrDiskFileExists(path)) return false;
  QIFStreamB in;
  in.OpenBankOrFile(path);
  if (in.fail()) return false;
  static const CRCCalculator calculator;
  // The register starts with all bits set and is inverted at the end, so an empty file gives size
  // 0 and checksum 0, distinct from the -1 and 0xFFFFFFFF written for a missing one.
  uint32_t reg = 0xFFFFFFFFu;
  uint8_t block[4096];
  const int64_t total = in.GetDataSize();
  int64_t left = total;
  while (left > 0) {
    const uint32_t n = static_cast<uint32_t>(left < 4096 ? left : 4096);
    const uint32_t got = in.Read(block, n);
    reg = calculator.Continue(reg, block, static_cast<int>(got));
    if (got < n) break;
    left -= n;
  }
  size = static_cast<int32_t>(total);
  crc = ~reg;
  return true;
}

bool AllSourcesExist(const ShaderDependencyList& files) {
  for (int i = 0; i < files.Size(); ++i)
    if (!BankOrDiskFileExists(files[i].CStr())) return false;
  return true;
}

}  // namespace

RStringCT MakeShaderCacheName(int shadowBufferTechnique, const char* prefix) {
  // An index outside 0 to 5 falls back to entry 0 instead of reading past the table.
  const int t = shadowBufferTechnique >= 0 && shadowBufferTechnique < 6 ? shadowBufferTechnique : 0;
  return RStringCT(prefix, kTechniqueSuffix[t]);
}

// The length depends only on the number of files: 23 bytes of id, 8 per file and 16 of tail, so 63
// for three files. The result is true only if verification was asked for and every source could be
// measured.
bool WriteShaderCacheHeader(const ShaderDependencyList& files, QOStream& out, bool verifySources) {
  out.Write(kCacheId, sizeof kCacheId);
  bool allPresent = verifySources;
  for (int i = 0; i < files.Size(); ++i) {
    int32_t size = -1;
    uint32_t crc = 0xFFFFFFFFu;
    if (!verifySources || !MeasureSource(files[i].CStr(), size, crc)) {
      size = -1;
      crc = 0xFFFFFFFFu;
      allPresent = false;
    }
    PutCacheInt32(out, static_cast<uint32_t>(size));
    PutCacheInt32(out, crc);
  }
  PutCacheInt32(out, kD3DXVersion);
  PutCacheInt32(out, kD3DXSdkVersion);
  out.Write(kTrailerMark, 4);
  PutCacheInt32(out, 0);
  return allPresent;
}

ShaderCache::~ShaderCache() {
  input_.Close();
  Close();
}

RStringCT ShaderCache::GetFileName() const {
  std::string path;
  if (folder_.IsEmpty()) {
    std::error_code error;
    path = std::filesystem::temp_directory_path(error).string();
    if (!path.empty() && path.back() != '/') path += '/';
  } else {
    // The name is appended directly, so a given folder must bring its own trailing separator.
    path = folder_.CStr();
  }
  path += name_.CStr();
  path += ".shdc";
  return RStringCT(path.c_str());
}

bool ShaderCache::Open(const ShaderDependencyList& files, RStringCT name, RStringCT folder, bool verifySources) {
  // 1. The header this group's cache must start with.
  QOStrStream expected;
  const bool allPresent = WriteShaderCacheHeader(files, expected, verifySources);
  const uint32_t headerSize = expected.pcount();
  generate_ = verifySources;
  sourcesPresent_ = verifySources ? allPresent : AllSourcesExist(files);

  // 2.
  name_ = name;
  folder_ = folder;
  const RStringCT path = GetFileName();
  input_.OpenBankOrFile(path.CStr());
  const bool opened = !input_.fail();

  std::string header(headerSize, '\0');
  // 3. Sources verified: a matching cache is replayed, anything else rebuilt.
  if (allPresent && !GStartupOptions.DisableShaderGeneration) {
    // Any change in the size or checksum of a source makes the comparison fail. After a match the
    // stream stands just behind the header, where CheckKey reads on.
    if (opened && input_.Read(header.data(), headerSize) == headerSize &&
        std::memcmp(header.data(), expected.str(), headerSize) == 0) {
      reading_ = 1;
      return true;
    }
    // The same path is about to be opened for writing, so the reader lets go of it first.
    input_.Close();
    // 4. Writing mode.
    if (!folder_.IsEmpty()) CreatePath(folder_.CStr());
    QOFStream::Open(path.CStr());
    Write(expected.str(), headerSize);
    reading_ = 0;
    return true;
  }
  // 5. Trusted: the file must hold a whole header whose fixed parts are this program's (the
  // per-file sizes and checksums are those of the machine that generated it).
  const uint32_t fixedTail = 16;
  // Also reached with verification on, when a source is missing or generation is disabled. The
  // size and checksum pairs between id and tail are skipped, but a different number of files
  // shifts the tail and is normally caught by its comparison.
  const bool whole = opened && input_.Read(header.data(), headerSize) == headerSize;
  if (!whole || std::memcmp(header.data(), expected.str(), sizeof kCacheId) != 0 ||
      std::memcmp(header.data() + headerSize - fixedTail, expected.str() + headerSize - fixedTail, fixedTail) != 0) {
    input_.Close();
    ErrorMessage("Shaders not valid (mismatch of exe and data?)");
    return false;
  }
  reading_ = 1;
  return true;
}

bool ShaderCache::CheckKey(const char* function, const char* entry, const char* profile) {
  std::string key;
  // Keeping each terminating NUL separates the parts, so "ab", "c" differs from "a", "bc". For
  // "f", "main" and "vs_3_0" the key is 2 + 5 + 7 bytes plus 4 of mark, 18 in all.
  for (const char* text : {function, entry, profile}) key.append(text, std::strlen(text) + 1);
  for (int i = 0; i < 4; ++i) key += static_cast<char>(kKeyMark >> (8 * i));
  const uint32_t size = static_cast<uint32_t>(key.size());
  if (!reading_) {
    Write(key.data(), size);
    return true;
  }
  std::string stored(size, '\0');
  // The bytes are consumed even when they differ, so after a mismatch the stream is no longer at
  // the start of a key.
  return input_.Read(stored.data(), size) == size && stored == key;
}

bool ShaderCache::ReadShader(platform::gpu::Buffer** code) {
  *code = nullptr;
  const int32_t size = input_.ReadInt32();
  // The size is checked before anything is allocated: the code and its marker must fit in what
  // is left of the file.
  if (input_.fail() || size < 0 || size > kMaxShaderCodeBytes || input_.RestSize() < int64_t(size) + 4) return false;
  platform::gpu::Buffer* buffer = nullptr;
  if (platform::gpu::Failed(platform::gpu::D3DXCreateBuffer(static_cast<uint32_t>(size), &buffer)) || !buffer)
    return false;
  const uint32_t got = input_.Read(buffer->GetBufferPointer(), static_cast<uint32_t>(size));
  const uint32_t mark = static_cast<uint32_t>(input_.ReadInt32());
  // A wrong mark means the stored size and the code do not belong together. The buffer is released
  // and the caller's pointer stays null; on success the caller receives the reference.
  if (got != static_cast<uint32_t>(size) || input_.fail() || mark != kCodeMark) {
    buffer->Release();
    return false;
  }
  *code = buffer;
  return true;
}

// Size, code and mark must keep the order in which ReadShader takes them.
bool ShaderCache::WriteShader(platform::gpu::Buffer* code) {
  const uint32_t size = code->GetBufferSize();
  PutCacheInt32(*this, size);
  Write(code->GetBufferPointer(), size);
  PutCacheInt32(*this, kCodeMark);
  return true;
}

// Reopens the file for writing and closes it with nothing written, so the next Open finds no
// matching header.
void ShaderCache::Invalidate() {
  input_.Close();
  QOFStream::Open(GetFileName().CStr());
  QOFStream::Close();
}

void OpenShaderCache(const ShaderDependencyList& files, RStringCT name, RStringCT folder, bool verifySources) {
  // The previous cache is closed first, as the new one may use the same file. If Open fails,
  // TheShaderCache stays null.
  CloseShaderCache();
  auto* cache = new ShaderCache;
  if (!cache->Open(files, name, folder, verifySources)) {
    delete cache;
    return;
  }
  TheShaderCache = cache;
}

void CloseShaderCache() {
  delete TheShaderCache;
  TheShaderCache = nullptr;
}
