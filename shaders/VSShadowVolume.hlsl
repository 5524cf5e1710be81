// Shadow volumes: vertices facing away from the light are pushed far along the light
// direction. Plain, skinned (each vertex carries its own and its face's two other corners)
// and instanced forms.
#include "VS.h"

float4 vsExtrusion : register(c34);  // (extrusion length, 0, 0, 0)

struct VSShadowVolumeInput {
  float3 pos : POSITION0;
  float4 normal : NORMAL0;
  float4 indices : BLENDINDICES0;
};

struct VSShadowVolumeSkinnedInput {
  float3 pos0 : POSITION0;
  float4 weights0 : BLENDWEIGHT0;
  float4 indices0 : BLENDINDICES0;
  float3 pos1 : POSITION1;
  float4 weights1 : BLENDWEIGHT1;
  float4 indices1 : BLENDINDICES1;
  float3 pos2 : POSITION2;
  float4 weights2 : BLENDWEIGHT2;
  float4 indices2 : BLENDINDICES2;
};

float4 Extrude(float3 pos, float3 normal) {
  float3 l = normalize(vsLightDirection.xyz);
  if (dot(normal, l) < 0) pos -= l * vsExtrusion.x;
  return ClipPosition(pos);
}

float3 Skin(float3 p, float4 w, float4 indices) {
  int4 b = int4(indices * 255 + 0.5);
  float3 r = float3(0, 0, 0);
  for (int k = 0; k < 4; k++) r += w[k] * BoneTransform(b[k], float4(p, 1));
  return r;
}

VSOutput VSShadowVolume(VSShadowVolumeInput i) {
  VSOutput o = EmptyOutput();
  o.pos = Extrude(i.pos, DecodeVector(i.normal));
  return o;
}

VSOutput VSShadowVolumeSkinned(VSShadowVolumeSkinnedInput i) {
  VSOutput o = EmptyOutput();
  float3 p0 = Skin(i.pos0, i.weights0, i.indices0);
  float3 p1 = Skin(i.pos1, i.weights1, i.indices1);
  float3 p2 = Skin(i.pos2, i.weights2, i.indices2);
  float3 n = cross(p1 - p0, p2 - p0);
  o.pos = Extrude(p0, length(n) > 0 ? normalize(n) : float3(0, 1, 0));
  return o;
}

VSOutput VSShadowVolumeInstanced(VSShadowVolumeInput i) {
  VSOutput o = EmptyOutput();
  int instance = int(i.indices.x * 255 + 0.5);
  float3 pos = BoneTransform(instance, float4(i.pos, 1));
  float3 normal = BoneTransform(instance, float4(DecodeVector(i.normal), 0));
  o.pos = Extrude(pos, normalize(normal));
  return o;
}
