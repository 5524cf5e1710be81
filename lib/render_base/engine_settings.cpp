// The engine's display settings in the user configuration, the automatic UI area and the
// conversions between UI coordinates and screen pixels.

#include <cmath>

#include "config/tree/param_entry.hpp"
#include "core/math/math_utils.hpp"
#include "render_base/engine.hpp"

// Shared scale, written by LoadFovSettings from the screen height or by LoadConfig from the stored
// entry, and saved by SaveConfig.
float IGUIScale = 0.85f;
// Zero stands for not measured yet. The first full-screen load fills it from the monitor
// rectangle, and later loads reuse the value.
float MonitorAspect = 0.0f;

namespace {

float ReadFloat(const ParamClass& config, const char* name, float defaultValue) {
  return ReadConfigFloat(config, name, defaultValue);
}

bool ReadBool(const ParamClass& config, const char* name, bool defaultValue) {
  const ParamEntryPtr entry = config.FindEntry(name);
  return entry.NotNull() ? entry->GetBool() : defaultValue;
}

}  // namespace

// Half is added to the whole number from ToIntFast, so the result lies midway between two integers
// as long as the float can still hold halves.
float SnapToPixelCentre(float x) { return static_cast<float>(ToIntFast(x)) + 0.5f; }

Point2 SnapToPixelCentre(const Point2& p) { return Point2(SnapToPixelCentre(p.x), SnapToPixelCentre(p.y)); }

// Inverts the area mapping to give the screen's edges in UI coordinates, where the area itself
// spans 0 to 1. With the area from 0.075 to 0.925, w is 0.85, left is about -0.088 and right about
// 1.088. The area must have a width and height other than zero.
void UIArea::ScreenBounds(float& left, float& top, float& right, float& bottom) const {
  const float w = uiBottomRightX - uiTopLeftX;
  const float h = uiBottomRightY - uiTopLeftY;
  left = -uiTopLeftX / w;
  top = -uiTopLeftY / h;
  right = (1.0f - uiTopLeftX) / w;
  bottom = (1.0f - uiTopLeftY) / h;
}

// ---- Configuration

void Engine::LoadConfig(const ParamClass& config) {
  // Read before the branch below, so the stored brightness counts whether the area is automatic or
  // stored.
  brightness = ReadFloat(config, "brightness", GetDefaultBrightness());
  // True means the scale, area and FOV were just computed; reading on would overwrite them with
  // stored entries or the fixed defaults.
  if (LoadFovSettings(config)) return;
  IGUIScale = ReadFloat(config, "IGUIScale", 0.85f);
  uiArea_.uiTopLeftX = ReadFloat(config, "uiTopLeftX", 0.075f);
  uiArea_.uiTopLeftY = ReadFloat(config, "uiTopLeftY", 0.075f);
  uiArea_.uiBottomRightX = ReadFloat(config, "uiBottomRightX", 0.925f);
  uiArea_.uiBottomRightY = ReadFloat(config, "uiBottomRightY", 0.925f);
  uiArea_.fovTop = ReadFloat(config, "fovTop", 0.75f);
  uiArea_.fovLeft = ReadFloat(config, "fovLeft", 1.0f);
  uiArea_.tripleHead = ReadBool(config, "tripleHead", false);
}

// Returns true when it has chosen the settings itself, false when the caller must read them. The
// aspect is measured before that decision, so MonitorAspect may be filled in either case.
bool Engine::LoadFovSettings(const ParamClass& config) {
  float q = 1.0f;
  if (!IsWindowed()) {
    const MonitorRect monitor = GetMonitorRect();
    if (monitor.bottom > 0) {
      if (!(MonitorAspect > 0.1f)) {
        MonitorAspect = static_cast<float>(monitor.right - monitor.left) / static_cast<float>(monitor.bottom - monitor.top);
      }
      // The aspect relative to 4:3: a 4:3 monitor gives 1, a 16:9 one about 1.333. Without a
      // usable size q stays 1.
      q = MonitorAspect * 0.75f;
    }
  } else if (GetHeight2D() > 0) {
    q = static_cast<float>(GetWidth2D()) / static_cast<float>(GetHeight2D()) * 0.75f;
  }
  // Both entries are needed to keep stored settings; one alone is ignored and replaced below.
  if (config.HasEntry("fovTop") && config.HasEntry("fovLeft")) return false;

  const int h = GetHeight2D();
  // Higher screens get a smaller share: 720 lines give 1, 768 give 0.85, 1024 give 0.7 and 1080
  // give 0.55.
  const float c = h < 768 ? 1.0f : h < 1024 ? 0.85f : h < 1050 ? 0.7f : 0.55f;
  IGUIScale = c;
  // The float 4/3 against the double 4/3: a 4:3 screen counts as wide.
  if (static_cast<double>(q * 1.3333334f) >= 4.0 / 3.0) {
    // Wide screens take c of the height and narrow the width to keep the area 4:3. At 1920x1080 q
    // is 1.333 and c 0.55, so left is 0.294 and top 0.225, an area of about 792 by 594 pixels.
    uiArea_.uiTopLeftX = (1.0f - c / q) / 2.0f;
    uiArea_.uiTopLeftY = (1.0f - c) / 2.0f;
  } else {
    // Narrower screens take c of the width and shorten the height instead. At 1280x1024 q is
    // 0.9375 and c 0.7, giving about 896 by 672 pixels, again 4:3.
    uiArea_.uiTopLeftX = (1.0f - c) / 2.0f;
    uiArea_.uiTopLeftY = (1.0f - c * q * 0.75f * 1.3333334f) / 2.0f;
  }
  // Mirroring the top left corner keeps the area centred.
  uiArea_.uiBottomRightX = 1.0f - uiArea_.uiTopLeftX;
  uiArea_.uiBottomRightY = 1.0f - uiArea_.uiTopLeftY;
  uiArea_.fovTop = 0.75f;
  uiArea_.fovLeft = q;
  uiArea_.tripleHead = false;
  return true;
}

// Once this has written fovTop and fovLeft, a later LoadConfig from the same configuration takes
// the stored values and no longer computes the area.
void Engine::SaveConfig(ParamClass& config) const {
  config.Add("brightness", brightness);
  config.Add("useWBuffer", IsWBuffer() ? 1 : 0);
  config.Add("fovTop", uiArea_.fovTop);
  config.Add("fovLeft", uiArea_.fovLeft);
  config.Add("uiTopLeftX", uiArea_.uiTopLeftX);
  config.Add("uiTopLeftY", uiArea_.uiTopLeftY);
  config.Add("uiBottomRightX", uiArea_.uiBottomRightX);
  config.Add("uiBottomRightY", uiArea_.uiBottomRightY);
  config.Add("IGUIScale", IGUIScale);
  config.Add("tripleHead", uiArea_.tripleHead ? 1 : 0);
}

// ---- The UI area in pixels

int Engine::UIAreaWidth() const {
  // Each edge and extent is turned into whole pixels on its own, so left plus width can differ by
  // a pixel from the converted right edge.
  return ToIntFast(static_cast<float>(GetWidth2D()) * (uiArea_.uiBottomRightX - uiArea_.uiTopLeftX));
}
int Engine::UIAreaHeight() const {
  return ToIntFast(static_cast<float>(GetHeight2D()) * (uiArea_.uiBottomRightY - uiArea_.uiTopLeftY));
}
int Engine::UIAreaLeft() const { return ToIntFast(static_cast<float>(GetWidth2D()) * uiArea_.uiTopLeftX); }
int Engine::UIAreaTop() const { return ToIntFast(static_cast<float>(GetHeight2D()) * uiArea_.uiTopLeftY); }

// Area coordinates are already pixels, counted from the area's top left corner, so they are
// shifted and not scaled.
Point2 Engine::AreaToScreen(const Point2& p) const {
  return Point2(p.x + static_cast<float>(UIAreaLeft()), p.y + static_cast<float>(UIAreaTop()));
}

// UI coordinates run from 0 to 1 across the area. With an area starting at pixel 75 and 850 wide,
// x = 0.5 lands on 500.
Point2 Engine::UIToScreen(const Point2& p) const {
  return Point2(static_cast<float>(UIAreaLeft()) + p.x * static_cast<float>(UIAreaWidth()),
                static_cast<float>(UIAreaTop()) + p.y * static_cast<float>(UIAreaHeight()));
}

// Uses the same whole-pixel area as UIToScreen and so undoes it up to float rounding; the area
// must be at least a pixel wide and high.
Point2 Engine::ScreenToUI(const Point2& p) const {
  return Point2((p.x - static_cast<float>(UIAreaLeft())) / static_cast<float>(UIAreaWidth()),
                (p.y - static_cast<float>(UIAreaTop())) / static_cast<float>(UIAreaHeight()));
}

Rect2D Engine::AreaRectToScreen(const Rect2D& r) const {
  return Rect2D{r.x + static_cast<float>(UIAreaLeft()), r.y + static_cast<float>(UIAreaTop()), r.w, r.h};
}

// The position is scaled and shifted, the size only scaled, since a size has no origin.
Rect2D Engine::UIRectToScreen(const Rect2D& r) const {
  const float w = static_cast<float>(UIAreaWidth());
  const float h = static_cast<float>(UIAreaHeight());
  return Rect2D{static_cast<float>(UIAreaLeft()) + r.x * w, static_cast<float>(UIAreaTop()) + r.y * h, r.w * w,
                r.h * h};
}

Rect2D Engine::ScreenRectToArea(const Rect2D& r) const {
  return Rect2D{r.x - static_cast<float>(UIAreaLeft()), r.y - static_cast<float>(UIAreaTop()), r.w, r.h};
}

Rect2D Engine::ScreenRectToUI(const Rect2D& r) const {
  const float iw = 1.0f / static_cast<float>(UIAreaWidth());
  const float ih = 1.0f / static_cast<float>(UIAreaHeight());
  return Rect2D{(r.x - static_cast<float>(UIAreaLeft())) * iw, (r.y - static_cast<float>(UIAreaTop())) * ih, r.w * iw,
                r.h * ih};
}

// Both corners are positions, so both take the offset, unlike the w and h of a Rect2D.
Corners2D Engine::AreaCornersToScreen(const Corners2D& c) const {
  const float l = static_cast<float>(UIAreaLeft());
  const float t = static_cast<float>(UIAreaTop());
  return Corners2D{c.x1 + l, c.y1 + t, c.x2 + l, c.y2 + t};
}

Corners2D Engine::UICornersToScreen(const Corners2D& c) const {
  const float l = static_cast<float>(UIAreaLeft());
  const float t = static_cast<float>(UIAreaTop());
  const float w = static_cast<float>(UIAreaWidth());
  const float h = static_cast<float>(UIAreaHeight());
  return Corners2D{c.x1 * w + l, c.y1 * h + t, c.x2 * w + l, c.y2 * h + t};
}

Corners2D Engine::ScreenCornersToUI(const Corners2D& c) const {
  const float l = static_cast<float>(UIAreaLeft());
  const float t = static_cast<float>(UIAreaTop());
  const float w = static_cast<float>(UIAreaWidth());
  const float h = static_cast<float>(UIAreaHeight());
  return Corners2D{(c.x1 - l) / w, (c.y1 - t) / h, (c.x2 - l) / w, (c.y2 - t) / h};
}
