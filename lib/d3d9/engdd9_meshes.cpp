// Drawing one object level section by section, and many instances of one level in batches:
// the object frame and camera terms, shadow receiving and the object's lights, then per
// section its state, vertex declaration, vertex shader with its constants and the draw of its
// index ranges.

#include <algorithm>
#include <cmath>
#include <vector>

#include "d3d9/engdd9.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "entity/damage/damage_record.hpp"
#include "model/materials/material_enums.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"

using namespace platform::gpu;

Matrix4P MeshCameraFrame() {
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  return camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
}

namespace {

// Sections drawn by nobody (hidden) in the instanced path.
constexpr uint32_t kMeshHiddenSectionFlags = 0x10400000u;

// Three rows of a 3x4 matrix, four floats each.
void MeshMatrixRows(const Matrix4P& m, float out[12]) {
  for (int r = 0; r < 3; ++r) {
    out[r * 4 + 0] = m.Orientation().Get(r, 0);
    out[r * 4 + 1] = m.Orientation().Get(r, 1);
    out[r * 4 + 2] = m.Orientation().Get(r, 2);
    out[r * 4 + 3] = m.Position()[r];
  }
}

}  // namespace

VertexBufferD3D9* EngineDD9::LevelBuffer(const Shape& level) {
  return dynamic_cast<VertexBufferD3D9*>(level.GetVertexBuffer());
}

void EngineDD9::BeginObject(int context, const Object* object, const Matrix4P& transform, const LightList* lights,
                            float distance2, uint32_t flags) {
  if (deviceState_ < 0) return;
  // The transform is already object-to-view: the world matrix puts the camera frame before it.
  BeginObjectFrame(context, transform, MeshCameraFrame() * transform, lights, distance2);
}

void EngineDD9::SetDrawMode(int context, int mode) {
  FlushFans();
  fanSourceSet_ = false;
  DrawContext& c = Context(context);
  c.open = mode;
  c.modeSet = true;
  if (mode == 1) {
    // The vertex declaration is set with every drawn section; a context that had one before its
    // two-dimensional drawing gets it back.
    if (c.declaration3D) SetVertexDeclarationCached(context, c.declaration3D);
    c.declaration3D = nullptr;
    SetRenderStateCached(context, D3DRS_CLIPPING, 1);
  } else if (mode == 0) {
    // Two-dimensional drawing: pixel positions through the untransformed shader, no clipping,
    // the lighting pixel constants zeroed.
    if (vertexShaderTables_) {
      VertexDeclaration* flat = vertexShaderTables_->Declarations().Get2D();
      if (c.declaration && c.declaration != flat) c.declaration3D = c.declaration;
      SetVertexDeclarationCached(context, flat);
      SetVertexShaderCached(context, vertexShaderTables_->NonTL());
    }
    SetRenderStateCached(context, D3DRS_CLIPPING, 0);
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int r : {1, 2, 3, 9}) SetPixelShaderConstantsF(context, r, kZero, 1);
    for (int r : {0, 7}) SetPixelShaderConstantsF(context, r, kBlack, 1);
  }
}

void EngineDD9::SetDepthBias(int context, int bias) {
  DrawContext& c = Context(context);
  if (c.depthBias == bias) return;
  c.depthBias = bias;
  SetProjection(context);
}

void EngineDD9::SetProjection(int context) {
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  DrawContext& c = Context(context);
  if (!camera || RenderMode() == 1 || c.open == 0) return;
  const Matrix4P& p = camera->Projection();
  const float sx = p.Orientation().Get(0, 0);
  const float sy = p.Orientation().Get(1, 1);
  float zs = p.Orientation().Get(2, 2);
  float zo = p.Position()[2];
  // The bias pulls the depth range towards the eye (decals and the like over their surface).
  const float x = camera->Near() * 1.25f * static_cast<float>(c.depthBias);
  if (std::fabs(x) > 0.1f) {
    const float k = 1.0f - x * 1e-7f;
    zs = k * zs - x * 1e-6f;
    zo = k * zo;
  }
  const float rows[16] = {sx, 0.0f, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 0.0f, zs, 1.0f, 0.0f, 0.0f, zo, 0.0f};
  SetVertexShaderConstantsF(context, 3, rows, 4);
  c.fogDistance = scene->GetFogDistance();
  c.fogStart = scene->GetFogStart();
  c.fogEnd = scene->GetFogEnd();
}

void EngineDD9::BeginObjectFrame(int context, const Matrix4P& toView, const Matrix4P& world,
                                 const LightList* lights, float distance2) {
  if (deviceState_ < 0) return;
  DrawContext& c = Context(context);
  if (c.open != 1) SetDrawMode(context, 1);
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  const Matrix4P cameraFrame = camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
  c.cameraPosition = cameraFrame.Position();
  c.cameraOrientation = cameraFrame.Orientation();
  SetProjection(context);

  // In the shadow-buffer pass the view is the light's: camera space to light space first, and
  // the pass's orthographic projection on every context.
  float rows[12];
  if (RenderMode() == 1) {
    MeshMatrixRows(cameraToLight_ * toView, rows);
    const float r = shadowRadius_ > 0.0f ? shadowRadius_ : 1.0f;
    const float range = shadowDepthRange_ > 0.0f ? shadowDepthRange_ : 1.0f;
    const float ortho[16] = {1.0f / r, 0, 0, 0, 0, 1.0f / r, 0, 0, 0, 0, 1.0f / range, 0, 0, 0, 0, 1};
    SetVertexShaderConstantsF(context, 3, ortho, 4);
  } else {
    MeshMatrixRows(toView, rows);
  }
  SetVertexShaderConstantsF(context, 0, rows, 3);
  c.world = world;
  c.worldInverse.SetInvertGeneral(world);
  c.objectPosition = world.Position();

  const Vector3 eye = c.worldInverse * cameraFrame.Position();
  const float c7[4] = {eye.x, eye.y, eye.z, 1.0f};
  SetVertexShaderConstantsF(context, 7, c7, 1);
  Vector3 view = c.worldInverse.Rotate(cameraFrame.Direction());
  if (view.SquareSize() > 0.0f) view = view.Normalized();
  const float c39[4] = {view.x, view.y, view.z, 1.0f};
  SetVertexShaderConstantsF(context, 39, c39, 1);

  if (RenderMode() == 1) {
    c.shadowReceiveMode = 3;
  } else {
    const float tx = camera ? camera->Left() : 1.0f;
    const float ty = camera ? camera->Top() : 1.0f;
    const bool receives = distance2 >= 0.0f && c.screenSpaceShadows &&
                          distance2 / (1.0f + tx * tx + ty * ty) < shadowDistance_ * shadowDistance_;
    c.shadowReceiveMode = IsThermalActive() ? 5 : receives ? 1 : 0;
    const float c10[4] = {baseLightLevel_, baseLightLevel_, baseLightLevel_, shadowDistance_ * 0.5f};
    SetPixelShaderConstantsF(context, 10, c10, 1);
  }
  SetObjectLights(context, lights, 0, nullptr);
}

bool EngineDD9::BeginMesh(int context, const Shape& level, const Object* object, uint32_t flags, int sectionParam,
                          const AnimationContext* animation) {
  if (deviceState_ < 0) return false;
  VertexBufferD3D9* buffer = LevelBuffer(level);
  if (!buffer) return false;
  buffer->BindForDrawing(context, animation, level);
  return true;
}

void EngineDD9::DrawSection(int context, const Shape& level, int section, const ShapeSection& data, int param) {
  if (deviceState_ < 0) return;
  if (data.material.GetRef() == HitMarkMaterial()) {
    DrawHitMarks(context, level, section, data, param);
    return;
  }
  PrepareSection(context, data, data.material.GetRef());
  DrawPreparedSection(context, level, section, data, param, 0);
}

void EngineDD9::SetHitMarks(int context, const float* hits, int hitCount, int limit, const Color& color) {
  DrawContext& c = Context(context);
  const int n = std::min({hitCount, limit, kMaxHitMarks});
  c.hitMarks = hits && n > 0 ? n : 0;
  if (c.hitMarks == 0) return;
  float marks[kMaxHitMarks + 1][4];
  const float* newest = hits + static_cast<ptrdiff_t>(hitCount - n) * DamageRecord::kHitMarkFloats;
  for (int i = 0; i < n; ++i) {
    const float* h = newest + static_cast<ptrdiff_t>(i) * DamageRecord::kHitMarkFloats;
    marks[i][0] = h[0];
    marks[i][1] = h[1];
    marks[i][2] = h[2];
    marks[i][3] = h[3];
  }
  const float colour[4] = {color.r, color.g, color.b, color.a};
  SetPixelShaderConstantsF(context, kHitMarkRegister, &marks[0][0], n);
  SetPixelShaderConstantsF(context, kHitMarkRegister + kMaxHitMarks, colour, 1);
}

void EngineDD9::DrawHitMarks(int context, const Shape& level, int section, const ShapeSection& data, int param) {
  DrawContext& c = Context(context);
  // Only the colour of the scene shows marks: not the shadow buffer nor the depth passes.
  if (c.hitMarks <= 0 || renderMode_ != 0) return;
  // The plain pool shader places any level; the crater index chooses the pixel shader.
  SectionColors colors = SectionColorsOf(nullptr);
  const uint32_t flags =
      (data.special & ~(section_flags::kAlphaTest | section_flags::kAddBlend | section_flags::kNoColorWrite)) |
      section_flags::kAlphaBlend | section_flags::kNoDepthWrite;
  PrepareSection(context, data.texture.GetRef(), MaterialRef(), flags, colors, 0, nullptr);
  ShapeSection marks = data;
  marks.material = nullptr;
  // A recording of several pass variants keeps the marks in the single pass only.
  bool participation[3];
  std::copy(std::begin(c.passParticipation), std::end(c.passParticipation), participation);
  c.passParticipation[0] = c.passParticipation[1] = false;
  c.craterIndex = c.hitMarks;
  DrawPreparedSection(context, level, section, marks, param, 0);
  c.craterIndex = 0;
  std::copy(std::begin(participation), std::end(participation), c.passParticipation);
}

void EngineDD9::SetupVertexShader(int context, bool instanced) {
  DrawContext& c = Context(context);
  VertexShaderDrawInputs in;
  in.mainLight = c.mainLight;
  in.fogMode = c.fogMode;
  in.vertexShaderId = c.vertexShaderId;
  in.texGenSkipUV = c.texGenSkipUV != 0;
  in.skinned = c.skinned != 0;
  in.instanced = instanced;
  in.receivesShadows = c.shadowReceiveMode == 1 || c.shadowReceiveMode == 2;
  in.renderMode = RenderMode();
  in.stencilBackFaces = c.stencilBackFaces;
  in.craterIndex = c.craterIndex;
  in.localLights = c.vertexLocalLights;
  const VertexShaderSelection chosen = SelectVertexShader(in);
  if (!chosen.valid) return;
  const int32_t fog[2] = {chosen.fogBools[0], chosen.fogBools[1]};
  const int32_t shadow[3] = {chosen.shadowBools[0], chosen.shadowBools[1], chosen.shadowBools[2]};
  SetVertexShaderConstantsB(context, 0, fog, 2);
  SetVertexShaderConstantsB(context, 4, shadow, 3);
  if (chosen.single) {
    SetVertexShaderCached(context, chosen.shaders[2]);
    return;
  }
  // The depth passes take the depth variant, the single pass the chosen shader.
  if (BeginPassVariant(context, pass_variants::kMaskPrePassed, CurrentPassVariant())) {
    SetVertexShaderCached(context, chosen.shaders[0]);
    EndPassVariant(context);
  }
  if (BeginPassVariant(context, pass_variants::kMaskSingle, CurrentPassVariant())) {
    SetVertexShaderCached(context, chosen.shaders[2]);
    EndPassVariant(context);
  }
}

void EngineDD9::SetupPixelShader(int context, TexMaterial* material, int craterIndex) {
  DrawContext& c = Context(context);
  PixelShaderDrawInputs in;
  in.pixelShaderId = c.pixelShaderId;
  in.craterIndex = craterIndex;
  in.shadowReceiveMode = c.shadowReceiveMode;
  in.renderMode = RenderMode();
  in.contextOpen = c.open != 0;
  // No depth texture and no shadow depth surface exist yet.
  in.depthTextureExists = false;
  in.hasShadowDepthSurface = false;
  in.alphaToCoverageActive = AlphaToCoverageActive();
  in.thermalView = IsThermalActive();
  in.alphaToCoverageMask = settings_.alphaToCoverage;
  in.stage15IsShadowMask = c.stage15IsShadowMask != 0;
  in.localLightsPerPixel = c.pixelLocalLights;
  const PixelShaderSelection chosen = SelectPixelShader(in);
  if (chosen.id >= kPixelShaderIds) {
    SetPixelShaderCached(context, nullptr);
    return;
  }
  if (chosen.bindDepthTexture) SetSamplerFilter(context, 1, 0, 0);
  if (chosen.single) {
    SetPixelShaderCached(context, chosen.shaders[0]);
  } else {
    for (int i = 0; i < chosen.blocks; ++i) {
      if (!BeginPassVariant(context, chosen.masks[i], CurrentPassVariant())) continue;
      SetPixelShaderCached(context, chosen.shaders[i]);
      EndPassVariant(context);
    }
  }
  SetupSpecialPixelConstants(context, chosen.id, material);
}

void EngineDD9::DrawPreparedSection(int context, const Shape& level, int section, const ShapeSection& data,
                                    int depthBias, int instances) {
  if (deviceState_ < 0) return;
  VertexBufferD3D9* buffer = LevelBuffer(level);
  if (!buffer) return;
  SetDepthBias(context, depthBias);
  DrawContext& c = Context(context);
  // A vertex shader that reads more than the level's vertex format holds draws with the plain
  // shaders (the next section's preparation chooses its pixel shader again).
  const int needs = TexMaterial::VertexShaderDataNeeds(c.vertexShaderId);
  if ((Shape::VertexDataClassWord(buffer->Kind()) & needs) != needs) {
    c.vertexShaderId = 0;
    c.pixelShaderId = 0;
    c.texGenDirty = 1;
  }
  const DeclVariant variant = c.skinned ? DVSkinned : instances > 0 ? DVInstanced : DVPlain;
  c.vertexDeclaration = variant;
  if (vertexShaderTables_) {
    VertexDeclaration* declaration = GetVertexShaderTables().Declarations().Get(buffer->Kind(), variant);
    if (declaration) SetVertexDeclarationCached(context, declaration);
  }
  SetupVertexShaderConstants(context, data.minBone, data.bonesCount);
  // Before the shaders: the pixel shader's own constants (water, glass, ...) may replace some
  // of the lighting ones.
  SetLightingPixelConstants(context);
  SetupVertexShader(context, instances > 0);
  SetupPixelShader(context, data.material.GetRef(), c.craterIndex);

  if (buffer->IsDynamic()) {
    // Vertices on the processor: the triangle list of every section, built when the buffer
    // was bound, is drawn once and let go, so that later sections of the object draw nothing.
    if (context < 0 && device_ && dynamicTriangles_.Size() >= 3) {
      DrawUPCmd(context, D3DPT_TRIANGLELIST, static_cast<uint32_t>(dynamicTriangles_.Size() / 3),
                dynamicTriangles_.Data(), sizeof(SVertex9));
      ++drawCalls_;
    }
    dynamicTriangles_.Clear();
    return;
  }
  const AutoArray<SectionRange>& ranges = buffer->Ranges();
  if (section < 0 || section >= ranges.Size()) return;
  const int copies = std::max(1, buffer->Instances());
  const VertexStaticData9* vertices = buffer->Vertices();
  const int perInstance = vertices ? vertices->Count() / copies : 0;
  DrawSectionRun(context, ranges.Data(), section, section + 1, instances, perInstance);
}

void EngineDD9::DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                              int mode) {
  if (deviceState_ < 0 || !instances || count <= 0) return;
  VertexBufferD3D9* buffer = LevelBuffer(level);
  if (!buffer) return;
  const AutoArray<ShapeSection>& sections = level.Sections();
  const Matrix4P cameraFrame = MeshCameraFrame();
  Matrix4P cameraInverse;
  cameraInverse.SetInvertGeneral(cameraFrame);

  // The render front gives no lights with instances: the batch takes the buffer's capacity.
  const int batch = InstanceBatchSize(buffer->Instances(), buffer->Kind(), false);
  if (batch < 2) {
    // One at a time: each instance's colour and light go to the object colour of the context.
    for (int i = 0; i < count; ++i) {
      const ObjectInstanceInfo& one = instances[i];
      SetDrawModulation(context, one.color, one.light, true);
      BeginObjectFrame(context, cameraInverse * one.transform, one.transform, nullptr, one.distance2);
      if (!BeginMesh(context, level, one.object, 0, mode, nullptr)) continue;
      for (int s = 0; s < sections.Size(); ++s) {
        const ShapeSection& data = sections[s];
        if (data.special & kMeshHiddenSectionFlags) continue;
        DrawSection(context, level, s, data, std::max(mode, static_cast<int>((data.special >> 26) & 3) * 5));
      }
      EndMesh(context);
    }
    SetDrawModulation(context, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, true);
    return;
  }

  // Instance matrices are relative to the camera: the object frame is the identity there.
  if (!InstanceDataReady(*buffer)) return;
  float nearest = instances[0].distance2;
  for (int i = 1; i < count; ++i) nearest = std::min(nearest, instances[i].distance2);
  const Matrix4P world(M3Identity, cameraFrame.Position());
  BeginObjectFrame(context, cameraInverse * world, world, nullptr, nearest);
  buffer->BindForDrawing(context, nullptr, level);

  std::vector<InstanceRecord> records(static_cast<size_t>(std::min(batch, count)));
  for (int first = 0; first < count; first += batch) {
    const int n = std::min(batch, count - first);
    for (int i = 0; i < n; ++i) {
      const ObjectInstanceInfo& one = instances[first + i];
      records[static_cast<size_t>(i)].transform = one.transform;
      records[static_cast<size_t>(i)].color = one.color;
      records[static_cast<size_t>(i)].lightFactor = one.light;
      records[static_cast<size_t>(i)].object = one.object;
    }
    SetInstanceTransforms(context, records.data(), n, cameraFrame.Position());
    for (int s = 0; s < sections.Size(); ++s) {
      const ShapeSection& data = sections[s];
      if (data.special & kMeshHiddenSectionFlags) continue;
      PrepareSection(context, data, data.material.GetRef());
      DrawPreparedSection(context, level, s, data, std::max(mode, static_cast<int>((data.special >> 26) & 3) * 5), n);
    }
  }
  EndMesh(context);
}
