/*
 * Translates between control event indices and the script names that stand for them. One constant
 * table serves both directions: an index is a bounds-checked lookup, while a name is found by a
 * linear search from the front.
 */
#include "ui/controls/control_events.hpp"

#include "core/strings/rstring.hpp"

namespace {

// Position is the sole link to ControlEventIndex: "onKeyDown" is entry 9 because CEKeyDown is 9.
// Add, remove or move an event in both lists together; a string too few leaves a null last entry,
// which the name search would compare.
const char* const kControlEventNames[NControlEvents] = {
    "onMouseEnter",       "onMouseExit",        "onMouseButtonDown",  "onMouseButtonUp",
    "onMouseButtonClick", "onMouseButtonDblClick", "onMouseMoving",   "onMouseHolding",
    "onMouseZChanged",    "onKeyDown",          "onKeyUp",            "onChar",
    "onIMEChar",          "onIMEComposition",   "onSetFocus",         "onKillFocus",
    "onTimer",            "onCanDestroy",       "onDestroy",          "onButtonDown",
    "onButtonUp",         "onButtonClick",      "onButtonDblClick",   "onLBSelChanged",
    "onLBListSelChanged", "onLBDblClick",       "onLBDrag",           "onLBDragging",
    "onLBDrop",           "onTreeSelChanged",   "onTreeDblClick",     "onTreeLButtonDown",
    "onTreeMouseMove",    "onTreeMouseHold",    "onTreeMouseExit",    "onTreeExpanded",
    "onTreeCollapsed",    "onToolBoxSelChanged", "onCheckBoxesSelChanged", "onHTMLLink",
    "onSliderPosChanged", "onObjectMoved",      "onMenuSelected",     "onDraw",
    "onVideoStopped"};

}  // namespace

const char* ControlEventName(int index) {
  return index >= 0 && index < NControlEvents ? kControlEventNames[index] : nullptr;
}

int EventIndexOf(const char* name) {
  if (!name) return kNoControlEvent;
  for (int i = 0; i < NControlEvents; i++) {
    if (CompareNoCase(kControlEventNames[i], name) == 0) return i;
  }
  return kNoControlEvent;
}
