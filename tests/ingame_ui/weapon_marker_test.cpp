// The weapon cursor's place on the screen: the projection of the point the weapon aims at, the
// mark's size in the UI area's correction, and no mark for a point behind or beside the view.

#include "ingame_ui/weapon_marker.hpp"

#include <gtest/gtest.h>

#include "core/math/matrix3.hpp"
#include "core/math/matrix4p.hpp"
#include "render_base/camera.hpp"

namespace {

// A camera at (10, 2, 5) on an 800 x 600 screen, cLeft 1 and cTop 0.75 (the view's tangents),
// looking along +z, or turned by `yaw` about the vertical (looking along (-sin, 0, cos)).
Camera ViewCamera(float yaw) {
  Camera camera;
  camera.SetTransform(Matrix4P(Matrix3::RotationY(yaw), Vector3(10.0f, 2.0f, 5.0f)));
  camera.SetPerspective(0.1f, 2000.0f, 1.0f, 0.75f, 0.0f, 0.0f, 0.0f);
  camera.UpdateProjection();
  return camera;
}

TEST(WeaponMarker, TheMarkIsCentredOnTheAimPointsProjectionInTheUIAreasSize) {
  const UIArea area;  // 0.85 of the screen each way
  // 0.08 of the screen across and 0.10667 x 0.75 down, each over 0.85 and times 0.85: 64 x 48
  // pixels of the 800 x 600 screen.
  struct Case {
    const char* what;
    float yaw;
    Vector3 point;
    bool onScreen;
    float centreX, centreY;
  };
  const Case cases[] = {
      {"straight ahead", 0.0f, {10.0f, 2.0f, 1005.0f}, true, 400.0f, 300.0f},
      {"right and up", 0.0f, {60.0f, 52.0f, 105.0f}, true, 600.0f, 100.0f},
      {"left and down", 0.0f, {-15.0f, -48.0f, 105.0f}, true, 300.0f, 500.0f},
      // Turned a quarter round, the camera looks along -x: the same point ahead of it.
      {"ahead of a turned camera", 1.5707964f, {-990.0f, 2.0f, 5.0f}, true, 400.0f, 300.0f},
      {"behind", 0.0f, {10.0f, 2.0f, -995.0f}, false, 0.0f, 0.0f},
      {"at the camera", 0.0f, {10.0f, 2.0f, 5.0f}, false, 0.0f, 0.0f},
      // The mark would reach past the right edge (its centre 16 pixels inside it).
      {"at the right edge", 0.0f, {10.0f + 0.96f * 100.0f, 2.0f, 105.0f}, false, 0.0f, 0.0f},
      {"above the view", 0.0f, {10.0f, 2.0f + 80.0f, 105.0f}, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Rect2D rect;
    const bool on = ProjectMarker(ViewCamera(c.yaw), c.point, kWeaponCursorWidth, kWeaponCursorHeight, area, 800.0f,
                                  600.0f, rect);
    EXPECT_EQ(on, c.onScreen) << c.what;
    if (!on || !c.onScreen) continue;
    EXPECT_NEAR(rect.w, 64.0f, 0.1f) << c.what;
    EXPECT_NEAR(rect.h, 48.0f, 0.1f) << c.what;
    EXPECT_NEAR(rect.x + 0.5f * rect.w, c.centreX, 0.5f) << c.what;
    EXPECT_NEAR(rect.y + 0.5f * rect.h, c.centreY, 0.5f) << c.what;
  }
}

// A UI area of half the screen's width doubles the mark's width; an empty one shows none.
TEST(WeaponMarker, TheMarksSizeFollowsTheUIAreasShareOfTheScreen) {
  UIArea half;
  half.uiTopLeftX = 0.25f;
  half.uiBottomRightX = 0.75f;
  Rect2D rect;
  ASSERT_TRUE(ProjectMarker(ViewCamera(0.0f), {10.0f, 2.0f, 1005.0f}, kWeaponCursorWidth, kWeaponCursorHeight, half,
                            800.0f, 600.0f, rect));
  EXPECT_NEAR(rect.w, 0.08f / 0.5f * 0.85f * 800.0f, 0.1f);
  EXPECT_NEAR(rect.h, 48.0f, 0.1f);
  UIArea empty;
  empty.uiBottomRightX = empty.uiTopLeftX;
  EXPECT_FALSE(ProjectMarker(ViewCamera(0.0f), {10.0f, 2.0f, 1005.0f}, kWeaponCursorWidth, kWeaponCursorHeight, empty,
                             800.0f, 600.0f, rect));
}

}  // namespace
