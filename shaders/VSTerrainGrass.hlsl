// Terrain with the grass layer: as the terrain, the grass fading out with the distance.
#include "VS.h"

static const int kRenderingMode = PRGDEFRenderingMode;

VSOutput VSTerrainGrass(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  // The segment builder's normals point into the ground: lit from above they are turned up.
  float3 normal = -DecodeVector(i.normal);
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.1, pos.xz * vsLandscape.zw);  // as the terrain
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
  float d = length(vsEyePosition.xyz - pos);
  o.extra = float4(saturate(i.s.xyz), kRenderingMode == 1 ? 1 : FadeFactor(d));
  ShadowPositions(o, pos);
  ApplyFog(o, d);
  o.lightDir.w = o.pos.w;
  FinishPosition(o, kRenderingMode);
  return o;
}
