// Finding the weapon cursor of the camera's unit.

#include "world/frame/world_weapon_cursor.hpp"

#include "app/input/difficulty_settings.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/armed/weapons/weapon_cursor.hpp"
#include "sim/armed/weapons/weapons_state.hpp"

WeaponCursorMark FindWeaponCursor(const AIBrain* unit, int cameraType, bool dialogOpen) {
  WeaponCursorMark mark;
  if (!unit || !unit->IsAlive() || dialogOpen) return mark;
  const Entity* person = unit->GetPerson();
  const auto* vehicle = dynamic_cast<const EntityAIFull*>(unit->GetVehicle());
  if (!person || !vehicle || vehicle->IsDead()) return mark;
  const bool onFoot = vehicle == person;
  TurretContext context;
  const bool seat = onFoot ? vehicle->GetPrimaryGunnerTurret(context) : vehicle->FindGunnerTurret(person, context);
  if (!seat || !context.weapons) return mark;
  const WeaponsState& weapons = *context.weapons;
  const int slot = weapons.CheckSlot(weapons.currentWeapon);
  const MagazineSlot* selected = weapons.Slot(slot);
  if (!selected || !selected->muzzle) return mark;
  if (!vehicle->ShowWeaponCursor(context, slot, cameraType, person)) return mark;
  if (!GDifficultySettings.IsEnabled(DTWeaponCursor)) return mark;
  // On foot the person answers for his own weapon (none while his moves keep it away).
  const WeaponCursor* record = onFoot ? vehicle->GetCursor() : &selected->muzzle->GetCursor();
  if (onFoot && !record) return mark;
  if (record) {
    mark.texture = record->texture.GetRef();
    mark.colour = record->colour;
    mark.shadow = record->shadow;
  }
  // A weapon without a picture of its own shows the interface's default one; without that
  // there is nothing to show.
  const RefArray<Texture>& preloaded = PreloadedTextures();
  if (!mark.texture && preloaded.Size() > PreloadedTextureWeaponCursor) {
    mark.texture = preloaded[PreloadedTextureWeaponCursor];
  }
  if (!mark.texture) return mark;
  mark.point = vehicle->GetWeaponWorldPosition(context, slot) +
               vehicle->GetWeaponDirectionDrawn(context, slot) * kWeaponCursorDistance;
  mark.shown = true;
  return mark;
}
