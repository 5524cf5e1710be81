#pragma once

// EngineRecording: the recording null device. It draws nothing, like the no-device engine, and
// writes one line per drawing call it receives, with its arguments, so that the order in which
// a frame's layers and models were drawn can be read back as a call log. Post-effect creation
// can be made to fail; the answers of the model-drawing queries are settings.
//
// Model calls name objects, levels and materials by the names given with Name() ("?" for
// others) and textures by their file names.
//
// Main thread only, except for the drawing of command buffers: between StartCommandBuffers
// (with a count above 0) and EndCommandBuffers, a thread that prepared a buffer for a job
// (PrepareCommandBuffer with a job number and worker of 0 or more) writes its lines into that
// buffer; SubmitCommandBuffer files them under the job's number, and EndCommandBuffers appends
// the filed buffers to the record in job-number order, as a device replays them. Without
// started buffers, or for job number -1, every line goes straight to the record. The record
// grows with every call; callers clear it.
//
// Main-thread tasks wait in the engine's ring (any thread queues) until RunMainThreadTasks or
// EndCommandBuffers runs them, as the device engine runs its ring at the end of the buffers.

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "d3d9/engine_dummy.hpp"
#include "d3d9/render_thread.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/light_list.hpp"
#include "render_base/texture.hpp"

class EngineRecording : public EngineDummy {
public:
  // The UI area starts as the whole 2-D surface (SetUIAreaRecord gives another).
  EngineRecording() {
    UIArea area = GetUIArea();
    area.uiTopLeftX = area.uiTopLeftY = 0.0f;
    area.uiBottomRightX = area.uiBottomRightY = 1.0f;
    SetUIAreaRecord(area);
  }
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
  // ---- Command buffers
  void StartCommandBuffers(int count, int flags) override {
    std::lock_guard<std::mutex> lock(buffersLock_);
    buffersStarted_ = count > 0;
    startedBuffers_.push_back(count);
  }
  void EndCommandBuffers() override {
    std::unique_lock<std::mutex> lock(buffersLock_);
    for (auto& [order, lines] : filed_) {
      for (std::string& line : lines) calls_.push_back(std::move(line));
    }
    filed_.clear();
    buffersStarted_ = false;
    lock.unlock();
    tasks_.RunAll(*this);
  }
  void QueueMainThreadTask(MainThreadTask* task) override { tasks_.Queue(task); }
  // The thread that stands for the render thread: runs the queued tasks; their count.
  int RunMainThreadTasks() { return tasks_.RunAll(*this); }
  int PendingMainThreadTasks() const { return tasks_.Pending(); }
  // The worker's context (the worker index) while buffers are started, else -1: the
  // immediate stream.
  int PrepareCommandBuffer(int job, int worker) override {
    PendingBuffer& pending = ThreadBuffer();
    {
      std::lock_guard<std::mutex> lock(buffersLock_);
      if (!buffersStarted_ || job < 0 || worker < 0) {
        pending.engine = nullptr;
        return -1;
      }
    }
    pending.engine = this;
    pending.lines.clear();
    return worker;
  }
  void SubmitCommandBuffer(int context, int order, const char* name) override {
    PendingBuffer& pending = ThreadBuffer();
    if (pending.engine != this) return;
    pending.engine = nullptr;
    std::lock_guard<std::mutex> lock(buffersLock_);
    std::vector<std::string>& filed = filed_[order];
    for (std::string& line : pending.lines) filed.push_back(std::move(line));
    pending.lines.clear();
  }
  // The worker counts of StartCommandBuffers, in order.
  std::vector<int> StartedBuffers() const {
    std::lock_guard<std::mutex> lock(buffersLock_);
    return startedBuffers_;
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
  void SetDepthOfFieldFocus(float distance) override { Add("dofFocus", distance); }
  void SetDepthRange(float nearRange, float farRange) override { Add("depthRange", nearRange, farRange); }
  // "seaParams level a b c d e f g"
  void SetSeaParams(float seaLevel, float a, float b, float c, float d, int e, float f, float g) override {
    Log("seaParams %g %g %g %g %g %d %g %g", seaLevel, a, b, c, d, e, f, g);
  }
  // "waterData context count=n first=h,u,v,w"
  void SetWaterVertexData(int context, const float* records, int count) override {
    if (count > 0) Log("waterData %d count=%d first=%g,%g,%g,%g", context, count, records[0], records[1], records[2], records[3]);
    else Log("waterData %d count=0", context);
  }
  void SetCheapMode(bool cheap) { cheap_ = cheap; }
  bool IsCheapMode() const override { return cheap_; }
  void FinishDraw3D(float frameTime) override { Push("finish3D"); }
  void SetAuxColor(const Color& c) override { Log("auxColor %g %g %g %g", c.r, c.g, c.b, c.a); }
  void SetVisionState(bool nightVision, bool thermal, float accommodation, bool customAperture) override {
    char text[96];
    std::snprintf(text, sizeof text, "vision %d %d %g %d", nightVision ? 1 : 0, thermal ? 1 : 0, accommodation,
                  customAperture ? 1 : 0);
    Push(text);
  }
  void SetGreyLevel(int grey) { grey_ = grey; }
  int BackgroundGreyLevel() const override { return grey_; }
  void SetClearColor(uint32_t argb) override {
    char text[32];
    std::snprintf(text, sizeof text, "clear %08x", argb);
    Push(text);
  }
  void Flush() override { Push("flush"); }
  void FlushCommandBuffer() override { Push("flushCB"); }
  void EndScene(bool internalView) override { Push(internalView ? "endScene 1" : "endScene 0"); }
  void DrawFinalPass() override { Push("finalPass"); }
  void DarkenScreen(float opacity) override { Add("darken", opacity); }
  void Reset2D() override { Push("reset2D"); }
  void FillScreen(uint32_t argb) override {
    char text[32];
    std::snprintf(text, sizeof text, "fill %08x", argb);
    Push(text);
  }
  void Finish2D() override { Push("finish2D"); }
  void DrawRect2D(float x, float y, float w, float h, uint32_t argb) override {
    char line[96];
    std::snprintf(line, sizeof line, "rect %g %g %g %g %08x", x, y, w, h, argb);
    Push(line);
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
    Push(record);
  }
  void BeginDrawGroup(const char* name) override { Push(std::string("group ") + name); }
  void EndDrawGroup() override { Push("end"); }
  bool IsDeviceLost() const override { return deviceLost_; }
  void PreloadStep() override { Push("preload"); }
  void SceneChanged() override {
    EngineDummy::SceneChanged();
    Push("sceneChanged");
  }
  void LeavePreload() override { Push("leavePreload"); }
  int CreatePostEffectByName(RStringCT name, int priority) override {
    Push(std::string("createEffect ") + name.CStr());
    return postEffectsFail_ ? -1 : EngineDummy::CreatePostEffectByName(name, priority);
  }
  void DestroyPostEffect(int handle) override { Add("destroyEffect", static_cast<float>(handle)); }
  void EnablePostEffect(int handle, bool enable) override {
    Add(enable ? "enableEffect" : "disableEffect", static_cast<float>(handle));
  }
  int AdjustPostEffect(int handle, const float* values, int count) override {
    Add("effectParams", static_cast<float>(handle), static_cast<float>(count));
    return 0;
  }

  // The screen it reports (800 x 600 unless set), the 2-D surface (the screen unless set), and
  // SetUIArea: a 2-D surface of that size wholly taken by the UI area (as at the start).
  void SetScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetSurface2D(int width, int height) {
    width2D_ = width;
    height2D_ = height;
  }
  void SetUIArea(int width, int height) {
    SetSurface2D(width, height);
    UIArea area = GetUIArea();
    area.uiTopLeftX = area.uiTopLeftY = 0.0f;
    area.uiBottomRightX = area.uiBottomRightY = 1.0f;
    SetUIAreaRecord(area);
  }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  int GetWidth2D() const override { return width2D_ > 0 ? width2D_ : width_; }
  int GetHeight2D() const override { return height2D_ > 0 ? height2D_ : height_; }
  void SetWindowedAnswer(bool windowed) { windowed_ = windowed; }
  bool IsWindowed() const override { return windowed_; }
  void SetMonitorRect(const MonitorRect& rect) { monitor_ = rect; }
  MonitorRect GetMonitorRect() const override { return monitor_; }
  void SetRefreshRateAnswer(int hz) { refreshRate_ = hz; }
  int GetRefreshRate() const override { return refreshRate_; }
  // The width of one character per unit of text size: texts are measured as if every
  // character were equally wide.
  void SetCharacterWidth(float width) { characterWidth_ = width; }
  float TextWidth(float size, const char* font, const char* text) const override {
    return text ? characterWidth_ * size * static_cast<float>(std::strlen(text)) : 0.0f;
  }
  using Engine::Draw2D;
  // "draw2D x y w h colour mode"
  void Draw2D(float x, float y, float w, float h, uint32_t argb, int mode) override {
    char line[96];
    std::snprintf(line, sizeof line, "draw2D %g %g %g %g %08x %d", x, y, w, h, argb, mode);
    Push(line);
  }
  // The text routines of the base (by family) stay visible beside the least-form calls below.
  using Engine::DrawText;
  using Engine::TextWidth;
  // "text3D context page rgba=r,g,b,a flags=f" and " (x,y,z uv=u,v)" per corner.
  void DrawTextQuad3D(int context, const TextQuad3D& q, Texture* page, const Color& c, int flags) override {
    std::string line = "text3D " + std::to_string(context) + " " + TextureName(page);
    char part[96];
    std::snprintf(part, sizeof part, " rgba=%g,%g,%g,%g flags=%x", c.r, c.g, c.b, c.a, static_cast<unsigned>(flags));
    line += part;
    for (int i = 0; i < 4; i++) {
      std::snprintf(part, sizeof part, " (%g,%g,%g uv=%g,%g)", q.corner[i].x, q.corner[i].y, q.corner[i].z, q.u[i],
                    q.v[i]);
      line += part;
    }
    Push(line);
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
    Push(record);
  }

  // ---- Model drawing
  // The name the log uses for an object, level, material or buffer.
  void Name(const void* item, const std::string& name) { names_[item] = name; }
  // Answers of the model queries.
  struct ModelAnswers {
    bool canCreateBuffers = true;
    bool buffersMustExist = false;
    bool canDrawLevels = true;
    bool acceptMesh = true;
    bool acceptShadow = true;
    bool firstShadowPassSuffices = false;
    bool acceptVertexTable = true;
    bool extraDrawPoint = false;
    int maxHitMarks = 4;
    int maxSkinnedBones = 0;
  };
  ModelAnswers& Answers() { return answers_; }
  // Only the model-drawing lines, in order.
  std::vector<std::string> ModelCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : calls_) {
      if (IsModelCall(c)) out.push_back(c);
    }
    return out;
  }

  bool CanCreateVertexBuffers() const override { return answers_.canCreateBuffers; }
  bool VertexBuffersMustExist() const override { return answers_.buffersMustExist; }
  Ref<RefCount> CreateVertexBuffer(Shape& level, int kind, int option) override {
    Log("vbCreate %s kind=%d option=%d", NameOf(&level).c_str(), kind, option);
    return Ref<RefCount>(new RefCount());
  }
  void VertexBufferUsed(const Shape& level) override { Log("vbUsed %s", NameOf(&level).c_str()); }
  bool CanDrawLevels() const override { return answers_.canDrawLevels; }
  // "materialParams context f=factors p=parameters c=constant colour"
  void SetMaterialParameters(int context, const float* f, const float* p, const Color& c) override {
    Log("materialParams %d f=%g,%g,%g p=%g,%g,%g,%g,%g,%g,%g c=%g,%g,%g,%g", context, f[0], f[1], f[2], p[0], p[1],
        p[2], p[3], p[4], p[5], p[6], c.r, c.g, c.b, c.a);
  }
  // The transform as its aside, up and direction columns and its position.
  void BeginObject(int context, const Object* object, const Matrix4P& t, const LightList* lights, float distance2,
                   uint32_t flags) override {
    const Matrix3& o = t.Orientation();
    Log("beginObject %d %s xf=%g,%g,%g|%g,%g,%g|%g,%g,%g|%g,%g,%g lights=%d d2=%g flags=%x", context,
        NameOf(object).c_str(), o.Get(0, 0), o.Get(1, 0), o.Get(2, 0), o.Get(0, 1), o.Get(1, 1), o.Get(2, 1),
        o.Get(0, 2), o.Get(1, 2), o.Get(2, 2), t.Position().x, t.Position().y, t.Position().z,
        lights ? lights->Size() : 0, distance2, flags);
  }
  void SetExtraDrawPoint(int context, const Vector3& p) override {
    Log("extraPoint %d (%g,%g,%g)", context, p.x, p.y, p.z);
  }
  bool BeginMesh(int context, const Shape& level, const Object* object, uint32_t flags, int sectionParam,
                 const AnimationContext* animation) override {
    Log("beginMesh %d %s %s flags=%x param=%d", context, NameOf(&level).c_str(), NameOf(object).c_str(), flags,
        sectionParam);
    return answers_.acceptMesh;
  }
  void DrawSection(int context, const Shape& level, int section, const ShapeSection& data, int param) override {
    Log("section %d %s #%d tex=%s mat=%s flags=%x param=%d", context, NameOf(&level).c_str(), section,
        TextureName(data.texture.GetRef()).c_str(), MaterialName(data.material.GetRef()).c_str(), data.special,
        param);
  }
  void EndMesh(int context) override { Log("endMesh %d", context); }
  void SetSectionColors(int context, const Color& first, const Color& second) override {
    Log("sectionColors %d %g,%g,%g,%g %g,%g,%g,%g", context, first.r, first.g, first.b, first.a, second.r, second.g,
        second.b, second.a);
  }
  void SetBoneMatrices(int context, const Matrix4P* matrices, int count) override {
    if (count > 0) Log("bones %d mode=4 count=%d", context, count);
    else Log("bones %d none", context);
  }
  void ResetBoneMatrices(int context) override { Log("bonesReset %d", context); }
  int MaxHitMarksPerObject() const override { return answers_.maxHitMarks; }
  int MaxBonesPerSkinnedDraw() const override { return answers_.maxSkinnedBones; }
  void SetHitMarks(int context, const float* hits, int hitCount, int limit, const Color& color) override {
    Log("hitMarks %d count=%d limit=%d color=%g,%g,%g,%g", context, hitCount, limit, color.r, color.g, color.b,
        color.a);
  }
  // "modulation context r,g,b,a factor=f flag=0|1"
  void SetDrawModulation(int context, const Color& color, float factor, bool flag) override {
    Log("modulation %d %g,%g,%g,%g factor=%g flag=%d", context, color.r, color.g, color.b, color.a, factor,
        flag ? 1 : 0);
  }
  void SetInstanceColor(int context, const Color& color) override {
    Log("instanceColor %d %g,%g,%g,%g", context, color.r, color.g, color.b, color.a);
  }
  void DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                     int mode) override {
    Log("instances %d %s count=%d mode=%d", context, NameOf(&level).c_str(), count, mode);
  }
  bool SupportsExtraDrawPoint() const override { return answers_.extraDrawPoint; }
  void SetShadowDepthRange(int context, float minDepth, float maxDepth) override {
    Log("shadowRange %d %g %g", context, minDepth, maxDepth);
  }
  bool BeginShadowObject(int context, const Shape& level, uint32_t flags, int pass) override {
    Log("beginShadow %d %s flags=%x pass=%d", context, NameOf(&level).c_str(), flags, pass);
    return answers_.acceptShadow;
  }
  void DrawShadowSection(int context, const Shape& level, int section, const Texture* texture, uint32_t flags,
                         int pass) override {
    Log("shadowSection %d %s #%d tex=%s flags=%x pass=%d", context, NameOf(&level).c_str(), section,
        TextureName(texture).c_str(), flags, pass);
  }
  bool ShadowFirstPassSuffices() const override { return answers_.firstShadowPassSuffices; }
  void EndShadowObject(int context) override { Log("endShadow %d", context); }
  void DrawShadowVolume(int context, const Shape& level) override {
    Log("shadowVolume %d %s", context, NameOf(&level).c_str());
  }
  void DrawShadowVolumesInstanced(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                                  uint32_t flags) override {
    Log("shadowVolumes %d %s count=%d", context, NameOf(&level).c_str(), count);
  }
  void SetDrawFlags(int context, uint32_t flags) override { Log("drawFlags %d %x", context, flags); }
  void SetSectionParam(int context, int param) override { Log("sectionParam %d %d", context, param); }
  bool BeginVertexTable(int context, const TLVertexTable& table) override {
    Log("beginTable %d vertices=%d", context, table.NVertices());
    return answers_.acceptVertexTable;
  }
  void SetTextureAndMaterial(int context, const Texture* texture, const TexMaterial* material,
                             uint32_t flags) override {
    Log("texture %d %s mat=%s flags=%x", context, TextureName(texture).c_str(), MaterialName(material).c_str(), flags);
  }
  void DrawFaces(int context, const FaceData& faces, int begin, int end) override {
    int n = 0;
    for (int o = begin; o < end; o = faces.Next(o)) n++;
    Log("faces %d [%d,%d) count=%d", context, begin, end, n);
  }
  void EndVertexTable(int context) override { Log("endTable %d", context); }
  // " frame=u,v,step angle=a" follows only for a part of the texture or a turned sprite.
  void DrawSprite(int context, const Vector3& centre, float halfWidth, float halfHeight, const Color& color,
                  const Texture* texture, const TexMaterial* material, uint32_t flags,
                  const SpriteFrame& frame) override {
    char part[96] = "";
    if (!frame.IsWhole())
      std::snprintf(part, sizeof part, " frame=%g,%g,%g angle=%g", frame.u, frame.v, frame.step, frame.angle);
    Log("sprite %d (%g,%g,%g) half=%g,%g color=%g,%g,%g,%g tex=%s mat=%s flags=%x%s", context, centre.x, centre.y,
        centre.z, halfWidth, halfHeight, color.r, color.g, color.b, color.a, TextureName(texture).c_str(),
        MaterialName(material).c_str(), flags, part);
  }
  void SetMaterial2D(const TexMaterial* material, const Color& color, uint32_t flags) override {
    Log("material2D %s color=%g,%g,%g,%g flags=%x", MaterialName(material).c_str(), color.r, color.g, color.b,
        color.a, flags);
  }
  void DrawPolygon2D(const PolyVertex2D* vertices, int count, uint32_t flags) override {
    std::string line = "poly2D flags=" + Hex(flags);
    for (int i = 0; i < count; i++) {
      char corner[96];  // " (x,y,z uv=u,v)" of five %g takes up to 76 bytes
      std::snprintf(corner, sizeof corner, " (%g,%g,%g uv=%g,%g)", vertices[i].x, vertices[i].y, vertices[i].z,
                    vertices[i].u, vertices[i].v);
      line += corner;
    }
    Push(line);
  }

  // ---- The 2-D primitives
  // "pars2D rect=x,y,w,h clip=x,y,w,h flags=f tex=name/level c=tl,tr,bl,br uv=tl|tr|bl|br"
  void Draw2DParsExt(const Draw2DParamsExt& p, const Rect2D& r, const Rect2D& c) override {
    Log("pars2D rect=%g,%g,%g,%g clip=%g,%g,%g,%g flags=%x tex=%s/%d c=%08x,%08x,%08x,%08x uv=%g,%g|%g,%g|%g,%g|%g,%g",
        r.x, r.y, r.w, r.h, c.x, c.y, c.w, c.h, static_cast<unsigned>(p.flags), TextureName(p.texture).c_str(),
        p.mipLevel, p.colorTL.Value(), p.colorTR.Value(), p.colorBL.Value(), p.colorBR.Value(), p.uTL, p.vTL, p.uTR,
        p.vTR, p.uBL, p.vBL, p.uBR, p.vBR);
  }
  // "drawPoly tex=name/level flags=f clip=x,y,w,h mat=name" and " (x,y,z,rhw uv=u,v c=colour)" per vertex.
  void DrawPoly(const MipInfo& mip, const ScreenVertex* vertices, int count, const Rect2D& c, int flags,
                const TexMaterial* material, const PolyViewport* viewport, const PolyDrawData* data) override {
    char head[128];
    std::snprintf(head, sizeof head, "/%d flags=%x clip=%g,%g,%g,%g mat=", mip.level, static_cast<unsigned>(flags), c.x,
                  c.y, c.w, c.h);
    std::string line = "drawPoly tex=" + TextureName(mip.texture) + head + MaterialName(material);
    for (int i = 0; i < count; i++) {
      char corner[96];
      std::snprintf(corner, sizeof corner, " (%g,%g,%g,%g uv=%g,%g c=%08x)", vertices[i].x, vertices[i].y,
                    vertices[i].z, vertices[i].rhw, vertices[i].u, vertices[i].v, vertices[i].color.Value());
      line += corner;
    }
    Push(line);
  }
  void PrepareLineDraw2D() override { Push("prepareLines"); }
  // "line2D x1,y1 x2,y2 from to clip=x,y,w,h"
  void DrawLine2D(const Line2D& l, PackedColor from, PackedColor to, const Rect2D& c) override {
    Log("line2D %g,%g %g,%g %08x %08x clip=%g,%g,%g,%g", l.x1, l.y1, l.x2, l.y2, from.Value(), to.Value(), c.x, c.y,
        c.w, c.h);
  }
  void ApplySceneColors() override { Push("applySceneColors"); }

  // ---- The terrain's per-context state and the frame's pass steps
  void SetShadowReceiving(int context, bool on) override { Log("receiveShadows %d %d", context, on ? 1 : 0); }
  void SetFadeDistances(int context, float start, float end) override { Log("fade %d %g %g", context, start, end); }
  // The grid's size only: its values come from the shadow map, which refines in the background.
  void SetLandShadowGrid(int context, const float* values, int columns, int rows, float spacing) override {
    Log("landShadow %d %dx%d %g", context, columns, rows, spacing);
  }
  void RefreshVertexBuffer(Shape& level) override { Log("vbRefresh %s", NameOf(&level).c_str()); }
  void FlushPrimitives() override { Push("flushPrimitives"); }
  void BeginScene(bool flag) override { Push(flag ? "beginScene 1" : "beginScene 0"); }
  void SetPassConstant(float value) override { Add("passConstant", value); }
  void GetFreeRenderTarget() override { Push("freeRenderTarget"); }
  void UpdateSkyInterpolation() override { Push("skyInterpolation"); }
  bool CopyCommandBuffer(const void* range, bool flag) override {
    Push("copyBuffer");
    return false;
  }

  void BeginRecordedDrawing(int level, int count) override { Log("beginRecorded level=%d count=%d", level, count); }
  void SubmitRecordedDrawing(const DrawCommandBuffer& buffer) override { Log("submitRecorded words=%d", buffer.Size()); }
  void EndRecordedDrawing() override { Push("endRecorded"); }

private:
  // The lines of the buffer the calling thread records into (engine null: none).
  struct PendingBuffer {
    const EngineRecording* engine = nullptr;
    std::vector<std::string> lines;
  };
  static PendingBuffer& ThreadBuffer() {
    static thread_local PendingBuffer buffer;
    return buffer;
  }
  void Push(std::string line) {
    PendingBuffer& pending = ThreadBuffer();
    if (pending.engine == this) {
      pending.lines.push_back(std::move(line));
      return;
    }
    calls_.push_back(std::move(line));
  }
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  static bool IsModelCall(const std::string& c) {
    static const char* const kPrefixes[] = {"vb", "materialParams", "extraPoint", "beginObject", "beginMesh", "section", "endMesh", "bones",
                                            "hitMarks", "instance", "waterData", "shadow", "beginShadow", "endShadow",
                                            "drawFlags", "sectionParam", "modulation", "beginTable", "texture", "faces",
                                            "endTable", "material2D", "poly2D", "sprite"};
    for (const char* p : kPrefixes) {
      if (c.rfind(p, 0) == 0) return true;
    }
    return false;
  }
  std::string NameOf(const void* item) const {
    if (!item) return "-";
    auto it = names_.find(item);
    return it == names_.end() ? "?" : it->second;
  }
  std::string TextureName(const Texture* texture) const { return texture ? texture->GetName().CStr() : "-"; }
  std::string MaterialName(const TexMaterial* material) const {
    if (!material) return "-";
    auto it = names_.find(material);
    return it != names_.end() ? it->second : std::string(material->GetName().CStr());
  }
  // The whole line, however long (a cut line would hide what a golden log should show).
  template <class... A>
  void Log(const char* format, A... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n < static_cast<int>(sizeof line)) {
      Push(line);
      return;
    }
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, args...);
    longer.resize(static_cast<size_t>(n));
    Push(longer);
  }
  void Add(const char* what, float a, float b = 0.0f) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %g %g", what, a, b);
    Push(text);
  }
  std::vector<std::string> calls_;
  std::vector<std::string> loadedFonts_;
  mutable float wait_ = 0.0f;
  bool postEffectsFail_ = false;
  bool cheap_ = false;
  bool deviceLost_ = false;
  int grey_ = 0;
  int width_ = 800;
  int height_ = 600;
  int width2D_ = 0;
  int height2D_ = 0;
  bool windowed_ = true;
  MonitorRect monitor_;
  int refreshRate_ = 0;
  float characterWidth_ = 0.5f;
  ModelAnswers answers_;
  std::map<const void*, std::string> names_;
  mutable std::mutex buffersLock_;
  bool buffersStarted_ = false;
  std::map<int, std::vector<std::string>> filed_;
  std::vector<int> startedBuffers_;
  MainThreadTaskRing tasks_;
};
