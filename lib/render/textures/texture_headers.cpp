#include "render/textures/texture_headers.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "core/strings/string_utils.hpp"

namespace {

// The least bytes an entry takes: every fixed field, an empty palette, a one-byte name and no
// level record.
constexpr int kMinEntryBytes = 4 + 4 + 16 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 2 + 1 + 4 + 4 + 4;

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(*text) != fold(*prefix)) return false;
  }
  return true;
}

std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool SameLevels(const TextureHeader& a, const TextureHeader& b) {
  if (a.levels.size() != b.levels.size() || a.storedTimestamp != b.storedTimestamp) return false;
  for (size_t i = 0; i < a.levels.size(); i++) {
    const MipmapInfo &x = a.levels[i], &y = b.levels[i];
    if (x.width != y.width || x.height != y.height || x.pitch != y.pitch || x.offset != y.offset ||
        x.sourceFormat != y.sourceFormat || x.destinationFormat != y.destinationFormat)
      return false;
  }
  return true;
}

}  // namespace

void TextureHeader::Serialize(SerializeBinStream& stream) {
  SerializeHeaders(stream);
  if (stream.GetError() != LSOK) return;
  int32_t m = static_cast<int32_t>(levels.size());
  stream.TransferInt32(m);
  if (stream.IsLoading()) {
    if (m < 0 || m > TextureHeaderManager::kMaxLevelRecords) {
      LogMessage("Texture header %s: %d level records", name_.CStr(), m);
      stream.SetError(LSUnsupportedFormat);
      return;
    }
    if (!stream.CheckLoadCount(m, 12, "Texture header levels")) return;
    levels.assign(static_cast<size_t>(m), MipmapInfo());
  }
  for (MipmapInfo& level : levels) {
    uint8_t record[8];
    std::memcpy(record, &level.width, 2);
    std::memcpy(record + 2, &level.height, 2);
    std::memcpy(record + 4, &level.pitch, 2);
    record[6] = static_cast<uint8_t>(level.sourceFormat);
    record[7] = static_cast<uint8_t>(level.destinationFormat);
    stream.Transfer(record, 8);
    stream.TransferInt32(level.offset);
    if (stream.IsLoading()) {
      std::memcpy(&level.width, record, 2);
      std::memcpy(&level.height, record + 2, 2);
      std::memcpy(&level.pitch, record + 4, 2);
      level.sourceFormat = static_cast<PixelFormat>(record[6]);
      level.destinationFormat = static_cast<PixelFormat>(record[7]);
    }
  }
  stream.TransferInt32(storedTimestamp);
}

bool TextureHeader::LevelRecordsSound() const {
  // What the texture file reader can make: one of its source formats, that format on every
  // level it reads, sides of 2 to kMaxTextureSide on the first level (the smaller levels it
  // derives from the first may reach 1), and level data at a place in the file.
  const PixelFormat read[] = {PixelFormat::P8,   PixelFormat::AI88, PixelFormat::ARGB4444, PixelFormat::ARGB1555,
                              PixelFormat::DXT1, PixelFormat::DXT2, PixelFormat::DXT3,     PixelFormat::DXT4,
                              PixelFormat::DXT5};
  if (std::find(std::begin(read), std::end(read), format_) == std::end(read)) {
    LogMessage("Texture header %s: format %d refused", name_.CStr(), static_cast<int>(format_));
    return false;
  }
  // Records past the level count are never used.
  const int used = std::min<int>(std::max<int32_t>(nMipmaps_, 0), static_cast<int>(levels.size()));
  for (int i = 0; i < used; i++) {
    const MipmapInfo& level = levels[static_cast<size_t>(i)];
    const int low = i == 0 ? 2 : 1;
    if (level.width < low || level.width > TextureHeaderManager::kMaxTextureSide || level.height < low ||
        level.height > TextureHeaderManager::kMaxTextureSide ||
        level.sourceFormat != format_ || level.destinationFormat >= PixelFormat::Unknown || level.offset < 0) {
      LogMessage("Texture header %s: level %d (%dx%d, format %d to %d, offset %d) refused", name_.CStr(), i,
                 static_cast<int>(static_cast<uint16_t>(level.width)), static_cast<int>(static_cast<uint16_t>(level.height)),
                 static_cast<int>(level.sourceFormat), static_cast<int>(level.destinationFormat), level.offset);
      return false;
    }
  }
  return true;
}

bool TextureHeader::LevelsInsideFile(int64_t fileSize) const {
  const int used = std::min<int>(std::max<int32_t>(nMipmaps_, 0), static_cast<int>(levels.size()));
  for (int i = 0; i < used; i++) {
    if (levels[static_cast<size_t>(i)].offset >= fileSize) {
      LogMessage("Texture header %s: level %d at offset %d, past the file's %lld bytes", name_.CStr(), i,
                 levels[static_cast<size_t>(i)].offset, static_cast<long long>(fileSize));
      return false;
    }
  }
  return true;
}

TextureHeaderManager& TextureHeaderManager::Instance() {
  static TextureHeaderManager manager;
  return manager;
}

bool TextureHeaderManager::IsEnabled() const { return GStartupOptions.TextureHeaders; }

bool TextureHeaderManager::LoadFromFile(const char* path, bool merge, bool checkExistence, const char* prefix) {
  QIFStreamB in;
  in.OpenBankOrFile(path);
  if (in.fail()) {
    ReportMessage("Failed to load TextureHeaderManager from file \"%s\" - failed to open the file.", path);
    return false;
  }
  in.RequestBuffer(static_cast<uint32_t>(in.GetDataSize() < 0xFFFFFFFE ? in.GetDataSize() : 0xFFFFFFFE));
  if (!merge) Clear();
  SerializeBinStream stream(&in);
  const std::string lowerPrefix = prefix ? Lower(prefix) : std::string();
  int32_t version = 0, second = 0, count = 0;
  stream.TransferInt32(version);
  if (version != kVersion) {
    stream.SetError(LSUnsupportedFormat);
  } else {
    stream.TransferInt32(second);
    stream.TransferInt32(count);
    if (count < 0) stream.SetError(LSUnsupportedFormat);
  }
  // A count beyond the data is a cut file: the complete entries before the cut are kept. Every
  // entry takes bytes, so the loop ends with the data whatever the count claims.
  int read = 0;
  bool cut = false;
  for (; read < count && stream.GetError() == LSOK && !in.fail(); read++) {
    if (stream.BytesLeft() < kMinEntryBytes) {
      cut = true;
      break;
    }
    Ref<TextureHeader> entry(new TextureHeader());
    entry->Serialize(stream);
    if (stream.GetError() != LSOK || in.fail()) {
      cut = in.fail() || stream.BytesLeft() == 0;
      break;
    }
    entry->checkExistence = checkExistence;
    entry->valid = entry->LevelRecordsSound();
    if (!lowerPrefix.empty() && (entry->name_.GetLength() == 0 || !StartsWithNoCase(entry->name_.CStr(), lowerPrefix.c_str()))) {
      const std::string full = lowerPrefix + entry->name_.CStr();
      entry->name_ = RStringCT(full.c_str());
      entry->textureType_ = ClassifyTextureName(full.c_str());
    }
    const TextureHeader* existing = Find(entry->GetKey());
    if (!existing) {
      map_.Add(entry);
    } else if (!SameLevels(*existing, *entry)) {
      ReportMessage("Texture header \"%s\" already in the manager and new header is different! Removing header from the manager.",
                    entry->GetKey());
      Remove(entry->GetKey());
    }
  }
  if (cut) {
    ReportMessage("Texture headers \"%s\": the file ends after %d complete entries of the %d it counts.", path, read, count);
    return false;
  }
  if (in.fail() || stream.GetError() != LSOK) {
    ReportMessage("Failed to load TextureHeaderManager from file \"%s\" - invalid file structure.", path);
    return false;
  }
  return true;
}

const TextureHeader* TextureHeaderManager::Find(const char* name) const {
  const Ref<TextureHeader>& item = map_.Find(name);
  return Map::IsNull(item) ? nullptr : item.GetRef();
}

void TextureHeaderManager::Add(const TextureHeader& entry) {
  Ref<TextureHeader> copy(new TextureHeader());
  *static_cast<TextureSourcePac*>(copy.GetRef()) = entry;
  copy->levels = entry.levels;
  copy->checkExistence = entry.checkExistence;
  copy->storedTimestamp = entry.storedTimestamp;
  copy->valid = entry.valid;
  Remove(copy->GetKey());
  map_.Add(copy);
}

bool TextureHeaderManager::Remove(const char* name) {
  const bool removed = map_.Remove(name);
  if (removed && map_.NItems() == 0) Clear();
  return removed;
}

void TextureHeaderManager::Clear() { map_.Clear(true); }

bool TextureHeaderManager::Validate() {
  int changed = 0;
  map_.ForEachF([&changed](Ref<TextureHeader>& entry) {
    if (entry->checkExistence && !IsInBankData(entry->GetKey())) {
      entry->valid = false;
    } else if (static_cast<int32_t>(BankFileTime(entry->GetKey())) != entry->storedTimestamp) {
      entry->valid = false;
      changed++;
    } else if (entry->valid) {
      // The file is the one described: its levels must lie inside it.
      const int64_t size = BankFileSize(entry->GetKey());
      if (size > 0 && !entry->LevelsInsideFile(size)) entry->valid = false;
    }
    return false;
  });
  return changed == 0;
}

bool TextureHeaderManager::GetHeaders(TextureSourcePacBase& source, MipmapInfo* levels, int maxLevels) const {
  if (!IsEnabled()) return false;
  const TextureHeader* entry = Find(source.GetName().CStr());
  if (!entry || !entry->valid) return false;
  if (entry->checkExistence && !IsInBankData(entry->GetKey())) return false;
  const int n = static_cast<int>(entry->levels.size()) < maxLevels ? static_cast<int>(entry->levels.size()) : maxLevels;
  for (int i = 0; i < n; i++) levels[i] = entry->levels[static_cast<size_t>(i)];
  source.palette_ = entry->palette_;
  source.nMipmaps_ = entry->nMipmaps_ < n ? entry->nMipmaps_ : n;
  source.format_ = entry->format_;
  source.headersValid_ = entry->headersValid_;
  source.alphaFile_ = entry->alphaFile_;
  source.name_ = entry->name_;
  source.textureType_ = entry->textureType_;
  return true;
}

void TextureHeaderManager::LoadFromMountedBanks(bool checkExistence) {
  AutoArray<Ref<QFBank>>& banks = MountedBanks();
  for (int b = 0; b < banks.Size(); b++) {
    QFBank* bank = banks[b];
    std::vector<std::string> files;
    bank->ForEachFile(
        [](const FileInfo& info, void* context) {
          const char* name = info.name.CStr();
          const size_t n = std::strlen(name);
          constexpr size_t kSuffix = sizeof("texheaders.bin") - 1;
          if (n >= kSuffix && StartsWithNoCase(name + n - kSuffix, "texheaders.bin"))
            static_cast<std::vector<std::string>*>(context)->push_back(name);
        },
        &files);
    for (const std::string& file : files) {
      const size_t slash = file.rfind('\\');
      const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
      const std::string prefix = Lower((std::string(bank->GetPrefix().CStr()) + folder).c_str());
      const std::string path = std::string(bank->GetPrefix().CStr()) + file;
      if (!LoadFromFile(path.c_str(), true, checkExistence, prefix.c_str()))
        ReportMessage("Failed adding texture headers from file \"%s\"", path.c_str());
    }
  }
  Validate();
}
