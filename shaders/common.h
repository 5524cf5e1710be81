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

#endif
