#pragma once

// Engine: the renderer interface. Least form: the queries and calls the world makes at
// construction and in its frame services; every operation has a neutral default. The render
// front grows it into the full drawing interface.
//
// Main thread only.

#include <cstdint>

#include "render/font.hpp"

class TexMaterial;
class Shape;

class Engine {
public:
  virtual ~Engine() = default;

  // True for the no-device engine.
  virtual bool HasNoDevice() const { return false; }
  // Mean duration of the last frames in seconds (0 when the engine keeps none).
  virtual float SmoothedFrameTime() const { return 0.0f; }
  // Resets the engine's frame timer.
  virtual void ResetFrameTimer() {}
  // The measured eye adaptation, negative when the engine measures none.
  virtual float MeasuredEyeAdaptation() const { return -1.0f; }
  // The scene's drawing parameters handed over when the world's scene is set up.
  virtual void SetSceneParams() {}
  // Restarts the eye adaptation (after a long skip of time).
  virtual void ResetEyeAdaptation() {}
  // The thermal vision table: 2 surface kinds x 2 exposures x 13 smoothing constants.
  virtual void SetThermalTable(const float (&table)[2][2][13]) {}
  // Releases the textures of the last island; `all` flushes every texture, also those in use.
  virtual void ReleaseTextures(bool all) {}
  // The scene's lighting changed (new weather, time or island).
  virtual void LightingChanged() {}
  // The scene was rebuilt outside the frame loop (the object viewer shows another model): the
  // engine drops what it kept of the previous scene.
  virtual void SceneChanged() {}
  // Resets the post-processing effects to their defaults (a new mission).
  virtual void ResetPostEffects() {}
  // Restarts the frame statistics (a new mission).
  virtual void ResetFrameStatistics() {}
  // The size of the current back buffer in pixels; an engine without a device reports the
  // nominal 800 x 600 so that projections stay finite.
  virtual int Width() const { return 800; }
  virtual int Height() const { return 600; }
  // The camera's projection changed (a device uploads it to its shader constants).
  virtual void ProjectionChanged() {}
  // The 2-D drawing area and the viewport in pixels; both the back buffer unless a device
  // draws the interface elsewhere.
  virtual int GetWidth2D() const { return Width(); }
  virtual int GetHeight2D() const { return Height(); }
  virtual int GetViewportWidth() const { return Width(); }
  virtual int GetViewportHeight() const { return Height(); }
  // The user-interface scale setting of the user configuration.
  float GetUIScale() const { return uiScale_; }
  void SetUIScale(float scale) { uiScale_ = scale; }

  // ---- Frame drawing
  // Tangents of half the horizontal and vertical field of view at a field-of-view factor of 1
  // (the screen's aspect).
  virtual float HorizontalTangent() const { return 1.0f; }
  virtual float VerticalTangent() const { return 0.75f; }
  // Seconds to wait before the next frame may be submitted (0 when it may go now).
  virtual float TimeToWaitBeforeSubmit() const { return 0.0f; }
  // The focus values of a camera effect (distance, strength and a spare value).
  virtual void SetFocus(float distance, float strength, float spare) {}
  virtual void SetDepthRange(float nearRange, float farRange) {}
  // Closes the three-dimensional part of a frame.
  virtual void FinishDraw3D(float frameTime) {}
  // Vision state of the following drawing: night vision, thermal vision, eye accommodation and
  // whether a custom aperture is in use.
  virtual void SetVisionState(bool nightVision, bool thermal, float accommodation, bool customAperture) {}
  // The two-dimensional layer: its state reset, an opaque fill of the whole screen (ARGB) and
  // its end.
  virtual void Reset2D() {}
  virtual void FillScreen(uint32_t argb) {}
  virtual void Finish2D() {}
  // Two-dimensional drawing over the scene: a rectangle filled with a colour (ARGB) in screen
  // pixels, and a text in a rectangle given as fractions of the user-interface viewport, in a
  // font (by name), size and colour. Texts are drawn as given, never used as a format.
  virtual void DrawRect2D(float x, float y, float w, float h, uint32_t argb) {}
  virtual void DrawTextRect(float x, float y, float w, float h, float size, const char* font, uint32_t argb,
                            const char* text) {}
  // Named groups around the drawing of one item, as graphics debuggers show them. Drawing
  // never depends on them.
  virtual void BeginDrawGroup(const char* name) {}
  virtual void EndDrawGroup() {}
  // True while the device is lost and must be reset before it draws again.
  virtual bool IsDeviceLost() const { return false; }
  // The preload state of scene preloading: entered by the preload calls, left at its end.
  virtual void PreloadStep() {}
  virtual void LeavePreload() {}

  // ---- The scene passes of a frame
  // The grey level (0..255) of the frame's background; the frame is cleared with it.
  virtual int BackgroundGreyLevel() const { return 0; }
  // The colour (ARGB) the next frame is cleared with.
  virtual void SetClearColor(uint32_t argb) {}
  // Hands the recorded drawing to the device.
  virtual void Flush() {}
  // Ends the scene of the frame; internalView tells that the wanted camera type is internal or
  // optics (the view from inside the camera object).
  virtual void EndScene(bool internalView) {}
  // The final pass over the finished picture (post processing).
  virtual void DrawFinalPass() {}
  // Darkens the whole screen with black at the opacity (0..1).
  virtual void DarkenScreen(float opacity) {}

  // ---- Post effects: a handle of -1 means the effect could not be made.
  virtual int CreatePostEffect(const char* name, int priority) { return -1; }
  virtual void DestroyPostEffect(int handle) {}
  virtual void EnablePostEffect(int handle, bool enable) {}
  virtual void SetPostEffectParams(int handle, const float* values, int count) {}

  // ---- Models
  // True while every model level stays resident as it is: level locks and geometry locks then
  // do nothing. Both the device engine and the no-device engine answer true.
  virtual bool IsLevelResident() const { return true; }
  // Whether the engine can draw a material (null: the default material).
  virtual bool CanDrawMaterial(const TexMaterial* material) const { return true; }
  // The engine's render flags of a material (bit 0: the material draws a tree crown).
  virtual int MaterialRenderFlags(const TexMaterial* material) const { return 0; }
  // True when the renderer has its shadow-map depth surface.
  virtual bool HasShadowMap() const { return false; }
  // Releases what the engine keeps for a level (its vertex buffer).
  virtual void ReleaseVertexBuffer(Shape* level) {}

  // ---- The user-interface area
  // Its size in pixels: the whole back buffer unless the interface is confined to a part.
  virtual int UIAreaWidth() const { return Width(); }
  virtual int UIAreaHeight() const { return Height(); }
  // A rectangle in pixels filled with a colour (ARGB) without texture; `mode` 0 draws it plain,
  // higher modes add the interface's shadow.
  virtual void Draw2D(float x, float y, float w, float h, uint32_t argb, int mode) { DrawRect2D(x, y, w, h, argb); }
  // The font of an identity, loaded on first use; null for a null identity. The base engine
  // keeps nothing per font: the font only carries its name to the text calls.
  virtual Ref<Font> LoadFont(const FontID& id) { return id.IsNull() ? Ref<Font>() : Ref<Font>(new Font(id)); }
  // A line of text with its top left corner at (x, y) as fractions of the area, `size` high
  // (a fraction of the area's height), in the named font. The text is drawn as given.
  virtual void DrawText(float x, float y, float size, const char* font, uint32_t argb, const char* text) {}
  // The width of that text as a fraction of the area's width (0 without a device).
  virtual float TextWidth(float size, const char* font, const char* text) const { return 0.0f; }

private:
  float uiScale_ = 1.0f;
};

// The program's engine; null until one is created (and on a dedicated server, whose callers
// then behave as with the no-device engine).
extern Engine* TheEngine;

// True when the engine keeps no geometry of its own: the no-device engine, or none at all.
inline bool EngineKeepsNoGeometry() {
  return TheEngine == nullptr || TheEngine->HasNoDevice();
}
// The engine's residency answer; true without an engine.
inline bool EngineLevelsResident() {
  return TheEngine == nullptr || TheEngine->IsLevelResident();
}
