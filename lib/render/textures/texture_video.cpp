/*
 * Presents a decoded video as a texture whose texels are copied from the decoder on request. The
 * factory creates the source and runs Init, which opens the file and records the frame size;
 * GetMipmapData then fetches frames, and the destructor stops the decoder thread.
 */
#include "render/textures/texture_video.hpp"

#include <algorithm>

#include "core/files/file_bank.hpp"

TextureSourceVideo::TextureSourceVideo(const char* name) : name_(name), decoder_(new OggDecoder()) {}

TextureSourceVideo::~TextureSourceVideo() {
  if (decoder_) decoder_->StopThread();
}

bool TextureSourceVideo::Init(MipmapInfo* levels, int maxLevels) {
  timestamp_ = static_cast<int32_t>(BankFileTime(name_.CStr()));
  int width = 0;
  int height = 0;
  // A file without video still makes a (zero-size) texture.
  decoder_->Open(name_.CStr(), width, height);
  width_ = width;
  height_ = height;
  int count = 0;
  // The count is 1 before the first Init, so at most one record is filled then.
  const int wanted = std::min<int>(levelCount_, maxLevels);
  for (int i = 0; i < wanted; i++) {
    MipmapInfo& level = levels[i];
    level.width = static_cast<int16_t>(width >> i);
    level.height = static_cast<int16_t>(height >> i);
    level.pitch = 0;
    level.sourceFormat = level.destinationFormat = PixelFormat::ARGB8888;
    level.offset = -1;
    count++;
    // Tested after counting, so a zero-size video still has one level.
    if (level.width < 2 || level.height < 2) break;
  }
  levelCount_ = count;
  return true;
}

bool TextureSourceVideo::GetMipmapData(void* dst, const MipmapInfo& level, int, int) {
  // Once set, this stays set for the life of the source.
  dataDelivered_ = true;
  decoder_->CopyFrame(dst, level.width, level.height, level.pitch);
  return true;
}

TextureSourceVideoFactory& TextureSourceVideoFactory::Instance() {
  static TextureSourceVideoFactory factory;
  return factory;
}

bool TextureSourceVideoFactory::Check(const char* name) { return BankOrDiskFileExists(name); }

ITextureSource* TextureSourceVideoFactory::Create(const char* name, MipmapInfo* levels, int maxLevels) {
  auto* source = new TextureSourceVideo(name);
  if (!source->Init(levels, maxLevels)) {
    delete source;
    return nullptr;
  }
  return source;
}
