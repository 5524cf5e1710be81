// Camera-facing sprites: each vertex is a corner code (instance, corner) of an instance whose
// position and size, colour and animation frame are in the instance table (3 registers).
#include "VS.h"

float4 vsCameraRight : register(c40);
float4 vsCameraUp : register(c41);

struct VSSpriteInput {
  float4 corner : TEXCOORD0;  // (corner x, corner y, instance low, instance high) as bytes
};

VSOutput VSSprite(VSSpriteInput i) {
  VSOutput o = EmptyOutput();
  int instance = int(i.corner.z * 255 + 0.5) + 256 * int(i.corner.w * 255 + 0.5);
  float4 posSize = vsBones[instance * 3 + 0];
  float4 colour = vsBones[instance * 3 + 1];
  float4 frame = vsBones[instance * 3 + 2];
  float2 c = float2(i.corner.x > 0.5 ? 1 : -1, i.corner.y > 0.5 ? 1 : -1);
  float3 pos = posSize.xyz + (c.x * vsCameraRight.xyz + c.y * vsCameraUp.xyz) * abs(posSize.w);
  o.pos = ClipPosition(pos);
  float2 uv = (c * 0.5 + 0.5) * frame.z + frame.xy;
  o.tex01 = float4(uv, uv);
  o.diffuse = colour;
  o.screenPos = o.pos;
  ApplyFog(o, length(vsCameraPosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
