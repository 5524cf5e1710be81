#pragma once

// What the controls and dialogs take from around them: the interface time, the engine they draw
// through, pixel rounding and alpha of packed colours, the script values that name a dialog or a
// control in handler arguments (made by the script commands, which install their makers at
// start-up), and the UIViewport every control draws into.
//
// Main thread only.

#include <cstdint>

#include "core/math/color.hpp"
#include "core/math/time_values.hpp"
#include "render_base/engine.hpp"

class ControlsContainer;
class Font;
class GameValue;
class IControl;
class Texture;

// The interface time: the application's tick count in milliseconds.
UITime UINow();
// The engine the interface draws through (null without one).
Engine* UIEngine();

// The nearest whole number, halves to the even neighbour.
float RoundPixel(float v);
// The colour with its alpha byte times the factor (rounded to nearest, clamped 0..255).
PackedColor ModAlpha(PackedColor color, float alpha);

// Script values of a dialog and of a control; nil until the makers are installed.
using ContainerValueMaker = GameValue (*)(ControlsContainer* container);
using ControlValueMaker = GameValue (*)(IControl* control);
void SetUIScriptValueMakers(ContainerValueMaker container, ControlValueMaker control);
GameValue ContainerToGameValue(ControlsContainer* container);
GameValue ControlToGameValue(IControl* control);

// The world processes its script queue once with no time passing (after a button's action);
// nothing until the world installs it.
using UIScriptQueueStep = void (*)();
void SetUIScriptQueueStep(UIScriptQueueStep step);
void UIStepScriptQueue();

// The two-dimensional target of a dialog's frame: rectangles and lines in pixels of the UI
// area, texts in interface units, all clipped. Draws nothing without an engine.
class UIViewport {
public:
  explicit UIViewport(Engine* engine) : engine_(engine) {}
  Engine* GetEngine() const { return engine_; }
  int Width() const { return engine_ ? engine_->UIAreaWidth() : 0; }
  int Height() const { return engine_ ? engine_->UIAreaHeight() : 0; }
  // A rectangle in one colour, textured (texture coordinates 0..1 unless given) or plain.
  void DrawRect(Texture* texture, PackedColor color, const Rect2D& pixels, int shadow = 0) const;
  // A one-pixel line between two points in pixels.
  void DrawLine(float x1, float y1, float x2, float y2, PackedColor color) const;
  // A text at a position in interface units, clipped to a rectangle in interface units.
  void DrawText(float x, float y, float size, Font* font, PackedColor color, const Rect2D& clip, const char* text,
                int shadow) const;
  float TextWidth(float size, Font* font, const char* text) const;

private:
  Engine* engine_;
};
