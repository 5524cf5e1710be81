/*
 * Gives the interface code its surroundings: the clock, the engine, pixel and alpha arithmetic,
 * and drawing through UIViewport, which turns each draw request into one engine call. The script
 * side is reached through three function pointers held at file scope. The setters install them;
 * until then the conversions give a default GameValue and the queue step does nothing.
 */
#include "ui/controls/ui_services.hpp"

#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "script/values/game_value.hpp"

namespace {
ContainerValueMaker GContainerValueMaker = nullptr;
ControlValueMaker GControlValueMaker = nullptr;
UIScriptQueueStep GScriptQueueStep = nullptr;
}  // namespace

UITime UINow() { return UITime(static_cast<int32_t>(GFrameFunctions->TickCount())); }

Engine* UIEngine() { return TheEngine; }

float RoundPixel(float v) { return std::nearbyint(v); }

PackedColor ModAlpha(PackedColor color, float alpha) {
  // Only the top byte changes: 0x80FF0000 with a factor of 0.5 gives 128 * 0.5 = 64, so
  // 0x40FF0000. The clamp below has to come before the cast to an unsigned integer, which is
  // undefined for a NaN or a value out of range.
  float a = std::nearbyint(static_cast<float>(color.A8()) * alpha);
  // Alphas come from the configuration: one that is no number (an infinite factor on a clear
  // colour) reads as clear.
  a = !(a > 0.0f) ? 0.0f : a > 255.0f ? 255.0f : a;
  return PackedColor((color.Value() & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24));
}

void SetUIScriptValueMakers(ContainerValueMaker container, ControlValueMaker control) {
  GContainerValueMaker = container;
  GControlValueMaker = control;
}

void SetUIScriptQueueStep(UIScriptQueueStep step) { GScriptQueueStep = step; }

void UIStepScriptQueue() {
  if (GScriptQueueStep) GScriptQueueStep();
}

GameValue ContainerToGameValue(ControlsContainer* container) {
  return GContainerValueMaker ? GContainerValueMaker(container) : GameValue();
}

GameValue ControlToGameValue(IControl* control) {
  return GControlValueMaker ? GControlValueMaker(control) : GameValue();
}

void UIViewport::DrawRect(Texture* texture, PackedColor color, const Rect2D& pixels, int shadow) const {
  if (!engine_) return;
  MipInfo mip;
  mip.texture = texture;
  engine_->Draw2D(mip, color, pixels, Engine::kFullScreenClip, shadow);
}

void UIViewport::DrawLine(float x1, float y1, float x2, float y2, PackedColor color) const {
  if (!engine_) return;
  Line2D line;
  line.x1 = x1, line.y1 = y1, line.x2 = x2, line.y2 = y2;
  engine_->DrawLine2DAbs(line, color, color, Engine::kFullScreenClip);
}

void UIViewport::DrawText(float x, float y, float size, Font* font, PackedColor color, const Rect2D& clip,
                          const char* text, int shadow) const {
  // The text is tested for null before its first character is read; a null or empty one draws
  // nothing.
  if (!engine_ || !text || !*text) return;
  Point2 pos;
  pos.x = x, pos.y = y;
  engine_->DrawTextClipped(pos, size, font, color, clip, text, shadow);
}

float UIViewport::TextWidth(float size, Font* font, const char* text) const {
  return engine_ && text ? engine_->TextWidth(size, font, text) : 0.0f;
}
