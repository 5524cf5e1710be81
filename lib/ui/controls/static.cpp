/*
 * Builds a static control from its resource class, lays out its text and draws it according to the
 * kind held in its style bits. The constructor gathers fonts, colours and textures first and sets
 * the text last, because setting text breaks lines or loads a picture using those values. Drawing
 * paints the kind's background or frame in pixels and then, for kinds that carry ordinary text,
 * places the text in viewport fractions. Multi-line text shares one list of line starts and one
 * fractional scroll position between layout, drawing and the arrow keys.
 */
#include "ui/controls/static.hpp"

#include <cmath>
#include <string>

#include "app/diagnostics/resource_paths.hpp"
#include "app/input/input.hpp"
#include "config/files/param_file.hpp"
#include "config/main/config_value_helpers.hpp"
#include "config/main/main_config.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/window/window.hpp"
#include "render_base/font.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"
#include "ui/controls/ui_services.hpp"

namespace {

// A null class, or an entry that is no class, looks the same as a missing key, so the
// constructor's reads then leave the member defaults in place.
ParamEntryPtr StaticKey(const ParamEntry* cls, const char* name) {
  return cls && cls->IsClass() ? cls->FindEntry(name) : ParamEntryPtr();
}

// A class of the main configuration's root class `root`; null when either is missing.
ParamEntryPtr ConfigClass(const char* root, const char* name) {
  ParamEntryPtr cls = MainConfig().FindEntry(root);
  if (!cls || !cls->IsClass()) return ParamEntryPtr();
  cls = cls->FindEntry(name);
  return cls && cls->IsClass() ? cls : ParamEntryPtr();
}

// With a null cls the key is read from the root class itself, as for "imageCornerElement" in
// CfgInGameUI. A missing class or key gives a null texture, which drawing and IsReady both accept.
Ref<Texture> ConfigTexture(const char* root, const char* cls, const char* key) {
  ParamEntryPtr entry = cls ? ConfigClass(root, cls) : MainConfig().FindEntry(root);
  if (!entry || !entry->IsClass()) return Ref<Texture>();
  ParamEntryPtr name = entry->FindEntry(key);
  if (!name) return Ref<Texture>();
  return LoadTextureUI(FindPicture(name->GetValue()).CStr());
}

// Bytes of the UTF-8 character at p: a lead byte and its continuation bytes.
int CharacterBytes(const char* p) {
  // Starts at 1 so that a stray continuation byte still moves the caller forward. The terminating
  // zero is no continuation byte and ends the count; the bytes C3 A9 give 2. p must not point at
  // the terminator itself.
  int n = 1;
  while ((static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) n++;
  return n;
}

bool CtrlDown() {
  const InputDeviceState& state = GInput().state;
  return state.keys[ui_keys::kLeftCtrl].pressed || state.keys[ui_keys::kRightCtrl].pressed;
}

}  // namespace

CStatic::CStatic(ControlsContainer* parent, int idc, const ParamEntry* cls) : Control(parent, kType, idc, cls) {
  if (ParamEntryPtr e = StaticKey(cls, "colorBackground")) colorBackground_ = GetPackedColor(*e);
  if (ParamEntryPtr e = StaticKey(cls, "colorText")) colorText_ = GetPackedColor(*e);
  if (ParamEntryPtr e = StaticKey(cls, "font")) {
    if (Engine* engine = UIEngine()) font_ = engine->LoadFont(GetFontID(e->GetValue().CStr()));
  }
  if (ParamEntryPtr e = StaticKey(cls, "sizeEx")) sizeEx_ = e->GetFloat();
  if (Kind() == kMulti) {
    if (ParamEntryPtr e = StaticKey(cls, "lineSpacing")) lineSpacing_ = e->GetFloat();
  }
  if (ParamEntryPtr e = StaticKey(cls, "autoplay")) autoplay_ = e->GetBool();
  if (ParamEntryPtr e = StaticKey(cls, "loops")) loops_ = e->GetInt();
  if (ParamEntryPtr e = StaticKey(cls, "fixedWidth")) fixedWidth_ = e->GetBool();
  // Enabled for the multi-line kind alone, the one that has something to scroll.
  SetEnabledFlag(Kind() == kMulti);
  // The frame colours and the frame styles' alpha.
  if (ParamEntryPtr colors = ConfigClass("CfgWrapperUI", "Colors")) {
    static const char* const kKeys[5] = {"color1", "color2", "color3", "color4", "color5"};
    for (int i = 0; i < 5; i++) {
      if (ParamEntryPtr e = colors->FindEntry(kKeys[i])) frameColors_[i] = GetPackedColor(*e);
    }
  }
  // Other kinds get no class name here and keep a frame alpha of 1.
  const char* frameClass = Kind() == kTitleBar     ? "TitleBar"
                           : Kind() == kBackground ? "Background"
                           : Kind() == kGroupBox   ? "GroupBox"
                           : Kind() == kGroupBox2  ? "GroupBox2"
                                                   : nullptr;
  if (frameClass) {
    if (ParamEntryPtr frame = ConfigClass("CfgWrapperUI", frameClass)) {
      if (ParamEntryPtr e = frame->FindEntry("alpha")) frameAlpha_ = e->GetFloat();
    }
  }
  if (Kind() == kBackground) kindTexture_ = ConfigTexture("CfgWrapperUI", "Background", "texture");
  if (Kind() == kGroupBox2) kindTexture_ = ConfigTexture("CfgWrapperUI", "GroupBox2", "texture");
  if (Kind() == kCornerPicture) kindTexture_ = ConfigTexture("CfgInGameUI", nullptr, "imageCornerElement");
  // Must stay last: for multi-line text SetText measures with the font and size read above. During
  // construction the call runs CStatic's own SetText, not an override in a derived class.
  if (ParamEntryPtr e = StaticKey(cls, "text")) SetText(e->GetValue());
}

// Defined here, where the Font and Texture headers are included; the class header only
// forward-declares the types its Ref members hold.
CStatic::~CStatic() = default;

void CStatic::SetFont(Font* font) { font_ = font; }

bool CStatic::SetText(const RStringCT& text) {
  // An unchanged text stops here, so neither the line breaking nor the picture load is repeated.
  if (!CTextContainer::SetText(text)) return false;
  if (Kind() == kMulti) {
    BreakLines();
    const float limit = MaxFirstLine();
    // Keeps the scroll position across a text change where it still fits, and pulls it back when
    // the new text has fewer lines.
    firstLine_ = firstLine_ < 0.0f ? 0.0f : firstLine_ > limit ? limit : firstLine_;
  } else if (Kind() == kPicture || Kind() == kPicture2) {
    // For the picture kinds the text is the picture's name, not something to display.
    picture_ = text.IsEmpty() ? Ref<Texture>() : LoadTextureUI(FindPicture(text).CStr());
  }
  return true;
}

// The furthest scroll position: the lines that do not fit in the height. At text scale 1, a size
// of 0.04 and a height of 0.2 show 5 lines, so 8 lines leave 3 over, and 3.5 goes into RoundPixel.
// A zero size counts as no visible lines, which avoids the division.
float CStatic::MaxFirstLine() const {
  const float size = sizeEx_ * GetTextScale();
  const float visible = size > 0.0f ? H() / size : 0.0f;
  const float over = static_cast<float>(GetLineCount()) - visible;
  return RoundPixel((over > 0.0f ? over : 0.0f) + 0.5f);
}

// Fills lineStarts_ with the byte offset at which each line begins; a line ends where the next one
// starts. The break mark is the two characters backslash and n, not a newline byte, so "a\nb" is
// four bytes long with starts 0 and 3. Empty text has no lines, and a mark at the very end opens
// no further line. Without an engine widths are 0 and only marks break.
void CStatic::BreakLines() {
  lineStarts_.Clear();
  const char* text = Text().CStr();
  const float size = sizeEx_ * GetTextScale();
  // Takes off the 0.008 margin of DrawText once for each side.
  const float available = W() - 0.016f * GetTextScale();
  Engine* engine = UIEngine();
  int at = 0;
  while (text[at]) {
    const int start = at;
    lineStarts_.Add(start);
    float width = 0.0f;
    int lastBreak = -1;
    while (text[at]) {
      if (text[at] == '\\' && text[at + 1] == 'n') {
        at += 2;
        break;
      }
      int bytes = CharacterBytes(text + at);
      int measured = bytes;
      // Only the measured part is cut to 5 bytes; the position still moves past the whole
      // sequence, so the next step begins at a lead byte.
      if (bytes > 5) {
        LogMessage("%s", "Character too long");
        measured = 5;
      }
      const std::string character(text + at, static_cast<size_t>(measured));
      width += engine ? engine->TextWidth(size, font_.GetRef(), character.c_str()) : 0.0f;
      // The test at > start lets a line take at least one character even when the control is
      // narrower than it. Without it the outer loop would add the same start forever.
      if (width > available && at > start) {
        // The line ends at its last break opportunity, else before this character.
        if (lastBreak > start) at = lastBreak;
        break;
      }
      // A break falls after a space or control character, which stays on the line it ends. In "ab
      // cd", if d overflows, lastBreak is 3 and the next line starts at c. The unsigned cast keeps
      // UTF-8 bytes from 0x80 up from comparing as negative.
      if (static_cast<unsigned char>(text[at]) < '!') lastBreak = at + bytes;
      at += bytes;
    }
  }
}

int CStatic::GetLineCount() const { return Kind() == kMulti ? lineStarts_.Size() : 1; }

// The line keeps its trailing spaces and its break mark; DrawTexts cuts the mark off. Other kinds
// and indices out of range give an empty string.
RStringCT CStatic::GetLine(int i) const {
  if (Kind() != kMulti || i < 0 || i >= lineStarts_.Size()) return RStringCT();
  const char* text = Text().CStr();
  const int start = lineStarts_[i];
  const int end = i + 1 < lineStarts_.Size() ? lineStarts_[i + 1] : static_cast<int>(std::string(text).size());
  return RStringCT(std::string(text + start, static_cast<size_t>(end - start)).c_str());
}

float CStatic::GetTextHeight() const { return static_cast<float>(GetLineCount()) * sizeEx_ * GetTextScale(); }

float CStatic::GetTextWidth() const {
  Engine* engine = UIEngine();
  const float width = engine ? engine->TextWidth(sizeEx_ * GetTextScale(), font_.GetRef(), Text().CStr()) : 0.0f;
  return width + 0.016f * GetTextScale();
}

// Multi-line text wraps, so its width is no obstacle. Otherwise the width needed is the measured
// text plus both side margins.
bool CStatic::CanFitText(const RStringCT& text) const {
  if (Text().IsEmpty() || Kind() == kMulti) return true;
  Engine* engine = UIEngine();
  const float width = engine ? engine->TextWidth(sizeEx_ * GetTextScale(), font_.GetRef(), text.CStr()) : 0.0f;
  return W() >= width + 0.016f * GetTextScale();
}

// Takes pixel edges with right and bottom exclusive, hence the - 1 that keeps the lines inside the
// rectangle.
void CStatic::DrawPlainRect(UIViewport& viewport, float left, float top, float right, float bottom,
                            PackedColor color) {
  viewport.DrawLine(left, bottom - 1, left, top, color);
  viewport.DrawLine(left, top, right - 1, top, color);
  viewport.DrawLine(left, bottom - 1, right, bottom - 1, color);
  viewport.DrawLine(right - 1, bottom - 1, right - 1, top, color);
}

// Position and size are fractions of the viewport and are rounded to pixels here. The locals W and
// H hide the methods of the same name, so the control's own size needs this->. A case that ends in
// break goes on to DrawTexts; the picture and frame cases return, as a picture's text is a name
// and a frame draws its own caption.
void CStatic::OnDraw(UIViewport& viewport, float alpha) {
  const float W = static_cast<float>(viewport.Width()), H = static_cast<float>(viewport.Height());
  const float left = RoundPixel(X() * W), top = RoundPixel(Y() * H);
  const float width = RoundPixel(GetScale() * this->W() * W), height = RoundPixel(GetScale() * this->H() * H);
  const float right = left + width, bottom = top + height;
  const PackedColor text = ModAlpha(colorText_, alpha);
  const PackedColor background = ModAlpha(colorBackground_, alpha);
  PackedColor c[5];
  for (int i = 0; i < 5; i++) c[i] = ModAlpha(frameColors_[i], frameAlpha_ * alpha);
  const float size = sizeEx_ * GetScale() * GetTextScale();

  switch (Kind()) {
    case kTitleBar:
      viewport.DrawRect(nullptr, c[2], Rect2D{left + 5, top + 1, width - 10, height - 2});
      viewport.DrawLine(left + 5, top, right - 5, top, c[3]);
      viewport.DrawLine(right - 8, top + 5, left + 7, top + 5, c[1]);
      viewport.DrawLine(left + 7, top + 5, left + 7, bottom - 6, c[1]);
      viewport.DrawLine(left + 7, bottom - 6, right - 7, bottom - 6, c[3]);
      viewport.DrawLine(right - 8, bottom - 6, right - 8, top + 5, c[3]);
      viewport.DrawLine(left + 5, bottom - 1, right - 5, bottom - 1, c[1]);
      break;
    case kPicture:
    case kPicture2: {
      if (!picture_) return;
      Rect2D rect{left, top, width, height};
      // Fits the picture inside the control and centres it along the side with room to spare: a
      // square picture in 200 by 100 pixels becomes 100 by 100, moved 50 to the right. The size
      // checks also keep the aspect from dividing by zero.
      if ((GetStyle() & kKeepAspect) && picture_->MipWidth(0) > 0 && picture_->MipHeight(0) > 0) {
        const float aspect = static_cast<float>(picture_->MipWidth(0)) / static_cast<float>(picture_->MipHeight(0));
        if (width > height * aspect) {
          rect.w = RoundPixel(height * aspect);
          rect.x = left + RoundPixel((width - rect.w) * 0.5f);
        } else {
          rect.h = RoundPixel(width / aspect);
          rect.y = top + RoundPixel((height - rect.h) * 0.5f);
        }
      }
      viewport.DrawRect(picture_.GetRef(), text, rect);
      return;
    }
    case kFrame: {
      const float g = 0.01f * GetScale() * GetTextScale();
      const float textWidth = viewport.TextWidth(size, font_.GetRef(), Text().CStr());
      // The caption needs a gap g on both sides: at scale 1, a text 0.2 wide needs a control at
      // least 0.22 wide. If it does not fit, the frame is closed and the caption left out. With a
      // caption, the top edge runs at half the text height and is interrupted behind the text.
      if (!Text().IsEmpty() && GetScale() * this->W() >= 2 * g + textWidth) {
        DrawText(viewport, Text().CStr(), X() + g, Y(), alpha, Rect2D{X(), Y(), this->W(), this->H()});
        const float mid = top + RoundPixel(size * H / 2);
        viewport.DrawLine(left, mid, left + RoundPixel(g * W), mid, text);
        viewport.DrawLine(left + RoundPixel((g + textWidth) * W), mid, right - 1, mid, text);
        viewport.DrawLine(left, mid, left, bottom - 1, text);
        viewport.DrawLine(right - 1, mid, right - 1, bottom - 1, text);
        viewport.DrawLine(left, bottom - 1, right, bottom - 1, text);
      } else {
        DrawPlainRect(viewport, left, top, right, bottom, text);
      }
      return;
    }
    case kBackground: {
      if (kindTexture_ && kindTexture_->MipWidth(0) > 0 && kindTexture_->MipHeight(0) > 0) {
        viewport.DrawRect(kindTexture_.GetRef(), background, Rect2D{left, top, width, height}, GetShadow() == 2 ? 2 : 0);
      }
      // Six nested one-pixel rings form the bevel, drawn after the texture so that they lie on
      // top. The bottom and right sides take the mirrored colour, 4 minus the index: the outermost
      // ring is c[4] over c[0], the two middle rings are c[2] all round, and the innermost is c[0]
      // over c[4].
      static const int kTopLeft[6] = {4, 3, 2, 2, 1, 0};
      for (int i = 0; i < 6; i++) {
        const float l = left + i, t = top + i, r = right - 1 - i, b = bottom - 1 - i;
        viewport.DrawLine(l, b, l, t, c[kTopLeft[i]]);
        viewport.DrawLine(l, t, r, t, c[kTopLeft[i]]);
        viewport.DrawLine(l, b, r, b, c[4 - kTopLeft[i]]);
        viewport.DrawLine(r, b, r, t, c[4 - kTopLeft[i]]);
      }
      break;
    }
    case kGroupBox:
    case kGroupBox2:
      if (Kind() == kGroupBox) {
        viewport.DrawRect(nullptr, c[2], Rect2D{left + 1, top + 1, width - 2, height - 2});
      } else if (kindTexture_) {
        viewport.DrawRect(kindTexture_.GetRef(), background, Rect2D{left + 1, top + 1, width - 2, height - 2});
      }
      viewport.DrawLine(left, bottom - 1, left, top, c[1]);
      viewport.DrawLine(left, top, right - 1, top, c[1]);
      viewport.DrawLine(left, bottom - 1, right, bottom - 1, c[3]);
      viewport.DrawLine(right - 1, bottom - 1, right - 1, top, c[3]);
      break;
    case kCornerPicture:
      if (kindTexture_) viewport.DrawRect(kindTexture_.GetRef(), background, Rect2D{left, top, width, height});
      break;
    case kWithRect:
      DrawPlainRect(viewport, left, top, right, bottom, text);
      break;
    case kLine:
      viewport.DrawLine(left, top, right, bottom, text);
      break;
    default:
      // Text and multi-line kinds end up here; a fully transparent background, the default, draws
      // nothing.
      if (background.A8() != 0) viewport.DrawRect(nullptr, background, Rect2D{left, top, width, height});
      break;
  }
  DrawTexts(viewport, alpha);
}

void CStatic::DrawTexts(UIViewport& viewport, float alpha) {
  if (!HasText()) return;
  const Rect2D clip{X(), Y(), W(), H()};
  const float size = sizeEx_ * GetScale() * GetTextScale();
  if (Kind() == kMulti) {
    const float W = static_cast<float>(viewport.Width()), H = static_cast<float>(viewport.Height());
    if (IsFocused() && !(GetStyle() & kNoRect)) {
      const float left = RoundPixel(X() * W), top = RoundPixel(Y() * H);
      DrawPlainRect(viewport, left, top, left + RoundPixel(GetScale() * this->W() * W),
                    top + RoundPixel(GetScale() * this->H() * H), ModAlpha(colorText_, alpha));
    }
    const float lineHeight = lineSpacing_ * size;
    const int first = static_cast<int>(std::floor(firstLine_));
    float y = Y() - (firstLine_ - static_cast<float>(first)) * lineHeight;
    const float end = Y() + this->H() * GetScale();
    for (int i = first < 0 ? 0 : first; i < lineStarts_.Size() && y < end; i++) {
      std::string line = GetLine(i).CStr();
      const size_t cut = line.find("\\n");
      if (cut != std::string::npos) line.resize(cut);
      DrawText(viewport, line.c_str(), X(), y, alpha, clip);
      y += lineHeight;
    }
    return;
  }
  const int placement = GetStyle() & 0x0F;
  float x = X(), y = Y();
  // These placements are aligned along y in DrawText, so only x is centred here; for the rest
  // DrawText aligns x and y is centred.
  if (placement == 4 || placement == 8 || placement == 12) {
    x = X() + (W() - size) / 2;
  } else {
    y = Y() + (H() * GetScale() - size) / 2;
  }
  DrawText(viewport, Text().CStr(), x, y, alpha, clip);
}

// Takes the unaligned position and applies the style's placement itself, so callers must not add
// the margin or alignment. For placement 1 at scale 1, x 0.1, width 0.5 and text width 0.2 give
// 0.1 + 0.5 - 0.2 - 0.008 = 0.392.
void CStatic::DrawText(UIViewport& viewport, const char* text, float x, float y, float alpha, const Rect2D& clip) {
  const float s = sizeEx_ * GetScale() * GetTextScale();
  const float m = 0.008f * GetScale() * GetTextScale();
  const float t = viewport.TextWidth(s, font_.GetRef(), text);
  switch (GetStyle() & 0x0F) {
    case 1: x = x + W() * GetScale() - t - m; break;
    case 2: x = x + (W() * GetScale() - t) / 2; break;
    case 4: y = y + H() * GetScale() - t - m; break;
    case 8: y = y + m; break;
    case 12: y = y + (H() * GetScale() - t) / 2; break;
    default: x = x + m; break;
  }
  // The black copy goes first so that the text covers it. Its offset grows with the text size:
  // 0.003 right and 0.004 down at 0.04.
  if (GetShadow() == 1) {
    viewport.DrawText(x + 0.075f * s, y + 0.1f * s, s, font_.GetRef(), ModAlpha(PackedColor(0xFF000000u), alpha),
                      clip, text, 0);
  }
  viewport.DrawText(x, y, s, font_.GetRef(), ModAlpha(colorText_, alpha), clip, text, GetShadow());
}

bool CStatic::OnKeyDown(int key) {
  switch (key) {
    case ui_keys::kC:
    case ui_keys::kInsert:
      // Copies the whole text, break marks included. The key counts as handled even without Ctrl.
      if (CtrlDown()) platform::SetClipboardText(Text().CStr());
      return true;
    case ui_keys::kUp:
      if (GetLineCount() <= 1) return false;
      firstLine_ = firstLine_ - 1.0f < 0.0f ? 0.0f : firstLine_ - 1.0f;
      return true;
    case ui_keys::kDown: {
      // With nothing to scroll the key is reported as unhandled.
      if (GetLineCount() <= 1) return false;
      const float limit = MaxFirstLine();
      firstLine_ = firstLine_ + 1.0f > limit ? limit : firstLine_ + 1.0f;
      return true;
    }
    default:
      return false;
  }
}

// Answers true for the same keys that OnKeyDown takes, so a press and its release are treated
// alike.
bool CStatic::OnKeyUp(int key) {
  if (key == ui_keys::kUp || key == ui_keys::kDown) return GetLineCount() > 1;
  return key == ui_keys::kC || key == ui_keys::kInsert;
}

bool CStatic::IsReady() const {
  const bool fontReady = !HasText() || IsFontReady(font_.GetRef());
  switch (Kind()) {
    case kPicture:
    case kPicture2:
      // An absent picture counts as ready, since there is nothing to wait for. The font is not
      // asked about because this kind draws no text.
      return !picture_ || picture_->HeadersLoaded();
    case kFrame:
      return Text().IsEmpty() || IsFontReady(font_.GetRef());
    case kBackground:
    case kGroupBox2:
    case kCornerPicture:
      return (!kindTexture_ || kindTexture_->HeadersLoaded()) && fontReady;
    default:
      return fontReady;
  }
}
