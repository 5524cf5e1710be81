#pragma once

// Texture header files ("texHeaders.bin"): for every texture file of a bank, what the texture
// file reader's header pass would learn, so that start-up need not open thousands of files.
//
// Layout (little-endian): int32 version 0x54484430 (the bytes "0DHT"), int32 (written as 1, not
// checked), int32 count, then count entries: int32 (1), int32 palette count (at most 256) and
// that many uint32 0x00RRGGBB, the average colour as 4 floats and packed, the maximum colour,
// int32 clamp flags, int32 transparent index, uint8 has-maximum, alpha, transparent and
// alpha-non-opaque, int32 level count, int32 format, uint8 headers valid, uint8 alpha file,
// the name with its NUL, int32 texture type, int32 m (at most 16) and m level records of
// int16 width, height, pitch, uint8 source and destination format, int32 offset, and the
// int32 time stamp of the texture file.
//
// One global manager, filled and validated on the main thread after the banks are mounted and
// only read afterwards. The mechanism is off when the "noTexHeaders" option was given.

#include <cstdint>
#include <vector>

#include "core/containers/map_string_to_class.hpp"
#include "core/containers/ref_count.hpp"
#include "render/textures/texture_file.hpp"

// A header entry: a texture-file source with the fields of the file, and its level records.
class TextureHeader : public TextureSourcePac, public RefCount {
public:
  // Reads the entry (the inverse on saving).
  void Serialize(SerializeBinStream& stream);
  const char* GetKey() const { return name_.CStr(); }
  // Whether the format and the level records are what the texture file reader makes (reported
  // when not); an entry that fails is not used.
  bool LevelRecordsSound() const;
  // Whether every used level starts inside a file of `fileSize` bytes (reported when not).
  bool LevelsInsideFile(int64_t fileSize) const;

  std::vector<MipmapInfo> levels;
  bool checkExistence = false;
  int32_t storedTimestamp = 0;
  bool valid = false;
};

class TextureHeaderManager {
public:
  static constexpr int32_t kVersion = 0x54484430;
  // Level records an entry may hold, and palette entries.
  static constexpr int kMaxLevelRecords = 16;
  static constexpr int kMaxPaletteEntries = 256;
  // The largest side the texture file reader takes.
  static constexpr int kMaxTextureSide = 4096;

  // The program's manager.
  static TextureHeaderManager& Instance();

  // Whether texture files ask the manager first (the "noTexHeaders" option turns it off).
  bool IsEnabled() const;

  // Reads the header file `path` (through the bank layer). Without `merge` the manager is
  // cleared first. Names not beginning with `prefix` (ASCII case ignored) get it in front.
  // False, reported, when the file cannot be opened or is not a valid header file; entries read
  // before an error stay.
  bool LoadFromFile(const char* path, bool merge, bool checkExistence, const char* prefix);
  // The entry of the name (compared with case), or null.
  const TextureHeader* Find(const char* name) const;
  // A copy of the entry under its name (replacing one of that name).
  void Add(const TextureHeader& entry);
  bool Remove(const char* name);
  void Clear();
  int Count() const { return map_.NItems(); }
  // Marks the entries whose files are gone or changed invalid; true when none changed.
  bool Validate();
  // Fills the source and its level records from a valid entry of its name; false when the
  // mechanism is off or no valid entry applies (the file must then be read).
  bool GetHeaders(TextureSourcePacBase& source, MipmapInfo* levels, int maxLevels) const;
  // Loads every "texHeaders.bin" of the mounted banks (prefix: the bank's and the file's
  // folder), then validates.
  void LoadFromMountedBanks(bool checkExistence);

private:
  using Map = MapStringToClass<Ref<TextureHeader>, AutoArray<Ref<TextureHeader>>, MapClassTraits<Ref<TextureHeader>>>;
  Map map_;
};
