#pragma once

// DisplayAddonActions: the list of what can be done with a content bank the program was started
// on (install it, play one of its missions, try one of its vehicles or weapons). The creator
// hands over a fill callback and its data; the display calls it once with its list box.
//
// Main thread only.

#include "ui/framework/display.hpp"
#include "ui/list_box_container.hpp"

class DisplayAddonActions : public Display {
public:
  using FillCallback = void (*)(CListBoxContainer& list, const void* data);

  DisplayAddonActions(FillCallback fill, const void* data) {
    if (fill) fill(list_, data);
  }
  CListBoxContainer& List() { return list_; }
  const CListBoxContainer& List() const { return list_; }

private:
  CListBoxContainer list_;
};
