#pragma once

// CContextMenu (control type 14): the menu a dialog opens at a point over its controls. Least
// form: it keeps its rectangle's size from its class and Place moves it to the point, kept
// inside the interface area; the session displays fill it with their items.
//
// Main thread only.

#include "ui/controls/control.hpp"

class CContextMenu : public Control {
public:
  static constexpr int kType = 14;
  CContextMenu(ControlsContainer* parent, int idc, const ParamEntry& cls) : Control(parent, kType, idc, &cls) {}

  // Its top left corner at the point, moved back inside 0..1 where it would leave it.
  void Place(float x, float y) {
    const float w = W(), h = H();
    if (x + w > 1.0f) x = 1.0f - w;
    if (y + h > 1.0f) y = 1.0f - h;
    SetPos(x < 0.0f ? 0.0f : x, y < 0.0f ? 0.0f : y, w, h);
  }
  void OnDraw(UIViewport& viewport, float alpha) override {}
};
