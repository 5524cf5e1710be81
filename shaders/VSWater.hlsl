// Sea surface: the vertices move with two waves; the normal follows them.
#include "VS.h"

VSOutput VSWater(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float k = 6.2831853 / max(vsWater.y, 0.01);
  float phase = dot(pos.xz, float2(k, 0.7 * k)) + vsTime.x * vsWater.z;
  pos.y += vsWater.x * sin(phase);
  float slope = vsWater.x * k * cos(phase);
  float3 normal = normalize(float3(-slope, 1, -0.7 * slope));
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.05 + vsTime.x * 0.01, pos.xz * 0.013);
  Light(o, 1, pos, normal);
  float3 toEye = normalize(vsCameraPosition.xyz - pos);
  o.extra = float4(reflect(-toEye, normal), saturate(1 - dot(toEye, normal)));  // reflection, fresnel
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsCameraPosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
