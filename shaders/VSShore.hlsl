// The shore band: land vertices with the wave line moving over them.
#include "VS.h"

VSOutput VSShore(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float3 normal = DecodeVector(i.normal);
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.1, DecodeUV(i.tex0, 0));
  Light(o, 1, pos, normal);
  // Wetness: how far the wave reaches now (vsWater.x the height of the sea).
  float wave = vsWater.x + 0.3 * sin(vsTime.x * 0.8 + pos.x * 0.05);
  o.extra = float4(saturate((wave - pos.y) * 2), wave, 0, 0);
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsCameraPosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
