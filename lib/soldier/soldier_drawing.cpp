/*
 * Small timing and fading formulas for drawing soldiers, free of state, and the pain flash that
 * Man::DrawExtra lays over the screen.
 */
#include "soldier/soldier_drawing.hpp"

#include "render_base/engine.hpp"
#include "soldier/soldier.hpp"

#include <algorithm>

float PainFlashStrength(float since) {
  if (since < 0.3f || since > 2.6f) return 0.0f;
  const float a = since - 0.3f;
  // Rises to 1 within 0.3 s, then falls by 0.5 a second, reaching 0 at 2.6 s after the scream.
  const float c = a <= 0.3f ? 3.3333f * a : 1.0f - (a - 0.3f) * 0.5f;
  return std::max(c, 0.0f);
}

float CoverGrassWanted(float distance, float grassHeight, float nearDist, float farDist, float drawDist) {
  if (distance < 0.0f || distance <= nearDist) return 0.0f;
  const float sink = grassHeight < 0.0f ? 0.0f : grassHeight > 0.5f ? 0.35f : 0.7f * grassHeight;
  const float m = std::min(drawDist, farDist);
  const float t = nearDist > m ? 0.7f * m : nearDist;
  float fade = 0.0f;
  if (distance > m) {
    fade = 1.0f;
  } else if (distance >= t && m > t) {
    // With near 50, limit 100 and distance 75 the fade is 0.5; grass of 0.3 then gives 0.21 * 0.5
    // = 0.105.
    fade = (distance - t) / (m - t);
  }
  return sink * fade;
}

float CoverGrassStep(float current, float wanted, float deltaT) {
  const float step = std::clamp((wanted - current) * deltaT, -0.07f, 0.07f);
  return current + step;
}

int NightVisionFrame(int64_t ms) {
  // The second modulo keeps negative times in range: -30 becomes 2470, which is frame 4.
  const int64_t cycle = ((ms % 2500) + 2500) % 2500;
  return static_cast<int>((cycle / 50) % 5);
}

bool SeatHidesWeapons(SeatKind seat, bool hideDriver, bool hideGunner, bool hideCargo) {
  switch (seat) {
    case SeatKind::kDriver:
      return hideDriver;
    case SeatKind::kTurret:
      return hideGunner;
    case SeatKind::kCargo:
      return hideCargo;
  }
  return false;
}

void Man::DrawExtra() {
  if (!TheEngine) return;
  // A scream time still ahead of now gives no flash.
  const float strength = whenScreamed <= now ? PainFlashStrength(now - whenScreamed) : 0.0f;
  if (strength > 0.0f) TheEngine->DrawFullScreenAlpha(PackedColor(0xFF800000u), kPainFlashAlpha * strength);
}
