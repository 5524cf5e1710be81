#pragma once

// CStatic (control type 0): a line or block of text, a picture, a frame, a line or a filled or
// textured background, as its style bits say (the kind in bits 4..7, the text placement in bits
// 0..3, 0x200 no rectangle around a focused multi-line text, 0x800 a picture keeps its aspect).
// Only the multi-line kind takes the focus (to scroll and copy).
//
// Main thread only.

#include "core/containers/ref_count.hpp"
#include "ui/controls/control.hpp"
#include "ui/controls/text_container.hpp"
#include "ui/controls/ui_services.hpp"

class Font;
class Texture;

class CStatic : public Control, public CTextContainer {
public:
  static constexpr int kType = 0;
  // Kinds (style & 0xF0).
  static constexpr int kText = 0x00, kMulti = 0x10, kTitleBar = 0x20, kPicture = 0x30, kFrame = 0x40,
                       kBackground = 0x50, kGroupBox = 0x60, kGroupBox2 = 0x70, kCornerPicture = 0x80,
                       kPicture2 = 0x90, kWithRect = 0xA0, kLine = 0xB0;
  static constexpr int kNoRect = 0x200, kKeepAspect = 0x800;

  explicit CStatic(ControlsContainer* parent = nullptr, int idc = -1, const ParamEntry* cls = nullptr);
  ~CStatic() override;

  ITextContainer* TextPart() override { return this; }
  IControl* GetControl() override { return this; }
  bool SetText(const RStringCT& text) override;
  PackedColor GetTextColor() const override { return colorText_; }
  void SetTextColor(PackedColor color) override { colorText_ = color; }
  bool CanFitText(const RStringCT& text) const override;
  void SetBackgroundColor(PackedColor color) { colorBackground_ = color; }
  void SetFont(Font* font);
  void SetFontHeight(float size) { sizeEx_ = size; }

  int Kind() const { return GetStyle() & 0xF0; }
  int GetLineCount() const;
  RStringCT GetLine(int i) const;
  float GetTextHeight() const;
  float GetTextWidth() const;
  float GetFirstLine() const { return firstLine_; }
  void SetFirstLine(float line) { firstLine_ = line; }
  virtual bool HasText() const { return !Text().IsEmpty(); }

  void OnDraw(UIViewport& viewport, float alpha) override;
  bool OnKeyDown(int key) override;
  bool OnKeyUp(int key) override;
  bool IsReady() const override;

protected:
  virtual void DrawText(UIViewport& viewport, const char* text, float x, float y, float alpha, const Rect2D& clip);

private:
  void BreakLines();
  float MaxFirstLine() const;
  void DrawPlainRect(UIViewport& viewport, float left, float top, float right, float bottom, PackedColor color);
  void DrawTexts(UIViewport& viewport, float alpha);

  PackedColor colorBackground_{0u};
  PackedColor colorText_{0xFFFFFFFFu};
  Ref<Font> font_;
  float sizeEx_ = 0.04f;
  Ref<Texture> picture_;
  bool fixedWidth_ = false;
  bool autoplay_ = false;
  int loops_ = 0;
  PackedColor frameColors_[5];
  float frameAlpha_ = 1.0f;
  Ref<Texture> kindTexture_;
  AutoArray<int> lineStarts_;
  float firstLine_ = 0.0f;
  float lineSpacing_ = 1.0f;
};
