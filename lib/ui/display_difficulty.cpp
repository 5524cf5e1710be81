/*
 * Shows a difficulty value in a control as a thumb position or as text, making the control visible
 * first even when it turns out to have no slider or text part.
 */
#include "ui/display_difficulty.hpp"

#include <cstdio>

#include "ui/controls/static.hpp"
#include "ui/controls/slider.hpp"
#include "ui/framework/controls_container.hpp"

void DisplayDifficulty::SetSliderValue(IControl* control, float value) {
  if (control) control->ShowCtrl(true);
  if (CSliderContainer* slider = GetSliderContainer(control)) slider->SetThumbPos(value);
}

void DisplayDifficulty::SetValueText(IControl* control, float value) {
  if (control) control->ShowCtrl(true);
  if (ITextContainer* text = GetTextContainer(control)) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(value));
    text->SetText(RStringCT(buffer));
  }
}
