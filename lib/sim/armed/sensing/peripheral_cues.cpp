// Peripheral vision cues: which known units get a mark, how large and how strong, and drawing it.

#include "sim/armed/sensing/peripheral_cues.hpp"

#include <algorithm>
#include <cmath>

#include "render_base/engine.hpp"
#include "render_base/texture.hpp"

// The slope joins both ends without a jump: 680 m x 0.016911766 is 11.5, which reaches 12 at 700
// m. A target at 360 m gets 0.5 + 5.75 = 6.25.
float PeripheralMarkSize(float distance) {
  if (distance < 20.0f) return 0.5f;
  if (distance > 700.0f) return 12.0f;
  return 0.5f + (distance - 20.0f) * 0.016911766f;
}

std::vector<PeripheralMark> PeripheralMarks(const PeripheralViewer& viewer, const std::vector<PeripheralTarget>& targets) {
  std::vector<PeripheralMark> marks;
  if (!viewer.seatSees || !viewer.alive) return marks;
  float centre = viewer.centreIntensity, border = viewer.borderIntensity;
  if (centre <= 0.0f && border <= 0.0f) return marks;
  if (viewer.throughOptics) {
    // Below this cut-off the optics only weaken both intensities: a value of 0.5 halves them.
    if (viewer.opticsDisable >= 0.95f) return marks;
    centre *= 1.0f - viewer.opticsDisable;
    border *= 1.0f - viewer.opticsDisable;
  }
  for (const PeripheralTarget& t : targets) {
    float v = t.worldVisibility;
    v *= 1.0f - t.fog / 255.0f;
    // With a visibility of 1 and no fog, a darkness above 0.9 already leaves less than the 0.1
    // required below, so no mark remains.
    if (viewer.darkness > 0.0f) v *= 1.0f - std::min(viewer.darkness, 0.97f);
    if (v < 0.1f) continue;
    const float depth = t.camera.z;
    // Drops targets behind the camera or level with it, and keeps the divisions by depth further
    // down away from zero.
    if (depth < 0.001f) continue;
    const float distance = t.camera.Size();
    // Apparent size: a radius of 5 at 200 m with a projection of 1 gives 20 / 200 = 0.1. Sizes
    // under 0.01 are dropped before the clamp, which would otherwise lift them to its minimum.
    float q = 4.0f * t.radius * viewer.projection / std::max(distance, 0.001f);
    const float lateral = std::sqrt(t.camera.x * t.camera.x + t.camera.y * t.camera.y);
    float a = t.ownVisibility * v * 0.05f;
    // Full strength holds until the target lies more than twice as far sideways as ahead; at 40 m
    // sideways and 10 m ahead the factor is 0.5.
    if (lateral > 0.0f) a *= std::min(2.0f * depth / lateral, 1.0f);
    if (q < 0.01f || a < 0.01f) continue;
    q = std::clamp(q, 0.01f, 0.15f);
    a = std::clamp(a, 0.02f, 0.3f);
    PeripheralMark mark;
    mark.x = t.camera.x / depth * viewer.projection;
    mark.y = t.camera.y / depth * viewer.projection;
    mark.inside = std::fabs(mark.x) <= 1.0f && std::fabs(mark.y) <= 1.0f;
    if (mark.inside) {
      const float c = std::max(std::min(20.0f * (1.0f - std::fabs(mark.y)), 33.333336f * (1.0f - std::fabs(mark.x))), 0.0f);
      a *= (1.0f - c) * border + c * centre;
    } else {
      a *= border;
    }
    // Tested again because the intensities have scaled the strength since the first test.
    if (a < 0.01f) continue;
    if (viewer.hideOwnGroup && t.ownGroup) continue;
    int side = t.side;
    // A unit without a commander, or commanded from another group of the viewer's friends,
    // counts as side 3; a known enemy keeps its side (every enemy is of another group).
    if (!t.hasCommander || (t.otherGroup && !t.enemy)) side = 3;
    // Comes last on purpose: an unconfirmed target is shown as side 3 even when it is a known
    // enemy.
    if (viewer.unconfirmedCivil && !t.confirmed) side = 3;
    mark.side = side;
    mark.size = q;
    mark.alpha = a;
    // Clamped only now, since the inside test and the edge weighting need the true projection. A
    // target at x = 3 is marked at the border, 1, with inside false.
    mark.x = std::clamp(mark.x, -1.0f, 1.0f);
    mark.y = std::clamp(mark.y, -1.0f, 1.0f);
    marks.push_back(mark);
  }
  return marks;
}

void DrawPeripheralMarks(Engine& engine, const std::vector<PeripheralMark>& marks, Texture* texture,
                         const PeripheralColours& colours, int (*relation)(int side, const void* viewer),
                         const void* viewer) {
  const float width = static_cast<float>(engine.GetWidth2D()), height = static_cast<float>(engine.GetHeight2D());
  // The marks are small: the texture's finest level is asked for once a frame they show.
  if (texture && !marks.empty()) texture->UseMipmap(0, 0, 100);
  for (const PeripheralMark& m : marks) {
    // Without a callback side 3 takes the friendly colour and all other sides the "other" colour.
    const int r = relation ? relation(m.side, viewer) : (m.side == 3 ? 0 : 3);
    PackedColor colour = r == 0 ? colours.friendly : r == 1 ? colours.enemy : r == 2 ? colours.neutral : colours.other;
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(m.alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    // The mark's strength replaces the palette colour's own alpha byte: 0.3 becomes 77.
    colour = PackedColor((colour.Value() & 0x00FFFFFFu) | (alpha << 24));
    Rect2D rect;
    rect.w = m.size * height;
    rect.h = m.size * 0.5f * height;
    // Maps [-1, 1] to pixels and keeps the whole quad on screen: x = 1 on a width of 1920 with a
    // quad 108 wide gives 1866, limited to 1812. The inner max keeps the upper bound from falling
    // below 0, which std::clamp does not allow.
    rect.x = std::clamp((m.x * 0.5f + 0.5f) * width - 0.5f * rect.w, 0.0f, std::max(width - rect.w, 0.0f));
    rect.y = std::clamp((0.5f - m.y * 0.5f) * height - 0.5f * rect.h, 0.0f, std::max(height - rect.h, 0.0f));
    Draw2DParamsExt pars;
    pars.texture = texture;
    pars.SetColor(colour);
    engine.Draw2DParsExt(pars, rect, Rect2D{0.0f, 0.0f, width, height});
  }
}
