// Camera-facing sprites: each vertex is a corner code (instance, corner) of an instance whose
// position and size, colour and animation frame are in the instance table (3 registers).
#include "VS.h"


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
  // The quad faces the camera: its right and up from the view direction and the world's up
  // (east when the camera looks straight up or down).
  float3 view = normalize(vsViewDirection.xyz);
  float3 side = cross(float3(0, 1, 0), view);
  float3 right = dot(side, side) > 1e-8 ? normalize(side) : float3(1, 0, 0);
  float3 up = cross(view, right);
  float3 pos = posSize.xyz + (c.x * right + c.y * up) * abs(posSize.w);
  o.pos = ClipPosition(pos);
  float2 uv = (c * 0.5 + 0.5) * frame.z + frame.xy;
  o.tex01 = float4(uv, uv);
  o.diffuse = colour;
  o.screenPos = o.pos;
  ApplyFog(o, length(vsEyePosition.xyz - pos));
  o.lightDir.w = o.pos.w;
  return o;
}
