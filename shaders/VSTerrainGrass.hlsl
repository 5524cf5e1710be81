// Terrain with the grass layer: as the terrain, the grass fading out with the distance.
#include "VS.h"

static const int kRenderingMode = PRGDEFRenderingMode;

VSOutput VSTerrainGrass(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float3 normal = DecodeVector(i.normal);
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.1, pos.xz * vsLandscape.xy);
  if (kRenderingMode == 2 || kRenderingMode == 3) return o;
  Light(o, 1, pos, normal);
  float d = length(vsCameraPosition.xyz - pos);
  o.extra = float4(saturate(i.s.xyz), saturate(1 - (d - vsFade.x) * vsFade.y));
  ShadowPositions(o, pos);
  ApplyFog(o, d);
  o.lightDir.w = o.pos.w;
  FinishPosition(o, kRenderingMode);
  return o;
}
