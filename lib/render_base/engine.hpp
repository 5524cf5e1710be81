#pragma once

// Engine: the renderer interface. Least form: the queries and calls the world makes at
// construction and in its frame services; every operation has a neutral default. The render
// front grows it into the full drawing interface.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/containers/ref_count.hpp"
#include "core/math/color.hpp"
#include "core/math/matrix4p.hpp"
#include "core/math/vector3.hpp"
#include "render_base/font.hpp"

class FaceData;
class LightList;
class Object;
class Shape;
class TexMaterial;
class Texture;
class TLVertexTable;
struct MaterialLighting;
struct ShapeSection;

// One instance of an instanced level draw: its transform, constant colour, drawing distance
// (squared) and the object it draws.
struct ObjectInstanceInfo {
  Matrix4P transform;
  Color color{1.0f, 1.0f, 1.0f, 0.5f};
  float distance2 = 0.0f;
  Object* object = nullptr;
};

// Drawing recorded into a buffer for a later submission (the landscape's drawing step): the
// engine's command words, in order.
class DrawCommandBuffer {
public:
  void Add(uint32_t word) { words_.push_back(word); }
  void Clear() { words_.clear(); }
  int Size() const { return static_cast<int>(words_.size()); }
  const uint32_t* Data() const { return words_.data(); }

private:
  std::vector<uint32_t> words_;
};

// A corner of a polygon drawn flat on the screen: pixels, depth 0..1, texture coordinates.
struct PolyVertex2D {
  float x = 0.0f, y = 0.0f, z = 0.5f;
  float u = 0.0f, v = 0.0f;
};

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

  // ---- Model levels (model/drawing): vertex buffers, level meshes, bones, hit marks,
  // instances, shadows and the software path of transformed vertices. `context` is the
  // renderer's per-thread draw context (negative: the main thread's immediate context). An
  // engine without a device makes no buffers and accepts nothing, so levels are not drawn.
  // Whether the engine can make vertex buffers now.
  virtual bool CanCreateVertexBuffers() const { return false; }
  // True once the engine is past the point of making buffers (they must exist already).
  virtual bool VertexBuffersMustExist() const { return false; }
  // A vertex buffer of a kind (1, 3 or 5) for the level; null when none could be made.
  virtual Ref<RefCount> CreateVertexBuffer(Shape& level, int kind, int option) { return nullptr; }
  // The level's buffer is in use this frame.
  virtual void VertexBufferUsed(const Shape& level) {}
  // Whether levels can be drawn from their vertex buffers at all.
  virtual bool CanDrawLevels() const { return false; }
  // One object's level: begin, the mesh accepted (or not) with the section draw parameter,
  // the sections, the end.
  // The drawn object's material parameters for the following mesh or instances: three factors,
  // seven parameters and the constant colour.
  virtual void SetMaterialParameters(int context, const float* factors, const float* params, const Color& constant) {}
  // `transform` takes the level from model to camera space.
  virtual void BeginObject(int context, const Object* object, const Matrix4P& transform, const LightList* lights,
                           float distance2, uint32_t flags) {}
  virtual bool BeginMesh(int context, const Shape& level, const Object* object, uint32_t flags, int sectionParam) {
    return false;
  }
  // A section with its (possibly per-instance) texture, material and flags; `param` is the
  // section draw parameter.
  virtual void DrawSection(int context, const Shape& level, int section, const ShapeSection& data, int param) {}
  // A section drawn on its own (ShapeSection::Draw): with the lighting its material gives, its
  // flags and the instances it is drawn for (none: a single draw).
  virtual void DrawSectionLit(int context, const Shape& level, const ShapeSection& data, const MaterialLighting& lighting,
                              uint32_t flags, const ObjectInstanceInfo* instances, int instanceCount) {}
  virtual void EndMesh(int context) {}
  // The colour pair the next section's material is prepared with (objects coloured per
  // instance).
  virtual void SetSectionColors(int context, const Color& first, const Color& second) {}
  // Bone matrices of the following draws: `count` 3x4 matrices (mode 4), or none (count 0).
  virtual void SetBoneMatrices(int context, const Matrix4P* matrices, int count) {}
  // The most bones one skinned draw can take (0 without a device).
  virtual int MaxBonesPerSkinnedDraw() const { return 0; }
  // Back to drawing without bones after an object is done.
  virtual void ResetBoneMatrices(int context) {}
  // Hit marks of the next draw: the object's recent hits, how many to draw and their colour.
  virtual int MaxHitMarksPerObject() const { return 0; }
  virtual void SetHitMarks(int context, const float* hits, int hitCount, int limit, const Color& color) {}
  // The colour instances are drawn with; (1, 1, 1, 0.5) is the shared default.
  virtual void SetInstanceColor(int context, const Color& color) {}
  // Every instance of a level in one call; `mode` as the section draw parameter.
  virtual void DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                             int mode) {}
  // Whether the engine draws an extra point of an object (a laser dot, a light), and the point
  // drawn with the following level.
  virtual bool SupportsExtraDrawPoint() const { return false; }
  virtual void SetExtraDrawPoint(int context, const Vector3& point) {}
  // Shadow buffer: the depth range of the caster, its object, its sections (texture may be
  // null), and whether the first pass suffices.
  virtual void SetShadowDepthRange(int context, float minDepth, float maxDepth) {}
  virtual bool BeginShadowObject(int context, const Shape& level, uint32_t flags, int pass) { return false; }
  virtual void DrawShadowSection(int context, const Shape& level, int section, const Texture* texture,
                                 uint32_t flags, int pass) {}
  virtual bool ShadowFirstPassSuffices() const { return false; }
  virtual void EndShadowObject(int context) {}
  virtual void DrawShadowVolume(int context, const Shape& level) {}
  // The software path: the draw flags and section parameter of the following table, the
  // on-surface offset (first: for draw flag 0x40), the table with its camera-space vertices,
  // the texture and material of a section, a range of faces, the table's end.
  virtual void SetDrawFlags(int context, uint32_t flags) {}
  virtual void SetSectionParam(int context, int param) {}
  virtual float OnSurfaceOffset(bool first) const { return first ? 0.02f : 0.05f; }
  virtual bool BeginVertexTable(int context, const TLVertexTable& table) { return false; }
  virtual void SetTextureAndMaterial(int context, const Texture* texture, const TexMaterial* material,
                                     uint32_t flags) {}
  virtual void DrawFaces(int context, const FaceData& faces, int begin, int end) {}
  virtual void EndVertexTable(int context) {}
  // A camera-facing sprite (particles): its centre in pixels with its depth value, its half
  // width and height in pixels, colour, texture and draw flags; and the fixed colour of
  // sprites whose material kind asks for it.
  virtual void DrawSprite(int context, const Vector3& centre, float halfWidth, float halfHeight, const Color& color,
                          const Texture* texture, uint32_t flags) {}
  virtual Color FixedSpriteColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
  // The landscape's drawing step: recorded drawing is handed over between the begin call (with
  // the recording level and a count) and the end call, which also closes a step drawn directly.
  virtual void BeginRecordedDrawing(int level, int count) {}
  virtual void SubmitRecordedDrawing(const DrawCommandBuffer& buffer) {}
  virtual void EndRecordedDrawing() {}
  // A polygon flat on the screen (overlays of models), with the texture and material set last
  // and the colour the material is lit with.
  virtual void SetMaterial2D(const TexMaterial* material, const Color& color, uint32_t flags) {}
  virtual void DrawPolygon2D(const PolyVertex2D* vertices, int count, uint32_t flags) {}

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
