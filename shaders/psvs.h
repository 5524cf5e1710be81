// What the vertex shaders hand to the pixel shaders. Every vertex shader writes all fields;
// a pixel shader reads the ones it needs (the pixel side has no position input).
#ifndef PSVS_H
#define PSVS_H

#include "common.h"

#define SIM_VARYINGS                                                                    \
  float4 diffuse : COLOR0;    /* lit colour and alpha */                                \
  float4 specular : COLOR1;   /* specular colour; alpha: the fog factor (1 no fog) */  \
  float4 tex01 : TEXCOORD0;   /* texture coordinates of maps 0 (xy) and 1 (zw) */       \
  float4 shadowPos : TEXCOORD1; /* position in the shadow map (xyz / w) */              \
  float4 lightDir : TEXCOORD2;  /* tangent-space light direction; w: eye depth */       \
  float4 screenPos : TEXCOORD3; /* clip position, for the screen-space shadow mask */   \
  float4 extra : TEXCOORD4;     /* per-shader values: terrain layer weights, ... */      \
  float4 local : TEXCOORD5;     /* the local lights' colour at the vertex (added to the  \
                                   lit diffuse before the texture) */                   \
  float4 localPos : TEXCOORD6;  /* the point in object space, for per-pixel lights */   \
  float4 localNormal : TEXCOORD7; /* its normal; w: 1 when the program hands them on */

struct VSOutput {
  float4 pos : SV_Position;
  SIM_VARYINGS
};

struct PSInput {
  SIM_VARYINGS
};

VSOutput EmptyOutput() {
  VSOutput o;
  o.pos = float4(0, 0, 0, 1);
  o.diffuse = float4(1, 1, 1, 1);
  o.specular = float4(0, 0, 0, 1);
  o.tex01 = float4(0, 0, 0, 0);
  o.shadowPos = float4(0, 0, 0, 1);
  o.lightDir = float4(0, 0, 1, 0);
  o.screenPos = float4(0, 0, 0, 1);
  o.extra = float4(0, 0, 0, 0);
  o.local = float4(0, 0, 0, 0);
  o.localPos = float4(0, 0, 0, 0);
  o.localNormal = float4(0, 0, 1, 0);
  return o;
}

#endif
