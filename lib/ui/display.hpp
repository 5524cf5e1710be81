#pragma once

// Display: a dialog over the running game. Least form: the questions the world asks of the
// displays in its slots and the five input handlers, with the answers of a display that covers
// nothing (it lets the game simulate, keeps the scene and shows the mission) and consumes no
// input. The UI framework grows it into the display built from resource classes.
//
// Main thread only. A display is owned by the slot or the parent that holds it.

#include <cstdint>
#include <memory>
#include <utility>

#include "core/containers/llink.hpp"

class Entity;

// Links to a display (script DISPLAY values) read null once it is gone.
class Display : public RemoveLLinks {
public:
  explicit Display(int idd = -1) : idd_(idd) {}
  virtual ~Display() = default;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  int GetIDD() const { return idd_; }

  // Whether the game simulates under the display.
  virtual bool SimulationEnabled() const { return true; }
  // Whether the three-dimensional scene stays visible under the display.
  virtual bool KeepsScene() const { return true; }
  // Whether the display shows the mission (the game has input under it).
  virtual bool MissionView() const { return true; }

  // Negative while the display is open; its exit code once it closed.
  int GetExitCode() const { return exitCode_; }
  void Exit(int code) { exitCode_ = code; }

  // One display step with the camera object's entity (may be null).
  virtual void Simulate(Entity* cameraEntity) {}
  // An entity's weapons or gear changed: a display that shows them reads them again.
  virtual void OnEquipmentChanged(const Entity* entity) {}
  // Draws the display over the scene with the given opacity (0..1).
  virtual void DrawHUD(float alpha) {}

  // Input handlers; each answers whether it consumed the event.
  virtual bool OnKeyDown(int key) { return false; }
  virtual bool OnKeyUp(int key) { return false; }
  virtual bool OnChar(unsigned ch, unsigned repeat, unsigned flags) { return false; }
  virtual bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) { return false; }
  virtual bool OnIMEComposition(unsigned value1, unsigned value2) { return false; }

  // Called when the display takes or leaves the world's overlay slot; the answer is handed back
  // to the caller of the slot change.
  virtual bool Activate() { return true; }
  virtual bool Deactivate() { return true; }

  // Whether the display takes a configuration class of an add-on the mission has not activated
  // (the mission editors do, and add the add-on to the mission).
  virtual bool AcceptsAddon(const char* addon) { return false; }

  // Puts the display back in its opening state (the map's script switch asks for it).
  virtual void ResetState() {}

  // The dialog opened over this one, owned by it; setting one replaces (and closes) the last.
  Display* GetChild() const { return child_.get(); }
  void SetChild(std::unique_ptr<Display> child) { child_ = std::move(child); }

private:
  std::unique_ptr<Display> child_;
  int32_t idd_;
  int32_t exitCode_ = -1;
};
