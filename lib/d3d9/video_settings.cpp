// The video settings: tables, limits, class defaults, the changes of the options screens, the
// lists they offer and the configuration keys.

#include "d3d9/video_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/startup_options.hpp"
#include "app/user_config.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/memory/mem_functions.hpp"
#include "d3d9/video_memory.hpp"
#include "platform/gpu/device.hpp"
#include "platform/os/file.hpp"

namespace gpu = platform::gpu;

// Mode enumeration walks this table from first to last, so it also fixes the order in which sizes
// and refresh rates first appear in the lists offered.
const gpu::FormatId kAdapterFormats[kAdapterFormatCount] = {
    gpu::D3DFMT_A8R8G8B8, gpu::D3DFMT_X8R8G8B8, gpu::D3DFMT_R8G8B8,   gpu::D3DFMT_X4R4G4B4,
    gpu::D3DFMT_R5G6B5,   gpu::D3DFMT_X1R5G5B5, gpu::D3DFMT_A1R5G5B5, gpu::D3DFMT_A4R4G4B4,
    gpu::D3DFMT_R3G3B2,   gpu::D3DFMT_A8R3G3B2, gpu::D3DFMT_A8,
};

namespace {

// A render scale as the fraction n/d, kept in integers so that scaled sizes do not depend on
// floating-point rounding.
struct ScaleFactor {
  int n, d;
};
// Ascending from 1/2 to 2/1, with the unscaled 1/1 at index 6. The order matters:
// ChooseRenderResolution settles ties in favour of the earlier factor, ListAspectRatios gives the
// last one special treatment, and GetRenderScaleLimits states the two ends as constants.
constexpr ScaleFactor kScaleFactors[kRenderScaleCount] = {
    {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 8}, {1, 1}, {8, 7}, {6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1},
};

// Wanted sizes for levels 0 to 3, not sizes that are used as they stand: ChooseRenderResolution
// turns them into the nearest scaled back buffer by pixel count.
constexpr VideoMode kRenderPresets[4] = {{800, 600, 0}, {1024, 700, 0}, {1280, 900, 0}, {1680, 1024, 0}};

// Rows for qualities 3, 4 and 5 in that order. The values are positional, so reordering the
// members of SsaoPreset would silently change what they mean.
constexpr SsaoPreset kSsaoPresets[3] = {
    {1.5f, 0.15f, 1.0f, 25.0f, 10.0f, 0.15f, 40.0f, -1.0f, 2.0f, true, true},
    {1.75f, 0.15f, 1.0f, 32.0f, 9.0f, 0.125f, 50.0f, -1.0f, 3.0f, false, true},
    {2.0f, 0.125f, 1.0f, 40.0f, 7.0f, 0.1f, 75.0f, -1.0f, 6.0f, false, false},
};

// A plain value of the class (a subclass or an array under the key counts as missing).
ParamEntryPtr FindValue(const ParamClass& cls, const char* key) {
  ParamEntryPtr entry = cls.FindEntry(key);
  // An entry that is no plain value becomes a null pointer, so the readers below take their
  // fallback instead of converting a class or an array.
  if (entry.NotNull() && (entry->GetClassInterface() || entry->IsArray())) return ParamEntryPtr();
  return entry;
}

// The fallback covers a missing key only. A stored 0 or negative number comes through as it is, so
// range checks belong to the caller.
int ReadInt(const ParamClass& cls, const char* key, int fallback) {
  const ParamEntryPtr entry = FindValue(cls, key);
  return entry.NotNull() ? entry->GetInt() : fallback;
}

bool ReadBool(const ParamClass& cls, const char* key, bool fallback) {
  const ParamEntryPtr entry = FindValue(cls, key);
  return entry.NotNull() ? entry->GetBool() : fallback;
}

float ReadFloat(const ParamClass& cls, const char* key, float fallback) {
  const ParamEntryPtr entry = FindValue(cls, key);
  return entry.NotNull() ? entry->GetFloat() : fallback;
}

// Stores the value and tells whether it differed, which is what the setters build their answer on.
// T is deduced from both arguments, so the value must have exactly the field's type.
template <class T>
bool Assign(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}

// Turns the outcome of Assign into the action the caller has to take; an unchanged setting costs
// nothing.
VideoApply Changed(bool changed, VideoApply need) { return changed ? need : VideoApply::None; }

// Calls visit for each mode of each listed format. One size comes up repeatedly, once per refresh
// rate and format, so visitors must drop duplicates themselves. A mode that fails to enumerate is
// skipped and the walk goes on.
template <class Visit>
void ForEachMode(gpu::Direct3D& d3d, uint32_t adapter, Visit visit) {
  for (gpu::FormatId format : kAdapterFormats) {
    const uint32_t count = d3d.GetAdapterModeCount(adapter, format);
    for (uint32_t i = 0; i < count; ++i) {
      gpu::DisplayMode mode;
      if (d3d.EnumAdapterModes(adapter, format, i, &mode) == gpu::D3D_OK) visit(mode);
    }
  }
}

}  // namespace

// ---- Tables

VideoMode RenderResolutionPreset(int level) { return kRenderPresets[std::clamp(level, 0, 3)]; }

// Divides before multiplying, so the result is a whole multiple of n and may fall slightly below
// the exact size: 1366 at 7/8 gives 170 * 7 = 1190, not 1195. An index outside the table takes the
// nearest end.
int ScaleRenderSize(int factor, int size) {
  const ScaleFactor& f = kScaleFactors[std::clamp(factor, 0, kRenderScaleCount - 1)];
  // Sizes come from the configuration files: a huge one saturates instead of overflowing.
  return int(std::clamp<int64_t>(int64_t(size / f.d) * f.n, INT32_MIN, INT32_MAX));
}

// Returns a pointer into the static table, so nobody frees it. Qualities outside 3..5 give null,
// which the caller must handle.
const SsaoPreset* SsaoPresetFor(int quality) {
  return quality >= 3 && quality <= 5 ? &kSsaoPresets[quality - 3] : nullptr;
}

// ---- Limits

int ClampFsaa(int levels, const VideoLimits& limits) {
  // The upper bound is raised to at least 0 because std::clamp is undefined when the upper bound
  // lies below the lower one.
  return std::clamp(levels, 0, std::max(limits.maxFsaaLevels, 0));
}

int ClampAnisotropy(int level, const VideoLimits& limits) {
  return std::clamp(level, 0, std::max(limits.maxAnisotropyLevel, 0));
}

// Precision is coded 1, 2 or 4, and the mask uses 2 and 4 as bits for what is supported. Code 1
// needs no bit. An unsupported request falls to 2 first, then 4, then 1: asking for 4 with mask 2
// gives 2, and asking for 2 with mask 4 gives 4.
int ValidateHdrPrecision(int precision, int mask) {
  if (precision == 1) return 1;
  if ((precision == 2 || precision == 4) && (mask & precision)) return precision;
  if (mask & 2) return 2;
  if (mask & 4) return 4;
  return 1;
}

// The configuration stores bits per channel while the settings hold the code: 16 becomes 2, 32
// becomes 4, and everything else, damaged values included, becomes 1.
int HdrPrecisionFromBits(int bits) { return bits == 16 ? 2 : bits == 32 ? 4 : 1; }

// The inverse of HdrPrecisionFromBits for the codes 1, 2 and 4, so a saved precision loads back
// unchanged.
int HdrPrecisionBits(int precision) { return precision == 2 ? 16 : precision == 4 ? 32 : 8; }

float ClampGamma(float gamma) {
  // A NaN from a damaged file would poison the gamma ramp: it takes the default.
  if (std::isnan(gamma)) return 1.0f;
  // Zero and negative values end at 0.001, so the result is always positive and finite. The NaN
  // test has to come first, since std::clamp would hand a NaN back.
  return std::clamp(gamma, 0.001f, 1000.0f);
}

// ---- Render resolution

VideoMode ChooseRenderResolution(int backWidth, int backHeight, int wantedWidth, int wantedHeight, int maxTextureSize) {
  // Computed in 64 bits, because two large sizes from a configuration file would overflow an int
  // product.
  const int64_t wanted = int64_t(wantedWidth) * wantedHeight;
  // Nothing fits only on a device smaller than half the back buffer: render at the largest size
  // it takes.
  VideoMode best{std::min(backWidth, maxTextureSize), std::min(backHeight, maxTextureSize), 0};
  // Negative means that no factor has fitted yet, so the first one that fits is taken whatever its
  // distance.
  int64_t bestDistance = -1;
  for (int i = 0; i < kRenderScaleCount; ++i) {
    const int w = ScaleRenderSize(i, backWidth);
    const int h = ScaleRenderSize(i, backHeight);
    if (w > maxTextureSize || h > maxTextureSize) continue;
    // Candidates are compared by pixel count, not by shape. With a 1920x1080 back buffer and
    // 1280x900 wanted (1152000 pixels), 3/4 gives 1440x810 = 1166400, only 14400 away, and beats
    // 2/3 (1280x720, 230400 away) and 4/5 (1536x864, 175104 away).
    const int64_t distance = std::llabs(int64_t(w) * h - wanted);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = {w, h, 0};
    }
  }
  // Keeps each axis within twice the back buffer; the doubling is done in 64 bits so that a huge
  // size cannot overflow.
  best.width = int(std::min<int64_t>(best.width, 2 * int64_t(backWidth)));
  best.height = int(std::min<int64_t>(best.height, 2 * int64_t(backHeight)));
  return best;
}

// Derives the actual render size from the back buffer size, the wanted size and the texture limit.
// It must run after a change to any of these. The answer concerns the actual size only: a
// different wanted size often leads to the same factor and returns false.
bool UpdateRenderResolution(VideoSettings& settings, const VideoLimits& limits) {
  const VideoMode chosen = ChooseRenderResolution(settings.width, settings.height, settings.renderWidthWanted,
                                                  settings.renderHeightWanted, limits.maxTextureSize);
  // The results are joined with |= rather than ||, which would skip the second assignment once the
  // first had changed something. The same holds throughout this code.
  bool changed = Assign(settings.renderWidth, chosen.width);
  changed |= Assign(settings.renderHeight, chosen.height);
  return changed;
}

// ---- Defaults from the adapter rating

bool ApplyDefaultSettings(VideoSettings& settings, const VideoLimits& limits, int gpuClass, int monitorWidth,
                          int monitorHeight) {
  // Class 0 gives level -1, 256 gives 0, 512 gives 1 and 768 gives 2; anything from 1024 up,
  // kVideoMemoryUnknown included, ends at 3.
  const int level = std::clamp((gpuClass >> 8) - 1, -1, 3);
  bool changed = false;

  // The better of the rating and the present memory level, but never above 1. A memory level of 4
  // gives quality 1, and the next step then lowers the memory level to 2.
  const int quality = std::min(std::max(level, settings.textureMemory), 1);
  changed |= Assign(settings.textureQuality, quality);
  if (settings.textureMemory > quality + 1) changed |= Assign(settings.textureMemory, quality + 1);

  // In a window the user's size stays. A monitor size of 0 means it is not known, and the present
  // size is kept then too.
  if (!settings.windowed && monitorWidth > 0 && monitorHeight > 0) {
    changed |= Assign(settings.fullscreenWidth, monitorWidth);
    changed |= Assign(settings.fullscreenHeight, monitorHeight);
    changed |= Assign(settings.bitsPerPixel, 32);
    changed |= Assign(settings.width, monitorWidth);
    changed |= Assign(settings.height, monitorHeight);
  }

  const VideoMode preset = RenderResolutionPreset(level);
  changed |= Assign(settings.renderWidthWanted, preset.width);
  changed |= Assign(settings.renderHeightWanted, preset.height);
  // Needs both the back buffer size and the wanted size set above, so it cannot move further up.
  changed |= UpdateRenderResolution(settings, limits);
  changed |= Assign(settings.hdrPrecision, 1);

  // Levels -1 to 3 map to 0, 1, 1, 2, 3, before the device limit is applied.
  const int fsaa = level < 0 ? 0 : level <= 1 ? 1 : level;
  changed |= Assign(settings.fsaa, ClampFsaa(fsaa, limits));
  changed |= Assign(settings.anisotropy, ClampAnisotropy(level, limits));
  // Level -1 to 3 becomes quality 0 to 4. The setter is used so that the effect mask follows the
  // quality.
  changed |= SetPostFxQuality(settings, std::clamp(level + 1, 0, 4)) != VideoApply::None;
  return changed;
}

// Works back from settings to a class: each setting can only raise the level, so the most
// demanding one decides. Rendering at 1440x810 (1166400 pixels) alone gives level 2 and class 768;
// an HDR precision above 1 gives at least level 3 and class 1024. The result is not capped, so 5
// FSAA levels give 1536.
int GetSettingsClass(const VideoSettings& settings) {
  int level = -1;
  if (settings.textureQuality > 1) level = std::max(level, 1);
  if (settings.hdrPrecision > 1) level = std::max(level, 3);
  const int64_t pixels = int64_t(settings.renderWidth) * settings.renderHeight;
  if (pixels > 983040) level = std::max(level, 2);
  else if (pixels > 589824) level = std::max(level, 1);
  if (settings.fsaa > 1) level = std::max(level, settings.fsaa);
  if (settings.anisotropy > 0) level = std::max(level, settings.anisotropy);
  if (settings.postEffectQuality > 1) level = std::max(level, settings.postEffectQuality - 2);
  return (level + 1) * 256;
}

bool ApplyDefaultRenderResolution(VideoSettings& settings, const VideoLimits& limits, int videoMemoryClass) {
  // 512 gives level 1 and 1279 gives 3; from 1280 up it stays 3. Classes below 256 give -1, which
  // RenderResolutionPreset raises to 0.
  const int level = videoMemoryClass < 0 ? -1 : videoMemoryClass < 1280 ? videoMemoryClass / 256 - 1 : 3;
  const VideoMode preset = RenderResolutionPreset(level);
  settings.renderWidthWanted = preset.width;
  settings.renderHeightWanted = preset.height;
  return UpdateRenderResolution(settings, limits);
}

// ---- Changes

VideoApply SetFsaa(VideoSettings& settings, const VideoLimits& limits, int levels) {
  // The clamped value is what gets compared, so a request beyond the limit while already at the
  // limit changes nothing and asks for no reset.
  return Changed(Assign(settings.fsaa, ClampFsaa(levels, limits)), VideoApply::Reset);
}

VideoApply SetAnisotropy(VideoSettings& settings, const VideoLimits& limits, int level) {
  return Changed(Assign(settings.anisotropy, ClampAnisotropy(level, limits)), VideoApply::AtOnce);
}

VideoApply SetHdrPrecision(VideoSettings& settings, const VideoLimits& limits, int precision) {
  return Changed(Assign(settings.hdrPrecision, ValidateHdrPrecision(precision, limits.hdrPrecisionMask)),
                 VideoApply::Reset);
}

// Each quality step switches on one more low bit: quality 0 gives mask 0x01 and quality 3 gives
// 0x0F. The quality itself is stored as given, even outside the range the mask can express.
VideoApply SetPostFxQuality(VideoSettings& settings, int quality) {
  // The mask has 8 bits: qualities from 7 on enable every effect, negative ones none.
  const int mask = quality < 0 ? 0 : quality >= 7 ? 0xFF : (1 << (quality + 1)) - 1;
  bool changed = Assign(settings.postEffectMask, mask);
  changed |= Assign(settings.postEffectQuality, quality);
  return Changed(changed, VideoApply::AtOnce);
}

VideoApply SetFxaa(VideoSettings& settings, int fxaa, int sharpness) {
  bool changed = Assign(settings.fxaa, fxaa);
  changed |= Assign(settings.fxaaSharpness, sharpness);
  return Changed(changed, VideoApply::AtOnce);
}

// Clamping comes before the comparison. A NaN never equals itself, so without it the setting would
// count as changed on every call.
VideoApply SetGamma(VideoSettings& settings, float gamma) {
  return Changed(Assign(settings.gamma, ClampGamma(gamma)), VideoApply::AtOnce);
}

// Works with SetTextureMemory to keep the quality from exceeding the memory level. With memory
// level 2, going from quality 1 to 2 applies at once, while going to 3 raises the memory level to
// 3 and needs a reset.
VideoApply SetTextureQuality(VideoSettings& settings, int quality, bool extendedRuntime) {
  const int old = settings.textureQuality;
  if (!Assign(settings.textureQuality, quality)) return VideoApply::None;
  bool raisedMemory = false;
  if (settings.textureMemory < quality) {
    settings.textureMemory = quality;
    raisedMemory = true;
  }
  // Lowering the quality needs a reset only with the extended runtime; raising the memory level
  // needs one with either.
  return (quality < old && extendedRuntime) || raisedMemory ? VideoApply::Reset : VideoApply::AtOnce;
}

// The counterpart of the rule in SetTextureQuality: here the memory level wins and pulls the
// quality down with it.
VideoApply SetTextureMemory(VideoSettings& settings, int level) {
  if (!Assign(settings.textureMemory, level)) return VideoApply::None;
  if (settings.textureQuality > level) settings.textureQuality = level;
  return VideoApply::Reset;
}

VideoApply SetVSync(VideoSettings& settings, bool vsync) {
  return Changed(Assign(settings.vsync, vsync), VideoApply::Reset);
}

// Sets the wanted size, at least 4x4, and resets only if another scale factor results. At a
// 1920x1080 back buffer, going from 1280x900 to 1300x900 still renders at 1440x810, so the change
// applies at once.
VideoApply SwitchResolution(VideoSettings& settings, const VideoLimits& limits, int width, int height) {
  bool changed = Assign(settings.renderWidthWanted, std::max(width, 4));
  changed |= Assign(settings.renderHeightWanted, std::max(height, 4));
  if (UpdateRenderResolution(settings, limits)) return VideoApply::Reset;
  return Changed(changed, VideoApply::AtOnce);
}

// Changes the back buffer size and, in a window, the remembered placement. The position is ignored
// in full screen. The render size is not recomputed here; that takes a call of
// UpdateRenderResolution.
VideoApply SwitchWindowResolution(VideoSettings& settings, int x, int y, int width, int height, int bpp) {
  bool changed = false;
  if (settings.windowed) {
    changed |= Assign(settings.windowX, x);
    changed |= Assign(settings.windowY, y);
    changed |= Assign(settings.windowWidth, width);
    changed |= Assign(settings.windowHeight, height);
  }
  if (width != settings.width || height != settings.height || bpp != settings.bitsPerPixel) {
    settings.width = width;
    settings.height = height;
    settings.bitsPerPixel = bpp;
    // Only a full-screen change is remembered as the full-screen size, so that resizing a window
    // does not alter what SetWindowed returns to.
    if (!settings.windowed) {
      settings.fullscreenWidth = width;
      settings.fullscreenHeight = height;
    }
    return VideoApply::ModeChange;
  }
  return Changed(changed, VideoApply::AtOnce);
}

// Rate 0 is the placeholder that ListRefreshRates offers in a window, and it is ignored. The rate
// is not compared with the present one, so setting the same rate again also answers Reset.
VideoApply SetRefreshRate(VideoSettings& settings, int rate) {
  if (settings.windowed || rate == 0) return VideoApply::None;
  settings.refreshRate = rate;
  return VideoApply::Reset;
}

// Switches between two remembered sizes, one for the window and one for full screen. The size
// arguments matter only when the target is full screen, where a call without a change of mode acts
// as a plain resolution change.
VideoApply SetWindowed(VideoSettings& settings, bool windowed, int width, int height, int bpp) {
  if (windowed == settings.windowed) {
    if (!windowed && width > 0 && height > 0 && bpp > 0)
      return SwitchWindowResolution(settings, settings.windowX, settings.windowY, width, height, bpp);
    return VideoApply::None;
  }
  if (windowed) {
    settings.windowed = true;
    settings.width = settings.windowWidth;
    settings.height = settings.windowHeight;
    return VideoApply::ModeChange;
  }
  // Without a complete, positive mode the last full-screen size and the present depth are used.
  if (width > 0 && height > 0 && bpp > 0) {
    settings.fullscreenWidth = width;
    settings.fullscreenHeight = height;
    settings.bitsPerPixel = bpp;
  }
  settings.windowed = false;
  settings.width = settings.fullscreenWidth;
  settings.height = settings.fullscreenHeight;
  return VideoApply::ModeChange;
}

// Grows the side that is too short for the default window's shape and, for positive sizes, never
// shrinks one. With a default of 1600x900, 800x400 becomes 800x450 and 800x600 becomes 1067x600.
void FitToWindowAspect(const VideoSettings& settings, int& width, int& height) {
  const double aw = settings.defaultWindowWidth;
  const double ah = settings.defaultWindowHeight;
  // Without a default size there is no shape to fit, and the divisions below would be by zero.
  if (aw <= 0 || ah <= 0) return;
  // Clamped while still a double, since converting an out-of-range double to int is undefined.
  const auto rounded = [](double v) { return int(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX))); };
  if (width / aw > height / ah) height = rounded(ah * width / aw);
  else width = rounded(height * aw / ah);
}

// Returns the default scale and fills in the range; both bounds match the ends of kScaleFactors.
float GetRenderScaleLimits(float& minScale, float& maxScale) {
  minScale = 0.5f;
  maxScale = 2.0f;
  return 1.0f;
}

// ---- Lists

void PruneResolutionList(std::vector<VideoMode>& list) {
  // Small modes go first, in list order, and only while more than four remain: 640x360 (230400
  // pixels) can go, 640x400 (256000) stays.
  while (list.size() > 4) {
    const auto small = std::find_if(list.begin(), list.end(),
                                    [](const VideoMode& m) { return int64_t(m.width) * m.height <= 255999; });
    if (small == list.end()) break;
    list.erase(small);
  }
  // Then modes below 32 bits go, but only where the same size is also listed at 32 bits, so no
  // resolution is lost.
  while (list.size() > 4) {
    const auto shallow = std::find_if(list.begin(), list.end(), [&](const VideoMode& m) {
      return m.bpp < 32 && std::find(list.begin(), list.end(), VideoMode{m.width, m.height, 32}) != list.end();
    });
    if (shallow == list.end()) break;
    list.erase(shallow);
  }
  // A default-constructed entry is always present afterwards, so the list is never empty and can
  // hold more than four entries.
  if (std::find(list.begin(), list.end(), VideoMode{}) == list.end()) list.push_back(VideoMode{});
}

std::vector<VideoMode> ListResolutions(gpu::Direct3D& d3d, uint32_t adapter, int (*bitDepth)(gpu::FormatId)) {
  std::vector<VideoMode> list;
  ForEachMode(d3d, adapter, [&](const gpu::DisplayMode& mode) {
    const VideoMode entry{int(mode.Width), int(mode.Height), bitDepth(mode.Format)};
    // A depth of 0 from bitDepth rejects the format. The search drops the repeats that come from
    // several refresh rates or formats of equal depth.
    if (entry.bpp != 0 && std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
  });
  PruneResolutionList(list);
  return list;
}

// Rates for the current back buffer size and the given depth, in the order found rather than
// sorted. The list is empty when no mode matches.
std::vector<int> ListRefreshRates(gpu::Direct3D& d3d, uint32_t adapter, const VideoSettings& settings, int pixelDepth,
                                  int (*bitDepth)(gpu::FormatId)) {
  if (settings.windowed) return {0};
  std::vector<int> rates;
  ForEachMode(d3d, adapter, [&](const gpu::DisplayMode& mode) {
    if (int(mode.Width) != settings.width || int(mode.Height) != settings.height) return;
    if (bitDepth(mode.Format) != pixelDepth) return;
    if (std::find(rates.begin(), rates.end(), int(mode.RefreshRate)) == rates.end())
      rates.push_back(int(mode.RefreshRate));
  });
  return rates;
}

std::vector<VideoMode> ListAspectRatios(const VideoSettings& settings, const VideoLimits& limits, int pixelDepth) {
  std::vector<VideoMode> list;
  for (int i = 0; i < kRenderScaleCount; ++i) {
    const VideoMode entry{ScaleRenderSize(i, settings.width), ScaleRenderSize(i, settings.height), pixelDepth};
    // Sizes below 64000 pixels are left out: at 400x300 the factor 2/3 gives 266x200 = 53200 and
    // is dropped.
    const bool fits = entry.width <= limits.maxTextureSize && entry.height <= limits.maxTextureSize &&
                      int64_t(entry.width) * entry.height > 63999;
    // The last factor is accepted even when it does not fit, so the list holds at least one entry.
    // Small sizes can scale to the same result under two factors, hence the search.
    if ((fits || i == kRenderScaleCount - 1) && std::find(list.begin(), list.end(), entry) == list.end())
      list.push_back(entry);
  }
  return list;
}

// ---- Configuration

VideoApply LoadVideoConfig(VideoSettings& s, VideoMemory& memory, const VideoLimits& limits, const ParamClass& profile,
                           const ParamClass& user, const VideoConfigContext& context) {
  // Many fields below are written directly and not through a setter, so changes to them can only
  // be found by comparing with this copy.
  const VideoSettings before = s;

  s.windowX = ReadInt(user, "winX", 16);
  s.windowY = ReadInt(user, "winY", 32);
  s.windowWidth = std::max(ReadInt(user, "winW", context.optionWidth), 64);
  s.windowHeight = std::max(ReadInt(user, "winH", context.optionHeight), 48);
  s.fullscreenWidth = ReadInt(user, "Resolution_W", s.width);
  s.fullscreenHeight = ReadInt(user, "Resolution_H", s.height);
  s.defaultWindowWidth = ReadInt(user, "winDefW", context.optionWidth);
  s.defaultWindowHeight = ReadInt(user, "winDefH", context.optionHeight);
  s.refreshRate = ReadInt(user, "refresh", s.refreshRate);
  // The stored depth belongs to full screen; a window keeps the depth it has.
  if (!s.windowed) s.bitsPerPixel = ReadInt(user, "Resolution_Bpp", s.bitsPerPixel);
  const int renderW = ReadInt(user, "Render_W", s.renderWidthWanted);
  const int renderH = ReadInt(user, "Render_H", s.renderHeightWanted);
  if (renderW > 0) s.renderWidthWanted = renderW;
  if (renderH > 0) s.renderHeightWanted = renderH;
  s.gpuMaxFramesAhead = ReadInt(user, "GPU_MaxFramesAhead", 1000);
  s.gpuDetectedFramesAhead = 0;
  // The stored identity and totals are taken only before initialisation and without
  // adapter-description figures, so that old values from the file cannot replace known ones.
  if (!context.initialised && !memory.dxgiFigures) {
    const ParamEntryPtr id = FindValue(user, "lastDeviceId");
    memory.lastDeviceId = id.NotNull() ? id->GetValue().CStr() : "";
    memory.localVideoMemory = ReadInt(user, "localVRAM", 0);
    memory.nonLocalVideoMemory = ReadInt(user, "nonlocalVRAM", 0);
  }
  s.gamma = ClampGamma(ReadFloat(profile, "gamma", 1.0f));
  // These values are read into locals first, because the setters further down must see the old
  // settings to limit the new values and detect a change.
  const int fsaa = ReadInt(user, "FSAA", s.fsaa);
  const int anisotropy = ReadInt(profile, "anisoFilter", s.anisotropy);
  const int postFx = ReadInt(user, "postFX", s.postEffectQuality);
  const int hdr = HdrPrecisionFromBits(ReadInt(user, "HDRPrecision", 8));
  const int quality = ReadInt(profile, "TexQuality", s.textureQuality);
  const int textureMemory = ReadInt(profile, "TexMemory", quality);
  const bool vsync = ReadBool(user, "vsync", true);
  s.alphaToCoverage = std::clamp(ReadInt(user, "AToC", 7), 0, 7);
  const int fxaa = ReadInt(user, "FXAA", 0);
  const int fxaaSharp = ReadInt(user, "FXAASharp", 0);

  // Must come before UpdateRenderResolution, which scales from width and height.
  if (!s.windowed) {
    s.width = s.fullscreenWidth;
    s.height = s.fullscreenHeight;
  }
  bool display = s.width != before.width || s.height != before.height || s.bitsPerPixel != before.bitsPerPixel;
  display |= UpdateRenderResolution(s, limits);
  display |= SetFsaa(s, limits, fsaa) != VideoApply::None;
  SetAnisotropy(s, limits, anisotropy);
  display |= SetHdrPrecision(s, limits, hdr) != VideoApply::None;
  // Applied directly: before the texture bank exists the reset rule of a quality change does
  // not matter, and any change of either level counts as display-relevant here.
  display |= SetTextureQuality(s, quality, false) != VideoApply::None;
  // Set after the quality so that the memory level has the last word: a file with quality 3 and
  // memory 1 first raises both to 3, then brings both down to 1.
  display |= SetTextureMemory(s, textureMemory) != VideoApply::None;
  SetPostFxQuality(s, postFx);
  display |= SetVSync(s, vsync) != VideoApply::None;
  SetFxaa(s, fxaa, fxaaSharp);

  // Before initialisation there is no device to reset, so the same changes are reported as AtOnce
  // below.
  if (display && context.initialised) return VideoApply::Reset;
  const bool any = display || s.anisotropy != before.anisotropy || s.postEffectQuality != before.postEffectQuality ||
                   s.gamma != before.gamma || s.fxaa != before.fxaa || s.fxaaSharpness != before.fxaaSharpness ||
                   s.alphaToCoverage != before.alphaToCoverage || s.windowX != before.windowX ||
                   s.windowY != before.windowY || s.windowWidth != before.windowWidth ||
                   s.windowHeight != before.windowHeight || s.refreshRate != before.refreshRate ||
                   s.renderWidthWanted != before.renderWidthWanted ||
                   s.renderHeightWanted != before.renderHeightWanted || s.fullscreenWidth != before.fullscreenWidth ||
                   s.fullscreenHeight != before.fullscreenHeight;
  return any ? VideoApply::AtOnce : VideoApply::None;
}

// Writes the keys that LoadVideoConfig reads, split in the same way between user and profile. A
// key moved to the other class here must move there too, or the loader falls back to its default.
void SaveVideoConfig(const VideoSettings& s, const VideoMemory& memory, ParamClass& profile, ParamClass& user) {
  user.Add("Resolution_W", s.fullscreenWidth);
  user.Add("Resolution_H", s.fullscreenHeight);
  // In a window the depth and refresh rate are left alone, so the full-screen values already in
  // the user class survive.
  if (!s.windowed) {
    user.Add("Resolution_Bpp", s.bitsPerPixel);
    user.Add("refresh", s.refreshRate);
  }
  user.Add("winX", s.windowX);
  user.Add("winY", s.windowY);
  user.Add("winW", s.windowWidth);
  user.Add("winH", s.windowHeight);
  user.Add("winDefW", s.defaultWindowWidth);
  user.Add("winDefH", s.defaultWindowHeight);
  user.Add("Render_W", s.renderWidthWanted);
  user.Add("Render_H", s.renderHeightWanted);
  user.Add("FSAA", s.fsaa);
  user.Add("postFX", s.postEffectQuality);
  user.Add("GPU_MaxFramesAhead", s.gpuMaxFramesAhead);
  user.Add("GPU_DetectedFramesAhead", s.gpuDetectedFramesAhead);
  // Stored as 8, 16 or 32 bits, the form HdrPrecisionFromBits expects.
  user.Add("HDRPrecision", HdrPrecisionBits(s.hdrPrecision));
  user.Add("lastDeviceId", memory.lastDeviceId.c_str());
  user.Add("localVRAM", memory.localVideoMemory);
  user.Add("nonlocalVRAM", memory.nonLocalVideoMemory);
  user.Add("vsync", s.vsync ? 1 : 0);
  user.Add("AToC", s.alphaToCoverage);
  user.Add("FXAA", s.fxaa);
  user.Add("FXAASharp", s.fxaaSharpness);

  profile.Add("anisoFilter", s.anisotropy);
  profile.Add("TexQuality", s.textureQuality);
  profile.Add("TexMemory", s.textureMemory);
  profile.Add("gamma", s.gamma);
}

// Reads the user's file, changes only the video keys and writes it back, so other settings in it
// are kept. The profile is only filled in, not written to disk here. True means the user file was
// saved.
bool SaveVideoConfigFile(const VideoSettings& settings, const VideoMemory& memory, ParamClass& profile) {
  // Checked before anything is touched: after an out-of-memory report neither the profile nor the
  // file changes.
  if (GMemFunctions && GMemFunctions->IsOutOfMemoryReported()) return false;
  ParamFile user;
  // A failed parse is an error only when the file exists. If there is none yet, the save goes on
  // from an empty configuration and creates it.
  if (!ParseUserConfig(user) && platform::FileExists(GStartupOptions.UserConfigPath)) {
    // Rewriting a file we could not read would drop every other setting the user keeps in it.
    ReportMessage("User configuration %s not updated: it cannot be read", GStartupOptions.UserConfigPath.c_str());
    // The profile still receives its keys; those meant for the user file go into a scratch object
    // that is discarded.
    ParamFile unused;
    SaveVideoConfig(settings, memory, profile, unused);
    return false;
  }
  SaveVideoConfig(settings, memory, profile, user);
  return SaveUserConfig(user);
}
