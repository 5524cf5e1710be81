// The variants shared by all materials: the shadow-buffer pass, the inverse-depth alpha test
// and the alpha-only pre-pass.
#include "PS.h"

float4 AlphaTested(PSInput i) {
  float4 tex = tex2D(psDiffuseMap, i.tex01.xy);
  clip(tex.a * i.diffuse.a - 0.5);
  return tex;
}

// Shadow buffer: the depth into a colour target (default), or only the depth buffer.
float4 PSShadowBufferAlpha_Default(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(i.lightDir.w, 0, 0, 1);
}
float4 PSShadowBufferAlpha_nVidia(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(0, 0, 0, 1);
}
float4 PSEmpty(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }
float4 PSEmpty_Default(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }
float4 PSEmpty_nVidia(PSInput i) : COLOR0 { return float4(0, 0, 0, 0); }

float4 PSInvDepthAlphaTest(PSInput i) : COLOR0 {
  AlphaTested(i);
  return float4(1 - i.lightDir.w / max(i.screenPos.w, 1e-6), 0, 0, 1);
}

// Alpha only: the coverage of the depth pre-pass.
float4 PSAlphaOnly(PSInput i) : COLOR0 { return float4(0, 0, 0, tex2D(psDiffuseMap, i.tex01.xy).a); }
float4 PSAlphaOnlyMod(PSInput i) : COLOR0 {
  return float4(0, 0, 0, tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a);
}
float4 PSAlphaOnlyModAToC(PSInput i) : COLOR0 {
  // Alpha to coverage: a steeper ramp so that the coverage edge stays sharp.
  return float4(0, 0, 0, saturate((tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a - 0.5) * 4 + 0.5));
}
float4 PSAlphaOnlyTree(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return float4(0, 0, 0, a);
}
float4 PSAlphaOnlyTreeAToC(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return float4(0, 0, 0, saturate((a - 0.5) * 4 + 0.5));
}
float4 PSAlphaOnlyTreeAdv(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  clip(a - 0.5);
  return float4(0, 0, 0, a);
}
float4 PSAlphaOnlyTreeAdvAToC(PSInput i) : COLOR0 {
  float a = tex2D(psDiffuseMap, i.tex01.xy).a * i.diffuse.a;
  return float4(0, 0, 0, saturate((a - 0.5) * 4 + 0.5));
}
float4 PSTerrainGrassAlphaX(PSInput i) : COLOR0 {
  // The grass layer's coverage fades with the distance (extra.w from the vertex shader).
  return float4(0, 0, 0, tex2D(psLayerMap0, i.tex01.xy).a * i.extra.w);
}

// ============================================================================================
// Post-processing. Full-screen passes over the scene: the simple quad (position ±0.5, one
// texture coordinate with the half-texel offset), the custom-edge quad (four coordinates per
// pixel, FPShaders.hlsl) and the effects' own geometry. Samplers 0 to 3 are the pass's inputs.
#define ppS0 psDiffuseMap
#define ppS1 psNormalMap
#define ppS2 psDetailMap
#define ppS3 psSpecularMap
float4 ppC[32] : register(c0);   // pixel-shader constants of the pass
float4 ppV[16] : register(c0);   // vertex-shader constants of the pass
static const float3 ppLumWeights = float3(0.299, 0.587, 0.114);

struct PPVSInput {
  float3 pos : POSITION0;
  float2 uv : TEXCOORD0;
};
struct PPVSOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};
struct PPInput {
  float2 uv : TEXCOORD0;
};
struct PPEdgeInput {
  float2 t0 : TEXCOORD0;
  float2 t1 : TEXCOORD1;
  float2 t2 : TEXCOORD2;
  float2 t3 : TEXCOORD3;
};

// Full-screen geometry reaches a little beyond the target's edges, so that the pixels whose
// centres lie on an edge are covered whatever the rasteriser's rule for ties; the texture
// coordinates are extended with it (they are affine in the position), so every pixel reads what
// the exact square gives it.
static const float ppEdgeExtent = 1.01;
// The simple quad: uv = centre + (x, -y) of the ±0.5 square.
PPVSOutput PPSimpleQuad(PPVSInput i) {
  PPVSOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y);
  o.pos = float4(i.pos.xy * 2 * ppEdgeExtent, i.pos.z, 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  return o;
}
PPVSOutput VSPostProcess(PPVSInput i) { return PPSimpleQuad(i); }
PPVSOutput VSPostProcessRescaleBicubic(PPVSInput i) { return PPSimpleQuad(i); }

float4 PSPostProcessCopy(PPEdgeInput i) : COLOR0 { return tex2D(ppS0, i.t0); }

// ---- Gaussian blur: eight taps on texel centres (binomial weights), a quarter of the size per
// pass. c0.x: one source texel.
static const float ppBlurWeights[8] = {1.0 / 128, 7.0 / 128, 21.0 / 128, 35.0 / 128,
                                       35.0 / 128, 21.0 / 128, 7.0 / 128, 1.0 / 128};
float4 PSPostProcessGaussianBlurH(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += ppBlurWeights[k] * tex2D(ppS0, i.t0 + float2((k - 3.5) * ppC[0].x, 0));
  return sum;
}
float4 PSPostProcessGaussianBlurV(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += ppBlurWeights[k] * tex2D(ppS0, i.t0 + float2(0, (k - 3.5) * ppC[0].x));
  return sum;
}

// ---- Cubic B-spline upscale with two linear fetches per axis. c0 = (w, h) of the source,
// c1 = (1 / w, 0, 0, 1 / h); sampler 1: the 128-texel table of (h1, h0, g1, g0).
float4 PSPostProcessRescaleBicubic(PPInput i) : COLOR0 {
  float2 p = i.uv * ppC[0].xy - 0.5;
  float2 a = p - floor(p);
  float4 wx = tex2D(ppS1, float2((a.x * 127 + 0.5) / 128, 0.5));
  float4 wy = tex2D(ppS1, float2((a.y * 127 + 0.5) / 128, 0.5));
  float u0 = i.uv.x - wx.y * ppC[1].x, u1 = i.uv.x + wx.x * ppC[1].x;
  float v0 = i.uv.y - wy.y * ppC[1].w, v1 = i.uv.y + wy.x * ppC[1].w;
  float4 top = wx.w * tex2D(ppS0, float2(u0, v0)) + wx.z * tex2D(ppS0, float2(u1, v0));
  float4 bottom = wx.w * tex2D(ppS0, float2(u0, v1)) + wx.z * tex2D(ppS0, float2(u1, v1));
  return wy.w * top + wy.z * bottom;
}

// ---- Depth of field: sharp (0), blurred (1) and depth (2). c0 = (amount / w, amount / h,
// focus scale, 0), c1 = (1 / focus, 1, 2, 0). The blend grows with the distance from the
// focus in units of the focus distance.
float4 PSPostProcessDOF(PPInput i) : COLOR0 {
  float4 sharp = tex2D(ppS0, i.uv);
  float4 blurred = tex2D(ppS1, i.uv);
  float d = tex2D(ppS2, i.uv).x;
  float t = saturate(abs(d * ppC[1].x - ppC[1].y) * ppC[0].z / ppC[1].z);
  return lerp(sharp, blurred, t);
}
float4 PSPostProcessDistanceDOF(PPInput i) : COLOR0 {
  float4 sharp = tex2D(ppS0, i.uv);
  float4 blurred = tex2D(ppS1, i.uv);
  float d = tex2D(ppS2, i.uv).x;
  float t = saturate((d * ppC[1].x - ppC[1].y) * ppC[0].z / ppC[1].z);
  return lerp(sharp, blurred, t);
}

// ---- Rotation blur: each grid vertex knows where its view direction was a frame ago.
// c0..c2: the turn (columns in xyz; c0.w edge, c1.w strength), c6 = (1 / p0, 1 / p1, p1 / p0).
struct PPRotBlurOutput {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 delta : TEXCOORD1;  // (du, dv, strength)
};
PPRotBlurOutput VsPpRotBlur(PPVSInput i) {
  PPRotBlurOutput o;
  float2 centre = i.uv - float2(i.pos.x, -i.pos.y) * 0.5;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0.5, 1);
  float3 dir = float3(i.pos.x * ppV[6].x, i.pos.y * ppV[6].y, 1);
  float3 turned = float3(dot(dir, ppV[0].xyz), dot(dir, ppV[1].xyz), dot(dir, ppV[2].xyz));
  float2 before = turned.xy / max(turned.z, 0.01) / ppV[6].xy;
  float edge = saturate(length(i.pos.xy) - ppV[0].w + 1);
  o.uv = centre + (i.uv - centre) * ppEdgeExtent;
  o.delta = float3((before - i.pos.xy) * float2(0.5, -0.5), ppV[1].w * edge);
  return o;
}
float4 PsPpRotBlur(PPRotBlurOutput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 8; ++k) sum += tex2D(ppS0, i.uv + i.delta.xy * (k / 7.0) * i.delta.z * 8);
  return sum / 8;
}

// ---- Luminance measurement. The chain keeps (average, maximum, minimum) luminance.
float ppLum(float4 c) { return dot(c.rgb, ppLumWeights); }
float4 PSPostProcessDownSampleLuminance(PPEdgeInput i) : COLOR0 {
  float a = ppLum(tex2D(ppS0, i.t0)), b = ppLum(tex2D(ppS1, i.t1));
  float c = ppLum(tex2D(ppS2, i.t2)), d = ppLum(tex2D(ppS3, i.t3));
  return float4((a + b + c + d) * 0.25, max(max(a, b), max(c, d)), min(min(a, b), min(c, d)), 1);
}
float4 PSPostProcessDownSampleThermalLuminance(PPEdgeInput i) : COLOR0 {
  float a = tex2D(ppS0, i.t0).r, b = tex2D(ppS1, i.t1).r, c = tex2D(ppS2, i.t2).r, d = tex2D(ppS3, i.t3).r;
  return float4((a + b + c + d) * 0.25, max(max(a, b), max(c, d)), min(min(a, b), min(c, d)), 1);
}
float4 ppCombine(PPEdgeInput i) {
  float4 a = tex2D(ppS0, i.t0), b = tex2D(ppS1, i.t1), c = tex2D(ppS2, i.t2), d = tex2D(ppS3, i.t3);
  return float4((a.x + b.x + c.x + d.x) * 0.25, max(max(a.y, b.y), max(c.y, d.y)),
                min(min(a.z, b.z), min(c.z, d.z)), 1);
}
float4 PSPostProcessDownSampleAvgLuminance(PPEdgeInput i) : COLOR0 { return ppCombine(i); }
float4 PSPostProcessDownSampleMaxAvgMinLuminance(PPEdgeInput i) : COLOR0 { return ppCombine(i); }

// The aperture: sampler 0 the 1 x 1 luminance, sampler 1 the previous aperture. c8 = (accommodation ratio, time step, target level, 0),
// c9 = (lowest, highest, step down, step up).
float4 ppAperture(PPEdgeInput i, float lum) {
  float previous = tex2D(ppS1, i.t0).x * ppC[8].x;
  float wanted = clamp(ppC[8].z / max(lum, 1e-4), ppC[9].x, ppC[9].y);
  float next = previous <= 0 ? wanted : clamp(wanted, previous * ppC[9].z, previous * ppC[9].w);
  return float4(next, lum, 0, 1);
}
// The scene is exposed for the middle of its average and its brightest luminance: a large dark
// part (a night sky, deep shade) lowers the average, and alone it would open the aperture until
// the lit rest is white.
float4 PSPostProcessAssumedLuminance(PPEdgeInput i) : COLOR0 {
  float4 l = tex2D(ppS0, i.t0);
  return ppAperture(i, (l.x + l.y) * 0.5);
}
float4 PSPostProcessAssumedLuminanceDirect(PPEdgeInput i) : COLOR0 { return ppAperture(i, tex2D(ppS0, i.t0).x); }

// Occlusion-query passes: a pixel passes when the measured value reaches its threshold.
// Glow: sampler 0 the aperture (the luminance it was adapted to is the target level over it),
// sampler 1 the 16 thresholds, c7 = (accommodation, target level). Decimation: sampler 0 the last level, c7.w the threshold.
float4 PSPostProcessQuery(PPEdgeInput i) : COLOR0 {
  float lum = ppC[7].y / max(tex2D(ppS0, float2(0.5, 0.5)).x, 1e-6);
  clip(lum - tex2D(ppS1, i.t0).x * ppC[7].x);
  return float4(1, 1, 1, 1);
}
float4 PSPostProcessQuerySimple(PPEdgeInput i) : COLOR0 {
  clip(tex2D(ppS0, i.t0).x - ppC[7].w);
  return float4(1, 1, 1, 1);
}

// ---- Tone mapping: scene (0), bloom (1), aperture (2), luminance (3). c16: brightness,
// c26: colour weights, c28 = (60 / accommodation, night blend).
float4 PSPostProcessGlow(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  return float4(saturate(c * k), 1);
}
float4 PSPostProcessGlowNight(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  float3 day = saturate(c * k);
  float grey = dot(day, ppC[26].rgb);
  return float4(lerp(float3(grey, grey, grey), day, saturate(ppC[28].y)), 1);
}
float4 PSPostProcessNVG(PPEdgeInput i) : COLOR0 {
  float3 c = tex2D(ppS0, i.t0).rgb + tex2D(ppS1, i.t1).rgb;
  float k = tex2D(ppS2, float2(0.5, 0.5)).x * ppC[16].x;
  float g = saturate(dot(c * k, ppC[26].rgb));
  return float4(g * 0.3, g, g * 0.3, 1);
}

// ---- Bloom: the bright part of the scene at half and eighth size, blurred and added.
float4 PSPostProcessBloomDownsample2(PPEdgeInput i) : COLOR0 {
  float aperture = tex2D(ppS1, float2(0.5, 0.5)).x;
  float4 sum = 0;
  for (int k = 0; k < 4; ++k) sum += tex2D(ppS0, i.t0 + ppC[k].xy);
  float3 c = sum.rgb * 0.25 * aperture;
  return float4(max(c - ppC[4].x, 0), 1);
}
float4 PSPostProcessBloomDownsample4(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 16; ++k) sum += tex2D(ppS0, i.t0 + ppC[k].xy);
  return sum / 16;
}
float4 PSPostProcessGaussBlur(PPEdgeInput i) : COLOR0 {
  float4 sum = 0;
  for (int k = 0; k < 9; ++k) sum += ppC[k].w * tex2D(ppS0, i.t0 + ppC[k].xy);
  return sum;
}
float4 PSPostProcessBloomCombine(PPEdgeInput i) : COLOR0 {
  return tex2D(ppS0, i.t1) * ppC[1].x + tex2D(ppS1, i.t0) * ppC[0].x;
}

// ---- Thermal imaging: the scene's temperature (red, 1 = 60 degrees) through the palette row
// of the mode. c0 = (low / 60, high / 60, 1 / (high - low) x 60, mode).
float4 PSPostProcessThermal(PPInput i) : COLOR0 {
  float t = tex2D(ppS0, i.uv).r;
  float x = saturate((t - ppC[0].x) * ppC[0].z);
  return tex2D(ppS1, float2(x, (ppC[0].w + 0.5) / 64));
}
float4 PSPostProcessThermalPresent(PPInput i) : COLOR0 {
  return lerp(tex2D(ppS0, i.uv), tex2D(ppS1, i.uv), ppC[0].w);
}

// ---- Screen-space shadow mask (red: 1 lit, 0 in shadow). Sampler 0: the scene depth.
// c0 = (1 / x scale, 1 / y scale), c1 = (map size, 1 / size), c20..c22: camera to shadow map.
float ppShadowLit(PPInput i, float stored, float3 mapPos) { return mapPos.z <= stored + 0.002 ? 1 : 0; }
float3 ppShadowPosition(PPInput i) {
  float depth = tex2D(ppS0, i.uv).x;
  float2 ndc = float2(i.uv.x * 2 - 1, 1 - i.uv.y * 2);
  float4 view = float4(ndc * ppC[0].xy * depth, depth, 1);
  return float3(dot(view, ppC[20]), dot(view, ppC[21]), dot(view, ppC[22]));
}
float4 PSPostProcessSSSM_Default(PPInput i) : COLOR0 {
  float3 p = ppShadowPosition(i);
  return float4(ppShadowLit(i, tex2D(psShadowMask, p.xy).x, p), 0, 0, 0);
}
float4 PSPostProcessSSSM_nVidia(PPInput i) : COLOR0 {
  float3 p = ppShadowPosition(i);
  return float4(ppShadowLit(i, tex2D(psShadowMask, p.xy).x, p), 0, 0, 0);
}
// Drawn where the stencil marks a shadow volume: in shadow.
float4 PSPostProcessSSSMStencil(PPInput i) : COLOR0 { return float4(0, 0, 0, 0); }

// ---- Rain: three layers of the cube's side faces around the camera. VS c0..c2: camera
// orientation, c3..c6: projection, c7 = (0, scroll, 2, 0.5), c8 and c9: layer scale and
// offset, c10: water height below the camera. PS c0 = (1, 1, 1, opacity).
struct PPRainInput {
  float3 pos : POSITION0;
  float3 st : TEXCOORD0;
};
struct PPRainOutput {
  float4 pos : SV_Position;
  float3 uvw : TEXCOORD0;
};
PPRainOutput VSPostProcessRain3D(PPRainInput i) {
  PPRainOutput o;
  float3 p = float3(i.pos.x * ppV[8].x, i.pos.y * ppV[8].y, i.pos.z * ppV[8].z);
  float3 v = float3(dot(p, ppV[0].xyz), dot(p, ppV[1].xyz), dot(p, ppV[2].xyz));
  float4 view = float4(v, 1);
  o.pos = float4(dot(view, float4(ppV[3].x, ppV[4].x, ppV[5].x, ppV[6].x)),
                 dot(view, float4(ppV[3].y, ppV[4].y, ppV[5].y, ppV[6].y)),
                 dot(view, float4(ppV[3].z, ppV[4].z, ppV[5].z, ppV[6].z)),
                 dot(view, float4(ppV[3].w, ppV[4].w, ppV[5].w, ppV[6].w)));
  o.uvw = float3(i.st.x * ppV[9].x, i.st.y * ppV[9].y + ppV[7].y, i.st.z * step(ppV[10].x, p.y));
  return o;
}
float4 PSPostProcessRain3D(PPRainOutput i) : COLOR0 {
  float4 t = tex2D(ppS0, i.uvw.xy);
  float a = saturate(t.a * ppC[0].a * i.uvw.z);
  return float4(t.rgb * ppC[0].rgb * a, a);
}

// ---- Edge smoothing. VS c0: half a texel; PS c1 = (1 / W, 1 / H, W, H), c2 = (sub-pixel
// amount, edge threshold, minimum threshold). The preset sets how far along an edge the
// search goes.
#ifndef FXAA_QUALITY__PRESET
#define FXAA_QUALITY__PRESET 12
#endif
#if FXAA_QUALITY__PRESET >= 39
#define PP_FXAA_STEPS 12
#elif FXAA_QUALITY__PRESET >= 20
#define PP_FXAA_STEPS (3 + (FXAA_QUALITY__PRESET - 20) / 2)
#else
#define PP_FXAA_STEPS (1 + (FXAA_QUALITY__PRESET - 10) / 2)
#endif
struct PPFxaaInput {
  float3 pos : POSITION0;
  float2 uv : TEXCOORD0;
};
PPVSOutput VsPpFxaa3_11(PPFxaaInput i) {
  PPVSOutput o;
  o.pos = float4(i.pos.xy * ppEdgeExtent, 0, 1);
  o.uv = 0.5 + ppV[0].xy + (i.uv - 0.5) * ppEdgeExtent;
  return o;
}
float ppFxaaLuma(float2 uv) { return ppLum(tex2D(ppS0, uv)); }
float4 PsPpFxaa3_11(PPInput i) : COLOR0 {
  float2 px = ppC[1].xy;
  float4 centre = tex2D(ppS0, i.uv);
  float m = ppLum(centre);
  float n = ppFxaaLuma(i.uv + float2(0, -px.y)), s = ppFxaaLuma(i.uv + float2(0, px.y));
  float w = ppFxaaLuma(i.uv + float2(-px.x, 0)), e = ppFxaaLuma(i.uv + float2(px.x, 0));
  float hi = max(max(max(n, s), max(w, e)), m), lo = min(min(min(n, s), min(w, e)), m);
  float range = hi - lo;
  if (range < max(ppC[2].z, hi * ppC[2].y)) return centre;
  float average = (n + s + w + e) * 0.25;
  float sub = saturate(abs(average - m) / range);
  sub = sub * sub * ppC[2].x;
  bool horizontal = abs(n + s - 2 * m) >= abs(w + e - 2 * m);
  float2 across = horizontal ? float2(0, px.y) : float2(px.x, 0);
  float2 along = horizontal ? float2(px.x, 0) : float2(0, px.y);
  float a = horizontal ? n : w, b = horizontal ? s : e;
  bool toA = abs(a - m) >= abs(b - m);
  float2 side = toA ? -across : across;
  float edgeLuma = (m + (toA ? a : b)) * 0.5;
  float2 p0 = i.uv + side * 0.5, p1 = p0;
  float d0 = 0, d1 = 0;
  bool done0 = false, done1 = false;
  for (int k = 1; k <= PP_FXAA_STEPS; ++k) {
    if (!done0) {
      p0 -= along;
      d0 += 1;
      done0 = abs(ppFxaaLuma(p0) - edgeLuma) >= range * 0.25;
    }
    if (!done1) {
      p1 += along;
      d1 += 1;
      done1 = abs(ppFxaaLuma(p1) - edgeLuma) >= range * 0.25;
    }
  }
  float edgeBlend = 0.5 - min(d0, d1) / (d0 + d1);
  float blend = max(edgeBlend, sub);
  return tex2D(ppS0, i.uv + side * blend);
}
float4 PsSharpenFilter(PPInput i) : COLOR0 {
  float4 c = tex2D(ppS0, i.uv);
  float2 o = ppC[1].zw;
  float4 around = (tex2D(ppS0, i.uv + float2(-o.x, -o.y)) + tex2D(ppS0, i.uv + float2(o.x, -o.y)) +
                   tex2D(ppS0, i.uv + float2(-o.x, o.y)) + tex2D(ppS0, i.uv + float2(o.x, o.y))) * 0.25;
  return c + (c - around) * ppC[2].x * 4;
}
