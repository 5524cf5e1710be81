// Calm water (ponds): a flat surface with moving ripple coordinates.
#include "VS.h"

// The wave table of the calm water (c172..c199; it takes the place of the camera register):
// its row 11 has the time in seconds in z.
float4 vsCalmWaves[28] : register(c172);

VSOutput VSCalmWater(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float seconds = vsCalmWaves[11].z;
  o.pos = ClipPosition(pos);
  float2 uv = DecodeUV(i.tex0, 0);
  o.tex01 = float4(uv + seconds * 0.02, uv * 1.7 - seconds * 0.013);
  Light(o, 1, pos, float3(0, 1, 0));
  // The eye in object space (c7).
  float3 toEye = normalize(vsEyePosition.xyz - pos);
  o.extra = float4(reflect(-toEye, float3(0, 1, 0)), saturate(1 - toEye.y));
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
