// The engine's side of the video settings: each change goes through the settings' own rules
// (video_settings.hpp) and the engine applies what the change needs (nothing more, a reset
// with the formats chosen again, or a mode change).

#include "d3d9/engdd9.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/format_names.hpp"

using namespace platform::gpu;

// The setters below that report a VideoApply end here. Before the device exists nothing is
// applied, and the result only says whether the settings asked for something. AtOnce needs no
// device work, while the two resets return whether they succeeded.
bool EngineDD9::ApplyVideoChange(VideoApply apply, bool applyRenderPreset) {
  if (!initialised_ || !device_) return apply != VideoApply::None;
  switch (apply) {
    case VideoApply::None: return false;
    case VideoApply::AtOnce: return true;
    case VideoApply::Reset: return ResetWithNewFormats();
    case VideoApply::ModeChange: return ResetForModeChange(applyRenderPreset);
  }
  return false;
}

// Formats are chosen again for the adapter the device was created on, or for adapter_ when the
// device cannot tell. If no mode and format can be selected, the device is not reset.
bool EngineDD9::ResetWithNewFormats() {
  CreationParameters creation;
  if (Failed(device_->GetCreationParameters(&creation))) creation.AdapterOrdinal = adapter_;
  if (!SelectModeAndFormats(creation.AdapterOrdinal)) return false;
  return Reset();
}

// Like ResetWithNewFormats, but it checks the device itself and can also put the render resolution
// back to its default.
bool EngineDD9::ResetForModeChange(bool applyRenderPreset) {
  if (!device_) return false;
  CreationParameters creation;
  if (Failed(device_->GetCreationParameters(&creation))) creation.AdapterOrdinal = adapter_;
  if (!SelectModeAndFormats(creation.AdapterOrdinal)) return false;
  // This comes after the mode is selected and before the reset, so that the reset already works
  // with the new render resolution.
  if (applyRenderPreset) ApplyDefaultRenderResolution(settings_, limits_, GetVideoMemoryMB());
  return Reset();
}

bool EngineDD9::SwitchWindowResolution(int x, int y, int w, int h, int bpp) {
  // The leading :: reaches the free function with the settings' rules; without it the method's own
  // name would hide that function. This is the one setter here that asks for the default render
  // resolution on a mode change.
  return ApplyVideoChange(::SwitchWindowResolution(settings_, x, y, w, h, bpp), true);
}

bool EngineDD9::SetRefreshRate(int hz) { return ApplyVideoChange(::SetRefreshRate(settings_, hz), false); }

void EngineDD9::SetFSAA(int level) { ApplyVideoChange(::SetFsaa(settings_, limits_, level), false); }

void EngineDD9::SetAnisotropy(int level) { ApplyVideoChange(::SetAnisotropy(settings_, limits_, level), false); }

void EngineDD9::SetHDRPrecision(int precision) {
  ApplyVideoChange(::SetHdrPrecision(settings_, limits_, precision), false);
}

// Bloom and depth of field follow the level held in settings_ after the change, not the argument.
// Going from 1 to 3 switches both on, and from 3 to 2 leaves them on.
void EngineDD9::SetPostFXQuality(int level) {
  const int before = settings_.postEffectQuality;
  ApplyVideoChange(::SetPostFxQuality(settings_, level), false);
  // The bloom and depth of field follow the level from 2 on.
  if (postProcess_) postProcess_->bloomActive = settings_.postEffectQuality > 1;
  ApplySSAOQuality(level);
  // Depth of field is touched only when the stored level really changed, so repeating the same
  // level does not override a state set elsewhere.
  if (settings_.postEffectQuality != before) EnableDepthOfField(settings_.postEffectQuality > 1 ? 1 : 0);
}

void EngineDD9::SetFXAA(int level, int quality) {
  // The levels go straight to the effect when there is one; without post processing only the
  // settings change.
  if (postProcess_ && postProcess_->ppFXAA) postProcess_->ppFXAA->SelectLevels(level, quality);
  ApplyVideoChange(::SetFxaa(settings_, level, quality), false);
}

// A new quality can move the memory setting as well, so the old value is kept to see whether the
// bank needs both. The bank is told before ApplyVideoChange, so a reset there already finds the
// new limits.
void EngineDD9::SetTextureQuality(int level) {
  const int memoryBefore = settings_.textureMemory;
  const VideoApply apply = ::SetTextureQuality(settings_, level, extendedRuntime_);
  if (apply != VideoApply::None && textBank_) {
    textBank_->SetTextureQuality(settings_.textureQuality);
    if (settings_.textureMemory != memoryBefore) textBank_->SetTextureMemory(settings_.textureMemory);
  }
  ApplyVideoChange(apply, false);
}

// The mirror of SetTextureQuality: here the memory leads, and the quality is passed on only if the
// settings' rules moved it.
void EngineDD9::SetTextureMemory(int level) {
  const int qualityBefore = settings_.textureQuality;
  const VideoApply apply = ::SetTextureMemory(settings_, level);
  if (apply != VideoApply::None && textBank_) {
    textBank_->SetTextureMemory(settings_.textureMemory);
    if (settings_.textureQuality != qualityBefore) textBank_->SetTextureQuality(settings_.textureQuality);
  }
  ApplyVideoChange(apply, false);
}

void EngineDD9::SetVSync(int vsync) { ApplyVideoChange(::SetVSync(settings_, vsync != 0), false); }

void EngineDD9::SwitchResolution(int w, int h, int bpp) {
  ApplyVideoChange(::SwitchResolution(settings_, limits_, w, h), false);
}

void EngineDD9::FitToWindowAspect(int& width, int& height) { ::FitToWindowAspect(settings_, width, height); }

// Only stored; the current window is not changed.
void EngineDD9::SetDefaultWindowSize(int width, int height) {
  settings_.defaultWindowWidth = width;
  settings_.defaultWindowHeight = height;
}

void EngineDD9::ListResolutions(AutoArray<Resolution>& out) {
  // Cleared before the check, so that without Direct3D the caller gets an empty list and not its
  // old contents.
  out.Clear();
  if (!d3d_) return;
  for (const VideoMode& m : ::ListResolutions(*d3d_.Get(), adapter_, FormatBitDepth)) {
    Resolution r;
    r.width = m.width;
    r.height = m.height;
    r.bpp = m.bpp;
    out.Add(r);
  }
}

void EngineDD9::ListRefreshRates(AutoArray<int>& out) {
  out.Clear();
  if (!d3d_) return;
  // The rates depend on the current settings and pixel depth, so a list fetched before a mode
  // change may no longer fit.
  for (int rate : ::ListRefreshRates(*d3d_.Get(), adapter_, settings_, GetPixelDepth(), FormatBitDepth)) out.Add(rate);
}
