#pragma once

// DisplayGear: the gear display a unit opens on a container (a crate, a vehicle, a body, a bag)
// and, in its artillery variant, the artillery computer a gunner opens in his vehicle. Least
// form: which of the two it is, the unit's person and the container it was opened for, a count
// of the times it read the equipment again (an equipment-changed notice about either), and its
// closing: Escape closes it with the cancel answer and runs the closing hook once (the world's
// hook marks the unit's gear as closed, which an AI unit's supply order waits for). It takes
// every key event while open (the world's action shortcuts wait under it), and it draws
// itself while it takes them: a panel with the person's weapons and magazines on the left, the
// container's cargo on the right and the way to close it; the simulation goes on. The map
// displays grow it into the gear screen with its item lists and the artillery map.
//
// The person and the container are held by soft links, which read null once the entity is
// gone. This library knows entities only by name: the constructor is a template that the
// caller, which knows the entity's type, turns into both the entity and its soft-link base.
//
// Main thread only. The world owns it in its dialog stack while it is open.

#include <functional>
#include <utility>

#include "core/containers/soft_link.hpp"
#include "ui/framework/display.hpp"

class DisplayGear : public Display {
public:
  enum class Kind { kGear, kArtilleryComputer };
  // Dialog identifiers of the two variants.
  static constexpr int kIddGear = 106;
  static constexpr int kIddArtilleryComputer = 184;
  // Exit code of a display closed by Escape.
  static constexpr int kAnswerCancel = 2;
  static constexpr int kKeyEscape = 1;

  template <class Person, class Container>
  DisplayGear(Kind kind, Person* person, Container* container)
      : Display(kind == Kind::kGear ? kIddGear : kIddArtilleryComputer), kind_(kind) {
    Hold(person_, personLink_, person, person);
    Hold(container_, containerLink_, container, container);
  }

  Kind GetKind() const { return kind_; }
  // The unit's person and the container; null once gone (or when there was none).
  Entity* GetPerson() const { return personLink_.IsNull() ? nullptr : person_; }
  Entity* GetContainer() const { return containerLink_.IsNull() ? nullptr : container_; }

  // Runs once when the display closes (Escape or Close).
  void SetClosingHook(std::function<void()> hook) { closingHook_ = std::move(hook); }
  // Closes the display with the exit code; the hook runs on the first close only.
  void Close(int code);

  // The equipment shown is read again when it is the person's or the container's.
  void OnEquipmentChanged(const Entity* entity) override;
  int EquipmentReads() const { return equipmentReads_; }

  bool OnKeyDown(int key) override;
  // The panel over the scene (nothing once closed).
  void DrawHUD(float alpha) override;
  bool OnKeyUp(int key) override { return true; }
  bool OnChar(unsigned ch, unsigned repeat, unsigned flags) override { return true; }
  bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) override { return true; }
  bool OnIMEComposition(unsigned value1, unsigned value2) override { return true; }

private:
  static void Hold(Entity*& entity, SoftLinkBase& link, Entity* value, RemoveSoftLinks* tracked) {
    link = SoftLinkBase(tracked);
    entity = value;
  }

  Kind kind_;
  SoftLinkBase personLink_;
  Entity* person_ = nullptr;  // read only while personLink_ holds its object
  SoftLinkBase containerLink_;
  Entity* container_ = nullptr;  // read only while containerLink_ holds its object
  std::function<void()> closingHook_;
  int equipmentReads_ = 0;
};
