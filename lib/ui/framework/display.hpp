#pragma once

// Display: a full screen or dialog over the running game, a ControlsContainer with one child
// display opened over it and one message box, driven by its owner through AbstractOptionsUI:
// SimulateHUD runs the front of the stack (the innermost display, or its message box) and
// resolves closing, a closed child telling its parent in the same frame; DrawHUD draws the stack
// (a display under a child only with drawUnderChild) and the front dialog's cursor.
//
// The world keeps displays in its slots and asks them the questions below; their defaults come
// from the stack (the innermost display's gates), and derived screens override them.
//
// Main thread only. A display is owned by the slot or the parent that holds it.

#include <memory>

#include "ui/framework/abstract_options_ui.hpp"
#include "ui/framework/controls_container.hpp"

class Entity;

class Display : public ControlsContainer, public AbstractOptionsUI {
public:
  // A top-level display with that idd (-1: none until loaded).
  explicit Display(int idd = -1);
  // A display opened over `parent`.
  explicit Display(ControlsContainer* parent);
  ~Display() override;

  using ControlsContainer::GetIDD;

  // Whether the game simulates under the display.
  virtual bool SimulationEnabled() const { return IsSimulationEnabled(); }
  // Whether the three-dimensional scene stays visible under the display.
  virtual bool KeepsScene() const { return IsDisplayEnabled(); }
  // Whether the display shows the mission (the game has input under it).
  virtual bool MissionView() const { return true; }

  // One display step with the camera object's entity (may be null): the stack's frame.
  virtual void Simulate(Entity* cameraEntity) { SimulateHUD(); }
  // An entity's weapons or gear changed: a display that shows them reads them again.
  virtual void OnEquipmentChanged(const Entity* entity) {}

  // Input of the whole stack: to the innermost display, or its message box, with the
  // display's "onKeyDown", "onKeyUp" and "onChar" events first (Escape never reaches the key
  // handlers, characters below 32 nothing). Each answers whether the input was taken.
  bool StackKeyDown(int key);
  bool StackKeyUp(int key);
  bool StackChar(unsigned ch, unsigned repeat, unsigned flags);
  bool StackIMEChar(unsigned ch, unsigned repeat, unsigned flags);
  bool StackIMEComposition(unsigned value1, unsigned value2);

  // Called when the display takes or leaves the world's overlay slot; the answer is handed back
  // to the caller of the slot change.
  virtual bool Activate() { return true; }
  virtual bool Deactivate() { return true; }

  // Whether the display takes a configuration class of an add-on the mission has not activated
  // (the mission editors do, and add the add-on to the mission).
  virtual bool AcceptsAddon(const char* addon) { return false; }
  // Asks this display, then each child down the chain.
  bool AddRequiredAddon(const char* name) override;

  // Puts the display back in its opening state (the map's script switch asks for it).
  virtual void ResetState() {}

  // The dialog opened over this one, owned by it; setting one replaces (and closes) the last.
  Display* GetChild() const { return child_.get(); }
  void SetChild(std::unique_ptr<Display> child);
  // The message box shown over this display, owned by it.
  Display* GetMsgBox() const { return msgBox_.get(); }
  void SetMsgBox(std::unique_ptr<Display> box);
  void DestroyMsgBox() { msgBox_.reset(); }

  ControlsContainer* GetChildContainer() const override { return child_.get(); }
  ControlsContainer* GetMsgBoxContainer() const override { return msgBox_.get(); }
  bool IsTop() const override { return !child_ && !msgBox_; }
  // A closed child is released here.
  void OnChildDestroyed(int idd, int exitCode) override { child_.reset(); }

  // The innermost display (following the children).
  Display* Innermost();
  const Display* Innermost() const;

  // ---- AbstractOptionsUI
  void DrawHUD(float alpha) override;
  void SimulateHUD() override;
  int GetTopIDD() const override { return Innermost()->GetIDD(); }
  bool IsSimulationEnabled() const override;
  bool IsDisplayEnabled() const override { return Innermost()->EnableDisplay(); }
  bool IsNotInterrupting() const override { return Innermost()->NotInterrupting(); }
  bool IsReady() const override;

private:
  std::unique_ptr<Display> child_;
  std::unique_ptr<Display> msgBox_;
};
