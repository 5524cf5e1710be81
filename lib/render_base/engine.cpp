/*
 * Gives the renderer's base class its default behaviour: frame timing, vision colours, scene
 * defaults and debug font loading. FinishFrame leads to RecordFrameTime, which feeds a history of
 * millisecond durations; the mean and maximum functions read its newest end, and the refresh-based
 * figures scale their results by the display rate. SetVisionMode and BeginFrame both go through
 * UpdateAccomColor, so the accommodated colour follows the vision state and the current
 * brightness. Scene queries reach either an installed properties object or a shared default one.
 * LoadDebugFont reads the main configuration, which must be loaded before the call.
 */
#include "render_base/engine.hpp"

#include <algorithm>
#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/enum_names.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "render_base/engine_diagnostics.hpp"
#include "render_base/texture_bank.hpp"

Engine* TheEngine = nullptr;
int32_t NetworkClockTime = 0;

namespace {
// What the engine tells a scene that has not installed its own properties yet.
EngineSceneProperties gDefaultSceneProperties;

const Color kSceneWhite(1.0f, 1.0f, 1.0f, 1.0f);
}  // namespace

const ValueNameEntry* GetEngineNoneBasicNames() {
  // The empty last entry ends the list, since callers receive a bare pointer without a count.
  // Static storage keeps that pointer valid after the return.
  static const ValueNameEntry names[] = {{0, "None"}, {1, "Basic"}, {}};
  return names;
}

Draw2DParamsExt Draw2DParamsExt::From(const Draw2DParams& p) {
  Draw2DParamsExt e;
  e.colorTL = p.colorTL;
  e.colorTR = p.colorTR;
  e.colorBL = p.colorBL;
  e.colorBR = p.colorBR;
  e.flags = p.flags;
  e.texture = p.texture;
  e.mipLevel = p.mipLevel;
  // u0 and u1 are the left and right edges, v0 and v1 the top and bottom; a rectangle from (0.25,
  // 0) to (0.5, 1) gives the bottom right corner (0.5, 1).
  e.uTL = p.u0, e.vTL = p.v0;
  e.uTR = p.u1, e.vTR = p.v0;
  e.uBL = p.u0, e.vBL = p.v1;
  e.uBR = p.u1, e.vBR = p.v1;
  return e;
}

void EngineSceneProperties::GetWaveParams(float out[3]) const {
  out[0] = 0.02f;
  out[1] = 0.02f;
  out[2] = 0.5f;
}

const Vector3& EngineSceneProperties::GetCameraPosition() const {
  // The caller gets a reference, so the vector has to outlive the call.
  static const Vector3 zero = VZero;
  return zero;
}

const Matrix4P& EngineSceneProperties::GetCameraFrame() const { return M4Identity; }

void EngineSceneProperties::GetSeaParams(float out[4]) const { std::fill(out, out + 4, 0.0f); }

void EngineSceneProperties::GetFadeRanges(float out[8]) const { std::fill(out, out + 8, 0.0f); }

void EngineSceneProperties::GetSkyColors(Color& sky, Color& skyReflected) const {
  sky = kSceneWhite;
  skyReflected = kSceneWhite;
}

void Engine::SetSceneProperties(EngineSceneProperties* properties) {
  // The pointer is never null after this, but it is not owned: the destructor leaves the object
  // alone, so an installed one must stay alive until it is replaced.
  sceneProperties_ = properties ? properties : &gDefaultSceneProperties;
}

Engine::Engine() : sceneProperties_(&gDefaultSceneProperties), engineStartTime_(AppTickCount()) {
  // Until real frames push these out, the statistics see 70 ms per frame, about 14 frames a
  // second, instead of zeros or unset memory.
  std::fill(std::begin(frameHistory_), std::end(frameHistory_), 70u);
  std::fill(std::begin(frameHistoryAux_), std::end(frameHistoryAux_), 70u);
  SetScreenTextSink(EngineScreenText);
}

Engine::~Engine() {
  fonts_.Clear();
  debugFont_ = nullptr;
  debugFontRef_ = nullptr;
  diagGraphs_.Clear();
  fpsGraph_ = nullptr;
  messages_.Clear();
}

// ---- Frame history

void Engine::RecordFrameTime() {
  const uint32_t now = AppTickCount();
  // Zero marks that no frame has been timed yet, so the first call only starts the clock.
  if (lastFrameStart_ != 0) {
    // Unsigned subtraction gives the right duration even when the tick counter wraps between two
    // frames.
    lastFrameDuration_ = now - lastFrameStart_;
    // Shifts the entries one place down, dropping the oldest at index 0 and freeing the last place
    // for the newest. The forward copy suits this overlap because the destination lies before the
    // source.
    std::copy(frameHistory_ + 1, frameHistory_ + kFrameHistory, frameHistory_);
    std::copy(frameHistoryAux_ + 1, frameHistoryAux_ + kFrameHistory, frameHistoryAux_);
    frameHistory_[kFrameHistory - 1] = lastFrameDuration_;
    frameHistoryAux_[kFrameHistory - 1] = 0;
  }
  lastFrameStart_ = now;
}

void Engine::ResetFrameTimeHistory(uint32_t duration) {
  std::fill(std::begin(frameHistory_), std::end(frameHistory_), duration);
  // Restarting the clock here keeps the time spent before the reset out of the next recorded
  // duration.
  lastFrameStart_ = AppTickCount();
}

float Engine::AvgFrameDuration(int n) const {
  n = std::min(n, kFrameHistory);
  // Also keeps the division below from dividing by zero.
  if (n <= 0) return 0.0f;
  uint32_t sum = 0;
  // The newest entries are at the end: n = 8 sums indices 56 to 63.
  for (int i = kFrameHistory - n; i < kFrameHistory; i++) sum += frameHistory_[i];
  return static_cast<float>(sum) / static_cast<float>(n);
}

uint32_t Engine::MaxFrameDuration(int n) const {
  n = std::min(n, kFrameHistory);
  uint32_t longest = 0;
  // A negative n counts as 0, which leaves the loop empty and the result 0.
  for (int i = kFrameHistory - std::max(n, 0); i < kFrameHistory; i++) longest = std::max(longest, frameHistory_[i]);
  return longest;
}

float Engine::GetMaxRecentFrameDuration() const { return static_cast<float>(MaxFrameDuration(8)) * 0.001f; }

float Engine::GetAvgFrameDurationInRefreshes() const {
  // Milliseconds times refreshes per second, divided by 1000: a 20 ms mean at 60 Hz is 1.2
  // refreshes.
  return AvgFrameDuration(8) * static_cast<float>(GetRefreshRate()) * 0.001f;
}

int Engine::GetMaxFrameDurationInRefreshes() const {
  // For example, 60 Hz and a longest frame of 33 ms give 1980, so 1.98 goes to the integer
  // conversion.
  const uint32_t product = static_cast<uint32_t>(GetRefreshRate()) * MaxFrameDuration(8);
  return ToIntFast(static_cast<float>(product) * 0.001f);
}

float Engine::GetNetworkClockTime() const { return static_cast<float>(NetworkClockTime); }

// ---- Vision and colours

void Engine::SetVisionMode(bool nightVision, bool thermalVision, float eyeAccommodation, uint8_t flag) {
  const Color white(1.0f, 1.0f, 1.0f, 1.0f);
  const Color amplified(3000.0f, 3000.0f, 3000.0f, 1.0f);
  thermalVision_ = thermalVision;
  if (thermalVision) {
    baseAccomColor_ = amplified;
    visionFlag_ = 1;
    eyeAccom_ = 1.0f;
  } else {
    baseAccomColor_ = white;
    visionFlag_ = flag;
    eyeAccom_ = eyeAccommodation;
  }
  UpdateAccomColor();
  baseAccomColor_ = nightVision ? amplified : white;
  visionFlag_ = flag;
  eyeAccom_ = eyeAccommodation;
  UpdateAccomColor();
  nightVision_ = nightVision;
}

void Engine::UpdateAccomColor() {
  // (base x eye) x brightness: another grouping of the products rounds differently.
  const float eye = eyeAccom_;
  // SetBrightness only stores its value, so a change shows in the colour at the next update, at
  // the latest when BeginFrame runs. With base 3000, eye 0.5 and brightness 1.2 each channel
  // becomes 1800.
  const float bright = GetBrightnessFactor();
  accomColor_ = Color(baseAccomColor_.r * eye * bright, baseAccomColor_.g * eye * bright,
                      baseAccomColor_.b * eye * bright, 1.0f);
}

void Engine::SetSceneColors(const Color& a, const Color& b) {
  sceneColorA_ = a;
  sceneColorB_ = b;
  // Comes after both assignments, because the call takes no arguments and an engine can only read
  // the new colours from the stored state.
  ApplySceneColors();
}

bool Engine::BeginFrame(bool clear, float time) {
  UpdateAccomColor();
  return true;
}

void Engine::FinishFrame(float time, bool ignored, RStringCT pictureName) { RecordFrameTime(); }

// ---- Other base bodies

void Engine::FlushTextures(bool hard, bool all) {
  // The abstract texture bank's flush belongs here once the bank is an engine service.
}

void Engine::LoadDebugFont() {
  // Kept as a function of its own so that its early returns on a missing class cannot skip the
  // surface list below.
  ReadDebugFont();
  // Last, whatever the debug font's class held: the texture bank's surface list, now that the
  // main configuration is loaded. An engine without a bank of its own names textures through
  // the plain bank, which then holds the surfaces.
  AbstractTextBank* bank = TextBank();
  (bank ? bank : DefaultTextBank())->LoadSurfaceInfo();
}

void Engine::ReadDebugFont() {
  const ParamEntryPtr ui = MainConfig().FindEntry("CfgInGameUI");
  if (ui.IsNull() || !ui->IsClass()) return;
  const ParamEntryPtr debug = ui->GetClassInterface()->FindEntry("DebugFont");
  if (debug.IsNull() || !debug->IsClass()) return;
  const ParamClass& cls = *debug->GetClassInterface();
  const ParamEntryPtr font = cls.FindEntry("font");
  // Without a font entry the debug font stays as it was, while the size is still read.
  if (font.NotNull()) {
    debugFont_ = LoadFont(GetFontID(font->GetValue().CStr()));
    debugFontRef_ = debugFont_;
  }
  debugFontSize_ = ReadConfigFloat(cls, "size", debugFontSize_);
}

bool Engine::IsFaceTypeSupported(int kind) const {
  return kind != 7 && kind != 8 && kind != 10 && kind != 21 && kind != 30;
}

Engine::Resolution Engine::GetCurrentResolution() const {
  Resolution r;
  r.width = GetWidth2D();
  r.height = GetHeight2D();
  r.bpp = GetPixelDepth();
  return r;
}

float Engine::GetAspectLimits(float& minAspect, float& maxAspect) const {
  minAspect = 1.0f;
  maxAspect = 1.0f;
  return 1.0f;
}
