#pragma once

// Shader cache files: the byte code of every shader one group (pixel, vertex, post-process)
// compiled, in request order, so that a machine without the HLSL sources replays it instead of
// compiling. One cache is open at a time (TheShaderCache), for the duration of one group.
//
// File (integers 32-bit little-endian):
//   header  "QXShaderCache-id: 0004" NUL; per file of the group's dependency list its size and
//           CRC-32 (bzip2 variant), both -1 when not verified or missing; 0x0902, 41,
//           bytes 55 AA 55 AA, 0.
//   records "D3DXCompileShader" NUL entry NUL profile NUL, 0x11222211, code size n, n bytes,
//           0x00AAAA00; no count and no end marker.
//
// A cache read without verifying the sources is trusted once its header's fixed parts (the id
// text and the trailer) match; a file shorter than the header or with other fixed parts stops
// the program ("Shaders not valid (mismatch of exe and data?)"). A record's code size is checked
// against the bytes left and kMaxShaderCodeBytes before anything is allocated. A record that
// differs from the request closes the cache; the file is emptied (so that the next generation
// rebuilds it) only when the group's sources are all present or in generate mode, as without
// sources nothing could ever write it again.
//
// Main thread only, during device-object creation and restore.

#include <cstdint>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/strings/rstring.hpp"
#include "d3d9/shader_sources.hpp"

// The longest code a record may hold.
constexpr int32_t kMaxShaderCodeBytes = 16 << 20;

// Group prefix ("PS", "VS", "PP") and the suffix of the shadow-buffer technique (0 to 5):
// "Shaders_nV" for 1, else "Shaders_Def".
RStringCT MakeShaderCacheName(int shadowBufferTechnique, const char* prefix);

// Writes the header; true when `verifySources` and every listed file exists.
bool WriteShaderCacheHeader(const ShaderDependencyList& files, QOStream& out, bool verifySources);

class ShaderCache : public QOFStream {
public:
  ShaderCache() = default;
  ~ShaderCache() override;

  // Reading or writing mode, as the sources and the file decide. False when the cache cannot
  // be used (the fatal message was given).
  bool Open(const ShaderDependencyList& files, RStringCT name, RStringCT folder, bool verifySources);
  // Folder (or the temporary folder when empty), name, ".shdc".
  RStringCT GetFileName() const;
  bool IsReading() const { return reading_ != 0; }
  // Reading: the next key is this one; writing: the key was appended.
  bool CheckKey(const char* function, const char* entry, const char* profile);
  // The next record's code into a new buffer; false (nothing handed out) on a bad record.
  bool ReadShader(platform::gpu::Buffer** code);
  bool WriteShader(platform::gpu::Buffer* code);
  // Closes the input and leaves an empty file where the cache was.
  void Invalidate();
  // Whether a bad record may empty the file: the sources are there to write it again.
  bool MayInvalidate() const { return sourcesPresent_ || generate_; }

private:
  QIFStreamB input_;
  RStringCT name_;
  RStringCT folder_;
  uint8_t reading_ = 0;
  bool sourcesPresent_ = false;
  bool generate_ = false;
};

// The open cache; null when none.
extern ShaderCache* TheShaderCache;

// Deletes any open cache, opens a new one and makes it TheShaderCache (null when it could not
// be opened).
void OpenShaderCache(const ShaderDependencyList& files, RStringCT name, RStringCT folder, bool verifySources);
// Deletes the open cache (a cache in writing mode writes its file).
void CloseShaderCache();
