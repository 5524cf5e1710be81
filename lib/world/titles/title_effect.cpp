/*
 * Builds title overlays from configuration classes, runs their fade-in, hold and fade-out, and
 * draws them. Each creator picks a class by type number, calls SetDuration, then adds the content
 * and the speed, and ends with a zero-length Simulate that works out the first alpha. After that,
 * Simulate moves the phase counters and derives alpha_ from them, Draw reads alpha_, and
 * IsTerminated tells when no phase is left. The order in the creators matters, because SetDuration
 * and SetText overwrite values that later calls refine.
 */
#include "world/titles/title_effect.hpp"

#include <cmath>
#include <limits>

#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "render_base/engine.hpp"

namespace {

// Used when the main configuration lacks CfgTitles or one of its numbers.
constexpr float kFallbackSpeed = 1.0f;
// With the fallbacks a plain text title at speed 1 lasts about 12 s: 1 s in, 10 s hold, 1 s out.
constexpr float kFallbackTime = 10.0f;
constexpr float kFallbackFade = 1.0f;

// An entry that exists but is not a class also gives null, so callers have one case to check.
ParamEntryPtr ConfigClass(const char* name) {
  ParamEntryPtr cls = MainConfig().FindEntry(name);
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls;
}

float ClassNumber(const ParamEntry* cls, const char* name, float fallback) {
  if (cls == nullptr) return fallback;
  ParamEntryPtr e = cls->FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return fallback;
  const float v = e->GetFloat();
  // Infinity and NaN are rejected here because the phase counters could not count down from them.
  // Zero and negative numbers pass through.
  return std::isfinite(v) ? v : fallback;
}

float TitlesNumber(const char* name, float fallback) {
  ParamEntryPtr cls = ConfigClass("CfgTitles");
  return ClassNumber(cls.GetPointer(), name, fallback);
}

RStringCT TextsValue(const char* name) {
  ParamEntryPtr cls = ConfigClass("RscTitlesText");
  if (cls.IsNull()) return RStringCT();
  ParamEntryPtr e = cls->FindEntry(name);
  if (e.IsNull() || e->IsClass() || e->IsArray()) return RStringCT();
  return e->GetValue();
}

float TextsNumber(const char* name) {
  ParamEntryPtr cls = ConfigClass("RscTitlesText");
  return ClassNumber(cls.GetPointer(), name, 0.0f);
}

// Alpha (0..1) as a colour's alpha byte, rounded and limited to 0..255.
uint32_t WithAlpha(uint32_t color, float alpha) {
  float a = std::nearbyint(alpha * 255.0f);
  // The negated test also catches NaN. Both limits must come before the cast, since converting an
  // out-of-range float to an unsigned integer is undefined. Black at alpha 0.5 gives 127.5,
  // rounded to 128, so 0x80000000.
  if (!(a >= 0.0f)) a = 0.0f;
  if (a > 255.0f) a = 255.0f;
  return (color & 0x00ffffffu) | (static_cast<uint32_t>(a) << 24);
}

// A phase of zero length gives 0 instead of 0/0, so a title without a fade-out ends transparent.
float Ratio(float left, float total) { return total > 0.0f ? left / total : 0.0f; }

void SetSpeed(TitleEffect& effect, float speed) {
  // TitleSpeed replaces a speed of 0 or less by the configured default, which is not checked
  // itself, so Simulate still has to handle such a speed.
  if (auto* timed = dynamic_cast<TitleEffectTimed*>(&effect)) timed->SetSpeed(TitleSpeed(speed));
}

}  // namespace

const ValueNameEntry* GetTitleEffectTypeNames() {
  // The numbers are those of TitleEffectType; a new kind needs an entry here, an enum value and a
  // case in CreateTitleEffectOfType.
  static const ValueNameEntry names[] = {
      ValueNameEntry(0, "PLAIN"),     ValueNameEntry(1, "PLAIN DOWN"), ValueNameEntry(2, "BLACK"),
      ValueNameEntry(3, "BLACK FADED"), ValueNameEntry(4, "BLACK OUT"), ValueNameEntry(5, "BLACK IN"),
      ValueNameEntry(6, "WHITE OUT"), ValueNameEntry(7, "WHITE IN"),   ValueNameEntry(8, "PLAIN NOFADE"),
      ValueNameEntry(),
  };
  return names;
}

void TitleContent::SetAttribute(const RStringCT& name, const RStringCT& value) {
  // Replacing in place keeps one pair per name, which GetAttribute relies on when it returns the
  // first match.
  for (auto& a : attributes) {
    if (a.first == name) {
      a.second = value;
      return;
    }
  }
  attributes.emplace_back(name, value);
}

RStringCT TitleContent::GetAttribute(const char* name) const {
  for (const auto& a : attributes) {
    if (a.first == RStringCT(name)) return a.second;
  }
  return RStringCT();
}

// ---- The phases

void TitleEffectTimed::Simulate(float frameTime) {
  // A speed of 0 or less ends the current phase at once.
  const float d = speed_ > 0.0f ? frameTime / speed_ : std::numeric_limits<float>::infinity();
  // One call works on one phase, and time left over is not carried on: a step of 0.5 with 0.2 of
  // fade-in left ends the fade-in, and the hold starts whole in the next call. A larger speed is
  // slower: at speed 2 a fade of 1 takes 2 s.
  if (fadeInLeft_ > 0.0f) {
    fadeInLeft_ -= d;
    alpha_ = 1.0f - Ratio(fadeInLeft_, fadeInTotal_);
  } else if (hold_ > 0.0f) {
    // Zero is assigned because infinity minus infinity would be NaN. A hold of 1e20 is too large
    // for a frame's step to change it in float, so the colour-out kinds stay until Terminate.
    hold_ = speed_ > 0.0f ? hold_ - d : 0.0f;
    alpha_ = 1.0f;
  } else {
    fadeOutLeft_ -= d;
    alpha_ = Ratio(fadeOutLeft_, fadeOutTotal_);
  }
  if (!(alpha_ >= 0.0f)) alpha_ = 0.0f;  // also a value that is not a number
  if (alpha_ > 1.0f) alpha_ = 1.0f;
}

void TitleEffectTimed::Terminate(float fadeOut) {
  // A running fade-in is not cut short; it finishes first and the fade-out follows.
  hold_ = 0.0f;
  if (fadeOut >= 0.0f) fadeOutTotal_ = fadeOutLeft_ = fadeOut;
}

void TitleEffectTimed::Prolong(float time) {
  if (time < hold_) return;
  if (fadeOutLeft_ >= fadeOutTotal_) {
    hold_ = time;  // the fade-out has not begun
    return;
  }
  if (time > fadeOutLeft_) {
    // The fade restarts from the current alpha (at least half) and lasts `time`.
    fadeOutLeft_ = time;
    if (alpha_ < 0.5f) alpha_ = 0.5f;
    // Chosen so that left / total equals the current alpha and the picture does not jump: alpha
    // 0.8 and time 4 give a total of 5, and 4 / 5 is 0.8.
    fadeOutTotal_ = time / alpha_;
  }
}

bool TitleEffectTimed::IsTerminated() const { return fadeInLeft_ <= 0.0f && hold_ <= 0.0f && fadeOutLeft_ <= 0.0f; }

void TitleEffectTimed::SetPhases(float fadeIn, float hold, float fadeOut) {
  fadeInTotal_ = fadeInLeft_ = fadeIn;
  hold_ = hold;
  fadeOutTotal_ = fadeOutLeft_ = fadeOut;
  // Alpha stays 0 until the next Simulate, even for phases that begin at full cover.
  alpha_ = 0.0f;
}

// ---- Content

void TitleEffectBasic::SetDuration(float time) {
  SetPhases(TitlesNumber("defaultIn", kFallbackFade), time, TitlesNumber("defaultOut", kFallbackFade));
}

void TitleEffectBasic::SetText(const RStringCT& text, bool structured) {
  text_ = std::make_unique<TitleContent>();
  text_->text = text;
  text_->structured = structured;
  // Set before the "Attributes" class is read, so entries there can override the alignment and the
  // font.
  text_->SetAttribute("align", "center");
  text_->SetAttribute("font", TextsValue("fontBasic"));
  if (ParamEntryPtr cls = ConfigClass("RscTitlesText")) {
    ParamEntryPtr attributes = cls->FindEntry("Attributes");
    if (attributes.NotNull() && attributes->IsClass()) {
      for (int i = 0; i < attributes->GetEntryCount(); i++) {
        ParamEntryPtr e = attributes->GetEntry(i);
        if (e.NotNull() && !e->IsClass() && !e->IsArray()) text_->SetAttribute(RStringCT(e->GetName().CStr()), e->GetValue());
      }
    }
  }
  textSize_ = TextsNumber("sizeExBasic");
  textOffset_ = 0.0f;
}

void TitleEffectPlainDown::SetText(const RStringCT& text, bool structured) {
  // Must run first: it creates text_ and resets the size, font and offset that the next lines
  // replace.
  TitleEffectBasic::SetText(text, structured);
  textSize_ = TextsNumber("sizeExDown");
  text_->SetAttribute("font", TextsValue("fontDown"));
  textOffset_ = TextsNumber("offsetDown");
}

void TitleEffectBasic::SetObject(const RStringCT& shape, const Vector3& cameraPosition) {
  shape_ = shape;
  cameraPosition_ = cameraPosition;
}

void TitleEffectBasic::SetResource(const ParamEntry& resource) {
  display_ = std::make_unique<DisplayTitle>(RStringCT(resource.GetName().CStr()));
}

bool TitleEffectBasic::IsReady() const { return display_ == nullptr || display_->IsReady(); }

void TitleEffectBasic::Draw(Engine& engine) {
  drawnAlpha_ = alpha_;
  // The model would come first; it has no level to draw (see the header).
  if (display_) display_->DrawHUD(alpha_);
  if (text_ && !text_->text.IsEmpty()) {
    // The box shrinks as it moves down: an offset of 0.25 gives top 0.75 and height 0.25, which
    // still add up to 1.
    const float top = 0.5f + textOffset_;
    const RStringCT font = text_->GetAttribute("font");
    engine.DrawTextRect(0.0f, top, 1.0f, 1.0f - top, textSize_, font.CStr(), WithAlpha(0xffffffffu, alpha_),
                        text_->text.CStr());
  }
}

void TitleEffectBlackFaded::Draw(Engine& engine) {
  // The colour goes down before the base class draws, otherwise it would cover the text and the
  // display.
  drawnColor_ = WithAlpha(color_, alpha_);
  engine.DrawRect2D(0.0f, 0.0f, static_cast<float>(engine.GetWidth()), static_cast<float>(engine.GetHeight()), drawnColor_);
  TitleEffectBasic::Draw(engine);
}

// ---- Creators

float TitleSpeed(float speed) { return speed > 0.0f ? speed : TitlesNumber("defaultSpeed", kFallbackSpeed); }

Ref<TitleEffect> CreateTitleEffectOfType(int type) {
  switch (type) {
    case static_cast<int>(TitleEffectType::Plain): return new TitleEffectPlain();
    case static_cast<int>(TitleEffectType::PlainDown): return new TitleEffectPlainDown();
    // "BLACK" fades out to black like "BLACK OUT".
    case static_cast<int>(TitleEffectType::Black): return new TitleEffectBlackOut();
    // The names cross here: type 3 makes TitleEffectBlack, which has no fades of its own, while
    // TitleEffectBlackFaded is the base of all the colour kinds.
    case static_cast<int>(TitleEffectType::BlackFaded): return new TitleEffectBlack();
    case static_cast<int>(TitleEffectType::BlackOut): return new TitleEffectBlackOut();
    case static_cast<int>(TitleEffectType::BlackIn): return new TitleEffectBlackIn();
    case static_cast<int>(TitleEffectType::WhiteOut): return new TitleEffectWhiteOut();
    case static_cast<int>(TitleEffectType::WhiteIn): return new TitleEffectWhiteIn();
    case static_cast<int>(TitleEffectType::PlainNoFade): return new TitleEffectPlainNoFade();
    default: return Ref<TitleEffect>();
  }
}

Ref<TitleEffect> CreateTitleEffect(int type, const RStringCT& text, float speed, const char* font, float textSize,
                                   bool structured) {
  // These types have no colour layer, so without text they would show nothing; the colour kinds
  // are still made.
  if (text.IsEmpty() && (type == 0 || type == 1 || type == 8)) return Ref<TitleEffect>();
  Ref<TitleEffect> effect = CreateTitleEffectOfType(type);
  if (effect.IsNull()) return effect;
  effect->SetDuration(TitlesNumber("defaultTime", kFallbackTime));
  effect->SetText(text, structured);
  // Follows SetText, which creates the content and writes the configured font. Without a font name
  // textSize is ignored and the configured size stays.
  if (font != nullptr && *font != 0) {
    if (auto* basic = dynamic_cast<TitleEffectBasic*>(effect.GetRef())) {
      basic->GetText()->SetAttribute("font", font);
      basic->SetTextSize(textSize);
    }
  }
  SetSpeed(*effect, speed);
  // With a positive speed this uses up no time but sets alpha for the first draw: "BLACK IN"
  // starts at 1 / 1 = 1, a title with a fade-in at 0.
  effect->Simulate(0.0f);
  return effect;
}

Ref<TitleEffect> CreateTitleObject(int type, const ParamEntry& cls, float speed) {
  Ref<TitleEffect> effect = CreateTitleEffectOfType(type);
  if (effect.IsNull()) return effect;
  // Without a "duration" the hold is 0 and a plain title just fades in and out.
  effect->SetDuration(ClassNumber(&cls, "duration", 0.0f));
  Vector3 camera(0.0f, 0.0f, 0.0f);
  ParamEntryPtr c = cls.FindEntry("camera");
  // A missing or shorter array leaves the camera at the origin.
  if (c.NotNull() && c->IsArray() && c->GetSize() >= 3) camera = Vector3((*c)[0].GetFloat(), (*c)[1].GetFloat(), (*c)[2].GetFloat());
  ParamEntryPtr model = cls.FindEntry("model");
  effect->SetObject(model.NotNull() && !model->IsClass() ? model->GetValue() : RStringCT(), camera);
  SetSpeed(*effect, speed);
  effect->Simulate(0.0f);
  return effect;
}

Ref<TitleEffect> CreateTitleResource(int type, const ParamEntry& cls, float speed) {
  Ref<TitleEffect> effect = CreateTitleEffectOfType(type);
  if (effect.IsNull()) return effect;
  effect->SetDuration(ClassNumber(&cls, "duration", 0.0f));
  effect->SetResource(cls);
  SetSpeed(*effect, speed);
  if (auto* timed = dynamic_cast<TitleEffectTimed*>(effect.GetRef())) {
    // Must follow SetDuration, which writes every phase. The value comes from the class, then
    // CfgTitles, then the fallback of 1.
    timed->SetFadeIn(ClassNumber(&cls, "fadeIn", TitlesNumber("defaultIn", kFallbackFade)));
    timed->SetFadeOut(ClassNumber(&cls, "fadeOut", TitlesNumber("defaultOut", kFallbackFade)));
  }
  effect->Simulate(0.0f);
  return effect;
}
