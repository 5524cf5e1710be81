#pragma once

// DisplayMap: the in-game map display. Least form: the mission's settings of the heads-up
// items it carries ("showGPS", "showCompass", "showWatch"; all on unless the mission turns them
// off) and the restart of its opening animation, counted. The map displays grow it into the
// map with its controls.
//
// Main thread only.

#include "ui/framework/display.hpp"

class DisplayMap : public Display {
public:
  DisplayMap() = default;

  bool ShowGPS() const { return showGPS_; }
  bool ShowCompass() const { return showCompass_; }
  bool ShowWatch() const { return showWatch_; }
  void SetShowGPS(bool on) { showGPS_ = on; }
  void SetShowCompass(bool on) { showCompass_ = on; }
  void SetShowWatch(bool on) { showWatch_ = on; }

  // Starts the opening animation of the map again.
  void RestartOpening() { openings_++; }
  int OpeningRestarts() const { return openings_; }

private:
  bool showGPS_ = true;
  bool showCompass_ = true;
  bool showWatch_ = true;
  int openings_ = 0;
};
