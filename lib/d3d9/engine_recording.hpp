#pragma once

// EngineRecording: the recording null device. It draws nothing, like the no-device engine, and
// writes one line per drawing call it receives, so that the order in which a frame's layers
// were drawn can be read back. Post-effect creation can be made to fail.
//
// Main thread only. The record grows with every call; callers clear it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9/engine_dummy.hpp"

class EngineRecording : public EngineDummy {
public:
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // Only the named groups, in order.
  std::vector<std::string> Groups() const {
    std::vector<std::string> groups;
    for (const std::string& c : calls_) {
      if (c.rfind("group ", 0) == 0) groups.push_back(c.substr(6));
    }
    return groups;
  }
  void SetPostEffectsFail(bool fail) { postEffectsFail_ = fail; }
  void SetWaitBeforeSubmit(float seconds) { wait_ = seconds; }
  void SetDeviceLost(bool lost) { deviceLost_ = lost; }

  float TimeToWaitBeforeSubmit() const override {
    const float w = wait_;
    wait_ = 0.0f;
    return w;
  }
  void SetFocus(float distance, float strength, float spare) override { Add("focus", distance, strength); }
  void SetDepthRange(float nearRange, float farRange) override { Add("depthRange", nearRange, farRange); }
  void FinishDraw3D(float frameTime) override { calls_.push_back("finish3D"); }
  void SetVisionState(bool nightVision, bool thermal, float accommodation, bool customAperture) override {
    char text[96];
    std::snprintf(text, sizeof text, "vision %d %d %g %d", nightVision ? 1 : 0, thermal ? 1 : 0, accommodation,
                  customAperture ? 1 : 0);
    calls_.push_back(text);
  }
  void SetGreyLevel(int grey) { grey_ = grey; }
  int BackgroundGreyLevel() const override { return grey_; }
  void SetClearColor(uint32_t argb) override {
    char text[32];
    std::snprintf(text, sizeof text, "clear %08x", argb);
    calls_.push_back(text);
  }
  void Flush() override { calls_.push_back("flush"); }
  void EndScene(bool internalView) override { calls_.push_back(internalView ? "endScene 1" : "endScene 0"); }
  void DrawFinalPass() override { calls_.push_back("finalPass"); }
  void DarkenScreen(float opacity) override { Add("darken", opacity); }
  void Reset2D() override { calls_.push_back("reset2D"); }
  void FillScreen(uint32_t argb) override {
    char text[32];
    std::snprintf(text, sizeof text, "fill %08x", argb);
    calls_.push_back(text);
  }
  void Finish2D() override { calls_.push_back("finish2D"); }
  void DrawRect2D(float x, float y, float w, float h, uint32_t argb) override {
    char line[96];
    std::snprintf(line, sizeof line, "rect %g %g %g %g %08x", x, y, w, h, argb);
    calls_.push_back(line);
  }
  // "text x y w h size font colour|" and the text as it came.
  void DrawTextRect(float x, float y, float w, float h, float size, const char* font, uint32_t argb,
                    const char* text) override {
    char line[96];
    std::snprintf(line, sizeof line, "text %g %g %g %g %g ", x, y, w, h, size);
    std::string record(line);
    record += font ? font : "";
    std::snprintf(line, sizeof line, " %08x|", argb);
    record += line;
    record += text ? text : "";
    calls_.push_back(record);
  }
  void BeginDrawGroup(const char* name) override { calls_.push_back(std::string("group ") + name); }
  void EndDrawGroup() override { calls_.push_back("end"); }
  bool IsDeviceLost() const override { return deviceLost_; }
  void PreloadStep() override { calls_.push_back("preload"); }
  void SceneChanged() override {
    EngineDummy::SceneChanged();
    calls_.push_back("sceneChanged");
  }
  void LeavePreload() override { calls_.push_back("leavePreload"); }
  int CreatePostEffect(const char* name, int priority) override {
    calls_.push_back(std::string("createEffect ") + name);
    return postEffectsFail_ ? -1 : EngineDummy::CreatePostEffect(name, priority);
  }
  void DestroyPostEffect(int handle) override { Add("destroyEffect", static_cast<float>(handle)); }
  void EnablePostEffect(int handle, bool enable) override {
    Add(enable ? "enableEffect" : "disableEffect", static_cast<float>(handle));
  }
  void SetPostEffectParams(int handle, const float* values, int count) override {
    Add("effectParams", static_cast<float>(handle), static_cast<float>(count));
  }

  // The interface area it reports, and the width of one character per unit of text size: texts
  // are measured as if every character were equally wide.
  void SetUIArea(int width, int height) {
    uiWidth_ = width;
    uiHeight_ = height;
  }
  void SetCharacterWidth(float width) { characterWidth_ = width; }
  int UIAreaWidth() const override { return uiWidth_; }
  int UIAreaHeight() const override { return uiHeight_; }
  float TextWidth(float size, const char* font, const char* text) const override {
    return text ? characterWidth_ * size * static_cast<float>(std::strlen(text)) : 0.0f;
  }
  // "draw2D x y w h colour mode"
  void Draw2D(float x, float y, float w, float h, uint32_t argb, int mode) override {
    char line[96];
    std::snprintf(line, sizeof line, "draw2D %g %g %g %g %08x %d", x, y, w, h, argb, mode);
    calls_.push_back(line);
  }
  // The names of the fonts loaded, in order (kept apart from the drawing calls).
  Ref<Font> LoadFont(const FontID& id) override {
    loadedFonts_.push_back(id.name.CStr());
    return EngineDummy::LoadFont(id);
  }
  const std::vector<std::string>& LoadedFonts() const { return loadedFonts_; }
  // "drawText x y size font colour|" and the text as it came.
  void DrawText(float x, float y, float size, const char* font, uint32_t argb, const char* text) override {
    char line[96];
    std::snprintf(line, sizeof line, "drawText %g %g %g ", x, y, size);
    std::string record(line);
    record += font ? font : "";
    std::snprintf(line, sizeof line, " %08x|", argb);
    record += line;
    record += text ? text : "";
    calls_.push_back(record);
  }

private:
  void Add(const char* what, float a, float b = 0.0f) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %g %g", what, a, b);
    calls_.push_back(text);
  }
  std::vector<std::string> calls_;
  std::vector<std::string> loadedFonts_;
  mutable float wait_ = 0.0f;
  bool postEffectsFail_ = false;
  bool deviceLost_ = false;
  int grey_ = 0;
  int uiWidth_ = 800;
  int uiHeight_ = 600;
  float characterWidth_ = 0.5f;
};
