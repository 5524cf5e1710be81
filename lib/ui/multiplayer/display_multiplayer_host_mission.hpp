#pragma once

// DisplayMultiplayerHostMission: the screen that hosts a multiplayer session for a mission
// described by a configuration class. Least form: the display keeps the class it was opened
// for; the session displays grow it into the host screen with its settings and the server
// start.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "ui/framework/display.hpp"

class DisplayMultiplayerHostMission : public Display {
public:
  // The mission class is held (and so stays loaded) while the display is open.
  DisplayMultiplayerHostMission(Display* parent, const ParamEntryPtr& mission) : parent_(parent), mission_(mission) {}
  Display* GetParent() const { return parent_; }
  const ParamEntryPtr& GetMission() const { return mission_; }

private:
  Display* parent_;  // owns this display as its child
  ParamEntryPtr mission_;
};

// Opens the host screen for the mission class as the child of `parent`.
inline DisplayMultiplayerHostMission* HostMissionFromDisplay(Display& parent, const ParamEntryPtr& mission) {
  auto display = std::make_unique<DisplayMultiplayerHostMission>(&parent, mission);
  DisplayMultiplayerHostMission* opened = display.get();
  parent.SetChild(std::move(display));
  return opened;
}
