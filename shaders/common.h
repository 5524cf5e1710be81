// Helpers of every shader of the renderer (vertex and pixel).
#ifndef COMMON_H
#define COMMON_H

#define SIM_CAT2(a, b) a##b
#define SIM_CAT(a, b) SIM_CAT2(a, b)

// A unit vector packed in a colour (each channel (1 - c) / 2).
float3 DecodeVector(float4 packed) { return 1 - 2 * packed.rgb; }

float Luminance(float3 c) { return dot(c, float3(0.299, 0.587, 0.114)); }

// Linear fog: 1 at the eye, 0 at the fog end.
float FogFactor(float distance, float fogEnd, float fogScale) { return saturate((fogEnd - distance) * fogScale); }

// The local lights' colour at a point of an object (its own space), from the blocks of four
// registers the engine uploads: `points` point lights from the first block on, the `spots`
// spot lights ending at the last block. A point light block holds (position, 1), its range
// squared, the ambient term and the diffuse term; a spot light block (position, cos of the outer
// half angle), (direction, cos of the inner half angle), (ambient term, 1 / (inner cos - outer
// cos)), (diffuse term, range squared / 4). Nothing is lit beyond ten ranges; inside the range
// the colour holds, past it falls with the square of the distance.
float3 LocalLightSum(float4 blocks[24], int points, int spots, float3 pos, float3 normal) {
  float3 sum = float3(0, 0, 0);
  points = clamp(points, 0, 5);
  spots = clamp(spots, 0, 5);
  for (int j = 0; j < points; j++) {
    float4 r0 = blocks[4 * j], r1 = blocks[4 * j + 1], r2 = blocks[4 * j + 2], r3 = blocks[4 * j + 3];
    float3 v = pos - r0.xyz;
    float d2 = max(dot(v, v), 1e-6);
    if (d2 < 100 * r1.x) {
      float ndl = saturate(dot(normal, -v) * rsqrt(d2));
      sum += (r2.rgb + r3.rgb * ndl) * min(0.3, r1.x / d2);
    }
  }
  int first = 24 - 4 * spots;
  for (int k = 0; k < spots; k++) {
    int b = first + 4 * k;
    float4 r0 = blocks[b], r1 = blocks[b + 1], r2 = blocks[b + 2], r3 = blocks[b + 3];
    float3 v = pos - r0.xyz;
    float d2 = max(dot(v, v), 1e-6);
    float inv = rsqrt(d2);
    // The cone: full inside the inner one, rising linearly in the cosine between the two.
    float cone = saturate((dot(r1.xyz, v) * inv - r0.w) * r2.w);
    if (d2 < 400 * r3.w && cone > 0) {
      float ndl = saturate(dot(normal, -v) * inv);
      sum += (r2.rgb + r3.rgb * ndl) * (cone * min(1, r3.w / d2));
    }
  }
  return sum;
}

#endif
