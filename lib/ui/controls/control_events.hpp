#pragma once

// The script events of a control, in the order of a control's handler lists and of the keys
// its resource class may set, with their names.
//
// Main thread only (the table itself is constant).

#include <cstdint>

enum ControlEventIndex : int {
  CEMouseEnter,
  CEMouseExit,
  CEMouseButtonDown,
  CEMouseButtonUp,
  CEMouseButtonClick,
  CEMouseButtonDblClick,
  CEMouseMoving,
  CEMouseHolding,
  CEMouseZChanged,
  CEKeyDown,
  CEKeyUp,
  CEChar,
  CEIMEChar,
  CEIMEComposition,
  CESetFocus,
  CEKillFocus,
  CETimer,
  CECanDestroy,
  CEDestroy,
  CEButtonDown,
  CEButtonUp,
  CEButtonClick,
  CEButtonDblClick,
  CELBSelChanged,
  CELBListSelChanged,
  CELBDblClick,
  CELBDrag,
  CELBDragging,
  CELBDrop,
  CETreeSelChanged,
  CETreeDblClick,
  CETreeLButtonDown,
  CETreeMouseMove,
  CETreeMouseHold,
  CETreeMouseExit,
  CETreeExpanded,
  CETreeCollapsed,
  CEToolBoxSelChanged,
  CECheckBoxesSelChanged,
  CEHTMLLink,
  CESliderPosChanged,
  CEObjectMoved,
  CEMenuSelected,
  CEDraw,
  CEVideoStopped,
  NControlEvents
};

// The answer of EventIndexOf for a name that names no event.
inline constexpr int kNoControlEvent = INT32_MIN;

// The name of an event ("onMouseEnter" ...); null outside the table.
const char* ControlEventName(int index);
// The index of a name, compared without regard to case; kNoControlEvent for another name.
int EventIndexOf(const char* name);
