// Terrain: vertices in world space with the layer coordinates from the position; define
// PRGDEFRenderingMode as for the pool.
#include "VS.h"

static const int kRenderingMode = PRGDEFRenderingMode;

VSOutput VSTerrain(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  // The segment builder's normals point into the ground (their y is minus the grid size):
  // lit from above they are turned up.
  float3 normal = -DecodeVector(i.normal);
  o.pos = ClipPosition(pos);
  // Layer maps tile the world; the colour map and the layer mask span the landscape
  // (vsLandscape.zw: 1 / its size).
  o.tex01 = float4(pos.xz * 0.1, pos.xz * vsLandscape.zw);
  // Mode 2 is the bare depth pass; mode 3 serves the depth pre-pass and the colour pass after
  // it, so it lights like the normal mode.
  o.screenPos = o.pos;  // the view depth of the pre-pass
  if (kRenderingMode == 2) return o;
  LightDirect(o, pos, normal);  // the pixel shader adds the lit ambient
  // The local lights: at the vertex, or (the grid's vertices lie far apart) at every pixel.
  if (PRGDEFLocalLights && kRenderingMode != 1) {
    o.local.rgb = LocalLights(pos, normalize(normal));
    LocalLightInputs(o, pos, normalize(normal));
  }
  // The layers' normal maps are in the ground's tangent frame (x east, z north, the normal up),
  // lit towards the light.
  float3 s = normalize(cross(normal, float3(0, 0, 1)));
  float3 t = cross(s, normal);
  float3 l = -normalize(vsLightDirection.xyz);
  o.lightDir.xyz = float3(dot(l, s), dot(l, t), dot(l, normal));
  o.extra = saturate(i.s);  // layer weights
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  FinishPosition(o, kRenderingMode);
  return o;
}
