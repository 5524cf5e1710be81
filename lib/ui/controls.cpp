/*
 * Looks up a control's slider or text part through its virtual accessors; callers must test the
 * result for null before using it.
 */
#include "ui/controls.hpp"

#include "core/diagnostics/app_frame_functions.hpp"

CSliderContainer* GetSliderContainer(IControl* control) {
  CSliderContainer* slider = control ? control->SliderPart() : nullptr;
  if (!slider) LogMessage("%s", "Unexpected control type");
  return slider;
}

ITextContainer* GetTextContainer(IControl* control) {
  ITextContainer* text = control ? control->TextPart() : nullptr;
  if (!text) LogMessage("%s", "Unexpected control type");
  return text;
}
