// Sea surface: the vertices move with two waves, one along x and one along z; the normal
// follows them.
#include "VS.h"

// (height of wave 1, height of wave 2, height x wave number of wave 1, the same of wave 2):
// the wave numbers are 2 pi x the two wave frequencies per metre.
float4 vsWaves : register(c46);

VSOutput VSWater(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float seconds = vsCameraPosition.w;
  float2 height = vsWaves.xy;
  float2 k = vsWaves.zw / max(height, 1e-6);
  // Deep-water waves: the angular speed is the root of g x the wave number.
  float2 phase = k * pos.xz + sqrt(9.81 * k) * seconds;
  pos.y += dot(height, sin(phase));
  float2 slope = vsWaves.zw * cos(phase);
  float3 normal = normalize(float3(-slope.x, 1, -slope.y));
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.05 + seconds * 0.01, pos.xz * 0.013);
  Light(o, 1, pos, normal);
  float3 toEye = normalize(vsEyePosition.xyz - pos);
  o.extra = float4(reflect(-toEye, normal), saturate(1 - dot(toEye, normal)));  // reflection, fresnel
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
