// The pool of mesh vertex shaders: one entry, "VSShaderPool", compiled for every pool shader
// and variant through the defines
//   PRGDEFName           the pool shader (Basic, NormalMap, ..., TreeAdvTrunk)
//   PRGDEFUVMapTex1      the input of the second texture map (TEXCOORD0 or TEXCOORD1)
//   PRGDEFMainLight      0 none, 1 sun, 2 sky, 3 other
//   PRGDEFRenderingMode  0 normal, 1 shadow buffer, 2 bare depth pass, 3 depth pre-pass and the
//                        colour pass after it, 4 crater decals
//   PRGDEFSkinning, PRGDEFInstancing  true or false
//   PRGDEFLocalLights    1 for the form of draws with local lights (see VS.h)
#include "VS.h"

// What each pool shader does beyond transform and lighting.
#define VF_NORMALMAP 1
#define VF_AMBIENTSHADOW 2
#define VF_THROUGH 4
#define VF_NOFADE 8
#define VF_TREE 16
#define VF_GRASS 32
#define VF_SPECULAR 64

#define POOL_Basic 0
#define POOL_NormalMap (VF_NORMALMAP)
#define POOL_NormalMapDiffuse (VF_NORMALMAP)
#define POOL_Grass (VF_GRASS)
#define POOL_NormalMapThrough (VF_NORMALMAP | VF_THROUGH)
#define POOL_BasicAS (VF_AMBIENTSHADOW)
#define POOL_NormalMapAS (VF_NORMALMAP | VF_AMBIENTSHADOW)
#define POOL_NormalMapDiffuseAS (VF_NORMALMAP | VF_AMBIENTSHADOW)
#define POOL_Glass (VF_SPECULAR)
#define POOL_NormalMapSpecularThrough (VF_NORMALMAP | VF_THROUGH | VF_SPECULAR)
#define POOL_NormalMapThroughNoFade (VF_NORMALMAP | VF_THROUGH | VF_NOFADE)
#define POOL_NormalMapSpecularThroughNoFade (VF_NORMALMAP | VF_THROUGH | VF_SPECULAR | VF_NOFADE)
#define POOL_Super (VF_NORMALMAP | VF_SPECULAR)
#define POOL_Multi (VF_NORMALMAP | VF_SPECULAR)
#define POOL_Tree (VF_TREE)
#define POOL_TreeNoFade (VF_TREE | VF_NOFADE)
#define POOL_TreePRT (VF_TREE)
#define POOL_TreePRTNoFade (VF_TREE | VF_NOFADE)
#define POOL_Skin (VF_NORMALMAP | VF_SPECULAR)
#define POOL_TreeAdv (VF_TREE | VF_NORMALMAP)
#define POOL_TreeAdvTrunk (VF_NORMALMAP)

#define UVSET_TEXCOORD0 0
#define UVSET_TEXCOORD1 1

static const int kFeatures = SIM_CAT(POOL_, PRGDEFName);
static const int kSecondMap = SIM_CAT(UVSET_, PRGDEFUVMapTex1);

// Skinning and instancing are chosen by the preprocessor, so that a compile sees only its own
// deformation code.
#define true 1
#define false 0
#if PRGDEFSkinning
#define POOL_SKINNING 1
#else
#define POOL_SKINNING 0
#endif
#if PRGDEFInstancing
#define POOL_INSTANCING 1
#else
#define POOL_INSTANCING 0
#endif
#undef true
#undef false

VSOutput VSShaderPool(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float3 normal = DecodeVector(i.normal);
  // An instance carries its own colour and light factor; a single object takes the object's.
  float4 tint = vsObjectColor;
  float lightFactor = vsObjectLight.x;
#if POOL_SKINNING
  Skin4(i, pos, normal);
#elif POOL_INSTANCING
  Instance(i, pos, normal, tint, lightFactor);
#endif
  o.pos = ClipPosition(pos);
  float2 uv0 = DecodeUV(i.tex0, 0);
  float2 uv1 = kSecondMap == 1 ? DecodeUV(i.tex1, 1) : uv0;
  o.tex01 = float4(uv0, uv1);
#if PRGDEFRenderingMode == 2
  // The bare depth pass: position and the coordinates of the alpha-tested map only. Mode 3
  // serves the depth pre-pass and the colour pass after it, so it lights like the normal mode.
  // The view depth goes on to the pre-pass pixel shader.
  o.screenPos = o.pos;
  return o;
#else
  LightScaled(o, PRGDEFMainLight, pos, normal, lightFactor);
  o.diffuse *= tint;
  // Local lights light what the sun lights (or what has no main light); the shadow-buffer pass
  // reads no loop.
  if (PRGDEFLocalLights && (PRGDEFMainLight == 0 || PRGDEFMainLight == 1) && PRGDEFRenderingMode != 1) {
    o.local.rgb = LocalLights(pos, normal) * tint.rgb;
    LocalLightInputs(o, pos, normal);
  }
  if ((kFeatures & VF_NORMALMAP) != 0) {
    float3 s = DecodeVector(i.s), t = DecodeVector(i.t);
    float3 l = -normalize(vsLightDirection.xyz);
    o.lightDir.xyz = float3(dot(l, s), dot(l, t), dot(l, normal));
    if ((kFeatures & VF_SPECULAR) == 0) o.specular.rgb = float3(0, 0, 0);
  }
  if ((kFeatures & VF_THROUGH) != 0) {
    // Light passing through thin leaves: the back side is lit as well.
    float back = saturate(-dot(normal, -normalize(vsLightDirection.xyz)));
    o.diffuse.rgb += 0.5 * back * vsLightDiffuse.rgb;
  }
  // Fade out with the distance (not in the shadow-buffer pass, whose c34 is the shadow offset).
  if ((kFeatures & (VF_TREE | VF_GRASS)) != 0 && (kFeatures & VF_NOFADE) == 0 && PRGDEFRenderingMode != 1)
    o.diffuse.a *= FadeFactor(length(vsEyePosition.xyz - pos));
  if ((kFeatures & VF_AMBIENTSHADOW) != 0) o.extra = float4(uv1, 1, 0);
  ShadowPositions(o, pos);
  // Main light 3 serves the horizon and the sky's bodies; the bodies' draws upload no fog range
  // (c31), so none of them fogs.
  if (PRGDEFMainLight != 3) ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  FinishPosition(o, PRGDEFRenderingMode);
#if PRGDEFRenderingMode == 4
  // Hit marks are placed in model space.
  o.localPos = float4(pos, 1);
#endif
  return o;
#endif
}
