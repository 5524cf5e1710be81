#pragma once

// Title effects: timed full-screen overlays (a line of text, a fade to or from black or white, a
// user-interface resource, a model in front of the scene), each fading in, holding and fading
// out. The world holds one effect and further effects by layer number, steps them every frame
// and drops them once they end.
//
// The phases run on the effect's own clock: it advances by the frame time divided by the
// effect's speed. Title texts come from missions and string tables: they are kept and drawn as
// text, never used as a format.
//
// Drawing goes to the engine's two-dimensional calls: the full-screen colour of the colour kinds
// as a rectangle, the resource display with the effect's alpha, and the text (white, in its
// "font" attribute and size, with the alpha) into the lower part of the user-interface viewport.
// Least form of the content: the text object keeps its text and attributes (markup and colour
// attributes are the text object's to draw), the display keeps the resource class it was loaded
// from, and the model keeps its shape name and camera position; no shape is loaded from the
// shape bank, so the model has no level and, as for any shape without levels, is not drawn.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "config/strings/enum_names.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/ref_count.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"
#include "ui/framework/display.hpp"

class Engine;
class ParamEntry;

enum class TitleEffectType : int {
  Plain = 0,
  PlainDown = 1,
  Black = 2,
  BlackFaded = 3,
  BlackOut = 4,
  BlackIn = 5,
  WhiteOut = 6,
  WhiteIn = 7,
  PlainNoFade = 8,
};

// "PLAIN", "PLAIN DOWN", "BLACK", "BLACK FADED", "BLACK OUT", "BLACK IN", "WHITE OUT",
// "WHITE IN", "PLAIN NOFADE".
const ValueNameEntry* GetTitleEffectTypeNames();

// The display that shows a resource inside a title effect; made without a parent. Least form:
// it keeps the name of the resource class it was loaded from.
class DisplayTitle : public Display {
public:
  explicit DisplayTitle(const RStringCT& resource) : resource_(resource) {}
  const RStringCT& GetResource() const { return resource_; }
  bool IsReady() const { return true; }

private:
  RStringCT resource_;
};

// The text a title shows, with its attributes (name = value, later ones replace earlier ones).
struct TitleContent {
  RStringCT text;
  bool structured = false;
  std::vector<std::pair<RStringCT, RStringCT>> attributes;
  void SetAttribute(const RStringCT& name, const RStringCT& value);
  // The attribute's value, empty when it is not set.
  RStringCT GetAttribute(const char* name) const;
};

class TitleEffect : public RemoveLLinks {
public:
  // Draws with the current alpha through the engine's two-dimensional calls.
  virtual void Draw(Engine& engine) = 0;
  // Advances the phases by a frame time in seconds.
  virtual void Simulate(float frameTime) = 0;
  // Ends the hold now; a fade-out time of 0 or more replaces both fade-out values.
  virtual void Terminate(float fadeOut) = 0;
  // Keeps the effect for at least `time` seconds.
  virtual void Prolong(float time) = 0;
  // The content is loaded; only ready effects are drawn.
  virtual bool IsReady() const = 0;
  // No phase is left.
  virtual bool IsTerminated() const = 0;
  // The effect hides the whole scene.
  virtual bool CoversScreen() const { return false; }
  // Starts the phases for a hold of `time` seconds.
  virtual void SetDuration(float time) = 0;
  virtual void SetObject(const RStringCT& shape, const Vector3& cameraPosition) = 0;
  virtual void SetResource(const ParamEntry& resource) = 0;
  virtual void SetText(const RStringCT& text, bool structured) = 0;
};

class TitleEffectTimed : public TitleEffect {
public:
  void Simulate(float frameTime) override;
  void Terminate(float fadeOut) override;
  void Prolong(float time) override;
  bool IsTerminated() const override;

  // Sets both fade-in values, the hold and both fade-out values; alpha 0.
  void SetPhases(float fadeIn, float hold, float fadeOut);
  void SetFadeIn(float time) { fadeInLeft_ = fadeInTotal_ = time; }
  void SetFadeOut(float time) { fadeOutLeft_ = fadeOutTotal_ = time; }
  void SetSpeed(float speed) { speed_ = speed; }

  float GetSpeed() const { return speed_; }
  float GetHold() const { return hold_; }
  float GetFadeInLeft() const { return fadeInLeft_; }
  float GetFadeInTotal() const { return fadeInTotal_; }
  float GetFadeOutLeft() const { return fadeOutLeft_; }
  float GetFadeOutTotal() const { return fadeOutTotal_; }
  float GetAlpha() const { return alpha_; }

protected:
  float speed_ = 1.0f;
  float hold_ = 0.0f;
  float fadeInLeft_ = 0.0f;
  float fadeInTotal_ = 0.0f;
  float fadeOutLeft_ = 0.0f;
  float fadeOutTotal_ = 0.0f;
  float alpha_ = 0.0f;
};

class TitleEffectBasic : public TitleEffectTimed {
public:
  // Draws the model, the display and the text with the alpha.
  void Draw(Engine& engine) override;
  bool IsReady() const override;
  // (CfgTitles "defaultIn", time, CfgTitles "defaultOut").
  void SetDuration(float time) override;
  void SetObject(const RStringCT& shape, const Vector3& cameraPosition) override;
  void SetResource(const ParamEntry& resource) override;
  // A centred text in RscTitlesText's "fontBasic" and "sizeExBasic" with its "Attributes".
  void SetText(const RStringCT& text, bool structured) override;

  const TitleContent* GetText() const { return text_.get(); }
  TitleContent* GetText() { return text_.get(); }
  float GetTextSize() const { return textSize_; }
  void SetTextSize(float size) { textSize_ = size; }
  float GetTextOffset() const { return textOffset_; }
  const RStringCT& GetShape() const { return shape_; }
  const Vector3& GetCameraPosition() const { return cameraPosition_; }
  const DisplayTitle* GetDisplay() const { return display_.get(); }
  // The alpha the content was last drawn with (negative before the first draw).
  float GetDrawnAlpha() const { return drawnAlpha_; }

protected:
  std::unique_ptr<TitleContent> text_;
  float textSize_ = 0.0f;
  float textOffset_ = 0.0f;
  RStringCT shape_;
  Vector3 cameraPosition_{0.0f, 0.0f, 0.0f};
  std::unique_ptr<DisplayTitle> display_;
  float drawnAlpha_ = -1.0f;
};

class TitleEffectPlain : public TitleEffectBasic {};

class TitleEffectPlainDown : public TitleEffectBasic {
public:
  // The basic text, then RscTitlesText's "sizeExDown", "fontDown" and "offsetDown".
  void SetText(const RStringCT& text, bool structured) override;
};

class TitleEffectPlainNoFade : public TitleEffectBasic {
public:
  void SetDuration(float time) override { SetPhases(0.0f, time, 0.0f); }
};

// A full-screen colour under the content.
class TitleEffectBlackFaded : public TitleEffectBasic {
public:
  explicit TitleEffectBlackFaded(uint32_t color) : color_(color) {}
  // The colour with alpha x 255 as its alpha byte over the whole screen, then the content.
  void Draw(Engine& engine) override;
  bool CoversScreen() const override { return alpha_ >= 0.99f; }
  uint32_t GetColor() const { return color_; }
  // The colour last drawn (0 before the first draw).
  uint32_t GetDrawnColor() const { return drawnColor_; }

private:
  uint32_t color_;
  uint32_t drawnColor_ = 0;
};

// Fades the colour away in one second from full cover, whatever the duration.
class TitleEffectColorIn : public TitleEffectBlackFaded {
public:
  explicit TitleEffectColorIn(uint32_t color) : TitleEffectBlackFaded(color) { SetPhases(0.0f, 0.0f, 1.0f); }
  void SetDuration(float) override { SetPhases(0.0f, 0.0f, 1.0f); }
};

// Fades to the colour in one second and holds it until terminated, whatever the duration.
class TitleEffectColorOut : public TitleEffectBlackFaded {
public:
  explicit TitleEffectColorOut(uint32_t color) : TitleEffectBlackFaded(color) { SetPhases(1.0f, 1e10f, 1.0f); }
  void SetDuration(float) override { SetPhases(1.0f, 1e20f, 1.0f); }
};

constexpr uint32_t kTitleBlack = 0xff000000u;
constexpr uint32_t kTitleWhite = 0xffffffffu;

class TitleEffectBlackIn : public TitleEffectColorIn {
public:
  TitleEffectBlackIn() : TitleEffectColorIn(kTitleBlack) {}
};
class TitleEffectWhiteIn : public TitleEffectColorIn {
public:
  TitleEffectWhiteIn() : TitleEffectColorIn(kTitleWhite) {}
};
class TitleEffectBlackOut : public TitleEffectColorOut {
public:
  TitleEffectBlackOut() : TitleEffectColorOut(kTitleBlack) {}
};
class TitleEffectWhiteOut : public TitleEffectColorOut {
public:
  TitleEffectWhiteOut() : TitleEffectColorOut(kTitleWhite) {}
};

// Black without fades: (0, time, 0).
class TitleEffectBlack : public TitleEffectBlackFaded {
public:
  TitleEffectBlack() : TitleEffectBlackFaded(kTitleBlack) {}
  void SetDuration(float time) override { SetPhases(0.0f, time, 0.0f); }
};

// The given speed when it is positive, else CfgTitles "defaultSpeed" of the main configuration.
float TitleSpeed(float speed);
// A new effect object of the type with its defaults; null, without a message, for a type
// outside 0..8. "BLACK" (2) and "BLACK OUT" (4) make the same class.
Ref<TitleEffect> CreateTitleEffectOfType(int type);

// An effect of the type with a text; null for an empty text of the plain types (0, 1, 8) and
// for an unknown type. A font name sets the text's "font" attribute and the text size.
Ref<TitleEffect> CreateTitleEffect(int type, const RStringCT& text, float speed, const char* font = nullptr,
                                   float textSize = 0.0f, bool structured = false);
// An effect showing the class's "model" from its "camera" position for its "duration".
Ref<TitleEffect> CreateTitleObject(int type, const ParamEntry& cls, float speed);
// An effect showing a resource for its "duration", with its own "fadeIn" and "fadeOut" when
// it has them.
Ref<TitleEffect> CreateTitleResource(int type, const ParamEntry& cls, float speed);
