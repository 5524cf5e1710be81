// The device-less texture bank and its textures.

#include "d3d9/engine_dummy.hpp"

#include <algorithm>

#include "render/textures/texture_source.hpp"

// ---- TextureDummy

TextureDummy::TextureDummy(const char* name) : Texture(name) {}

TextureDummy::TextureDummy(ITextureSource* source) : Texture(""), source_(source) {
  // A null source skips the read, since ReadLevels dereferences source_ unchecked. After a failed
  // read headersLoaded_ stays false, so the next query goes through LoadHeaders.
  if (source_ && ReadLevels()) headersLoaded_ = true;
}

// Defined here because the header only forward-declares ITextureSource, and unique_ptr needs the
// complete type to delete it.
TextureDummy::~TextureDummy() = default;

bool TextureDummy::ReadLevels() {
  MipmapInfo read[kMaxLevels];
  if (!source_->Init(read, kMaxLevels)) return false;
  // The clamp keeps the loop inside the array, whatever count the source reports.
  const int available = std::clamp(source_->GetMipmapCount(), 0, kMaxLevels);
  levelCount_ = 0;
  // Stops at the first level under 2 in either direction: headers of 16 x 4, 8 x 2 and 4 x 1 give
  // levelCount_ 2.
  for (int i = 0; i < available && read[i].width >= 2 && read[i].height >= 2; ++i) levels_[levelCount_++] = read[i];
  width_ = levelCount_ > 0 ? levels_[0].width : 0;
  height_ = levelCount_ > 0 ? levels_[0].height : 0;
  SetFormat(source_->GetFormat());
  SetAlpha(source_->IsAlpha());
  SetSourceStatistics(GetSourceAverageColor(), source_->IsTransparent());
  // With no usable level width_ and height_ stay 0, but the base is given 1 x 1.
  SetLevel0Dimensions(std::max(width_, 1), std::max(height_, 1));
  return true;
}

void TextureDummy::LoadHeaders() {
  if (headersLoaded_) return;
  const char* name = GetName().CStr();
  ITextureSourceFactory* factory = FindTextureSourceFactory(name);
  // headersLoaded_ stays false on this and the other failures below, which is what makes a later
  // query try again.
  if (!factory) return;
  MipmapInfo levels[kMaxLevels];
  source_.reset(factory->Create(name, levels, kMaxLevels));
  if (!source_) return;
  // The factory's source has read its headers; reading the levels again keeps one path for
  // both kinds of texture.
  if (ReadLevels()) headersLoaded_ = true;
  else source_.reset();
}

int TextureDummy::MipWidth(int level) const {
  EnsureHeaders();
  return width_;
}

int TextureDummy::MipHeight(int level) const {
  EnsureHeaders();
  return height_;
}

int TextureDummy::LevelCount() {
  LoadHeaders();
  return levelCount_;
}

uint32_t TextureDummy::GetTimestamp() const {
  EnsureHeaders();
  return source_ ? static_cast<uint32_t>(source_->GetTimestamp()) : 0;
}

bool TextureDummy::IsAlphaSource() {
  LoadHeaders();
  return source_ && source_->IsAlpha();
}

bool TextureDummy::IsAlphaNonOpaque() {
  LoadHeaders();
  return source_ && source_->IsAlphaNonOpaque();
}

bool TextureDummy::IsTransparentSource() {
  LoadHeaders();
  return source_ && source_->IsTransparent();
}

PixelFormat TextureDummy::GetSourceFormat() {
  LoadHeaders();
  return source_ ? source_->GetFormat() : PixelFormat::Unknown;
}

int TextureDummy::GetMaxFilter() {
  LoadHeaders();
  return source_ ? source_->GetMaxFilter() : TFAnizotropic16;
}

// Reads source_ without LoadHeaders: ReadLevels calls this before headersLoaded_ is set, so
// loading here would re-enter the load.
Color TextureDummy::GetSourceAverageColor() {
  if (!source_) return Color(0.0f, 0.0f, 0.0f, 1.0f);
  const Color average = source_->GetAverageColor();
  const Color maximum = source_->GetMaxColor();
  return average * maximum;
}

bool TextureDummy::LoadLevel(void* destination, int64_t capacity, int level, PixelFormat format, int pitch) {
  LoadHeaders();
  if (!source_ || !destination || level < 0 || level >= levelCount_) return false;
  // A copy, so the caller's format and pitch don't alter the stored header.
  MipmapInfo info = levels_[level];
  info.destinationFormat = format;
  info.pitch = static_cast<int16_t>(pitch);
  // The range test comes first: a pitch of 40000 doesn't fit the 16-bit field, and is refused
  // before the size is computed from it.
  if (pitch <= 0 || pitch > 32767 || MipmapDestinationSize(info) > capacity) return false;
  return source_->GetMipmapData(destination, info, level, 0);
}

// ---- TextBankDummy

TextBankDummy::~TextBankDummy() = default;

Ref<Texture> TextBankDummy::MakeTexture(const char* name) { return Ref<Texture>(new TextureDummy(name)); }

Ref<Texture> TextBankDummy::CreateTexture(ITextureSource* source) {
  if (!source) return nullptr;
  return Ref<Texture>(new TextureDummy(source));
}

int TextBankDummy::LiveCount() const {
  int live = 0;
  // Held for the whole walk, so the list can't change under it on another thread.
  ScopedTextBankLock hold(Lock());
  const_cast<TextBankDummy*>(this)->ForEachKnown([&](Texture* texture) { live += texture->RefCounter() > 0; });
  return live;
}
