// Calm water (ponds): a flat surface with moving ripple coordinates.
#include "VS.h"

VSOutput VSCalmWater(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  o.pos = ClipPosition(pos);
  float2 uv = DecodeUV(i.tex0, 0);
  o.tex01 = float4(uv + vsTime.x * 0.02, uv * 1.7 - vsTime.x * 0.013);
  Light(o, 1, pos, float3(0, 1, 0));
  float3 toEye = normalize(vsCameraPosition.xyz - pos);
  o.extra = float4(reflect(-toEye, float3(0, 1, 0)), saturate(1 - toEye.y));
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsCameraPosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
