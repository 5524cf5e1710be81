// Constants of the special shaders: the vertex-shader dispatch of the per-draw constants and
// the setups of the shaders outside the pools (shadow volumes, sprites, points, water, shore,
// terrain, grass, calm water), and the pixel constants a few pixel shaders add after they are
// set. The formulas live in special_constants.hpp; every upload goes through the context's
// cached setters.
//
// Calm water shares nothing between contexts: its block and wave tables are built from the
// drawing context and the clock by each setup that needs them.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/time_values.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/light_constants.hpp"
#include "d3d9/special_constants.hpp"
#include "model/materials/tex_material.hpp"
#include "render/engine_properties.hpp"
#include "render/scene.hpp"
#include "terrain/landscape.hpp"
#include "render_base/camera.hpp"

namespace {

namespace gpu = platform::gpu;

// The light scale of the water pixel constants.
constexpr float kSpecialLightScale = 0.5f;

// Converts the clock to the seconds the wave and water formulas take, so 2500 ms becomes 2.5.
float SpecialSeconds() { return static_cast<float>(now.Ms()) * 0.001f; }

Vector4 SpecialColor(const Color& c) { return Vector4(c.r, c.g, c.b, c.a); }

// The scene's environment queries: its EngineProperties while a scene exists, else the
// engine's scene properties for the waves and the landscape pair, neutral values for the rest.
const EngineProperties* SpecialSceneProperties() { return TheScene ? TheScene->GetEngineProperties() : nullptr; }

// Fills three wave values from the first source that exists, in the order scene, engine, zeros.
// The zeros matter because callers pass uninitialised arrays and upload or copy whatever comes
// back.
void SpecialWaves(const Engine& engine, float out[3]) {
  if (const EngineProperties* p = SpecialSceneProperties()) return p->GetWaveParams(out);
  if (const EngineSceneProperties* p = engine.GetSceneProperties()) return p->GetWaveParams(out);
  std::fill(out, out + 3, 0.0f);
}

// Builds the four floats of one register. The first two come from the sea parameters and the last
// two are the inverse landscape size, written after the query so that they replace whatever it
// left there.
void SpecialLandscapePair(const Engine& engine, float out[4]) {
  if (const EngineProperties* p = SpecialSceneProperties()) p->GetSeaParams(out);
  else if (const EngineSceneProperties* p = engine.GetSceneProperties()) p->GetSeaParams(out);
  else std::fill(out, out + 4, 0.0f);
  // The terrain programs map the world onto the colour map and the layer mask with the
  // landscape's size (1 / metres a side).
  out[2] = out[3] = 0.0f;
  const Landscape* landscape = TheScene ? TheScene->GetLandscape() : nullptr;
  // Range times grid step gives the side length: 256 steps of 50 make 12800, so both scales become
  // 1/12800. Without a landscape the size is 0.
  const float size = landscape ? static_cast<float>(landscape->GetTerrainRange()) * landscape->GetTerrainGrid() : 0.0f;
  // The test avoids a division by zero. With no landscape, or one of zero size, both scales stay 0
  // and every position maps to the same texel.
  if (size > 0.0f) out[2] = out[3] = 1.0f / size;
}

// The scene camera's position (the context's copy without a scene).
Vector3 SpecialCameraPosition(const DrawContext& c) {
  if (TheScene && TheScene->GetCamera()) return TheScene->GetCamera()->Position();
  return c.cameraPosition;
}

// Sprites and points upload the fade register only in these two modes. The water, shore and
// terrain setups send it whatever the mode.
bool SpecialFogged(const DrawContext& c) { return c.fogMode == FMFog || c.fogMode == FMFogAlpha; }

// The pixel shader ids the setups are chosen by.
static_assert(PSWater == 8 && PSWaterSimple == 9 && PSGlass == 56 && PSShore == 63 && PSShoreFoam == 66);
// The checks tie the ids to fixed numbers at compile time, so inserting or reordering an enum
// entry that shifts one of them stops the build.
static_assert(PSSuper == 102 && PSTerrainX == 104 && PSTerrainGrassX == 106 && PSTreePRT == 108 && PSSkin == 110);
static_assert(PSCalmWater == 111 && PSTreeAToC == 112 && PSTreeAdv == 114 && PSTreeAdvSimpleAToC == 119);

}  // namespace

// Only stores the values; nothing reaches the device until SetWaterConstants passes the array to
// WaterWaveConstants, so a change shows at the next water setup. Slot 6 is held at zero so that p7
// keeps its place in slot 7.
void EngineDD9::SetWaterParameters(float p0, float p1, float p2, float p3, float p4, int p5, float p6, float p7) {
  // p6 is not kept: no constant reads it.
  waterParameters_[0] = p0;
  waterParameters_[1] = p1;
  waterParameters_[2] = p2;
  waterParameters_[3] = p3;
  waterParameters_[4] = p4;
  waterParameters_[5] = static_cast<float>(p5);
  waterParameters_[6] = 0.0f;
  waterParameters_[7] = p7;
}

// Chooses the setup by the vertex shader id already recorded in the context, so that id has to be
// current before the call. The bone range matters only to shadow volumes and the default path; the
// other setups ignore it.
void EngineDD9::SetupVertexShaderConstants(int context, int firstBone, int boneCount) {
  switch (Context(context).vertexShaderId) {
    case VSShadowVolume: SetShadowVolumeConstants(context, firstBone, boneCount); break;
    case VSTerrain: SetTerrainConstants(context); break;
    case VSTerrainGrass: SetTerrainGrassConstants(context); break;
    case VSWater:
    case VSWaterSimple: SetWaterConstants(context); break;
    case VSSprite: SetSpriteConstants(context); break;
    case VSPoint: SetPointConstants(context); break;
    case VSShore: SetShoreConstants(context); break;
    case VSCalmWater: SetCalmWaterConstants(context); break;
    // These ids report an error and upload nothing, so the registers keep the values of earlier
    // draws.
    case VSDummy1:
    case VSDummy2:
    case VSDummy3: ReportMessage("%s", "Error: unknown vertex shader ID"); break;
    // Any id not listed above belongs to the general per-draw path, so a new special shader needs
    // its own case here.
    default: SetDrawConstants(context, firstBone, boneCount); break;
  }
}

// Fills c31, which carries the specular power and the ambient alpha along with the fog range. A
// change to either material value therefore needs this upload too, even when the fog is unchanged.
void EngineDD9::SetSpecialFogConstant(int context) {
  const DrawContext& c = Context(context);
  const Vector4 fog = FogConstant(c.specularPower, c.ambient.a, c.fogStart, c.fogEnd);
  SetVertexShaderConstantsF(context, 31, &fog.x, 1);
}

void EngineDD9::SetFadeConstants(int context) {
  const DrawContext& c = Context(context);
  // The last component is the inverse length of the fade range, so the shader can multiply instead
  // of divide: a fade from 100 to 150 gives 1/50 = 0.02. An empty or reversed range yields 1,
  // which avoids dividing by zero or flipping the sign.
  const float fade[4] = {0.0f, c.fogDistance, c.fadeEnd, c.fadeEnd > c.fadeStart ? 1.0f / (c.fadeEnd - c.fadeStart) : 1.0f};
  SetVertexShaderConstantsF(context, 34, fade, 1);
}

// Uploads three rows to c43 to c45, combining the scene's environment frame with the orientation
// of the object being drawn. It depends on the context's world matrix, so it has to run again for
// each object. The grass setup uses c43 and c44 for its own parameters instead.
void EngineDD9::SetEnvironmentMatrix(int context) {
  SceneLighting scene;
  ReadSceneLighting(scene);
  float rows[3][4];
  EnvironmentMatrixRows(scene.environmentFrame, Context(context).world.Orientation(), rows);
  SetVertexShaderConstantsF(context, 43, rows[0], 3);
}

void EngineDD9::SetWaterLitColor(int context) {
  const DrawContext& c = Context(context);
  const Color& e = GetSceneColorA();
  // Computes lit colour per channel as light ambient times material ambient plus emissive times
  // scene colour: 0.5 * 0.4 + 0.1 * 1 gives 0.3. The alpha is not lit; it carries the specular
  // alpha.
  const Vector4 c24(c.lightAmbient.r * c.ambient.r + c.emissive.r * e.r, c.lightAmbient.g * c.ambient.g + c.emissive.g * e.g,
                    c.lightAmbient.b * c.ambient.b + c.emissive.b * e.b, c.specular.a);
  SetVertexShaderConstantsF(context, 24, &c24.x, 1);
}

// Packs the camera position and the time in seconds into c172. Calm water starts its vertex table
// at the same register, so the two setups must not be combined for one shader.
void EngineDD9::SetCameraTimeConstant(int context) {
  const Vector3 camera = SpecialCameraPosition(Context(context));
  const Vector4 c172(camera.x, camera.y, camera.z, SpecialSeconds());
  SetVertexShaderConstantsF(context, 172, &c172.x, 1);
}

void EngineDD9::SetShadowVolumeConstants(int context, int firstBone, int boneCount) {
  DrawContext& c = Context(context);
  // Bones are sent only for skinned draws that have not skipped them and whose first index lies
  // inside the array. The count is then cut to what remains: with 40 matrices, a first bone of 30
  // and a count of 20, 10 are uploaded and nothing is read past the end.
  if (c.skinned && !c.bonesSkipped && firstBone >= 0 && firstBone < c.boneMatrices.Size())
    SetBoneMatrices(context, firstBone, c.boneMatrices.Data(), std::min(boneCount, c.boneMatrices.Size() - firstBone));
  // The sun direction is turned into the object's space, so c27 depends on the current world
  // matrix as well as on the sun.
  const Vector3 sun = DirectionToObject(context, c.sunDirection);
  const Vector4 c27(sun.x, sun.y, sun.z, 1.0f);
  SetVertexShaderConstantsF(context, 27, &c27.x, 1);
}

void EngineDD9::SetSpriteConstants(int context) {
  if (SpecialFogged(Context(context))) SetFadeConstants(context);
  SetSpecialFogConstant(context);
  SetLocalLights(context, false);
}

void EngineDD9::SetPointConstants(int context) {
  const DrawContext& c = Context(context);
  // Points take no ambient light: c24 is the emissive colour times the scene colour, alpha
  // included, unlike the lit colour used by water and shore.
  const Vector4 c24 = SpecialColor(c.emissive * GetSceneColorA());
  SetVertexShaderConstantsF(context, 24, &c24.x, 1);
  if (SpecialFogged(c)) SetFadeConstants(context);
  SetSpecialFogConstant(context);
  // Scales of 1 stand in when there is no scene camera, so c50 still receives defined values next
  // to the target's width and height.
  float scaleX = 1.0f, scaleY = 1.0f;
  if (TheScene && TheScene->GetCamera()) {
    scaleX = TheScene->GetCamera()->InvLeft();
    scaleY = TheScene->GetCamera()->InvTop();
  }
  const Vector4 c50(static_cast<float>(GetWidth()), static_cast<float>(GetHeight()), scaleX, scaleY);
  SetVertexShaderConstantsF(context, 50, &c50.x, 1);
}

void EngineDD9::SetWaterConstants(int context) {
  DrawContext& c = Context(context);
  SetWaterLitColor(context);
  SetFadeConstants(context);
  SetSpecialFogConstant(context);
  SetEnvironmentMatrix(context);
  // Four floats make one register and the division drops any remainder, so 10 floats upload as 2
  // registers and the last 2 are not sent. An empty array skips the upload.
  const int extra = c.extraConstants.Size() / 4;
  if (extra > 0) SetVertexShaderConstantsF(context, 50, c.extraConstants.Data(), extra);
  float waves[3];
  SpecialWaves(*this, waves);
  Vector4 wave[4];
  WaterWaveConstants(waves, waterParameters_, wave);
  // The waves fill c46 to c49, between the environment rows ending at c45 and the extra constants
  // starting at c50. A longer wave block would overwrite the extras uploaded just above.
  SetVertexShaderConstantsF(context, 46, &wave[0].x, 4);
  SetLocalLights(context, false);
  SetCameraTimeConstant(context);
}

void EngineDD9::SetShoreConstants(int context) {
  SetWaterLitColor(context);
  SetLandscapeConstants(context);
  SetFadeConstants(context);
  SetSpecialFogConstant(context);
  SetEnvironmentMatrix(context);
  const EngineProperties* properties = SpecialSceneProperties();
  // Shore needs one wave register where water needs four, and it takes the clock in milliseconds.
  // The shore value comes from the scene's properties alone, with 0 when there is no scene.
  const Vector4 c46 = ShoreWaveConstant(now.Ms(), properties ? properties->GetShoreValue() : 0.0f);
  SetVertexShaderConstantsF(context, 46, &c46.x, 1);
  SetLocalLights(context, false);
  SetCameraTimeConstant(context);
}

void EngineDD9::SetTerrainConstants(int context) {
  SetLandscapeConstants(context);
  SetFadeConstants(context);
  SetSpecialFogConstant(context);
  // The flag passed on for local lights is true except under shader model 2; the sprite,
  // point-free water and shore setups pass a plain false.
  SetLocalLights(context, !IsShaderModel2());
}

void EngineDD9::SetTerrainGrassConstants(int context) {
  SetLandscapeConstants(context);
  // Starts at zero so that, without a scene, c43 and c44 receive zeros and not leftovers from
  // another shader's environment rows.
  float grass[8] = {};
  if (const EngineProperties* properties = SpecialSceneProperties()) properties->GetGrassParameters(grass);
  SetVertexShaderConstantsF(context, 43, grass, 2);
  SetSpecialFogConstant(context);
  SetFadeConstants(context);
  SetLocalLights(context, !IsShaderModel2());
}

// Terrain, grass and shore share this upload to c33, so they all see the same sea values and
// landscape scale.
void EngineDD9::SetLandscapeConstants(int context) {
  float pair[4];
  SpecialLandscapePair(*this, pair);
  SetVertexShaderConstantsF(context, 33, pair, 1);
}

// Gathers the inputs for both halves of the calm water shader. The vertex and pixel setups each
// call it, so the context's light, material, fog and world matrix must not change between them, or
// the two tables would describe different surfaces.
CalmWaterBlock EngineDD9::CalmWaterBlockOf(int context) const {
  const DrawContext& c = Context(context);
  float waves[3];
  SpecialWaves(*this, waves);
  CalmWaterBlock block;
  block.waveA = waves[0];
  block.waveB = waves[1];
  block.waveAmplitude = waves[2];
  block.specularPower = c.specularPower;
  // The light goes into object space here, matching the eye position that the vertex setup uploads
  // to c7.
  block.lightDirection = DirectionToObject(context, c.lightDirection);
  block.lightAmbient = c.lightAmbient;
  block.lightDiffuse = c.lightDiffuse;
  block.diffuse = c.diffuse;
  block.specular = c.specular;
  block.fogStart = c.fogStart;
  block.fogEnd = c.fogEnd;
  return block;
}

void EngineDD9::SetCalmWaterConstants(int context) {
  const Vector3 eye = PointToObject(context, SpecialCameraPosition(Context(context)));
  // A w of 1 marks the eye as a point; it was transformed with PointToObject, so the translation
  // of the world matrix counts, which it does not for a direction.
  const Vector4 c7(eye.x, eye.y, eye.z, 1.0f);
  SetVertexShaderConstantsF(context, 7, &c7.x, 1);
  CalmWaterTables tables;
  ComputeCalmWaterTables(CalmWaterBlockOf(context), SpecialSeconds(), tables);
  // Only the vertex part of the tables is used here; the pixel setup computes them again and takes
  // the other two parts.
  SetVertexShaderConstantsF(context, 172, &tables.vertex[0].x, kCalmWaterVertexRegisters);
}

// ---- Pixel side

void EngineDD9::SetSpecialSampler(int context, int sampler, uint32_t filter, uint32_t mipFilter, uint32_t address,
                                  bool srgb) {
  // One address mode serves both U and V, and one filter serves minification and magnification;
  // the mip filter is separate so that a caller can switch mipmaps off.
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_ADDRESSU, address);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_ADDRESSV, address);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MINFILTER, filter);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MAGFILTER, filter);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_MIPFILTER, mipFilter);
  SetSamplerStateCached(context, sampler, gpu::D3DSAMP_SRGBTEXTURE, srgb ? 1u : 0u);
}

void EngineDD9::SetSceneSamplerConstants(int context) {
  // Sampler 10 reads the copy of the render target, 11 the depth texture.
  SetSpecialSampler(context, 10, gpu::D3DTEXF_POINT, gpu::D3DTEXF_NONE, gpu::D3DTADDRESS_CLAMP, false);
  // Point filtering returns a single stored depth, whereas blending two neighbours would give a
  // depth that lies on neither surface. Clamping keeps lookups pushed past the edge from wrapping
  // to the opposite side of the screen.
  SetSpecialSampler(context, 11, gpu::D3DTEXF_POINT, gpu::D3DTEXF_NONE, gpu::D3DTADDRESS_CLAMP, false);
  SetTextureCached(context, 10, spareTexture_.Get());
  SetTextureCached(context, 11, SceneDepthTexture());
}

// Multiplies the colour multiplier, the scene colour and the sky colour sampled at 0.5. Glass,
// super and skin shaders receive the result in c4.
Color EngineDD9::SkyLightAtHalf() const {
  SceneLighting scene;
  ReadSceneLighting(scene);
  return ColorMultiplier() * GetSceneColorA() * scene.SkyColorAt(0.5f);
}

// Adds the extra constants for the listed pixel shaders; other ids fall through to the default and
// upload nothing. The material is used only by the terrain cases and may be null.
void EngineDD9::SetupSpecialPixelConstants(int context, int pixelShaderId, TexMaterial* material) {
  const DrawContext& c = Context(context);
  switch (pixelShaderId) {
    case PSWater:
    case PSShore:
    case PSShoreFoam: SetWaterPixelConstants(context); break;
    case PSWaterSimple: SetWaterSimplePixelConstants(context); break;
    case PSGlass:
    case PSSuper: {
      // The two colours sit side by side in an array so that one call fills c4 and c5.
      const Vector4 glow[2] = {SpecialColor(SkyLightAtHalf()), SpecialColor(c.forcedDiffuse)};
      SetPixelShaderConstantsF(context, 4, &glow[0].x, 2);
      if (pixelShaderId == PSSuper) SetSuperPixelConstants(context);
      break;
    }
    case PSTerrainX:
    case PSTerrainSimpleX:
    case PSTerrainGrassX:
      // A null material gives a mask of 0, and the callee then leaves its layer values at zero as
      // well.
      SetTerrainLayerPixelConstants(context, material, material ? static_cast<uint32_t>(material->GetTerrainLayerMask()) : 0u);
      break;
    case PSTreePRT: SetTreePRTPixelConstants(context, c.emissive, c.ambient, c.diffuse); break;
    case PSSkin: SetSkinPixelConstants(context); break;
    case PSCalmWater: SetCalmWaterPixelConstants(context); break;
    case PSTreeAToC: {
      // Both tree families share c54, and the first argument tells them apart: false here, true
      // for the advanced tree ids below.
      const Vector4 c54 = TreeCoverageConstant(false, AlphaToCoverageActive());
      SetPixelShaderConstantsF(context, 54, &c54.x, 1);
      break;
    }
    case PSTreeAdv:
    case PSTreeAdvSimple:
    case PSTreeAdvTrunk:
    case PSTreeAdvTrunkSimple:
    case PSTreeAdvAToC:
    case PSTreeAdvSimpleAToC: {
      SetTreeAdvPixelConstants(context);
      const Vector4 c54 = TreeCoverageConstant(true, AlphaToCoverageActive());
      SetPixelShaderConstantsF(context, 54, &c54.x, 1);
      break;
    }
    default: break;
  }
}

void EngineDD9::SetWaterPixelConstants(int context) {
  SceneLighting scene;
  ReadSceneLighting(scene);
  WaterPixelInputs in;
  in.multiplier = ColorMultiplier();
  in.base = GetSceneColorA();
  // Without a scene, the water colour and calmness keep the values WaterPixelInputs starts with.
  if (const EngineProperties* properties = SpecialSceneProperties()) {
    float waterValue = 0.0f;
    properties->GetWaterColor(in.waterColor, waterValue);
    // Holds calmness to 0 through 1 before it enters the formulas, so a setting of 1.4 acts as 1.
    in.calmness = std::clamp(properties->GetWaterCalmness(), 0.0f, 1.0f);
  }
  in.mainFirst = scene.mainFirst;
  in.mainSecond = scene.mainSecond;
  in.lightDirection = scene.lightDirection;
  in.seconds = SpecialSeconds();
  in.width = GetWidth();
  in.height = GetHeight();
  in.lightScale = kSpecialLightScale;
  const WaterPixelConstants pc = ComputeWaterPixelConstants(in);
  SetPixelShaderConstantsF(context, 2, &pc.c2.x, 1);
  SetPixelShaderConstantsF(context, 4, &pc.c4.x, 1);
  SetPixelShaderConstantsF(context, 7, &pc.c7.x, 1);
  // Copying into an array makes the five registers contiguous for a single upload, whatever the
  // member layout of the result struct.
  const Vector4 waves[5] = {pc.c27, pc.c28, pc.c29, pc.c30, pc.c31};
  SetPixelShaderConstantsF(context, 27, &waves[0].x, 5);
  // Full water reads the copied render target and the depth texture, so samplers 10 and 11 are
  // bound here; the simple variant below does not bind them.
  SetSceneSamplerConstants(context);
}

void EngineDD9::SetWaterSimplePixelConstants(int context) {
  SceneLighting scene;
  ReadSceneLighting(scene);
  const WaterSimplePixelConstants pc =
      ComputeWaterSimplePixelConstants(ColorMultiplier(), GetSceneColorA(), scene.SkyColorAt(0.5f), GetSceneColorB(),
                                       scene.mainFirst, scene.mainSecond, kSpecialLightScale);
  // c4 and c5 go up together and c7 separately, which leaves c6 untouched.
  const Vector4 c45[2] = {pc.c4, pc.c5};
  SetPixelShaderConstantsF(context, 4, &c45[0].x, 2);
  SetPixelShaderConstantsF(context, 7, &pc.c7.x, 1);
}

void EngineDD9::SetSuperPixelConstants(int context) {
  const Vector3& l = Context(context).lightDirection;
  // Negated so that the vector points toward the light: a light shining along (0, -1, 0) becomes
  // (0, 1, 0). It is sent as stored in the context, without a change to object space.
  const Vector4 c15(-l.x, -l.y, -l.z, 1.0f);
  SetPixelShaderConstantsF(context, 15, &c15.x, 1);
}

void EngineDD9::SetSkinPixelConstants(int context) {
  const DrawContext& c = Context(context);
  const Vector4 glow[2] = {SpecialColor(SkyLightAtHalf()), SpecialColor(c.forcedDiffuse)};
  SetPixelShaderConstantsF(context, 4, &glow[0].x, 2);
  SetSuperPixelConstants(context);
  // The initialiser is positional, so its order must follow the member order of
  // SpecialMaterialColors. Swapping two colours would still compile.
  SpecialMaterialColors colors{c.ambient, c.specular, c.emissive, c.forcedDiffuse};
  Vector4 regs[4];
  SkinPixelRegisters(colors, regs);
  SetPixelShaderConstantsF(context, 48, &regs[0].x, 4);
}

void EngineDD9::SetTreeAdvPixelConstants(int context) {
  const DrawContext& c = Context(context);
  SpecialMaterialColors colors{c.ambient, c.specular, c.emissive, c.forcedDiffuse};
  Vector4 regs[5];
  TreeAdvPixelRegisters(colors, regs);
  // Fills c27 to c31, the range the water shaders use for their waves, so these values do not
  // survive a switch between the two.
  SetPixelShaderConstantsF(context, 27, &regs[0].x, 5);
}

void EngineDD9::SetTreePRTPixelConstants(int context, const Color& emissive, const Color& ambient, const Color& diffuse) {
  const DrawContext& c = Context(context);
  SceneLighting scene;
  ReadSceneLighting(scene);
  const Vector3 toward = -DirectionToObject(context, c.lightDirection);
  // World up is brought into object space along with the light, so a tilted or rotated tree is
  // still lit relative to the real vertical.
  const Vector3 up = DirectionToObject(context, Vector3(0.0f, 1.0f, 0.0f));
  Vector4 regs[6];
  TreePRTPixelRegisters(toward, up, emissive, ambient, diffuse, scene.lightColor, regs);
  // Occupies c48 to c53 and stops just short of c54, which holds the coverage constant of the
  // other tree shaders.
  SetPixelShaderConstantsF(context, 48, &regs[0].x, 6);
}

void EngineDD9::SetTerrainLayerPixelConstants(int context, TexMaterial* material, uint32_t layerMask) {
  Vector4 bits[6];
  TerrainLayerMaskRegisters(layerMask, bits);
  SetPixelShaderConstantsF(context, 19, &bits[0].x, 6);
  // Six layers need six floats, but uploads go in whole registers, so the array is padded to
  // eight. Layers without a texture, and the last two slots, stay 0.
  float values[8] = {};
  if (material) {
    const int lastStage = material->LastStage();
    for (int i = 0; i < 6; i++) {
      // Layer textures sit on every second stage from 3, so the six layers read stages 3, 5, 7, 9,
      // 11 and 13. With a last stage of 8, only the first three can supply a value.
      const int stage = 3 + 2 * i;
      if (stage > lastStage) continue;
      const Texture* texture = material->GetStageTexture(stage);
      if (texture) values[i] = TerrainLayerValue(texture->Level0Width(), texture->Level0Height());
    }
  }
  SetPixelShaderConstantsF(context, 41, values, 2);
}

void EngineDD9::SetCalmWaterPixelConstants(int context) {
  CalmWaterTables tables;
  // Rebuilds the tables from the context and the clock, since nothing is kept from the vertex
  // setup.
  ComputeCalmWaterTables(CalmWaterBlockOf(context), SpecialSeconds(), tables);
  SetPixelShaderConstantsF(context, 27, &tables.pixelA[0].x, kCalmWaterPixelRegistersA);
  SetPixelShaderConstantsF(context, 48, &tables.pixelB[0].x, kCalmWaterPixelRegistersB);
  for (int s = 0; s < 6; s++) SetSpecialSampler(context, s, gpu::D3DTEXF_LINEAR, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_WRAP, false);
  // Sampler 6 uses point filtering even between mip levels, so its texels arrive unblended.
  SetSpecialSampler(context, 6, gpu::D3DTEXF_POINT, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_WRAP, false);
  // Sampler 7 is the one sampler set up here with sRGB decoding on, and it clamps where samplers 0
  // to 6 wrap.
  SetSpecialSampler(context, 7, gpu::D3DTEXF_LINEAR, gpu::D3DTEXF_LINEAR, gpu::D3DTADDRESS_CLAMP, true);
  SetSceneSamplerConstants(context);
}
