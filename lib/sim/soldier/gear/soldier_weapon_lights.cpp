// The weapon light and the infrared laser follow the weapon in his hands every drawn frame.

#include "render/scene.hpp"
#include "render_base/light_reflector.hpp"
#include "sim/armed/types/weapon_types.hpp"
#include "sim/soldier/control/soldier_player_input.hpp"
#include "sim/soldier/soldier.hpp"

void Soldier::UpdateWeaponLights() {
  const int slot = ChooseWeaponSlot();
  const bool light = !IsDead() && IsWeaponLightOn(slot);
  const bool laser = !IsDead() && IsIRLaserOn(slot);
  if (!light) SwitchWeaponLightOff();
  Scene* scene = GEntityServices().GetScene();
  if (!laser) {
    ir = false;
    if (scene) scene->SetIRLaser(this, false, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
  }
  if (!light && !laser) return;
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  Matrix4P posed;
  const MuzzleType* muzzle = GetWeapons().Slot(slot)->muzzle.GetRef();
  if (!GetWeaponProxyTransform(RenderVisualState(), context, slot, posed)) return;
  // His frame as the state places him, before the drawing sinks him into high grass: the beam
  // of another soldier sinks with him, the player's own stays where he holds it.
  const Matrix4P frame = Person::GetRenderTransform() * posed;
  // The light shines from the weapon's light point along its direction.
  if (light) {
    CreateWeaponLight(muzzle->flashLight.GetRef());
    flashlight->SetPosition(frame.TransformPoint(muzzle->flashLight->resolvedPosition));
    Vector3 beam = frame.Orientation() * muzzle->flashLight->resolvedDirection;
    if (beam.SquareSize() > 0.0f) flashlight->SetDirection(beam.Normalized());
    flashlightTime2 = now;
  }
  if (!laser || !scene) return;
  Vector3 start = frame.TransformPoint(muzzle->irLaserPos);
  if (!GPlayerControlInput().IsPlayerPerson(*this)) start = start - Vector3(0.0f, coverGrassHeight, 0.0f);
  Vector3 direction = frame.Orientation() * muzzle->irLaserDir;
  if (direction.SquareSize() > 0.0f) direction.Normalize();
  scene->SetIRLaser(this, true, start, direction);
}

void Soldier::UpdateAttachedLights() {
  UpdateWeaponLights();
  Man::UpdateAttachedLights();
}
