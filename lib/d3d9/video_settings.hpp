#pragma once

// VideoSettings: the display and quality settings the Direct3D 9 engine owns, with their
// limits, the defaults derived from the adapter rating, the keys of the user configuration and
// the player's profile they are stored under, the lists the options screens offer, and what a
// change needs before it shows: nothing more (at once), a device reset with the formats chosen
// again, or a switch between window and full screen (a mode change).
//
// Everything here works on plain structs so that the engine embeds them and the tests drive
// them without a device; the engine turns a returned VideoApply into its reset or mode change.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/device_types.hpp"

class ParamClass;
struct VideoMemory;

namespace platform::gpu {
class Direct3D;
}

// What a change of the settings needs before it shows.
enum class VideoApply : uint8_t {
  None,        // nothing changed
  AtOnce,      // stored; the next frame uses it
  Reset,       // the device is reset with the mode and formats chosen again
  ModeChange,  // the device is reset for a new display mode (window rectangle or full screen)
};

// The stronger of two needs (a reset covers what applies at once, a mode change covers both).
inline VideoApply Stronger(VideoApply a, VideoApply b) { return a > b ? a : b; }

// The settings. Integers are signed 32-bit as stored in the configuration files.
struct VideoSettings {
  // The back buffer in use: in full screen the display resolution, in a window the client area.
  int32_t width = 800;
  int32_t height = 600;
  int32_t fullscreenWidth = 800;   // "Resolution_W"
  int32_t fullscreenHeight = 600;  // "Resolution_H"
  int32_t bitsPerPixel = 32;       // "Resolution_Bpp"
  int32_t refreshRate = 0;         // "refresh"; 0 any
  bool windowed = true;
  int32_t windowX = 16;                  // "winX"
  int32_t windowY = 32;                  // "winY"
  int32_t windowWidth = 800;             // "winW"
  int32_t windowHeight = 600;            // "winH"
  int32_t defaultWindowWidth = 800;      // "winDefW": the aspect the window keeps
  int32_t defaultWindowHeight = 600;     // "winDefH"
  bool windowSizeLocked = false;         // the window has no sizing border
  int32_t renderWidthWanted = 800;       // "Render_W"
  int32_t renderHeightWanted = 600;      // "Render_H"
  int32_t renderWidth = 800;             // chosen from the wanted size (ChooseRenderResolution)
  int32_t renderHeight = 600;
  int32_t fsaa = 0;               // "FSAA": 0 off, else quality levels (at most maxFsaaLevels)
  int32_t anisotropy = 0;         // "anisoFilter": at most maxAnisotropyLevel
  int32_t postEffectQuality = 0;  // "postFX"
  int32_t postEffectMask = 1;     // (1 << (quality + 1)) - 1, 8 bits
  int32_t hdrPrecision = 1;       // 1, 2 or 4 ("HDRPrecision" stores 8, 16 or 32)
  bool vsync = true;              // "vsync"
  int32_t alphaToCoverage = 7;    // "AToC", 0 .. 7
  int32_t fxaa = 0;               // "FXAA"
  int32_t fxaaSharpness = 0;      // "FXAASharp"
  float gamma = 1.0f;             // "gamma" (profile), 0.001 .. 1000
  int32_t textureQuality = 0;     // "TexQuality" (profile), a level of the texture bank
  int32_t textureMemory = 0;      // "TexMemory" (profile), a level of the texture bank
  int32_t gpuMaxFramesAhead = 1000;    // "GPU_MaxFramesAhead"
  int32_t gpuDetectedFramesAhead = 0;  // "GPU_DetectedFramesAhead"

  bool operator==(const VideoSettings&) const = default;
};

// What the device allows (read from its caps and format checks at device creation).
struct VideoLimits {
  int32_t maxFsaaLevels = 15;
  int32_t maxAnisotropyLevel = 4;  // 0, 2 or 4
  int32_t hdrPrecisionMask = 1;    // bit 1 always; bit 2 16-bit floats, bit 4 32-bit floats blend
  int32_t maxTextureSize = 2048;
};

// A display or render resolution of the options screens ({0, 0, 0} ends a display list).
struct VideoMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 0;
  bool operator==(const VideoMode&) const = default;
};

// The ambient-occlusion parameters of a post-effect quality, in the SSAO effect's order.
struct SsaoPreset {
  float intensity, treshold0, treshold1, nearradius, farradius, neardist, fardist, depthblurdist,
      ssaoblurpasses;
  bool halfres, blurhalfres;
};

// ---- Tables

// The render-resolution preset of a level (clamped to 0 .. 3): 800 x 600 .. 1680 x 1024.
VideoMode RenderResolutionPreset(int level);
// The 13 render scale factors n / d, 1/2 .. 2/1; a size s scales to (s / d) x n.
constexpr int kRenderScaleCount = 13;
int ScaleRenderSize(int factor, int size);
// The SSAO preset of post-effect quality 3, 4 or 5; null for any other quality.
const SsaoPreset* SsaoPresetFor(int quality);
// The adapter formats whose modes the mode selection and the resolution list enumerate.
constexpr int kAdapterFormatCount = 11;
extern const platform::gpu::FormatId kAdapterFormats[kAdapterFormatCount];

// ---- Limits

int ClampFsaa(int levels, const VideoLimits& limits);
int ClampAnisotropy(int level, const VideoLimits& limits);
// 1 and a precision in the mask stay; else 2 when the mask has 2, else 4 when it has 4, else 1.
int ValidateHdrPrecision(int precision, int mask);
// The stored "HDRPrecision" bits to a precision (16 gives 2, 32 gives 4, anything else 1) and
// back (8, 16 or 32).
int HdrPrecisionFromBits(int bits);
int HdrPrecisionBits(int precision);
float ClampGamma(float gamma);

// ---- Render resolution

// The render size for a back buffer and a wanted size: the scale factor whose scaled back
// buffer fits maxTextureSize and is nearest to the wanted area (the first of equals), clamped
// to twice the back buffer.
VideoMode ChooseRenderResolution(int backWidth, int backHeight, int wantedWidth, int wantedHeight,
                                 int maxTextureSize);
// Re-chooses settings.renderWidth/Height from the back buffer (settings.width/height) and the
// wanted size; true when the render resolution changed.
bool UpdateRenderResolution(VideoSettings& settings, const VideoLimits& limits);

// ---- Defaults from the adapter rating

// The engine's defaults for a class (gpuClass 0, 256, 512 or 768; other values clamp): texture
// quality and memory, full-screen resolution (the monitor's, at 32 bits) when full screen,
// the render preset, HDR precision, FSAA, anisotropy and post-effect quality. True when any of
// them changed (the engine then resets when it is initialised).
bool ApplyDefaultSettings(VideoSettings& settings, const VideoLimits& limits, int gpuClass, int monitorWidth,
                          int monitorHeight);
// The adapter class the current settings need, (level + 1) x 256 with level -1 .. 3.
int GetSettingsClass(const VideoSettings& settings);
// The render preset of the rating `videoMemoryClass` (Engine::GetVideoMemoryMB) applied again;
// true when the render resolution changed.
bool ApplyDefaultRenderResolution(VideoSettings& settings, const VideoLimits& limits, int videoMemoryClass);

// ---- Changes from the options screens (each says what it needs)

VideoApply SetFsaa(VideoSettings& settings, const VideoLimits& limits, int levels);
VideoApply SetAnisotropy(VideoSettings& settings, const VideoLimits& limits, int level);
VideoApply SetHdrPrecision(VideoSettings& settings, const VideoLimits& limits, int precision);
// Sets postEffectMask; never asks for a reset. The SSAO preset of the quality is SsaoPresetFor.
VideoApply SetPostFxQuality(VideoSettings& settings, int quality);
VideoApply SetFxaa(VideoSettings& settings, int fxaa, int sharpness);
VideoApply SetGamma(VideoSettings& settings, float gamma);
// The engine side of the texture settings: quality raises memory to it, memory lowers quality.
// A quality change needs a reset when it lowered the quality on the extended runtime or raised
// the memory; a memory change always does.
VideoApply SetTextureQuality(VideoSettings& settings, int quality, bool extendedRuntime);
VideoApply SetTextureMemory(VideoSettings& settings, int level);
VideoApply SetVSync(VideoSettings& settings, bool vsync);
// The wanted render size (each at least 4); a reset when the chosen render resolution changed.
VideoApply SwitchResolution(VideoSettings& settings, const VideoLimits& limits, int width, int height);
// In a window stores the rectangle; a new size or depth (also the full-screen one in full
// screen) is a mode change, after which the engine applies the default render preset again.
VideoApply SwitchWindowResolution(VideoSettings& settings, int x, int y, int width, int height, int bpp);
// Full screen and rate not 0: stored, a reset; None in a window or for 0.
VideoApply SetRefreshRate(VideoSettings& settings, int rate);
// Between window and full screen: a mode change (the same mode: as SwitchWindowResolution in
// full screen with positive sizes, else nothing). Sets width/height for the new mode.
VideoApply SetWindowed(VideoSettings& settings, bool windowed, int width, int height, int bpp);
// One of the sizes adjusted to the aspect defaultWindowWidth : defaultWindowHeight.
void FitToWindowAspect(const VideoSettings& settings, int& width, int& height);
// 0.5 and 2.0; returns 1.0.
float GetRenderScaleLimits(float& minScale, float& maxScale);

// ---- Lists of the options screens

// The display modes of the adapter: {width, height, bitDepth(format)} of the eleven adapter
// formats, pruned to few entries, ended by {0, 0, 0}. `bitDepth` is the format's bits per pixel
// (0 for a format without one).
std::vector<VideoMode> ListResolutions(platform::gpu::Direct3D& d3d, uint32_t adapter,
                                       int (*bitDepth)(platform::gpu::FormatId));
// The pruning step of ListResolutions over an enumerated list.
void PruneResolutionList(std::vector<VideoMode>& list);
// The refresh rates of the modes of the back buffer's size and depth; {0} in a window.
std::vector<int> ListRefreshRates(platform::gpu::Direct3D& d3d, uint32_t adapter, const VideoSettings& settings,
                                  int pixelDepth, int (*bitDepth)(platform::gpu::FormatId));
// The render resolutions offered: each scale factor's size within maxTextureSize and above
// 63999 pixels (2/1 always), at pixelDepth, each once.
std::vector<VideoMode> ListAspectRatios(const VideoSettings& settings, const VideoLimits& limits, int pixelDepth);

// ---- Configuration

// What the load needs of the engine and the shell.
struct VideoConfigContext {
  int optionWidth = 800;   // the x= option
  int optionHeight = 600;  // the y= option
  bool initialised = false;  // the engine has its device
};

// Reads the settings (and the adapter figures of `memory` before initialisation without DXGI
// figures); a missing key keeps the documented default, out-of-range values clamp. Returns
// Reset when a display-relevant setting changed and the engine is initialised, AtOnce when
// something else changed, None when nothing did.
VideoApply LoadVideoConfig(VideoSettings& settings, VideoMemory& memory, const VideoLimits& limits,
                           const ParamClass& profile, const ParamClass& userConfig, const VideoConfigContext& context);
// Writes the keys of the user configuration and of the profile.
void SaveVideoConfig(const VideoSettings& settings, const VideoMemory& memory, ParamClass& profile,
                     ParamClass& userConfig);
// The engine's save: nothing after the allocator ran out of memory; else reads the user
// configuration file, writes the keys into it and saves it, and writes the profile's keys
// (the caller saves the profile). False when the user configuration was not written (a file
// that exists but cannot be read is left as it is).
bool SaveVideoConfigFile(const VideoSettings& settings, const VideoMemory& memory, ParamClass& profile);
