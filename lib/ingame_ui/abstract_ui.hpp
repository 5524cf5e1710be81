#pragma once

// AbstractUI: the in-game interface (head-up display, menus, group icons). Least form: the
// person it shows (the player's unit), the calls the world makes in its overlay step and its
// scene drawing, each doing nothing, and the one question it asks (whether the interface hides
// the compass). The in-game interface grows it into the head-up display with its menus and
// group icons.
//
// The person is held by a soft link, which reads null once the person is gone, so the
// interface never shows an entity that was deleted (the mission's end, the world's reset).
// This library sits below the entities and knows them only by name: SetPerson is a template
// that the caller, which knows the entity's type, turns into both the entity and its soft-link
// base.
//
// Main thread only. The world owns one interface while an island is initialised.

#include <cstddef>

#include "core/containers/auto_array.hpp"
#include "core/containers/soft_link.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "ingame_ui/action_menu.hpp"
#include "ingame_ui/action_menu_drawing.hpp"
#include "ingame_ui/radio_menu.hpp"
#include "ingame_ui/weapon_cursor_mark.hpp"

class AIBrain;
class Camera;
class Engine;
class Entity;
class Object;
class Texture;

class AbstractUI {
public:
  AbstractUI() = default;
  virtual ~AbstractUI() = default;
  AbstractUI(const AbstractUI&) = delete;
  AbstractUI& operator=(const AbstractUI&) = delete;

  // One interface step with the scene camera, the camera type in use and the time step; the
  // person is the one the interface shows for a vehicle whose crew has no view of its own
  // (null otherwise).
  virtual void Simulate(const Camera& camera, int cameraType, float step, Entity* person) {}
  // The head-up display over the scene for the camera and the camera type in use; the entity
  // is the camera entity when the camera object is no transport (null for a transport).
  virtual void DrawHUD(const Camera& camera, int cameraType, Entity* entity) {}
  // The weapon cursor of the head-up display, as the world found it for the camera's unit this
  // frame (drawn after DrawHUD, in the same frames).
  virtual void DrawWeaponCursor(Engine& engine, const Camera& camera, const WeaponCursorMark& mark) {}
  // The head-up display of a cut scene that keeps the interface.
  virtual void DrawCutsceneHUD(const Camera& camera, int cameraType) {}
  // The head-up display's last layer, over the displays, after the display was drawn.
  virtual void DrawFinalLayer() {}
  // Resets the interface: it shows no person, no action menu and no radio menu. An override
  // calls this one.
  virtual void Reset() {
    HoldPerson(nullptr, nullptr);
    actionMenu_ = ActionMenu();
    radioMenu_ = RadioMenu();
    fireKey_ = FireKey();
  }
  // Sets the person the interface shows (an entity; null: none).
  template <class Person>
  void SetPerson(Person* person) {
    HoldPerson(person, person);
  }
  void SetPerson(std::nullptr_t) { HoldPerson(nullptr, nullptr); }
  // The person the interface shows; null when there is none or it is gone.
  Entity* GetPerson() const { return personLink_.IsNull() ? nullptr : person_; }
  // Whether the interface hides the compass (a menu over it); the compass then is not shown.
  virtual bool HidesCompass() const { return false; }
  // The preparation of the interface's part of the frame, before the scene draws its objects.
  virtual void PrepareFrame() {}
  // Turns the aim (weapon cursor) back to the given camera direction (world space).
  virtual void ResetAim(const Vector3& direction) {}
  // The colour team the interface keeps for a unit of the player's group (0 MAIN, 1 RED,
  // 2 GREEN, 3 BLUE, 4 YELLOW); every unit is in the main team until the team menus exist.
  virtual int GetTeam(const AIBrain* unit) const { return 0; }
  // The player's unit changed its weapons: the weapon display is built again.
  virtual void OnWeaponsChanged() {}
  // The target the player has locked (null when none).
  virtual Object* GetLockedTarget() const { return nullptr; }
  // Appends the units of his group the player has selected (never his own); none until the
  // command menus exist.
  virtual void ListSelectedUnits(AutoArray<AIBrain*>& units) const {}
  // Whether the interface's action menu takes the actions' shortcut keys; until it does, the
  // world starts the action of a shortcut key itself.
  virtual bool HandlesActionShortcuts() const { return false; }
  // The look of the peripheral cues the entity drawing reads: the marker texture (null: none)
  // and the colours of enemies, of friends and of any other unit (white without an interface
  // configuration).
  virtual Texture* GetCueTexture() const { return nullptr; }
  virtual PackedColor GetCueColor() const { return PackedColor(0xFFFFFFFFu); }
  virtual PackedColor GetCueEnemyColor() const { return PackedColor(0xFFFFFFFFu); }
  virtual PackedColor GetCueFriendlyColor() const { return PackedColor(0xFFFFFFFFu); }
  // The action menu (the world fills it with the player's actions every interface step).
  ActionMenu& GetActionMenu() { return actionMenu_; }
  const ActionMenu& GetActionMenu() const { return actionMenu_; }
  // How the open action menu is drawn (the default look without an interface configuration).
  virtual const ActionMenuLook& GetActionMenuLook() const {
    static const ActionMenuLook look;
    return look;
  }
  // The radio menu (the world fills it with the channels the player may call every interface
  // step).
  RadioMenu& GetRadioMenu() { return radioMenu_; }
  const RadioMenu& GetRadioMenu() const { return radioMenu_; }

  // The fire key (the default action) as the firing step saw it last: whether it was held, and
  // whether the press it belongs to has been served (fired once).
  struct FireKey {
    bool held = false;
    bool served = false;
  };
  FireKey& GetFireKey() { return fireKey_; }

private:
  FireKey fireKey_;
  ActionMenu actionMenu_;
  RadioMenu radioMenu_;
  // `tracked` is `person` seen as its soft-link base.
  void HoldPerson(Entity* person, RemoveSoftLinks* tracked) {
    personLink_ = SoftLinkBase(tracked);
    person_ = person;
  }

  SoftLinkBase personLink_;
  Entity* person_ = nullptr;  // read only while personLink_ holds its object
};
