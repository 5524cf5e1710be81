// Pixel shader constants, samplers and the shading every pixel shader variant shares. The
// entries of the mesh materials are generated from one list (PS_BASIC_LIST): each source file
// of a variant defines what an entry of the list becomes in that variant.
#ifndef PS_H
#define PS_H

#include "psvs.h"

// The main light's terms, set for every drawn run (the lighting pixel constants).
float4 psLitAmbient : register(c0);    // emissive + ambient x lit ambient, specular alpha in w
float4 psLightDiffuse : register(c1);  // lit diffuse x the material's diffuse
float4 psThroughLight : register(c2);  // c1 x the light colour; through (foliage) shaders: c1 x specular alpha
float4 psSpecular : register(c3);      // colour, power in w
float4 psGES : register(c4);           // only glass, super, skin and the water shaders: their tint
float4 psTextureColorR : register(c6); // the material's colour of the stage textures
float4 psTextureColorM : register(c8); // the material's modulating colour
float4 psBaseLight : register(c10);    // (base light level x 3, shadow distance / 2)
float4 psSceneColor : register(c12);   // the scene (sky) colour, the fog colour; thermal: the background
float4 psShadowMapSize : register(c14); // (shadow map size, 1 / size, depth bias, 1.5)
float4 psTerrainLayerBits[6] : register(c19);  // per terrain layer: 1 when the material has it
// The local lights when the pixel shader evaluates them: blocks of four registers, the point
// lights from c200 on, the spot lights ending at c223; the loops hold their counts in x.
float4 psLocalLights[24] : register(c200);
// The hit marks of the drawn object: centre in model space and 1 / radius squared, then the
// marks' colour (alpha: the darkest cover).
#define PS_MAX_HIT_MARKS 14
float4 psHitMarks[PS_MAX_HIT_MARKS] : register(c100);
float4 psHitMarkColor : register(c114);
int4 psPointLightLoop : register(i0);
int4 psSpotLightLoop : register(i1);

sampler2D psDiffuseMap : register(s0);
sampler2D psNormalMap : register(s1);    // also the scene depth for sprites
sampler2D psDetailMap : register(s2);    // detail or macro map
sampler2D psSpecularMap : register(s3);  // specular, ambient-shadow or DI map
// Terrain layer i has its normal map at stage 3 + 2i and its texture at stage 4 + 2i; the first
// four layers' textures are drawn (stage 8 is also the water's reflection).
sampler2D psLayerMap0 : register(s4);
sampler2D psLayerMap1 : register(s6);
sampler2D psStage8 : register(s8);
sampler2D psLayerMap3 : register(s10);
#define psLayerMap2 psStage8
#define psReflectionMap psStage8
sampler2D psThermalMap : register(s14);  // thermal view: the material's thermal texture
// Stage 15 holds what the engine's shadow stage selection binds: the screen-space shadow mask or
// the shadow map of the shadow-receiving techniques.
sampler2D psShadowStage : register(s15);
#define psShadowMask psShadowStage
#define psShadowMap psShadowStage

// What a material's entry shades.
#define PF_NONE 0
#define PF_NORMALMAP 1
#define PF_DETAIL 2
#define PF_MACRO 4
#define PF_AMBIENTSHADOW 8
#define PF_SPECULARMAP 16
#define PF_DIMAP 32
#define PF_SPECULAR 64
#define PF_THROUGH 128
#define PF_UNLIT 256
#define PF_TERRAIN 512
#define PF_WATER 1024
#define PF_SPRITE 2048
#define PF_ALPHATEST 4096
#define PF_INTERPOLATE 8192
#define PF_SOFTPARTICLE 16384
#define PF_LAYERMASK 32768  // the layers present come from the material's layer mask (c19..c24)
// An object's hit marks drawn over it; the count of marks sits in the bits from 24 on.
#define PF_HITMARKS 65536
#define PF_HITMARKS_OF(n) (PF_HITMARKS | ((n) << 24))
// The local lights evaluated at every pixel (the point and normal the vertex shader hands on).
// Only the local-light forms carry it: a draw whose lights the engine uploads to the pixel
// shader takes that form, every other draw the one without the loops.
#define PF_LOCALLIGHTS 131072

// Name (without the leading "PS") and what it shades, for every mesh material entry.
#define PS_BASIC_LIST(X)                                                         \
  X(SpecularAlpha, PF_SPECULAR)                                                  \
  X(NormalDXTA, PF_NORMALMAP | PF_ALPHATEST)                                     \
  X(NormalMap, PF_NORMALMAP)                                                     \
  X(SpecularNormalMapThrough, PF_NORMALMAP | PF_SPECULAR | PF_THROUGH | PF_ALPHATEST) \
  X(SpecularNormalMapGrass, PF_NORMALMAP | PF_SPECULAR | PF_ALPHATEST)           \
  X(SpecularNormalMapDiffuse, PF_NORMALMAP | PF_SPECULAR | PF_DETAIL)            \
  X(DetailSpecularAlpha, PF_DETAIL | PF_SPECULAR)                                \
  X(Interpolation, PF_INTERPOLATE)                                               \
  X(Water, PF_WATER | PF_NORMALMAP)                                              \
  X(WaterSimple, PF_WATER)                                                       \
  X(White, PF_UNLIT)                                                             \
  X(WhiteAlpha, PF_UNLIT | PF_ALPHATEST)                                         \
  X(Reflect, PF_SPECULAR)                                                        \
  X(ReflectNoShadow, PF_SPECULAR)                                                \
  X(DetailSpecularAlphaMacroAS, PF_DETAIL | PF_SPECULAR | PF_MACRO | PF_AMBIENTSHADOW) \
  X(NormalMapMacroAS, PF_NORMALMAP | PF_MACRO | PF_AMBIENTSHADOW)                \
  X(SpecularNormalMapDiffuseMacroAS, PF_NORMALMAP | PF_SPECULAR | PF_DETAIL | PF_MACRO | PF_AMBIENTSHADOW) \
  X(NormalMapSpecularMap, PF_NORMALMAP | PF_SPECULARMAP)                         \
  X(NormalMapDetailSpecularMap, PF_NORMALMAP | PF_DETAIL | PF_SPECULARMAP)       \
  X(NormalMapMacroASSpecularMap, PF_NORMALMAP | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP) \
  X(NormalMapDetailMacroASSpecularMap, PF_NORMALMAP | PF_DETAIL | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP) \
  X(NormalMapSpecularDIMap, PF_NORMALMAP | PF_SPECULARMAP | PF_DIMAP)            \
  X(NormalMapDetailSpecularDIMap, PF_NORMALMAP | PF_DETAIL | PF_SPECULARMAP | PF_DIMAP) \
  X(NormalMapMacroASSpecularDIMap, PF_NORMALMAP | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP | PF_DIMAP) \
  X(NormalMapDetailMacroASSpecularDIMap, PF_NORMALMAP | PF_DETAIL | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP | PF_DIMAP) \
  X(Terrain15, PF_TERRAIN)                                                       \
  X(TerrainSimple15, PF_TERRAIN | PF_NONE)                                       \
  X(Glass, PF_SPECULAR | PF_ALPHATEST)                                           \
  X(NonTL, PF_UNLIT)                                                             \
  X(SpecularNormalMapSpecularThrough, PF_NORMALMAP | PF_SPECULARMAP | PF_THROUGH | PF_ALPHATEST) \
  X(Grass, PF_ALPHATEST)                                                         \
  X(SpecularNormalMapThroughSimple, PF_NORMALMAP | PF_THROUGH | PF_ALPHATEST)    \
  X(SpecularNormalMapSpecularThroughSimple, PF_NORMALMAP | PF_SPECULARMAP | PF_THROUGH | PF_ALPHATEST) \
  X(Road, PF_ALPHATEST)                                                          \
  X(Shore, PF_WATER)                                                             \
  X(ShoreWet, PF_WATER | PF_SPECULAR)                                            \
  X(Road2Pass, PF_DETAIL | PF_ALPHATEST)                                         \
  X(ShoreFoam, PF_WATER | PF_UNLIT)                                              \
  X(NonTLFlare, PF_UNLIT)                                                        \
  X(TerrainGrass15, PF_TERRAIN | PF_ALPHATEST)                                   \
  X(Crater1, PF_HITMARKS_OF(1))                                                  \
  X(Crater2, PF_HITMARKS_OF(2))                                                  \
  X(Crater3, PF_HITMARKS_OF(3))                                                  \
  X(Crater4, PF_HITMARKS_OF(4))                                                  \
  X(Crater5, PF_HITMARKS_OF(5))                                                  \
  X(Crater6, PF_HITMARKS_OF(6))                                                  \
  X(Crater7, PF_HITMARKS_OF(7))                                                  \
  X(Crater8, PF_HITMARKS_OF(8))                                                  \
  X(Crater9, PF_HITMARKS_OF(9))                                                  \
  X(Crater10, PF_HITMARKS_OF(10))                                                \
  X(Crater11, PF_HITMARKS_OF(11))                                                \
  X(Crater12, PF_HITMARKS_OF(12))                                                \
  X(Crater13, PF_HITMARKS_OF(13))                                                \
  X(Crater14, PF_HITMARKS_OF(14))                                                \
  X(Sprite, PF_SPRITE | PF_SOFTPARTICLE)                                         \
  X(SpriteSimple, PF_SPRITE)                                                     \
  X(Cloud, PF_SPRITE)                                                            \
  X(Horizon, PF_UNLIT)                                                           \
  X(Super, PF_NORMALMAP | PF_DETAIL | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP) \
  X(Multi, PF_NORMALMAP | PF_DETAIL | PF_MACRO)                                  \
  X(TerrainX, PF_TERRAIN | PF_LAYERMASK | PF_NORMALMAP)                          \
  X(TerrainSimpleX, PF_TERRAIN | PF_LAYERMASK)                                   \
  X(TerrainGrassX, PF_TERRAIN | PF_LAYERMASK | PF_ALPHATEST)                     \
  X(Tree, PF_NORMALMAP | PF_THROUGH | PF_ALPHATEST)                              \
  X(TreePRT, PF_AMBIENTSHADOW | PF_ALPHATEST)                                    \
  X(TreeSimple, PF_THROUGH | PF_ALPHATEST)                                       \
  X(Skin, PF_NORMALMAP | PF_SPECULARMAP | PF_THROUGH)                            \
  X(CalmWater, PF_WATER | PF_NORMALMAP | PF_SPECULAR)                            \
  X(TreeAToC, PF_NORMALMAP | PF_THROUGH)                                         \
  X(GrassAToC, PF_NONE)                                                          \
  X(TreeAdv, PF_NORMALMAP | PF_THROUGH | PF_SPECULARMAP | PF_ALPHATEST)          \
  X(TreeAdvSimple, PF_THROUGH | PF_ALPHATEST)                                    \
  X(TreeAdvTrunk, PF_NORMALMAP | PF_SPECULARMAP)                                 \
  X(TreeAdvTrunkSimple, PF_NONE)                                                 \
  X(TreeAdvAToC, PF_NORMALMAP | PF_THROUGH | PF_SPECULARMAP)                     \
  X(TreeAdvSimpleAToC, PF_THROUGH)                                               \
  X(TreeSN, PF_NORMALMAP | PF_THROUGH | PF_ALPHATEST)                            \
  X(SpriteExtTi, PF_SPRITE | PF_SOFTPARTICLE)

// The materials whose draws may have their local lights lit per pixel (the terrain and grass
// layers, the super and multi materials): each source file also has their local-light form,
// the entry name followed by "LocalLights".
#define PS_LOCAL_LIGHT_LIST(X)                                                   \
  X(Terrain15, PF_TERRAIN)                                                       \
  X(TerrainSimple15, PF_TERRAIN | PF_NONE)                                       \
  X(TerrainGrass15, PF_TERRAIN | PF_ALPHATEST)                                   \
  X(Super, PF_NORMALMAP | PF_DETAIL | PF_MACRO | PF_AMBIENTSHADOW | PF_SPECULARMAP) \
  X(Multi, PF_NORMALMAP | PF_DETAIL | PF_MACRO)                                  \
  X(TerrainX, PF_TERRAIN | PF_LAYERMASK | PF_NORMALMAP)                          \
  X(TerrainSimpleX, PF_TERRAIN | PF_LAYERMASK)                                   \
  X(TerrainGrassX, PF_TERRAIN | PF_LAYERMASK | PF_ALPHATEST)

// How the shadow reaches a shading: none, the screen-space mask, or the shadow map read in
// the default way or with the hardware depth compare.
#define SHADOW_NONE 0
#define SHADOW_SSSM 1
#define SHADOW_SR_DEFAULT 2
#define SHADOW_SR_NVIDIA 3

float ShadowFactor(PSInput i, int shadow) {
  if (shadow == SHADOW_SSSM) {
    float2 screen = i.screenPos.xy / max(i.screenPos.w, 1e-6) * float2(0.5, -0.5) + 0.5;
    return tex2D(psShadowMask, screen).r;
  }
  if (shadow == SHADOW_SR_DEFAULT) {
    float3 p = i.shadowPos.xyz / max(i.shadowPos.w, 1e-6);
    float d = tex2D(psShadowMap, p.xy).r;
    return p.z - psShadowMapSize.z <= d ? 1 : 0;
  }
  if (shadow == SHADOW_SR_NVIDIA) {
    float lit = tex2Dproj(psShadowMap, i.shadowPos).r;
    return lit;
  }
  return 1;
}

float4 ApplyPixelFog(float4 c, PSInput i) { return float4(lerp(psSceneColor.rgb, c.rgb, i.specular.a), c.a); }

// One layer of the mask's composite: absent layers weigh nothing, the first present one is the
// ground (1) under all others.
float TerrainLayerRaw(float value, float present, inout float seen) {
  float c = present > 0.5 ? (seen > 0.5 ? value : 1) : 0;
  seen = max(seen, present);
  return c;
}

float4 TerrainColor(PSInput i, int features) {
  // The layers present: the material's layer mask, or all four of a numbered form.
  float4 p03 = float4(1, 1, 1, 1);
  float2 p45 = float2(0, 0);
  if ((features & PF_LAYERMASK) != 0) {
    p03 = float4(psTerrainLayerBits[0].x, psTerrainLayerBits[1].x, psTerrainLayerBits[2].x, psTerrainLayerBits[3].x);
    p45 = float2(psTerrainLayerBits[4].x, psTerrainLayerBits[5].x);
  }
  // The mask's texel: red, green and blue raise layers 1 to 3, blue with a falling alpha layers
  // 4 and 5; each layer covers the ones below it.
  float4 m = tex2D(psNormalMap, i.tex01.zw);
  float seen = 0;
  float c0 = TerrainLayerRaw(1, p03.x, seen);
  float c1 = TerrainLayerRaw(m.r, p03.y, seen);
  float c2 = TerrainLayerRaw(m.g, p03.z, seen);
  float c3 = TerrainLayerRaw(m.b, p03.w, seen);
  float c4 = TerrainLayerRaw(m.b * saturate(2 * (1 - m.a)), p45.x, seen);
  float c5 = TerrainLayerRaw(m.b * saturate(2 * (1 - m.a) - 1), p45.y, seen);
  float w5 = c5;
  float w4 = (1 - c5) * c4;
  float w3 = (1 - c4) * (1 - c5) * c3;
  float w2 = (1 - c3) * (1 - c4) * (1 - c5) * c2;
  float w1 = (1 - c2) * (1 - c3) * (1 - c4) * (1 - c5) * c1;
  float w0 = (1 - c1) * (1 - c2) * (1 - c3) * (1 - c4) * (1 - c5) * c0;
  float4 c = tex2D(psDiffuseMap, i.tex01.zw);  // the colour map
  // The layers tile the world at the vertex program's scale; the two top layers are drawn with
  // the fourth one's texture.
  float4 l0 = tex2D(psLayerMap0, i.tex01.xy);
  float4 l1 = tex2D(psLayerMap1, i.tex01.xy);
  float4 l2 = tex2D(psLayerMap2, i.tex01.xy);
  float4 l3 = tex2D(psLayerMap3, i.tex01.xy);
  float4 detail = l0 * w0 + l1 * w1 + l2 * w2 + l3 * (w3 + w4 + w5);
  return float4(c.rgb * detail.rgb * 2, 1);
}

// The first `count` hit marks over an object (its model-space point in localPos): each covers
// a disc that fades from its centre to its radius; where discs meet the strongest one counts.
float4 ShadeHitMarks(PSInput i, int count) {
  float cover = 0;
  for (int k = 0; k < count; k++) {
    float3 d = i.localPos.xyz - psHitMarks[k].xyz;
    cover = max(cover, saturate(1 - dot(d, d) * psHitMarks[k].w));
  }
  clip(cover - 0.004);
  return ApplyPixelFog(float4(psHitMarkColor.rgb, psHitMarkColor.a * cover), i);
}

// The colour of a material's surface under the main light with the given shadow.
float4 Shade(PSInput i, int features, int shadow) {
  if ((features & PF_HITMARKS) != 0) return ShadeHitMarks(i, features >> 24);
  float4 tex = tex2D(psDiffuseMap, i.tex01.xy);
  if ((features & PF_TERRAIN) != 0) tex = TerrainColor(i, features);
  // The sky between two overcasts: stage 0 the lower one's texture, stage 1 the upper one's, the
  // diffuse alpha the lower one's share.
  if ((features & PF_INTERPOLATE) != 0) tex = lerp(tex2D(psNormalMap, i.tex01.xy), tex, i.diffuse.a);
  if ((features & PF_ALPHATEST) != 0) clip(tex.a - 0.5);
  if ((features & PF_UNLIT) != 0) return ApplyPixelFog(tex * i.diffuse * psTextureColorM, i);
  if ((features & PF_DETAIL) != 0) tex.rgb *= tex2D(psDetailMap, i.tex01.zw).rgb * 2;
  float3 n = float3(0, 0, 1);
  if ((features & PF_NORMALMAP) != 0) {
    // A layered terrain keeps its layer mask at stage 1: the first layer's normal map is stage 3.
    float4 nm = (features & PF_TERRAIN) != 0 ? tex2D(psSpecularMap, i.tex01.xy) : tex2D(psNormalMap, i.tex01.xy);
    n = normalize(nm.rgb * 2 - 1);
  }
  float3 l = normalize(i.lightDir.xyz);
  float ndl = (features & PF_NORMALMAP) != 0 ? saturate(dot(n, l)) : 1;
  // Light through the leaves from behind.
  float back = (features & PF_THROUGH) != 0 ? 0.5 * saturate(-dot(n, l)) : 0;
  float ambientShadow = (features & PF_AMBIENTSHADOW) != 0 ? tex2D(psSpecularMap, i.extra.xy).g : 1;
  float lit = ShadowFactor(i, shadow);
  float3 diffuse = psLitAmbient.rgb * ambientShadow + (psLightDiffuse.rgb * ndl + psThroughLight.rgb * back) * lit;
  if ((features & PF_NORMALMAP) == 0) diffuse = i.diffuse.rgb * lerp(1, lit, 0.5);
  // The terrain programs hand on the sun's share alone (their draws upload no vertex ambient).
  if ((features & (PF_NORMALMAP | PF_TERRAIN)) == PF_TERRAIN) diffuse = psLitAmbient.rgb + i.diffuse.rgb * lit;
  // The local lights, which the sun's shadow does not dim.
  diffuse += i.local.rgb;
  if ((features & PF_LOCALLIGHTS) != 0 && i.localNormal.w > 0)
    diffuse += LocalLightSum(psLocalLights, psPointLightLoop.x, psSpotLightLoop.x, i.localPos.xyz,
                             normalize(i.localNormal.xyz));
  float3 colour = tex.rgb * diffuse * psTextureColorM.rgb;
  if ((features & PF_MACRO) != 0) {
    float4 macro = tex2D(psDetailMap, i.tex01.zw);
    colour = lerp(colour, colour * macro.rgb, macro.a);
  }
  float3 specular = i.specular.rgb * lit;
  if ((features & PF_SPECULARMAP) != 0) {
    float4 s = tex2D(psSpecularMap, i.tex01.xy);
    specular = psSpecular.rgb * pow(saturate(dot(n, normalize(l + float3(0, 0, 1)))), max(psSpecular.w, 1)) * s.g * lit;
    if ((features & PF_DIMAP) != 0) colour *= lerp(1, s.b, 0.5);
  }
  if ((features & (PF_SPECULAR | PF_SPECULARMAP)) != 0) colour += specular;
  if ((features & PF_WATER) != 0) {
    float4 reflection = tex2D(psReflectionMap, i.extra.xz * 0.5 + 0.5);
    colour = lerp(colour, reflection.rgb, i.extra.w);
  }
  float alpha = tex.a * i.diffuse.a * psTextureColorM.a;
  if ((features & PF_SPRITE) != 0) {
    colour = tex.rgb * i.diffuse.rgb;
    if ((features & PF_SOFTPARTICLE) != 0) {
      float2 screen = i.screenPos.xy / max(i.screenPos.w, 1e-6) * float2(0.5, -0.5) + 0.5;
      float scene = tex2D(psNormalMap, screen).r;
      alpha *= saturate((scene - i.lightDir.w) * 0.5);
    }
  }
  return ApplyPixelFog(float4(colour, alpha), i);
}

// The thermal picture: the material's thermal texture (stage 14) gives the surface's heat.
float4 ShadeThermal(PSInput i, int features) {
  if ((features & PF_HITMARKS) != 0) return ShadeHitMarks(i, features >> 24);
  float4 tex = tex2D(psDiffuseMap, i.tex01.xy);
  if ((features & PF_ALPHATEST) != 0) clip(tex.a - 0.5);
  float4 heat = tex2D(psThermalMap, i.tex01.xy);
  return float4(heat.rgb, tex.a * i.diffuse.a);
}

#endif
