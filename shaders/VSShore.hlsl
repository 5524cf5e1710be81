// The shore band: land vertices with the wave line moving over them.
#include "VS.h"

// (phase of the shore wave, a turn every 8 seconds, 0, 0, the height of the sea at the shore).
float4 vsShoreWave : register(c46);

VSOutput VSShore(VSInput i) {
  VSOutput o = EmptyOutput();
  float3 pos = i.pos;
  float3 normal = DecodeVector(i.normal);
  o.pos = ClipPosition(pos);
  o.tex01 = float4(pos.xz * 0.1, DecodeUV(i.tex0, 0));
  Light(o, 1, pos, normal);
  // Wetness: how far the wave reaches now.
  float wave = vsShoreWave.w + 0.3 * sin(vsShoreWave.x + pos.x * 0.05);
  o.extra = float4(saturate((wave - pos.y) * 2), wave, 0, 0);
  ShadowPositions(o, pos);
  ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
