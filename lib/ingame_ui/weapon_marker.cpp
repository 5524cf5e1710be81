// Projecting and drawing the weapon cursor.

#include "ingame_ui/weapon_marker.hpp"

#include "render_base/camera.hpp"
#include "render_base/texture.hpp"
#include "render_base/texture_bank.hpp"

bool ProjectMarker(const Camera& camera, const Vector3& point, float width, float height, const UIArea& area,
                   float screenWidth, float screenHeight, Rect2D& rect) {
  // The marks are laid out for the UI area: their size is corrected by its share of the screen.
  const float areaWidth = area.uiBottomRightX - area.uiTopLeftX;
  const float areaHeight = area.uiBottomRightY - area.uiTopLeftY;
  if (areaWidth <= 0.0f || areaHeight <= 0.0f) return false;
  const float w = width / areaWidth * kMarkerSizeFactor;
  const float h = height * 0.75f / areaHeight * kMarkerSizeFactor;
  const Vector3 view = camera.GetInvTransform().TransformPoint(point);
  if (view.z <= 0.0f) return false;
  const float x = (1.0f + camera.InvLeft() * view.x / view.z - w) * 0.5f;
  const float y = (1.0f - camera.InvTop() * view.y / view.z - h) * 0.5f;
  if (x < 0.0f || x > 1.0f - w || y < 0.0f || y > 1.0f - h) return false;
  rect = Rect2D{x * screenWidth, y * screenHeight, w * screenWidth, h * screenHeight};
  return true;
}

void DrawWeaponCursorMark(Engine& engine, const Camera& camera, const WeaponCursorMark& mark) {
  Texture* texture = mark.texture;
  if (!mark.shown || !texture) return;
  const float width = static_cast<float>(engine.GetWidth2D()), height = static_cast<float>(engine.GetHeight2D());
  Rect2D rect;
  if (!ProjectMarker(camera, mark.point, kWeaponCursorWidth, kWeaponCursorHeight, engine.GetUIArea(), width, height,
                     rect)) {
    return;
  }
  const Rect2D clip{0.0f, 0.0f, width, height};
  // The finest level, as the interface's other pictures ask for theirs.
  AbstractTextBank* bank = CurrentTextBank();
  const MipInfo mip = bank ? bank->UseMipmap(texture, 0, 0, 100) : MipInfo{texture, 0};
  Draw2DParamsExt pars;
  pars.texture = mip.texture;
  pars.mipLevel = mip.level;
  if (mark.shadow == 1) {
    pars.SetColor(PackedColor(mark.colour.Value() & 0xFF000000u));
    engine.Draw2DParsExt(pars, Rect2D{rect.x + 1.0f, rect.y + 1.0f, rect.w, rect.h}, clip);
  } else if (mark.shadow == 2) {
    pars.flags |= Draw2DFlagMode2;
  }
  pars.SetColor(mark.colour);
  engine.Draw2DParsExt(pars, rect, clip);
}
