/*
 * Turns the scene's light colours and directions, a material's colours and an object's frame into
 * the four-float values the shaders read as constants. ReadSceneLighting takes one snapshot of
 * TheScene and the other functions work from their arguments, so the snapshot has to be filled
 * before the main-light functions use it. Vertex values go into a RegisterWrites list, pixel
 * values into a LightingPixelConstants, and local lights into blocks of four vectors. The main
 * light and the local lights share the same transforms to object space.
 */
#include "d3d9/light_constants.hpp"

#include <algorithm>
#include <cmath>

#include "model/materials/material_enums.hpp"
#include "render/engine_properties.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"

namespace {

Vector4 LcRgbA(const Color& c, float a) { return Vector4(c.r, c.g, c.b, a); }
Vector4 LcColor(const Color& c) { return Vector4(c.r, c.g, c.b, c.a); }
// W is 1 for positions and directions alike. SpotLightBlock builds its vectors without this helper
// because it keeps the cone cosines in w.
Vector4 LcDirection(const Vector3& v) { return Vector4(v.x, v.y, v.z, 1.0f); }
const Color kLcBlackOpaque(0.0f, 0.0f, 0.0f, 1.0f);
const Color kLcZero(0.0f, 0.0f, 0.0f, 0.0f);

// The vertex shaders whose PS c2 carries the specular alpha instead of the scene light colour.
bool LcThroughShader(int vs) {
  switch (vs) {
    case VSNormalMapThrough:
    case VSNormalMapSpecularThrough:
    case VSNormalMapThroughNoFade:
    case VSNormalMapSpecularThroughNoFade:
    case VSTree:
    case VSTreeNoFade:
    case VSTreeAdv:
    case VSTreeAdvTrunk:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadSceneLighting(SceneLighting& out) {
  const Scene* scene = TheScene;
  if (!scene) return false;
  // The defaults stay wherever the scene has no properties, camera or sun and moon light:
  // directions straight down, a white lightColor, black mainFirst and mainSecond. Without the
  // reset a reused struct would keep values of an earlier read.
  out = SceneLighting();
  out.ambient = scene->GetFrameAmbient();
  out.diffuse = scene->GetFrameDiffuse();
  // The sky and horizon materials are lit by the landscape's sky lighting at the sun's height
  // (white without a landscape), not by the scene's sky colours: those are already in the base
  // colour, which is the fog colour as well, so that the far land fades into the sky.
  if (const EngineSceneProperties* properties = scene->GetEngineProperties()) {
    properties->GetSkyColors(out.sky, out.horizon);
  }
  out.localLightStrength = scene->GetLightVisibility();
  if (const Camera* camera = scene->GetCamera()) out.cameraPosition = camera->Position();
  if (const SunMoonLight* light = scene->GetSunMoonLight()) {
    out.lightDirection = light->LightDirection();
    out.sunDirection = light->SunDirection();
    out.mainFirst = light->GetDiffuse();
    out.lightColor = light->GetDiffuse();
    out.environmentFrame = EnvironmentFrame(light->SunDirection());
    out.mainSecond = light->GetAmbient();
    out.sun = light->GetSunObjectColor();
    out.sunHalo = light->GetSunHaloObjectColor();
    out.moon = light->GetMoonObjectColor();
    out.moonHalo = light->GetMoonHaloObjectColor();
  }
  return true;
}

Matrix3 EnvironmentFrame(const Vector3& reference) {
  const Vector3 horizontal(reference.x, 0.0f, reference.z);
  // The height is already dropped, so (0.6, -0.8, 0) arrives as (0.6, 0, 0). Below a horizontal
  // length of 1e-4 (1e-8 squared) no usable heading is left to build a frame from.
  if (horizontal.SquareSize() < 1e-8f) return M3Identity;
  Matrix3 frame;
  frame.SetUpAndDirection(Vector3(0.0f, 1.0f, 0.0f), horizontal);
  return frame;
}

void EnvironmentMatrixRows(const Matrix3& frame, const Matrix3& objectOrientation, float rows[3][4]) {
  for (int r = 0; r < 3; r++) {
    const Vector3& axis = frame.Column(r);
    // Entry (r, c) is frame column r dotted with orientation column c, which gives the transposed
    // frame times the orientation without forming the transpose.
    for (int c = 0; c < 3; c++) rows[r][c] = axis.DotProduct(objectOrientation.Column(c));
    rows[r][3] = 0.0f;
  }
}

Vector3 LightPositionToObject(const ObjectFrame& frame, const Vector3& worldPosition) {
  const Vector3 offset = worldPosition - frame.position;
  const Vector3 rotated = frame.worldInverse.Rotate(offset);
  const float size = rotated.Size();
  // A light at the object's own position has length 0 and must leave before the division.
  // Otherwise the length is restored: for an object scaled by 2 and a light 10 away, rotated is 5
  // long and 10 / 5 brings it back to 10.
  if (size <= 0.0f) return rotated;
  return rotated * (offset.Size() / size);
}

Vector3 DirectionToObject(const ObjectFrame& frame, const Vector3& worldDirection) {
  const Vector3 rotated = frame.worldInverse.Rotate(worldDirection);
  return rotated.SquareSize() > 0.0f ? rotated.Normalized() : rotated;
}

Vector3 PointToObject(const ObjectFrame& frame, const Vector3& point) { return frame.worldInverse.TransformPoint(point); }

bool UsesDiffuseAsAmbient(int vertexShaderId) {
  return vertexShaderId == VSSkin || vertexShaderId == VSTreeAdv || vertexShaderId == VSTreeAdvTrunk;
}

bool MainLightRegisters(int mainLight, const LightMaterialColors& colors, const ObjectLighting& lit,
                        const SceneLighting& scene, const ObjectFrame& frame, const Color& base,
                        const Color& multiplier, RegisterWrites& out) {
  out.count = 0;
  const Vector4 direction = LcDirection(DirectionToObject(frame, lit.lightDirection));
  const Vector4 up = LcDirection(DirectionToObject(frame, Vector3(0.0f, 1.0f, 0.0f)));
  const Color& d = colors.diffuse;
  switch (mainLight) {
    case MLNone:
      out.Add(28, LcColor(kLcBlackOpaque));
      out.Add(29, LcColor(kLcBlackOpaque));
      out.Add(27, direction);
      out.Add(26, up);
      return true;
    // The sun fills the six slots of RegisterWrites exactly; a seventh write needs a larger array,
    // because Add stores without checking the bound.
    case MLSun: {
      const Color c28(lit.lightDiffuse.r * d.r, lit.lightDiffuse.g * d.g, lit.lightDiffuse.b * d.b, d.a);
      out.Add(28, LcColor(c28));
      out.Add(29, LcColor(lit.lightSecondary * colors.forcedDiffuse));
      out.Add(27, direction);
      out.Add(26, up);
      out.Add(42, LcColor(scene.lightColor * c28));
      const Color& s = colors.specular;
      out.Add(kLightSpecularRegisterVS,
              LcColor(Color(lit.lightDiffuse.r * s.r, lit.lightDiffuse.g * s.g, lit.lightDiffuse.b * s.b, s.a)));
      return true;
    }
    // Here c27 carries the sun's direction instead of the lit light direction, and c26 is not
    // among the writes.
    case MLSky:
      out.Add(28, LcColor(multiplier * base * scene.horizon));
      out.Add(29, LcColor(multiplier * base * scene.sky));
      out.Add(27, LcDirection(DirectionToObject(frame, scene.sunDirection)));
      return true;
    case MLHorizon:
      out.Add(27, LcColor(multiplier * scene.sky * base));
      return true;
    case MLSunObject:
    case MLSunHaloObject:
    case MLMoonObject:
    case MLMoonHaloObject: {
      const Color& body = mainLight == MLSunObject       ? scene.sun
                          : mainLight == MLSunHaloObject ? scene.sunHalo
                          : mainLight == MLMoonObject    ? scene.moon
                                                         : scene.moonHalo;
      const Color c = multiplier * base * body;
      // Four alphas multiply, the material's diffuse alpha included, so a body at 0.5 with a
      // material at 0.5 and the others at 1 is drawn with 0.25.
      out.Add(27, LcRgbA(c, multiplier.a * body.a * base.a * d.a));
      return true;
    }
    default:
      return false;
  }
}

float HighlightFactor(int vertexShaderId, float specularPower, const SceneLighting& scene, const Color& base,
                      const Color& multiplier) {
  const float y = 2.0f * (Luminance(scene.mainFirst) + Luminance(scene.mainSecond)) * Luminance(base) *
                  Luminance(multiplier);
  // The power is tested because 1 / specularPower follows. With a power of 0 or less these two
  // shaders take the plain limit below, which is capped at 1.
  if ((vertexShaderId == VSSuper || vertexShaderId == VSSkin) && specularPower > 0.0f) {
    // The full angle in degrees at which the highlight falls to half.
    const float w = 114.59155f * std::acos(std::pow(0.5f, 1.0f / specularPower));
    // A power so high that the half angle vanishes leaves only the brightness limit.
    if (w * w <= 0.0f) return y;
    // Power 1 gives a half angle of 60 degrees, w = 120 and 1000 / 14400 = 0.07. Power 100 gives w
    // of about 13.5 and 5.5, so a y of 1.5 wins; unlike the return below, this result may exceed
    // 1.
    return std::min(1000.0f / (w * w), y);
  }
  return std::min(1.0f, y);
}

LightingPixelConstants ComputeLightingPixelConstants(int mainLight, int vertexShaderId, const LightMaterialColors& colors,
                                                     const ObjectLighting& lit, const SceneLighting& scene,
                                                     const Color& base, const Color& multiplier) {
  const bool diffuseAsAmbient = UsesDiffuseAsAmbient(vertexShaderId);
  const Color emissive = diffuseAsAmbient ? kLcBlackOpaque : base * colors.emissive;
  const Color& ambient = diffuseAsAmbient ? colors.diffuse : colors.ambient;
  const Color& specularTerm = diffuseAsAmbient ? kLcBlackOpaque : colors.specular;
  const Color& d = colors.diffuse;
  // The specular alpha still comes from the material when specularTerm is black, so c0 and c2 keep
  // it for the diffuse-as-ambient shaders too.
  const Color& s = colors.specular;
  const Color& light = scene.lightColor;
  LightingPixelConstants pc;
  // Without the sun as main light just the emissive colour remains, and the lit terms are zeroed
  // so that no values of an earlier sun-lit draw stay in effect.
  if (mainLight != MLSun) {
    pc.c0 = pc.c7 = LcColor(emissive);
    pc.c1 = pc.c2 = pc.c3 = pc.c9 = LcColor(kLcZero);
    return pc;
  }
  pc.c0 = LcRgbA(emissive + ambient * lit.lightAmbient, s.a);
  const Color c1(lit.lightDiffuse.r * d.r, lit.lightDiffuse.g * d.g, lit.lightDiffuse.b * d.b, d.a);
  pc.c1 = LcColor(c1);
  pc.c2 = LcThroughShader(vertexShaderId) ? Vector4(c1.r * s.a, c1.g * s.a, c1.b * s.a, s.a)
                                          : Vector4(c1.r * light.r, c1.g * light.g, c1.b * light.b, light.a * d.a);
  const float k = HighlightFactor(vertexShaderId, colors.specularPower, scene, base, multiplier);
  const Color& f = colors.forcedDiffuse;
  // The rgb part holds the scaled secondary light, while w passes the material's power on
  // unscaled.
  pc.c3 = Vector4(2.0f * k * lit.lightSecondary.r * f.r, 2.0f * k * lit.lightSecondary.g * f.g,
                  2.0f * k * lit.lightSecondary.b * f.b, colors.specularPower);
  pc.c7 = LcColor(emissive + light * lit.lightAmbient * ambient);
  // One is added to the alpha product, so two alphas of 1 give w = 2.
  pc.c9 = Vector4(lit.lightDiffuse.r * specularTerm.r, lit.lightDiffuse.g * specularTerm.g,
                  lit.lightDiffuse.b * specularTerm.b, lit.lightDiffuse.a * specularTerm.a + 1.0f);
  return pc;
}

LocalLightMaterial LocalLightMaterialFor(int vertexShaderId, const LightMaterialColors& colors) {
  // The same substitution as in ComputeLightingPixelConstants; the two must agree or local lights
  // would shade a material differently from the main light.
  if (UsesDiffuseAsAmbient(vertexShaderId)) return LocalLightMaterial{colors.diffuse, colors.diffuse, kLcBlackOpaque};
  return LocalLightMaterial{colors.diffuse, colors.ambient, colors.specular};
}

void PointLightBlock(const LightDescription& light, const ObjectFrame& frame, const LocalLightMaterial& material,
                     float factor, Vector4 out[4]) {
  const Color& d = material.diffuse;
  const Color& la = light.ambient;
  const float b2 = light.range * light.range;
  out[0] = LcDirection(LightPositionToObject(frame, light.position));
  out[1] = Vector4(b2, b2, b2, b2);
  // The light's ambient colour goes with the material's diffuse and specular, and its diffuse
  // colour with the material's ambient. The factor scales colours but neither the alpha nor the
  // range.
  out[2] = Vector4(d.r * la.r * factor, d.g * la.g * factor, d.b * la.b * factor, d.a);
  out[3] = LcColor(material.ambient * light.diffuse * factor + material.specular * la * factor);
}

void SpotLightBlock(const LightDescription& light, const ObjectFrame& frame, const LocalLightMaterial& material,
                    float factor, Vector4 out[4]) {
  const Color& d = material.diffuse;
  const Color& la = light.ambient;
  const Color& lc = light.diffuse;
  const Color& ma = material.ambient;
  const Color& ms = material.specular;
  // The angles are full cone angles in radians. An outer cone of 120 degrees gives cos 60 = 0.5,
  // an inner one of 60 degrees cos 30 = 0.866, so the edge is 0.366 and 1 / edge is 2.73.
  const float cosOuter = std::cos(light.outerAngle * 0.5f);
  const float cosInner = std::cos(light.innerAngle * 0.5f);
  // Cones that meet would divide by zero: the edge is taken as a narrow ramp instead.
  const float edge = std::max(cosInner - cosOuter, kMinSpotConeCosDifference);
  const Vector3 position = LightPositionToObject(frame, light.position);
  const Vector3 direction = DirectionToObject(frame, light.direction);
  out[0] = Vector4(position.x, position.y, position.z, cosOuter);
  out[1] = Vector4(direction.x, direction.y, direction.z, cosInner);
  out[2] = Vector4(d.r * la.r * factor, d.g * la.g * factor, d.b * la.b * factor, 1.0f / edge);
  // The ambient part is weighted by 0.3, which PointLightBlock does not do, and w is a quarter of
  // the squared range: 100 for a range of 20.
  out[3] = Vector4(ma.r * lc.r * factor * 0.3f + ms.r * la.r * factor, ma.g * lc.g * factor * 0.3f + ms.g * la.g * factor,
                   ma.b * lc.b * factor * 0.3f + ms.b * la.b * factor, light.range * light.range * 0.25f);
}
