// Lights of the drawn object and section: the lit colours and local lights an object is set
// up with, the main light's vertex registers of a section, the local lights' register blocks
// and the lighting pixel constants. The register values come from light_constants.hpp; every
// upload goes through the context's cached setters.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/light_constants.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "render_base/light_list.hpp"

namespace {

// What the light formulas read from the draw context: the object's frame, the section's
// material colours and the main light's lit colours. Aggregate order follows the structs.
struct LightInputs {
  ObjectFrame frame;
  LightMaterialColors colors;
  ObjectLighting lit;
};

LightInputs LightInputsOf(const DrawContext& c) {
  return {{c.objectPosition, c.worldInverse},
          {c.ambient, c.diffuse, c.specular, c.forcedDiffuse, c.emissive, c.specularPower},
          {c.lightAmbient, c.lightDiffuse, c.lightSecondary, c.lightDirection, c.sunDirection}};
}

const Color kLightsBlackOpaque(0.0f, 0.0f, 0.0f, 1.0f);

}  // namespace

void EngineDD9::SetObjectLights(int context, const LightList* lights, int strengthSelector,
                                const Vector3* thermalLightDirection) {
  SceneLighting scene;
  if (!ReadSceneLighting(scene)) return;
  DrawContext& c = Context(context);
  if (IsThermalActive()) {
    c.lightAmbient = c.lightDiffuse = c.lightSecondary = kLightsBlackOpaque;
    if (thermalLightDirection) {
      const Vector3 d = c.world.Rotate(*thermalLightDirection);
      c.lightDirection = d.SquareSize() > 0.0f ? d.Normalized() : d;
    } else {
      c.lightDirection = scene.lightDirection;
    }
    c.lights.Resize(0);
    c.pointLightCount = c.spotLightCount = 0;
    return;
  }
  const Color& base = GetSceneColorA();
  c.lightAmbient = base * scene.ambient;
  c.lightDiffuse = base * scene.diffuse;
  c.lightSecondary = c.lightDiffuse;
  c.lightDirection = scene.lightDirection;
  c.sunDirection = scene.sunDirection;

  int n = lights ? lights->Size() : 0;
  float factor = 1.0f;
  if (strengthSelector >= 0) {
    factor = scene.localLightStrength;
    if (factor <= 0.0f) n = 0;
  }
  n = std::min(n, GetMaxLights() - 1);
  c.lights.Resize(n);
  c.localLightFactor = factor;
  c.pointLightCount = c.spotLightCount = 0;
  LightDescription description;
  for (int i = 0; i < n; i++) {
    const Light* light = (*lights)[i];
    c.lights[i] = light;
    if (!light) continue;
    light->GetDescription(description, base);
    if (description.kind == LightDescription::kPoint) c.pointLightCount++;
    else if (description.kind == LightDescription::kReflector) c.spotLightCount++;
  }
}

void EngineDD9::SetMainLight(int context, const SectionColors& colors) {
  DrawContext& c = Context(context);
  c.ambient = colors.ambient;
  c.diffuse = colors.diffuse;
  c.specular = colors.specular;
  c.forcedDiffuse = colors.forcedDiffuse;
  c.emissive = colors.emissive;
  c.specularPower = static_cast<float>(colors.specularPower);
  SceneLighting scene;
  if (!ReadSceneLighting(scene) || c.open == 0 || RenderMode() == 1) return;
  RegisterWrites writes;
  const LightInputs in = LightInputsOf(c);
  if (!MainLightRegisters(c.mainLight, in.colors, in.lit, scene, in.frame, GetSceneColorA(),
                          ColorMultiplier(), writes)) {
    ReportMessage("%s", "Unknown type of main light");
    return;
  }
  for (int i = 0; i < writes.count; i++) SetVertexShaderConstantsF(context, writes.writes[i].reg, &writes.writes[i].value.x, 1);
}

void EngineDD9::SetLocalLights(int context, bool perPixel) {
  static const int32_t kLoopOff[4] = {0, 0, 0, 0};
  const int mode = RenderMode();
  DrawContext& c = Context(context);
  c.pixelLocalLights = false;
  c.vertexLocalLights = false;
  if (mode == 1 || (mode != 0 && !localLightsInLitPasses_)) {
    // Both loops go off in both shaders: the mesh programs of the lit passes other than the
    // normal one read them as the normal pass does, and would light with the last object's.
    for (int loopRegister : {0, 1}) {
      SetVertexShaderConstantsI(context, loopRegister, kLoopOff, 1);
      SetPixelShaderConstantsI(context, loopRegister, kLoopOff, 1);
    }
    return;
  }
  // Only the local-light forms of the pixel shaders evaluate the lights: a material without
  // them has its lights at the vertices.
  perPixel = perPixel && PixelShaderHasLocalLightForm(c.pixelShaderId);
  const LightInputs in = LightInputsOf(c);
  const LocalLightMaterial material = LocalLightMaterialFor(c.vertexShaderId, in.colors);
  const ObjectFrame& frame = in.frame;
  const Color& base = GetSceneColorA();
  Vector4 blocks[kMaxLocalLights * 4];
  LightDescription description;
  // One pass over the list per light kind, ending as soon as that kind's count is reached.
  for (int kind : {static_cast<int>(LightDescription::kPoint), static_cast<int>(LightDescription::kReflector)}) {
    const int wanted = std::min(kind == LightDescription::kPoint ? c.pointLightCount : c.spotLightCount, kMaxLocalLights);
    int found = 0;
    for (int i = 0; i < c.lights.Size() && found < wanted; i++) {
      if (!c.lights[i]) continue;
      c.lights[i]->GetDescription(description, base);
      if (description.kind != kind) continue;
      if (kind == LightDescription::kPoint) PointLightBlock(description, frame, material, c.localLightFactor, &blocks[4 * found]);
      else SpotLightBlock(description, frame, material, c.localLightFactor, &blocks[4 * found]);
      found++;
    }
    const int loopRegister = kind == LightDescription::kPoint ? 0 : 1;
    if (found > 0) {
      int first;
      if (kind == LightDescription::kPoint) first = perPixel ? kPointLightRegisterPS : kPointLightRegisterVS;
      else first = (perPixel ? kSpotLightEndRegisterPS : kSpotLightEndRegisterVS) - 4 * found;
      if (perPixel) SetPixelShaderConstantsF(context, first, &blocks[0].x, 4 * found);
      else SetVertexShaderConstantsF(context, first, &blocks[0].x, 4 * found);
    }
    const int32_t loop[4] = {found, 0, 1, 0};
    if (found > 0) c.vertexLocalLights = true;
    if (perPixel) {
      if (found > 0) c.pixelLocalLights = true;
      SetPixelShaderConstantsI(context, loopRegister, loop, 1);
      SetVertexShaderConstantsI(context, loopRegister, kLoopOff, 1);
    } else {
      SetVertexShaderConstantsI(context, loopRegister, loop, 1);
      SetPixelShaderConstantsI(context, loopRegister, kLoopOff, 1);
    }
  }
}

void EngineDD9::SetLightingPixelConstants(int context) {
  const DrawContext& c = Context(context);
  SceneLighting scene;
  ReadSceneLighting(scene);
  const LightInputs in = LightInputsOf(c);
  const LightingPixelConstants pc = ComputeLightingPixelConstants(c.mainLight, c.vertexShaderId, in.colors, in.lit, scene,
                                                                  GetSceneColorA(), ColorMultiplier());
  const Vector4 first[4] = {pc.c0, pc.c1, pc.c2, pc.c3};
  SetPixelShaderConstantsF(context, 0, &first[0].x, 4);
  SetPixelShaderConstantsF(context, 7, &pc.c7.x, 1);
  SetPixelShaderConstantsF(context, 9, &pc.c9.x, 1);
}

Vector3 EngineDD9::LightPositionToObject(int context, const Vector3& worldPosition) const {
  return ::LightPositionToObject(LightInputsOf(Context(context)).frame, worldPosition);
}

Vector3 EngineDD9::DirectionToObject(int context, const Vector3& worldDirection) const {
  return ::DirectionToObject(LightInputsOf(Context(context)).frame, worldDirection);
}

Vector3 EngineDD9::PointToObject(int context, const Vector3& worldPoint) const {
  return ::PointToObject(LightInputsOf(Context(context)).frame, worldPoint);
}
