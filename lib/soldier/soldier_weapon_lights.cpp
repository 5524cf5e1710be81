// The weapon light and the infrared laser follow the weapon in his hands every drawn frame.

#include "render/scene.hpp"
#include "soldier/soldier.hpp"
#include "soldier/soldier_player_input.hpp"

void Soldier::UpdateWeaponLights() {
  const int slot = ChooseWeaponSlot();
  // The light: the light object waits for the weapon light's own entity; switching it off is
  // what the step does until then.
  if (IsDead() || !IsWeaponLightOn(slot)) SwitchWeaponLightOff();

  // The laser.
  Scene* scene = GEntityServices().GetScene();
  if (IsDead() || !IsIRLaserOn(slot)) {
    ir = false;
    if (scene) scene->SetIRLaser(this, false, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    return;
  }
  TurretContext context;
  GetPrimaryGunnerTurret(context);
  Matrix4P posed;
  const MuzzleType* muzzle = GetWeapons().Slot(slot)->muzzle.GetRef();
  if (!scene || !GetWeaponProxyTransform(RenderVisualState(), context, slot, posed)) return;
  // His frame as the state places him, before the drawing sinks him into high grass: the beam
  // of another soldier sinks with him, the player's own stays where he holds it.
  const Matrix4P frame = Person::GetRenderTransform() * posed;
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
