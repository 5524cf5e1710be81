// The hit-direction mark of the player's view: a translucent rectangle towards the side the last
// strong hit came from, fading in for 0.2 s and out for 0.5 s after a short delay, larger for a
// stronger hit.

#include <algorithm>

#include "entity/entity_services.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "render_base/engine.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

// The mark's colour (its alpha is the opacity).
constexpr uint32_t kHitColour = 0x00C80000u;
// Size of the mark as a share of the screen: 0.4 for a hit of strength 0.55, the whole screen
// from a strength of 8.35.
constexpr float kSizeAtStrongHit = 0.4f;
constexpr float kStrongHit = 0.55f;
constexpr float kSizePerStrength = 0.07692308f;

}  // namespace

void Man::DrawCameraOverlay(AIBrain* unit, int cameraType) {
  Person::DrawCameraOverlay(unit, cameraType);
  if (cameraType == 0 || cameraType == 1) DrawHitIndicator();
}

bool Man::DrawHitIndicator() {
  Engine* engine = TheEngine;
  Scene* scene = GEntityServices().GetScene();
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (!engine || !camera) return false;
  const float opacity = HitIndicatorOpacity(now.DiffClamped(hitTime));
  if (opacity <= 0.0f) return false;
  // The horizontal place scales with the horizontal projection, the vertical with the vertical.
  float h = 0.0f, v = 0.0f;
  HitIndicatorPlace(hitDirection, camera->InvTop(), camera->InvLeft(), h, v);
  const float f = std::min(1.0f, (hitStrength - kStrongHit) * kSizePerStrength + kSizeAtStrongHit);
  const UIArea& area = engine->GetUIArea();
  const float areaW = area.uiBottomRightX - area.uiTopLeftX, areaH = area.uiBottomRightY - area.uiTopLeftY;
  if (areaH <= 0.0f) return false;
  const float screenW = static_cast<float>(engine->GetWidth2D()), screenH = static_cast<float>(engine->GetHeight2D());
  const float w = areaW / areaH * f * screenW, hgt = f * screenH;
  const uint32_t alpha = static_cast<uint32_t>(std::clamp(opacity * 255.0f, 0.0f, 255.0f));
  engine->DrawRect2D((screenW - w) * (h + 1.0f) * 0.5f, (screenH - hgt) * (v + 1.0f) * 0.5f, w, hgt,
                     (alpha << 24) | kHitColour);
  return true;
}
